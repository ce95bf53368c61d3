// A small decrypt-mode job for the suites of the decrypt data mode: a data-processing object over the
// fake driver, a program folder with the grey template, tiny strips (so a pass of a few hundred
// columns holds one), rings to receive the output, and readers of what the rings got.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/params_pass_info.h"
#include "dataproc/data_processing.h"
#include "fakes/fake_driver.h"
#include "support/temp_program_folder.h"

namespace decrypttest {

using Driver = dpfakes::FakeDriver<CDataProcessing>;

struct JobShape {
  std::uint16_t nozzles = 16;  // column bytes (16 x 2 + 7) / 8 = 4, unit 16
  std::uint32_t boardChannels = 2;
  std::uint16_t headType = 257;
  std::uint16_t groups = 2;
  int passes = 2;         // the job's pass count: the cache size
  int totalPasses = 100;  // far from the end unless a test says so
  int jumpWhiteMode = 0;
  std::uint16_t width = 8, interval = 400;  // half width 4: margin 16, region 36 columns, H 200
  std::uint32_t columns = 256;
};

class DecryptJob {
 public:
  explicit DecryptJob(const JobShape& shape = {}) : shape_(shape) {
    folder_.CopyFromDefault("SpecialPRN/SpecialPRN.prn");
    d_ = std::make_unique<Driver>();
    auto& v = d_->stPocPrintParam.stVersionManagerParam;
    v.wBitsPerDot = 2;
    v.wNozzlesPerRow = shape.nozzles;
    v.dwChannelCount = shape.boardChannels;
    v.wHeadType = shape.headType;
    d_->config.channelCount = shape.boardChannels;
    d_->stPocPrintParam.wHeadGroupNums = shape.groups;
    d_->stPocPrintParam.nJumpWhitePrintMode = shape.jumpWhiteMode;
    d_->stPocPrintParam.nHardWareMemorySizeMultiple = 1;
    d_->stTaskParam.nPassMode = shape.passes;
    d_->nTotalPasses = shape.totalPasses;
    d_->nXPassCount = 1;
    d_->stPrnImageInfo.dwXDpi = 720;
    d_->pChannelOrder = std::make_unique<std::int32_t[]>(shape.boardChannels);
    d_->pnChannelYOffset = std::make_unique<std::int32_t[]>(shape.boardChannels);
    d_->pwColorParity = std::make_unique<std::uint16_t[]>(shape.boardChannels);
    for (std::uint32_t i = 0; i < shape.boardChannels; ++i)
      d_->pChannelOrder[i] = static_cast<std::int32_t>(i);
    d_->m_PassDataPool.Init(1u << 20);
    d_->m_PassParamPool.Init(1u << 16);
    d_->POCSetPrinterStatus(2);  // printing
    E().DPEDInitParam(shape.width, shape.interval, 32);
  }

  Driver& D() { return *d_; }
  CDataProcessingEpsonDecrypt& E() { return d_->m_EpsonDecrypt; }
  const JobShape& Shape() const { return shape_; }
  std::uint32_t ColumnBytes() const { return (shape_.nozzles * 2u + 7) / 8; }
  std::uint32_t PassBytes() const { return shape_.columns * shape_.boardChannels * ColumnBytes(); }

  // DPEDInit and a cache cycle; start offset 1000 so every channel is within the cache's reach.
  void Start(int startOffset = 1000, double yStep = 0.5) {
    ASSERT_EQ(E().DPEDInit(d_.get()), 1);
    ASSERT_EQ(E().DPEDSetHeadCacheLen(PassBytes(), shape_.columns, &d_->m_PassDataPool,
                                      static_cast<int>(shape_.boardChannels), nullptr, startOffset, yStep,
                                      &passCounter_),
              1);
  }

  // A pass whose every byte is fill.
  std::vector<std::uint8_t> Pass(std::uint8_t fill) const {
    return std::vector<std::uint8_t>(PassBytes(), fill);
  }

  __PARAMS_PASS_INFO Record(int passNumber, double yMove = 0) {
    __PARAMS_PASS_INFO r;
    r.nPassIndex = passNumber + 1;
    r.nCommand = COMMAND_PRINT;
    r.dbYOffsetPulse = yMove;
    r.nChannelShift = shift_.data();
    return r;
  }

  int Store(const std::vector<std::uint8_t>& pass, int passNumber, double yMove = 0) {
    __PARAMS_PASS_INFO r = Record(passNumber, yMove);
    return E().DPEDSetHeadCacheData(pass.data(), static_cast<std::uint32_t>(passNumber), 0, &r);
  }

  // Byte nb of column x of a board channel in a cached slot.
  std::uint8_t& At(std::uint32_t slot, std::uint32_t channel, std::uint32_t x, std::uint32_t nb) {
    return E().SlotData(slot)[(channel * shape_.columns + x) * ColumnBytes() + nb];
  }

  // Pool A blocks: header and data.
  struct Block {
    __PASS_DATA_HEADER header;
    std::vector<std::uint8_t> data;
  };
  std::vector<Block> TakeBlocks() {
    std::vector<Block> out;
    auto& ring = d_->m_PassDataPool;
    while (ring.GetWriteDataCount() - ring.GetReadDataCount() >= sizeof(__PASS_DATA_HEADER)) {
      Block b;
      ring.DataRead(&b.header, sizeof b.header);
      b.data.resize(b.header.dwLength);
      if (b.header.dwLength) ring.DataRead(b.data.data(), b.header.dwLength);
      out.push_back(std::move(b));
    }
    return out;
  }
  std::vector<int> Commands() const {
    std::vector<int> c;
    for (const auto& r : d_->Records()) c.push_back(r.info.nCommand);
    return c;
  }

  int passCounter_ = 0;

 private:
  JobShape shape_;
  testsupport::TempProgramFolder folder_;
  std::unique_ptr<Driver> d_;
  std::vector<std::int32_t> shift_ = std::vector<std::int32_t>(64, 0);
};

}  // namespace decrypttest
