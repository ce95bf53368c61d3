/*
 * Checks how the machine configuration travels between Config.ini and the bound record: defaults,
 * number forms, key order, derived values, text limits and failed saves. A typical test puts text
 * into the file through ReadFile, inspects record_, then writes the record back and looks at the
 * raw text or at the names from KeyLines. The round trip walks the key table in
 * machinecfg::Sections, so it follows whatever keys that table holds. Order matters throughout:
 * the channel count must be set before a read, and a write succeeds only after a read has filled
 * the record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/atomic_file.h"
#include "common/text_codec.h"
#include "config_fixture.h"
#include "drive/corvane_config.h"
#include "drive/machine_config_keys.h"

namespace {

using machinecfg::KeyDef;
using machinecfg::Type;

class MachineConfigTest : public ConfigFileTest {
 protected:
  // The hook is shared by the whole process. Clearing it here covers a test that leaves early on a
  // failed assertion, which would otherwise make saves in later tests fail.
  void TearDown() override { atomicfile::SetBeforeRenameHookForTests(nullptr); }

  // Reads text as the machine configuration file into the bound record.
  int ReadFile(const std::string& text, std::uint32_t channels = 16) {
    // The count has to be in place before the read, which sizes the per-channel arrays by it.
    record_->stVersionManagerParam.dwChannelCount = channels;
    folder_.Write("Config.ini", text);
    return cfg_.PCFReadConfigIni(Folder(), "Config.ini");
  }

  // Returns the key names in file order. Cutting at the first space or equals sign handles both
  // written forms, so "wBoardsType = 300" and "wBoardsType=300" both give wBoardsType.
  std::vector<std::string> KeyLines() const {
    std::vector<std::string> keys;
    std::istringstream in(Read("Config.ini"));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // the mark of a file beyond ASCII
      if (!line.empty() && line[0] != '[') keys.push_back(line.substr(0, line.find_first_of(" =")));
    }
    return keys;
  }
};

// A value for element n of a key that differs from every default and survives the file's forms.
void SetDistinct(__POC_PRINT_PARAM& p, const KeyDef& k, std::uint32_t index, int n) {
  // A fatal assertion returns from this helper only; the calling test carries on with the next
  // element.
  void* at = machinecfg::ElementAddress(p, k, index);
  ASSERT_NE(at, nullptr) << k.name;
  switch (k.type) {
    // The remainder keeps the value within 100 to 249, so it fits a byte however many elements
    // came before.
    case Type::U8:
      *static_cast<std::uint8_t*>(at) = static_cast<std::uint8_t>(100 + n % 150);
      break;
    // Values from 40000 up exceed the signed 16-bit maximum of 32767, so a key wrongly handled as
    // signed would show.
    case Type::U16:
      *static_cast<std::uint16_t*>(at) = static_cast<std::uint16_t>(40000 + n);
      break;
    case Type::I16:
      *static_cast<std::int16_t*>(at) = static_cast<std::int16_t>(-1 - n);
      break;
    // A ReadAsInt16 key keeps only 16 bits, so it gets a small negative number. The others go
    // below -100000, which would not survive a cut to 16 bits.
    case Type::I32:
      *static_cast<std::int32_t*>(at) = k.form == machinecfg::Form::ReadAsInt16 ? -300 - n : -100000 - n * 7;
      break;
    // Above 2147483647, so the top bit is set and a conversion that stops at the signed maximum
    // would be noticed.
    case Type::U32:
      *static_cast<std::uint32_t*>(at) = 3000000000u + static_cast<std::uint32_t>(n);
      break;
    // A quarter is exact in binary and fits the six decimals the file stores, so the value can
    // come back unchanged. The eighths used for F64 work the same way.
    case Type::F32:
      *static_cast<float*>(at) = static_cast<float>(n) + 0.25f;
      break;
    case Type::F64:
      *static_cast<double*>(at) = n * 1.5 + 0.125;
      break;
    case Type::Text: {
      // Mixes a multi-byte character, inner spaces and a backslash. The copy below takes one byte
      // more than the size, for the closing zero.
      const std::string t = "值 " + std::to_string(n) + " C:\\prn";
      std::memcpy(at, t.c_str(), t.size() + 1);
      break;
    }
  }
}

TEST_F(MachineConfigTest, EmptyFileGivesEveryDefaultAndAllocatesTheArrays) {
  ASSERT_EQ(ReadFile(""), 1);
  const __POC_PRINT_PARAM& p = *record_;
  for (const void* a :
       {static_cast<const void*>(p.nColorChannel), static_cast<const void*>(p.bColorChannelSwitch),
        static_cast<const void*>(p.wColorParity), static_cast<const void*>(p.nHeadOffsetBaseLeftX),
        static_cast<const void*>(p.nHeadOffsetBaseRightX), static_cast<const void*>(p.fHeadOffsetVolt),
        static_cast<const void*>(p.fBaseHeadVolt), static_cast<const void*>(p.nNozzlesAdjustArray),
        static_cast<const void*>(p.fSetTemperature)}) {
    EXPECT_NE(a, nullptr);
  }
  // 16 is ReadFile's default channel count, so the loop covers each element of both arrays.
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(p.fSetTemperature[i], 35.0f);
    EXPECT_EQ(p.nColorChannel[i], 0);
  }
  EXPECT_EQ(p.nHeadOffsetY, nullptr);  // the media profile's
  // Nozzle head and resolution sections.
  EXPECT_EQ(p.bySelectHead, 2);
  EXPECT_EQ(p.wUsableHeadNumber, 16);
  EXPECT_EQ(p.wColorNumber, 4);
  EXPECT_EQ(p.nSingleRowNozzleDPI, 180);
  EXPECT_EQ(p.nNozzlesAdjustUnit, 360);
  // The default here is the element's own index rather than one shared value.
  EXPECT_EQ(p.nDPIPointMode[5], 5);
  EXPECT_EQ(p.nDPIPointMode[15], 15);
  // Print section: the non-zero defaults.
  for (std::int32_t v :
       {p.bYMarginWidthShowEnable, p.bDeletePrnAfterTaskFinish, p.nOpenPanelEnable, p.nNetworkPrinting,
        p.bMoveToLeftOpenLeftLight, p.bMoveToLeftOpenRightLight, p.bMoveToRightOpenLeftLight,
        p.bMoveToRightOpenRightLight, p.bUVWhiteOrColorMoveYMode, p.bVarnishOpenLeftLight,
        p.bVarnishOpenRightLight, p.bWhiteAndColorOpenLeftLight, p.bWhiteAndColorOpenRightLight,
        p.nWhiteInkMixingMode, p.bShowflashSwitchEnable, p.nHardWareMemorySizeMultiple,
        p.nPrintDataBufPoolSizeMultiple, p.nCleanFileCount}) {
    EXPECT_EQ(v, 1);
  }
  EXPECT_EQ(p.wCleaningPrintNumInterval, 1000);
  EXPECT_EQ(p.wColorInkRepeatCount, 1);
  EXPECT_EQ(p.dwFreeTimePumpInk, 10000u);
  EXPECT_EQ(p.dwSeamlessEclosionLine, 180u);
  EXPECT_EQ(p.nRipDataPercentNeedToPrint, 50);
  EXPECT_EQ(p.nSqueezeInkTime, 3);
  EXPECT_DOUBLE_EQ(p.dbPrinterBoardLength, 100.0);
  EXPECT_DOUBLE_EQ(p.dbMicroWidth, 1.0);
  // Media selection and movement.
  EXPECT_STREQ(p.szCurMediaType, "default");
  EXPECT_STREQ(p.szMediaStorePath, "default");
  EXPECT_DOUBLE_EQ(p.dbYMotorGearRate, 380.228137);
  EXPECT_DOUBLE_EQ(p.dbXMotorGearRate, 3.47379);
  EXPECT_DOUBLE_EQ(p.dbJogDistance, 0.1);
  EXPECT_DOUBLE_EQ(p.dbXMoveSpeed[2], 200.0);
  EXPECT_EQ(p.uiScrapingSpeed, 5000u);
  EXPECT_EQ(p.wBoardsType, 257);
  EXPECT_EQ(p.uiMaxDistanceOfInkstackMove, 50000u);
  EXPECT_DOUBLE_EQ(p.dbXMoveToTestPaperSpeed, 400.0);
}

TEST_F(MachineConfigTest, WriteThenReadRoundTripsEveryKey) {
  // Reading an empty file allocates the arrays that SetDistinct fills and makes the later write
  // permissible.
  ASSERT_EQ(ReadFile(""), 1);
  int n = 0;
  std::size_t elements = 0;
  // The number n runs on across keys and sections instead of restarting, so neighbouring keys that
  // got swapped would read back different values. The elements counter gives the number of lines
  // the file must hold.
  for (const auto& s : machinecfg::Sections()) {
    for (const KeyDef& k : s.keys) {
      for (std::uint32_t i = 0; i < machinecfg::ElementCount(k, 16); ++i, ++elements)
        SetDistinct(*record_, k, i, ++n);
    }
  }
  // Keep the derived values out of the way.
  record_->bQueuePrintShowEnable = 1;
  // With the show flag at 0 a read would force bQueuePrintEnable to 0. A head number of 8 keeps
  // nEpson4HSelectMode even while bWhiteInkCtrlShowEnable is set.
  record_->wUsableHeadNumber = 8;
  ASSERT_EQ(corvaneconfig::POCWriteConfigIni(cfg_, Folder(), "Config.ini"), 1);

  const std::vector<std::string> keys = KeyLines();
  // One line per element, and the set shows that no name occurs twice.
  EXPECT_EQ(keys.size(), elements);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), elements);

  // A second record and config object make sure that the compared values come from the file and
  // not from memory.
  __POC_PRINT_PARAM back;
  CPrintConfigFile other;
  other.PCFSetPrintParam(&back);
  back.stVersionManagerParam.dwChannelCount = 16;
  ASSERT_EQ(other.PCFReadConfigIni(Folder(), "Config.ini"), 1);
  for (const auto& s : machinecfg::Sections()) {
    for (const KeyDef& k : s.keys) {
      for (std::uint32_t i = 0; i < machinecfg::ElementCount(k, 16); ++i) {
        EXPECT_TRUE(SameElement(*record_, back, k, i)) << machinecfg::KeyName(k, i);
      }
    }
  }
  // Releases the arrays that the read attached to the local record before both objects go out of
  // scope.
  other.PCFFreeConfigFile();
}

TEST_F(MachineConfigTest, WriteOrderAndDroppedLines) {
  // The comment line, unknownKey and [OLD] have no place in the record, so they cannot outlive a
  // write; wBoardsType can.
  ASSERT_EQ(ReadFile("; machine of hall 2\n[PARAMS_MOVEMENT]\nunknownKey=3\nwBoardsType=300\n[OLD]\nx=1\n"),
            1);
  EXPECT_EQ(record_->wBoardsType, 300);
  ASSERT_EQ(cfg_.PCFWriteConfigIni(Folder(), "Config.ini"), 1);
  const std::string text = Read("Config.ini");
  EXPECT_EQ(text.find("machine of hall"), std::string::npos);
  EXPECT_EQ(text.find("unknownKey"), std::string::npos);
  EXPECT_EQ(text.find("[OLD]"), std::string::npos);
  // The section that was in the file keeps its place before the sections the write added.
  std::vector<std::size_t> at;
  for (const char* s : {"[PARAMS_MOVEMENT]", "[PARAM_NOZZLE_HEAD]", "[PARAMS_PRINT]", "[PARAMS_HEAD]",
                        "[PARAMS_PRINT_MEDIA_TYPE]"}) {
    at.push_back(text.find(s));
    // A missing section gives npos, the largest value of its type, which could pass the order
    // check as a last entry. It is therefore ruled out here.
    ASSERT_NE(at.back(), std::string::npos) << s;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));

  const std::vector<std::string> keys = KeyLines();
  // For an absent key this gives keys.size(), one past the last valid position.
  auto pos = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
  EXPECT_EQ(keys.front(), "wBoardsType");
  // Some indexed keys alternate by index, as here: name 0, mode 0, name 1. The per-channel
  // nColorChannel run instead ends with its element 15 before the next array starts.
  EXPECT_EQ(pos("nDPIPointMode[0]"), pos("szDPIName[0]") + 1);
  EXPECT_EQ(pos("szDPIName[1]"), pos("nDPIPointMode[0]") + 1);
  EXPECT_EQ(pos("dbYMoveSpeed[0]"), pos("dbXMoveSpeed[0]") + 1);
  EXPECT_EQ(pos("dbXMoveSpeed[1]"), pos("dbYMoveSpeed[0]") + 1);
  EXPECT_EQ(pos("nHeadOffsetBaseLeftX[0]"), pos("nColorChannel[15]") + 1);
  // Keys missing from the file join the end of their section, after the one that was there.
  EXPECT_EQ(pos("dbXMoveSpeedProtection"), 1);
  EXPECT_EQ(pos("szMediaStorePath"), pos("szCurMediaType") + 1);
}

TEST_F(MachineConfigTest, ChannelCountSizesTheKeyRuns) {
  // With 4 channels the valid indexes are 0 to 3, so the value for [3] is kept and the one for [4]
  // is ignored. With 0 channels the file gets no nColorChannel lines at all.
  for (std::uint32_t channels : {4u, 0u}) {
    ASSERT_EQ(ReadFile("[PARAM_NOZZLE_HEAD]\nnColorChannel[3]=9\nnColorChannel[4]=7\n", channels), 1);
    if (channels == 4) {
      EXPECT_EQ(record_->nColorChannel[3], 9);
    }
    ASSERT_EQ(cfg_.PCFWriteConfigIni(Folder(), "Config.ini"), 1);
    const std::vector<std::string> keys = KeyLines();
    std::size_t colour = 0;
    // The comparison adds 1 for each name that starts with the prefix.
    for (const auto& k : keys) colour += k.rfind("nColorChannel[", 0) == 0;
    EXPECT_EQ(colour, channels);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "nColorChannel[4]"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "fSetTemperature[3]"), channels == 4 ? 1 : 0);
  }
}

TEST_F(MachineConfigTest, ValueForms) {
  ASSERT_EQ(ReadFile("[PARAM_NOZZLE_HEAD]\nnNozzlesAdjustArray[0]=7.000000\nnNozzlesAdjustArray[1]=-3.9\n"
                     "nSingleRowNozzleDPI=40000\nwUsableHeadNumber=65544\n"
                     "[PARAMS_PRINT]\nbyCleaningMode=300\ndwFCBEdgeBegin=-1\ndwFCBEdgeEnd=4294967295\n"
                     "nCleanFileCount=12abc\n"
                     "[PARAMS_MOVEMENT]\nuiScrapingSpeed=3000\nuiScrapingAcceDistance=3000.000000\n"),
            1);
  const __POC_PRINT_PARAM& p = *record_;
  // Integer keys accept decimal text, and the fraction is dropped toward zero: -3.9 becomes -3,
  // not -4.
  EXPECT_EQ(p.nNozzlesAdjustArray[0], 7);
  EXPECT_EQ(p.nNozzlesAdjustArray[1], -3);
  // Numbers too large for the field wrap instead of stopping at its limit: 65544 - 65536 = 8 in 16
  // bits, and 300 - 256 = 44 in a byte.
  EXPECT_EQ(p.nSingleRowNozzleDPI, 40000 - 65536);
  EXPECT_EQ(p.wUsableHeadNumber, 8);
  EXPECT_EQ(p.byCleaningMode, 44);
  // Both spellings give the same 32 bits, which is why the write below stores both as -1.
  EXPECT_EQ(p.dwFCBEdgeBegin, 0xFFFFFFFFu);
  EXPECT_EQ(p.dwFCBEdgeEnd, 0xFFFFFFFFu);
  // Reading stops at the first character that is not part of the number.
  EXPECT_EQ(p.nCleanFileCount, 12);
  EXPECT_EQ(p.uiScrapingSpeed, 3000u);
  EXPECT_EQ(p.uiScrapingAcceDistance, 3000u);

  ASSERT_EQ(cfg_.PCFWriteConfigIni(Folder(), "Config.ini"), 1);
  const std::string text = Read("Config.ini");
  // The number form belongs to the key, not to the input: uiScrapingSpeed came in as 3000 and
  // leaves with six decimals, while uiScrapingAcceDistance does the reverse. The input's spacing
  // around the equals sign is not kept either.
  for (const char* line :
       {"nNozzlesAdjustArray[0] = 7.000000\n", "uiScrapingSpeed = 3000.000000\n", "dwFCBEdgeBegin = -1\n",
        "dwFCBEdgeEnd = -1\n", "byCleaningMode = 44\n", "nSingleRowNozzleDPI = -25536\n",
        "fSetTemperature[0]=35.000000\n", "dbJogDistance=0.100000\n", "uiScrapingAcceDistance = 3000\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST_F(MachineConfigTest, DerivedValues) {
  // Each case pairs a file text with the two values expected after the read. Queue printing stays
  // on only if its show flag is 1. The Epson mode drops to 0 when white ink control is shown with
  // the default 16 heads, and stays 3 with 8 heads or without that flag.
  struct {
    const char* file;
    std::int32_t queue;
    std::int32_t epson;
  } cases[] = {
      {"[PARAMS_PRINT]\nbQueuePrintEnable=1\nbQueuePrintShowEnable=0\n", 0, 0},
      {"[PARAMS_PRINT]\nbQueuePrintEnable=1\nbQueuePrintShowEnable=1\n", 1, 0},
      {"[PARAM_NOZZLE_HEAD]\nnEpson4HSelectMode=3\n[PARAMS_PRINT]\nbWhiteInkCtrlShowEnable=1\n", 0, 0},
      {"[PARAM_NOZZLE_HEAD]\nnEpson4HSelectMode=3\nwUsableHeadNumber=8\n[PARAMS_PRINT]"
       "\nbWhiteInkCtrlShowEnable=1\n",
       0, 3},
      {"[PARAM_NOZZLE_HEAD]\nnEpson4HSelectMode=3\n", 0, 3},
  };
  for (const auto& c : cases) {
    // Each read puts keys absent from the text back to their defaults, so no case inherits values
    // from the one before.
    ASSERT_EQ(ReadFile(c.file), 1);
    EXPECT_EQ(record_->bQueuePrintEnable, c.queue) << c.file;
    EXPECT_EQ(record_->nEpson4HSelectMode, c.epson) << c.file;
  }
  // The forced value is what the next write stores.
  ASSERT_EQ(ReadFile(cases[0].file), 1);
  ASSERT_EQ(cfg_.PCFWriteConfigIni(Folder(), "Config.ini"), 1);
  EXPECT_NE(Read("Config.ini").find("bQueuePrintEnable = 0\n"), std::string::npos);
}

TEST_F(MachineConfigTest, LongTextsAreCutToTheField) {
  // 259 bytes plus the closing zero is the most that is kept, so this text must arrive uncut,
  // while the 400 letters below lose their tail.
  const std::string exact(259, 'p');
  std::string chinese;
  while (chinese.size() < 300) chinese += "材";  // 3 bytes each
  ASSERT_EQ(ReadFile("[PARAMS_PRINT]\nstrPrnFileFolderPath=" + exact +
                     "\n[PARAMS_PRINT_MEDIA_TYPE]\nszCurMediaType=" + std::string(400, 'm') +
                     "\nszMediaStorePath=" + chinese + "\n"),
            1);
  EXPECT_EQ(std::string(record_->strPrnFileFolderPath), exact);
  EXPECT_EQ(std::string(record_->szCurMediaType), std::string(259, 'm'));
  const std::string stored(record_->szMediaStorePath);
  EXPECT_EQ(stored.size(), 258u);  // 86 whole characters; the 87th would not fit with the zero
  // A plain cut at 259 bytes would leave the first byte of the 87th character behind and make the
  // text invalid.
  EXPECT_TRUE(textcodec::IsValidUtf8(stored));
}

TEST_F(MachineConfigTest, FailuresLeaveRecordAndFilesAlone) {
  // Missing file: read 0 with nothing changed, write 0 with nothing created.
  record_->wBoardsType = 77;
  EXPECT_EQ(cfg_.PCFReadConfigIni(Folder(), "Config.ini"), 0);
  EXPECT_EQ(record_->wBoardsType, 77);
  EXPECT_EQ(record_->nColorChannel, nullptr);

  // A record that was never filled must not overwrite the file.
  folder_.Write("Config.ini", "[PARAMS_MOVEMENT]\nwBoardsType=300\n");
  EXPECT_EQ(cfg_.PCFWriteConfigIni(Folder(), "Config.ini"), 0);
  EXPECT_EQ(Read("Config.ini"), "[PARAMS_MOVEMENT]\nwBoardsType=300\n");

  ASSERT_EQ(cfg_.PCFReadConfigIni(Folder(), "Config.ini"), 1);
  // The record is filled by now, so the missing file alone accounts for the 0 that follows.
  std::filesystem::remove(folder_ / "Config.ini");
  EXPECT_EQ(cfg_.PCFWriteConfigIni(Folder(), "Config.ini"), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Config.ini"));

  // A save that fails is reported, and the old file stays whole.
  folder_.Write("Config.ini", "[PARAMS_MOVEMENT]\nwBoardsType=300\n");
  // Returning false makes the save fail just before the rename. A completed save would be visible
  // in the text, because it would add the missing keys.
  atomicfile::SetBeforeRenameHookForTests(
      [](const std::filesystem::path&, const std::filesystem::path&) { return false; });
  EXPECT_EQ(cfg_.PCFWriteConfigIni(Folder(), "Config.ini"), 0);
  // Removed before the last check, so that the final 0 comes from the released arrays and not from
  // the hook.
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(Read("Config.ini"), "[PARAMS_MOVEMENT]\nwBoardsType=300\n");

  // After the arrays are released the record no longer matches a read.
  cfg_.PCFFreeConfigFile();
  EXPECT_EQ(cfg_.PCFWriteConfigIni(Folder(), "Config.ini"), 0);
}

TEST_F(MachineConfigTest, FreeTwiceAndRebinding) {
  ASSERT_EQ(ReadFile(""), 1);
  // Freeing releases the arrays but leaves the record where it is, so the address taken here must
  // still match afterwards.
  __POC_PRINT_PARAM* address = corvaneconfig::POCGetPrintParam(*record_);
  corvaneconfig::POCFreeConfigFile(cfg_);
  EXPECT_EQ(record_->nColorChannel, nullptr);
  EXPECT_EQ(record_->fSetTemperature, nullptr);
  // The array pointers are already null, and a second call has to cope with that.
  corvaneconfig::POCFreeConfigFile(cfg_);
  EXPECT_EQ(corvaneconfig::POCGetPrintParam(*record_), address);
  // Reading twice replaces the arrays instead of leaking them (ASan checks the leak).
  ASSERT_EQ(ReadFile(""), 1);
  ASSERT_EQ(ReadFile(""), 1);
}

TEST_F(MachineConfigTest, KeptFolderAndNameAndConcurrentWriters) {
  CPrintConfigFile fresh;
  // This object has read nothing, so it has no kept folder or name to write to.
  EXPECT_EQ(fresh.PCFWriteConfigIni(), 0);

  folder_.Write("Language/lgcfg.cfg", "[CONFIG_CFG]\nstrName=Model_A.ini\n");
  std::string lang, name;
  int show = 0;
  // This read keeps the folder and Model_A.ini as the target for the argument-free writes below.
  ASSERT_EQ(cfg_.PCFReadMirrow(Folder(), lang, name, show), 1);
  folder_.Write("Model_A.ini", "");
  ASSERT_EQ(cfg_.PCFReadConfigIni(Folder(), name), 1);
  // 513 differs from the default of 257, so finding it in the file proves that the record's
  // current value was saved.
  record_->wBoardsType = 513;

  // The save thread and the shutdown writing at once.
  std::vector<std::thread> writers;
  // Atomic because both threads add to it.
  std::atomic<int> failures{0};
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 5; ++i) failures += cfg_.PCFWriteConfigIni() == 1 ? 0 : 1;
    });
  }
  // Both threads must have ended before the count and the file are checked, and before the locals
  // they capture by reference go away.
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_NE(Read("Model_A.ini").find("wBoardsType = 513\n"), std::string::npos);
}

}  // namespace
