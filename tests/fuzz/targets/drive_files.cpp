// drive_files: any bytes as one of the print-drive library's companion files, chosen by the first
// byte: the print offset file, a media profile, a signal or special printer parameter file, the
// power-failure job and progress files, the Y step table, and the mode files read at job start
// (close-nozzle option, off-nozzle map, off-head modes, white-ink layers, print speed limits). Every
// reader bounds what it reads by the record it fills; a file the library also writes reads, writes
// and reads back the same.
#include <memory>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/poc_print_param.h"
#include "common/task_param.h"
#include "drive/config_file_io.h"
#include "drive/mode_files.h"
#include "fakes/fake_driver.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

namespace {

namespace fs = std::filesystem;

enum Kind {
  kPrintOffset,
  kMediaProfile,
  kSignal,
  kJob,
  kProgress,
  kMoveYStepPulse,
  kCloseNozzleOption,
  kOffNozzle,
  kOffHead,
  kWhiteInk,
  kSpeedLimit,
  kKinds
};

// Every key of the file after the first rewrite keeps its value through a read and a second rewrite
// (a line's layout may change: a key added to a section is written "k=v").
template <typename ReadWrite>
void SameAfterASecondRewrite(const fs::path& file, ReadWrite readWrite) {
  if (!readWrite()) return;
  pcfuzz::CheckKeysKeptByRewrite(file, [&] { FUZZ_CHECK(readWrite()); });
}

// A machine record with the channel arrays the machine configuration read would have sized.
std::unique_ptr<__POC_PRINT_PARAM> Record(std::uint32_t channels, std::int32_t machineType) {
  auto p = std::make_unique<__POC_PRINT_PARAM>();
  p->stVersionManagerParam.dwChannelCount = channels;
  p->nSpecialPrinterType = machineType;
  PocAllocChannelArray(p->bColorChannelSwitch, channels);
  PocAllocChannelArray(p->nColorChannel, channels);
  return p;
}

struct RecordFree {
  __POC_PRINT_PARAM& p;
  ~RecordFree() { PocFreeChannelArrays(p); }
};

void ConfigFiles(Kind kind, std::uint8_t shape, const fs::path& file) {
  const std::uint32_t channels = 1 + shape % 32;
  auto p = Record(channels, (shape & 0x80) ? kRotaryMachine : 0);
  const RecordFree release{*p};
  switch (kind) {
    case kPrintOffset:
      (void)cfgfile::ReadPrintOffset(file, *p);
      break;
    case kMediaProfile:
      SameAfterASecondRewrite(file, [&] {
        return cfgfile::ReadMediaProfile(file, *p, channels) == 1 &&
               cfgfile::WriteMediaProfile(file, *p, 0) != 0;
      });
      break;
    case kSignal: {
      const auto which = static_cast<cfgkeys::SignalFile>(shape % 7);
      SameAfterASecondRewrite(file, [&] {
        return cfgfile::ReadSignalFile(file, which, *p) == 1 &&
               cfgfile::WriteSignalFile(file, which, *p) != 0;
      });
      break;
    }
    case kJob: {
      auto block = std::make_unique<__TASK_PARAM_TO_PRINT>();
      SameAfterASecondRewrite(file, [&] {
        return cfgfile::ReadJobFile(file, *block) == 1 && cfgfile::WriteJobFile(file, *block) != 0;
      });
      break;
    }
    case kProgress: {
      cfgkeys::PrintProgress progress;
      SameAfterASecondRewrite(file, [&] {
        return cfgfile::ReadProgressFile(file, progress) == 1 &&
               cfgfile::WriteProgressFile(file, progress) != 0;
      });
      break;
    }
    default: {
      const int count = shape * cfgfile::kMoveYStepPulseEntries / 255;
      std::vector<std::int32_t> table(cfgfile::kMoveYStepPulseEntries + 1, 0x5A5A5A5A);
      SameAfterASecondRewrite(file, [&] {
        return cfgfile::ReadMoveYStepPulse(file, table.data(), count) == 1 &&
               cfgfile::WriteMoveYStepPulse(file, table.data(), count) != 0;
      });
      FUZZ_CHECK(table[static_cast<std::size_t>(count)] == 0x5A5A5A5A);  // nothing past the count
      break;
    }
  }
}

void ModeFiles(Kind kind, std::uint8_t shape, std::uint8_t mode, const fs::path& file) {
  dpfakes::FakeDriver<CDataProcessing> dp;
  const std::uint32_t channels = 1 + shape % 32;
  __POC_PRINT_PARAM& c = dp.stPocPrintParam;
  c.stVersionManagerParam.dwChannelCount = channels;
  PocAllocChannelArray(c.nColorChannel, channels);
  for (std::uint32_t i = 0; i < channels; ++i) c.nColorChannel[i] = static_cast<std::int32_t>(i % 11);
  dp.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>((shape & 0x40) ? 8 : 0);
  switch (kind) {
    case kCloseNozzleOption:
      c.nCloseNozzleOption = mode;
      (void)corvaneconfig::ReadCloseNozzleOptionFile(dp, file);
      break;
    case kOffNozzle:
      corvaneconfig::ReadOffNozzleFile(dp, file);
      break;
    case kOffHead:
      corvaneconfig::ReadOffHeadFile(dp, file, mode);
      FUZZ_CHECK(dp.nProcessDataChannels >= 0 && dp.nProcessDataChannels <= static_cast<int>(channels));
      break;
    case kWhiteInk: {
      dp.nWhiteRepeat = 1 + (shape >> 6);
      const auto repeat = static_cast<std::uint16_t>(shape & 7);
      if (corvaneconfig::ReadWhiteInkModeFile(dp, file, mode, repeat, repeat) == 1) {
        FUZZ_CHECK(dp.ppnLayerColors.size() == static_cast<std::size_t>(dp.nWhiteLayerCount));
        for (const auto& row : dp.ppnLayerRoleFlags)
          FUZZ_CHECK(row.size() == static_cast<std::size_t>(dp.nRoleCount));
      } else {
        FUZZ_CHECK(dp.ppnLayerColors.empty() && dp.ppnLayerRoleFlags.empty());
      }
      corvaneconfig::FreeWhiteInkModeTables(dp);
      break;
    }
    default: {
      double limit = -1;
      (void)corvaneconfig::ReadPrintSpeedLimitFile(file, 360u << (shape & 3), 360u << ((shape >> 2) & 3),
                                                   mode % 8, &limit);
      break;
    }
  }
}

}  // namespace

PC_FUZZ_TARGET(drive_files) {
  pcfuzz::Input in(data, size);
  const auto kind = static_cast<Kind>(in.Byte() % kKinds);
  const std::uint8_t shape = in.Byte();
  const std::uint8_t mode = in.Byte();
  const fs::path file = pcfuzz::PutFile("config\\fuzz_drive_file", in.Rest());
  if (kind < kCloseNozzleOption)
    ConfigFiles(kind, shape, file);
  else
    ModeFiles(kind, shape, mode, file);
  pcfuzz::RemoveFile("config\\fuzz_drive_file");
  return 0;
}
