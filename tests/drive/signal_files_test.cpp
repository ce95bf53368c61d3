/*
 * Drives the readers and writers of the signal parameter files against a scratch folder and
 * compares the results with the key tables in cfgkeys. A table entry gives the file name, the
 * offset of its sub-record inside the print parameters and its keys, so one loop can cover several
 * files without naming fields. The tests put a file in place, call the reader or writer through
 * the fixture's switches, then look at the record's bytes or the file's text. A file has to exist
 * before a write, because the writers return 0 rather than create it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "common/atomic_file.h"
#include "config_fixture.h"
#include "drive/config_file_keys.h"
#include "drive/corvane_config.h"
#include "drive/key_table_io.h"

namespace {

using cfgkeys::SignalFile;
using machinecfg::KeyDef;
using machinecfg::Type;

// The files that have a writer. SignalFile::Signal is left out because WriteFile has no case for
// it and would return -1.
constexpr SignalFile kSpecialFiles[] = {SignalFile::Special,   SignalFile::Special8,  SignalFile::Special9,
                                        SignalFile::Special16, SignalFile::Special17, SignalFile::Special19};

// Adds to the configuration fixture the step from a SignalFile value to its path, its sub-record,
// its reader and its writer.
class SignalFilesTest : public ConfigFileTest {
 protected:
  // Clears the rename hook even when an assertion ended the test early; a hook left behind would
  // make saves fail in later tests.
  void TearDown() override { atomicfile::SetBeforeRenameHookForTests(nullptr); }
  static std::string Rel(SignalFile f) { return std::string("config/") + cfgkeys::Signal(f).name; }
  // The key table's offsets count from the sub-record, not from the whole print parameters, so the
  // record's address is moved on by recordOffset bytes first.
  void* Sub(__POC_PRINT_PARAM& p, SignalFile f) {
    return reinterpret_cast<unsigned char*>(&p) + cfgkeys::Signal(f).recordOffset;
  }
  // Returns the reader's own result: 1 for a file read, 0 for a missing one. The -1 after the
  // switch matches neither, so an unhandled value fails the caller's check.
  int ReadFile(SignalFile f) {
    switch (f) {
      case SignalFile::Signal:
        return cfg_.PCFReadSignalConfigIni(Folder());
      case SignalFile::Special:
        return cfg_.PCFReadSignalParametersfile(Folder());
      case SignalFile::Special8:
        return cfg_.PCFReadSignalParametersfile8(Folder());
      case SignalFile::Special9:
        return cfg_.PCFReadSignalParametersfile9(Folder());
      case SignalFile::Special16:
        return cfg_.PCFReadSignalParametersfile16(Folder());
      case SignalFile::Special17:
        return cfg_.PCFReadSignalParametersfile17(Folder());
      case SignalFile::Special19:
        return cfg_.PCFReadSignalParametersfile19(Folder());
    }
    return -1;
  }
  int WriteFile(SignalFile f) {
    switch (f) {
      case SignalFile::Special:
        return cfg_.PCFWriteSignalParametersfile();
      case SignalFile::Special8:
        return cfg_.PCFWriteSignalParametersfile8();
      case SignalFile::Special9:
        return cfg_.PCFWriteSignalParametersfile9();
      case SignalFile::Special16:
        return cfg_.PCFWriteSignalParametersfile16();
      case SignalFile::Special17:
        return cfg_.PCFWriteSignalParametersfile17();
      case SignalFile::Special19:
        return cfg_.PCFWriteSignalParametersfile19();
      default:
        return -1;
    }
  }
  // The key names in file order, repeats included. Section and comment lines are skipped, and a
  // name ends at the first space or equals sign, so "a=1" and "a = 1" both give "a".
  std::vector<std::string> Keys(SignalFile f) const {
    std::vector<std::string> keys;
    std::istringstream in(Read(Rel(f)));
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '[' && line[0] != ';')
        keys.push_back(line.substr(0, line.find_first_of(" =")));
    return keys;
  }
};

// A value of element i that differs from every default.
void SetSignalDistinct(void* record, const KeyDef& k, std::uint32_t i, int n) {
  // The caller raises n for each element, so swapped elements show up too. The U16 and U32 values
  // lie above the signed maximum and expose a signed conversion; 60000 + n fits 16 bits up to n =
  // 5535. The fraction 0.125 is exact in binary, so the double can survive the trip through text
  // bit for bit.
  void* at = machinecfg::ElementAddress(record, k, i);
  switch (k.type) {
    case Type::U16:
      *static_cast<std::uint16_t*>(at) = static_cast<std::uint16_t>(60000 + n);
      break;
    case Type::I32:
      *static_cast<std::int32_t*>(at) = -7 - n;
      break;
    case Type::U32:
      *static_cast<std::uint32_t*>(at) = 3000000000u + static_cast<std::uint32_t>(n);
      break;
    case Type::F64:
      *static_cast<double*>(at) = 0.125 + n;
      break;
    default:
      FAIL() << k.name;
  }
}

// Compares bytes over the element's own size, so doubles must match exactly, without a tolerance.
bool SameElement(void* a, void* b, const KeyDef& k, std::uint32_t i) {
  return std::memcmp(machinecfg::ElementAddress(a, k, i), machinecfg::ElementAddress(b, k, i),
                     machinecfg::ElementSize(k.type)) == 0;
}

TEST_F(SignalFilesTest, EmptyFilesGiveTheDefaults) {
  for (SignalFile f : {SignalFile::Signal, SignalFile::Special, SignalFile::Special8, SignalFile::Special9,
                       SignalFile::Special16, SignalFile::Special17, SignalFile::Special19}) {
    folder_.Write(Rel(f), "");
    ASSERT_EQ(ReadFile(f), 1) << Rel(f);
    for (const KeyDef& k : cfgkeys::Signal(f).section.keys) {
      for (std::uint32_t i = 0; i < k.count; ++i) {
        // Eight aligned bytes hold the widest element, a double. StoreNumber converts the default
        // to the key's type, so the comparison below is between equal representations.
        alignas(8) unsigned char def[8] = {};
        machinecfg::StoreNumber(k, machinecfg::ElementDefault(k, i), def);
        EXPECT_EQ(std::memcmp(machinecfg::ElementAddress(Sub(*record_, f), k, i), def,
                              machinecfg::ElementSize(k.type)),
                  0)
            << Rel(f) << " " << machinecfg::KeyName(k, i);
      }
    }
  }
  const __POC_PRINT_PARAM& p = *record_;
  // The loop above takes its expectations from the same table as the reader, so a wrong table
  // entry would pass there. These literal values pin some of the defaults independently.
  EXPECT_EQ(p.stSignalParam.nHeatingSignal, 3);
  EXPECT_EQ(p.stSignalPrintParam.nSelectStencil, 2);
  EXPECT_DOUBLE_EQ(p.stSignalPrintParam.dbLimitImageHeight, 2000.0);
  EXPECT_EQ(p.stSignalPrintParam8.nDoubleSupplyYMotoChoose, 4);
  EXPECT_EQ(p.stSignalPrintParam9.bSwitchModelsMoveEnable, 1);
  EXPECT_DOUBLE_EQ(p.stSignalPrintParam16.db6PositionY, 100.0);
  EXPECT_EQ(p.stSignalPrintParam16.dwMultipleSeamlessEclosionLine, 360u);
  EXPECT_EQ(p.stSignalPrintParam17.nVerSeamlessEclosionColumns, 720);
  EXPECT_EQ(p.stSignalPrintParam19.nErrorSignal, 3);
}

TEST_F(SignalFilesTest, WrittenFilesReadBackEveryKey) {
  for (SignalFile f : kSpecialFiles) {
    folder_.Write(Rel(f), "");
    int n = 0;
    for (const KeyDef& k : cfgkeys::Signal(f).section.keys)
      for (std::uint32_t i = 0; i < k.count; ++i) SetSignalDistinct(Sub(*record_, f), k, i, ++n);
    ASSERT_EQ(WriteFile(f), 1) << Rel(f);
    // Reading into a second record keeps the written values in record_ for comparison.
    __POC_PRINT_PARAM back;
    cfg_.PCFSetPrintParam(&back);
    ASSERT_EQ(ReadFile(f), 1);
    for (const KeyDef& k : cfgkeys::Signal(f).section.keys) {
      // A key flagged kNotWritten is absent from the file and reads back as its default, which
      // differs from the distinct value. For such a key the elements must therefore be unequal.
      const bool written = (k.flags & machinecfg::kNotWritten) == 0;
      for (std::uint32_t i = 0; i < k.count; ++i)
        EXPECT_EQ(SameElement(Sub(*record_, f), Sub(back, f), k, i), written)
            << Rel(f) << " " << machinecfg::KeyName(k, i);
    }
    // back goes out of scope at the end of this pass, so cfg_ must point to the fixture's record
    // again before the next write.
    cfg_.PCFSetPrintParam(record_.get());
  }
}

// Types 14 and 9 share one file, and type 19 reads a file that is not written back. Types 0, 12
// and 18 have none, yet their read and write still return 1.
TEST_F(SignalFilesTest, FileOfEachMachineType) {
  struct {
    int type;
    const char* file;  // null: none
    bool written;
  } cases[] = {{0, nullptr, false},        {5, "SpPAM.sp", true},     {6, "SpPAM.sp", true},
               {8, "SpPAM_8.sp", true},    {9, "SpPAM_9.sp", true},   {10, "SpPAM.sp", true},
               {12, nullptr, false},       {13, "SpPAM.sp", true},    {14, "SpPAM_9.sp", true},
               {15, "SpPAM.sp", true},     {16, "SpPAM_16.sp", true}, {17, "SpPAM_17.sp", true},
               {19, "SpPAM_19.sp", false}, {18, nullptr, false}};
  for (const auto& c : cases) {
    record_->nSpecialPrinterType = c.type;
    for (SignalFile f : kSpecialFiles) std::filesystem::remove(folder_ / Rel(f));
    // Without its file the start-up read fails; other types never fail.
    EXPECT_EQ(corvaneconfig::POCReadSignalParametersfile(cfg_, *record_, Folder()), c.file ? 0 : 1) << c.type;
    // Resets the six files for this type, so that a changed text below can only come from the
    // write that follows.
    for (SignalFile f : kSpecialFiles) folder_.Write(Rel(f), "; kept\n");
    EXPECT_EQ(corvaneconfig::POCReadSignalParametersfile(cfg_, *record_, Folder()), 1) << c.type;
    EXPECT_EQ(corvaneconfig::POCWriteSignalParametersfile(cfg_, *record_), 1) << c.type;
    for (SignalFile f : kSpecialFiles) {
      // The written flag is tested first: rows without a file have it false, so the null name is
      // never compared.
      const bool expected = c.written && std::string(cfgkeys::Signal(f).name) == c.file;
      EXPECT_EQ(Read(Rel(f)) != "; kept\n", expected) << c.type << " " << Rel(f);
    }
  }
}

TEST_F(SignalFilesTest, StencilYMarginsAreWrittenForTypeEightOnly) {
  // The files hold only a foreign section, so the keys found afterwards were added by the writers.
  const std::string text = "[X]\n";
  folder_.Write("config/SpPAM.sp", text);
  folder_.Write("config/SpPAM_8.sp", text);
  ASSERT_EQ(cfg_.PCFWriteSignalParametersfile(), 1);
  ASSERT_EQ(cfg_.PCFWriteSignalParametersfile8(), 1);
  const auto general = Keys(SignalFile::Special);
  EXPECT_EQ(std::count(general.begin(), general.end(), "dbStencilSize[3]"), 1);
  EXPECT_EQ(std::count(general.begin(), general.end(), "dbStencilYMarginWidth[0]"), 0);
  const auto eight = Keys(SignalFile::Special8);
  const auto at = std::find(eight.begin(), eight.end(), "dbStencilSize[0]") - eight.begin();
  // Also catches a missing key: at then equals the size, and the iterators below would run past
  // the end.
  ASSERT_LT(at + 7, static_cast<long>(eight.size()));
  EXPECT_EQ(std::vector<std::string>(eight.begin() + at, eight.begin() + at + 4),
            (std::vector<std::string>{"dbStencilSize[0]", "dbStencilYMarginWidth[0]", "dbStencilSize[1]",
                                      "dbStencilYMarginWidth[1]"}));
  // The general file's Y margin lines stay as they are.
  folder_.Write("config/SpPAM.sp", "[PARAMS_SIGNAL_PRINT_PARAM]\ndbStencilYMarginWidth[1]=4.5\n");
  // Differs from the 4.5 in the file, so a writer that touched the margin line would be noticed.
  record_->stSignalPrintParam.dbStencilYMarginWidth[1] = 9;
  ASSERT_EQ(cfg_.PCFWriteSignalParametersfile(), 1);
  EXPECT_NE(Read("config/SpPAM.sp").find("dbStencilYMarginWidth[1]=4.5\n"), std::string::npos);
}

TEST_F(SignalFilesTest, BottleFileWritingOrderAndUnsignedJudgment) {
  folder_.Write("config/SpPAM_9.sp", "");
  // The largest 16-bit value; handled as a signed 16-bit number it would be written as -1.
  record_->stSignalPrintParam9.wNozzlePositionJudgment = 65535;
  ASSERT_EQ(cfg_.PCFWriteSignalParametersfile9(), 1);
  const auto keys = Keys(SignalFile::Special9);
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
            (std::vector<std::string>{"nCurSpecialPrinterMode", "nSwitchingMotoSignal",
                                      "nSwitchingMotoSignalMode", "nSwitchingMotoSignal2"}));
  EXPECT_NE(Read("config/SpPAM_9.sp").find("wNozzlePositionJudgment=65535\n"), std::string::npos);
}

// Covers a missing file, an existing one with foreign lines, and a save that fails at the rename.
TEST_F(SignalFilesTest, WritersKeepTheFileAndNeverCreateIt) {
  record_->stSignalPrintParam16.nCountNumber = 12;
  EXPECT_EQ(cfg_.PCFWriteSignalParametersfile16(), 0);
  EXPECT_FALSE(Exists("config/SpPAM_16.sp"));
  folder_.Write("config/SpPAM_16.sp",
                "; positions of the table\n[PARAMS_SIGNAL_PRINT_PARAM_16]\nnote=1\nnCountNumber=3\n");
  ASSERT_EQ(cfg_.PCFWriteSignalParametersfile16(), 1);
  const std::string text = Read("config/SpPAM_16.sp");
  // Only the start of the text is compared, since further keys may follow. The comment and the
  // unknown key note stay in place, while the line of a known key is rewritten with spaces around
  // the equals sign.
  EXPECT_EQ(
      text.rfind("; positions of the table\n[PARAMS_SIGNAL_PRINT_PARAM_16]\nnote=1\nnCountNumber = 12\n", 0),
      0u);
  // A failed save is reported and leaves the file.
  atomicfile::SetBeforeRenameHookForTests(
      [](const std::filesystem::path&, const std::filesystem::path&) { return false; });
  // A new value makes the failed save visible: had it reached the file, the text would hold 13
  // instead of 12.
  record_->stSignalPrintParam16.nCountNumber = 13;
  EXPECT_EQ(cfg_.PCFWriteSignalParametersfile16(), 0);
  EXPECT_EQ(Read("config/SpPAM_16.sp"), text);
}

TEST_F(SignalFilesTest, MissingFilesLeaveTheRecord) {
  // 8 is not the default of nHeatingSignal, which is 3, so a reader that filled in defaults for a
  // missing file would be caught.
  record_->stSignalParam.nHeatingSignal = 8;
  record_->stSignalPrintParam19.nPrintBeginSignal = 8;
  EXPECT_EQ(corvaneconfig::POCReadSignalConfigIni(cfg_, Folder()), 0);
  EXPECT_EQ(cfg_.PCFReadSignalParametersfile19(Folder()), 0);
  EXPECT_EQ(record_->stSignalParam.nHeatingSignal, 8);
  EXPECT_EQ(record_->stSignalPrintParam19.nPrintBeginSignal, 8);
}

}  // namespace
