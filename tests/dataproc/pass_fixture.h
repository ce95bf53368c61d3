// Shared set-up of the pass-stage suites: a data-processing object on the fake driver with a small
// machine (one head per colour, one nozzle row per step), the real reader loaded from a program
// folder of the test's own over a print file of row-identifying bytes, pass buffers sized by the
// object's own pass geometry, and a bit-by-bit reference of the pixel operations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataproc/data_processing.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_log.h"
#include "platform/dynamic_library.h"
#include "reader/garnock_virtual.h"
#include "support/prn_file_writer.h"
#include "support/reader_plugin.h"
#include "support/temp_program_folder.h"

namespace passtest {

using Driver = dpfakes::FakeDriver<CDataProcessing>;

// Bit-by-bit pixel access, most significant bit first: the reference the word-wise code is held to.
inline int GetBit(const std::uint8_t* p, std::int64_t bit) { return (p[bit >> 3] >> (7 - (bit & 7))) & 1; }
inline void SetBit(std::uint8_t* p, std::int64_t bit, int v) {
  const auto m = static_cast<std::uint8_t>(0x80u >> (bit & 7));
  p[bit >> 3] = static_cast<std::uint8_t>(v ? (p[bit >> 3] | m) : (p[bit >> 3] & ~m));
}
inline void CopyBits(std::uint8_t* dst, std::int64_t d, const std::uint8_t* src, std::int64_t s,
                     std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) SetBit(dst, d + i, GetBit(src, s + i));
}

// Configures dp for a job of the header: planes channels, interlace 1, one copy, no modes.
inline void SetSmallJob(CDataProcessing& dp, const _VUNT_Prn_Image_Info& h, int slots = 8) {
  dp.stPrnImageInfo = h;
  auto& v = dp.stPocPrintParam.stVersionManagerParam;
  v.dwChannelCount = static_cast<std::uint32_t>(slots);
  v.wBitsPerDot = static_cast<std::uint16_t>(h.dwBytesPerLine * 8 / h.dwWidth);
  v.wNozzlesPerRow = 16;
  dp.stPocPrintParam.wColorNumber = static_cast<std::uint16_t>(h.dwColorNum);
  dp.nChannelNum = static_cast<int>(h.dwColorNum);
  dp.nChannelNumWhite5 = dp.nChannelNum;
  dp.nYInterlaceCount = 1;
  dp.nTileLines = static_cast<int>(h.dwHeight);
  dp.wHeadsPerColor = 1;
  dp.stTaskParam.dwRealPrintTop = 0;
  dp.stTaskParam.dwRealPrintLeft = 0;
  dp.stTaskParam.dwRealPrintRight = h.dwWidth;
  dp.stTaskParam.dwRealPrintBottom = h.dwHeight;
}

// The buffers of one pass, allocated by the object's geometry.
struct PassBuffers {
  dataproc::PassGeometry g;
  std::vector<std::uint8_t> line, pass;
  std::vector<std::uint8_t*> pos, start;
  std::vector<std::uint32_t> offsets;
  int blank = -1;
  int result = -1;

  const std::uint8_t* Row(int channel, int row) const {
    return pass.data() + static_cast<std::size_t>(channel) * g.planeBytes +
           static_cast<std::size_t>(row) * g.lineBytes;
  }
  std::vector<std::uint8_t> RowVec(int channel, int row) const {
    return {Row(channel, row), Row(channel, row) + g.lineBytes};
  }
};

struct ReadArgs {
  std::uint32_t firstRow = 0, firstStep = 0, endRow = 8, rowsPerPlane = 8;
  int baseLine = 0;
  std::uint32_t pixels = 0;  // 0: the file's width
  int subPass = 0;
  int reverse = 0;
  std::vector<std::uint32_t> offsets;  // per channel; zeros when empty
};

// Reads one pass into buffers pre-filled with 0xAA (so clearing shows).
inline PassBuffers ReadPass(CDataProcessing& dp, const ReadArgs& a) {
  PassBuffers b;
  const std::uint32_t pixels = a.pixels != 0 ? a.pixels : dp.stPrnImageInfo.dwWidth;
  b.g = dp.POCGetPassGeometry(pixels, a.rowsPerPlane);
  EXPECT_TRUE(b.g.valid) << b.g.error;
  if (!b.g.valid) return b;
  b.line.assign(b.g.lineScratchBytes, 0x5C);
  b.pass.assign(b.g.passBufferBytes, 0xAA);
  b.pos.assign(b.g.pointerSlots, nullptr);
  b.start.assign(b.g.pointerSlots, nullptr);
  b.offsets = a.offsets;
  b.offsets.resize(std::max<std::size_t>(b.g.channelOffsetEntries, b.offsets.size()), 0);
  b.result = dp.ReadOnePassData(b.line.data(), b.pos.data(), b.start.data(), a.firstRow, a.firstStep,
                                a.endRow, a.rowsPerPlane, b.pass.data(), a.baseLine, b.offsets.data(), pixels,
                                a.subPass, &b.blank, a.reverse);
  return b;
}

// The expected plain row: the file's row padded (or cut) to lineBytes.
inline std::vector<std::uint8_t> FileRow(const _VUNT_Prn_Image_Info& h, std::uint32_t line,
                                         std::uint32_t plane, std::size_t lineBytes) {
  std::vector<std::uint8_t> row = testsupport::ExpectedRow(h, line, plane);
  row.resize(lineBytes, 0);
  return row;
}

// A data-processing object reading through the real reader over a print file of this test.
class RealReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CopyFromDefault("SpecialPRN");
    dp_.m_pGarnock = testsupport::LoadReader();
    ASSERT_TRUE(dp_.m_pGarnock);
    dp_.SetLogger(&log_);
  }

  // Writes and opens a job of the given geometry and sets the small job up for it.
  // packed: rows of whole bytes instead of 32-bit words (narrow images keep bytes × 8 / width exact).
  void OpenJob(std::uint32_t width, std::uint32_t height, std::uint32_t planes, std::uint32_t bits,
               int slots = 8, bool packed = false) {
    header_ = testsupport::MakePrnHeader(width, height, planes, bits);
    if (packed) header_.dwBytesPerLine = (width * bits + 7) / 8;
    const std::string path = (folder_ / "job.prn").string();
    testsupport::PrnFileWriter(1, header_).WriteWhole(path);
    ASSERT_EQ(dp_.m_pGarnock->OpenPrintFile(path.c_str(), 0), 1);
    SetSmallJob(dp_, header_, slots);
    dp_.config.xDpi = header_.dwXDpi;
    dp_.config.yDpi = header_.dwYDpi;
  }

  testsupport::TempProgramFolder folder_;
  dpfakes::FakeLog log_;
  Driver dp_;
  _VUNT_Prn_Image_Info header_{};
};

}  // namespace passtest
