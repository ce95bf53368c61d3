// Driver callbacks for tests of the pass-data library: slots 0 to 19 of CBasicPrintVirtual over a
// small test configuration, with an atomic printer status, a recorded list of posted errors and the
// pass records written through slot 19.
//
// FakeDriver<Base> implements the slots on top of Base: FakeDriver<CDataProcessing> is a complete
// data-processing object whose pass operations call back into the fake; FakeBasicPrint stands alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/params_pass_info.h"
#include "dataproc/basic_print_virtual.h"

namespace dpfakes {

// The values the conversions read (normal machines; the rotary machine's X rules are not modelled).
struct FakeDriverConfig {
  std::uint32_t xDpi = 720;                  // print file X resolution
  std::uint32_t yDpi = 720;                  // print file Y resolution
  std::uint32_t xUseGratingPrecision = 720;  // raster units per inch
  double xMotorGearRate = 1.0;               // X pulses per raster unit
  double yMotorGearRate = 100.0;             // Y pulses per mm
  double yAdjustMotorGearRate = 0.0;
  std::uint16_t wNozzleDPI = 360;
  std::uint16_t horCombinCode = 1;  // slot 2
  std::uint32_t channelCount = 4;   // pass record size 86 + 4 x channels
};

// A pass record as slot 19 received it; info.nChannelShift is null, the array is beside it.
struct RecordedPass {
  __PARAMS_PASS_INFO info;
  std::vector<std::int32_t> channelShift;
};

template <class Base>
class FakeDriver : public Base {
 public:
  FakeDriverConfig config;

  int POCSetPrinterStatus(std::uint32_t status) override {
    status_.store(status);
    return 1;
  }
  std::uint32_t POCGetPrinterStatus() override { return status_.load(); }
  std::uint16_t POCGetHorCombinPrintXDPI() override { return config.horCombinCode; }
  std::uint32_t POCGetCommonMultiple(std::uint32_t a, std::uint32_t b) override { return a * b; }
  std::int32_t POCXPulsetoOptic(std::int32_t p) override {
    return static_cast<std::int32_t>(p / config.xMotorGearRate);
  }
  double POCXPulsetoMM(std::int32_t p) override {
    return this->POCXPulsetoOptic(p) * 25.4 / config.xUseGratingPrecision;
  }
  double POCXMMtoPixel(double mm) override { return mm * config.xDpi / 25.4; }
  std::int32_t POCXOptictoPulse(std::int32_t r) override {
    return static_cast<std::int32_t>(r * config.xMotorGearRate);
  }
  std::int32_t POCXMMtoPulse(double mm) override { return this->POCXOptictoPulse(this->POCXMMtoOptic(mm)); }
  std::int32_t POCXMMtoOptic(double mm) override {
    return static_cast<std::int32_t>(mm * config.xUseGratingPrecision / 25.4);
  }
  double POCXPixeltoMM(std::int32_t px) override { return px * 25.4 / config.xDpi; }
  std::int32_t POCXPixeltoOptic(double px) override {
    return static_cast<std::int32_t>(px * config.xUseGratingPrecision / config.xDpi);
  }
  double POCYMMtoPixel(double mm) override { return mm * config.yDpi / 25.4; }
  double POCYPixeltoPulse(double px) override {
    return this->POCYMMtoPulse(px * 25.4 / config.wNozzleDPI, 1, 0);
  }
  double POCYMMtoPulse(double mm, int withAdjust, int) override {
    return withAdjust ? mm * (config.yMotorGearRate + config.yAdjustMotorGearRate)
                      : mm * config.yMotorGearRate;
  }
  std::uint32_t POCGetLastError() override { return lastError_.exchange(0); }
  std::uint32_t POCSetLastError(std::uint32_t code) override {
    const std::uint32_t previous = lastError_.exchange(code);
    std::lock_guard lock(mutex_);
    posted_.push_back(code);
    return previous;
  }
  void POCSetFillInkMode(int mode) override { fillInkMode_.store(mode); }
  int GetSizeParamsPassInfo() override { return static_cast<int>(PassInfoRingBytes(config.channelCount)); }
  void WritePrintParamBufferPoolManager(void* record) override {
    if (record == nullptr) return;
    RecordedPass pass{*static_cast<const __PARAMS_PASS_INFO*>(record), {}};
    if (pass.info.nChannelShift != nullptr)
      pass.channelShift.assign(pass.info.nChannelShift, pass.info.nChannelShift + config.channelCount);
    pass.info.nChannelShift = nullptr;
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(pass));
  }

  // Every code posted through slot 16, 0 included, in posting order.
  std::vector<std::uint32_t> PostedErrors() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  // The codes without the zeros of successful stages.
  std::vector<std::uint32_t> ErrorCodes() const {
    std::vector<std::uint32_t> codes;
    for (std::uint32_t c : PostedErrors())
      if (c != 0) codes.push_back(c);
    return codes;
  }
  std::vector<RecordedPass> Records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  std::uint32_t PeekLastError() const { return lastError_.load(); }
  int FillInkMode() const { return fillInkMode_.load(); }

 private:
  std::atomic<std::uint32_t> status_{1};
  std::atomic<std::uint32_t> lastError_{0};
  std::atomic<int> fillInkMode_{-1};
  mutable std::mutex mutex_;  // protects posted_ and records_
  std::vector<std::uint32_t> posted_;
  std::vector<RecordedPass> records_;
};

// Slot 20 for the stand-alone fake (the data-processing object brings its own).
class BasicPrintWithSlot20 : public CBasicPrintVirtual {
 public:
  int POCIsMultipleSeamlessEclosion(const char* name) override {
    return name != nullptr && std::strchr(name, '_') != nullptr;
  }
};

using FakeBasicPrint = FakeDriver<BasicPrintWithSlot20>;

}  // namespace dpfakes
