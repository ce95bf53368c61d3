/*
 * Runs profile reads and saves against real files in a temporary folder and checks both the record
 * in memory and the text on disk. A test first reads a machine configuration, which fixes the
 * channel count and machine type, then reads a profile into the shared record, changes the record
 * if needed and saves it. That order matters: a profile read is refused until the machine read has
 * matched the channel count, and an ordinary save is refused until a profile has been read. The
 * saved text is mostly checked as an ordered list of section headers and key names.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/atomic_file.h"
#include "config_fixture.h"
#include "drive/config_file_keys.h"
#include "drive/corvane_config.h"

namespace {

using machinecfg::KeyDef;
using machinecfg::Type;

class MediaProfileTest : public ConfigFileTest {
 protected:
  // The hook is global to the process, so the one that makes renames fail must be removed here, or
  // saves in later tests would fail too.
  void TearDown() override { atomicfile::SetBeforeRenameHookForTests(nullptr); }

  // The machine configuration read that sizes the channel switch array.
  void ReadMachine(std::uint32_t channels, int machineType = 0) {
    record_->stVersionManagerParam.dwChannelCount = channels;
    folder_.Write("Config.ini", "[PARAMS_PRINT]\nnSpecialPrinterType=" + std::to_string(machineType) + "\n");
    ASSERT_EQ(cfg_.PCFReadConfigIni(Folder(), "Config.ini"), 1);
  }
  // Replaces the profile on disk before reading it, so anything an earlier save wrote under that
  // name is gone.
  int ReadProfile(const std::string& text, const std::string& name = "paper") {
    folder_.Write("config/media/default/" + name + ".cfg", text);
    return corvaneconfig::POCReadMediaIni(cfg_, *record_, Folder(), "default", name);
  }
  // With bNew 0 the record's current values are saved, which needs a profile read first; with bNew
  // 1 a new profile is written, which does not.
  int Save(int bNew = 0, const std::string& name = "paper") {
    return corvaneconfig::POCWriteMediaIni(cfg_, *record_, "default", name, bNew);
  }
  std::string Profile(const std::string& name = "paper") const {
    return Read("config/media/default/" + name + ".cfg");
  }
  // Section headers are kept whole and key lines are cut at the first space or equals sign,
  // because the files hold both "key = value" and "key=value". File order is kept, so callers can
  // test positions as well as presence.
  std::vector<std::string> Keys(const std::string& name = "paper") const {
    std::vector<std::string> keys;
    std::istringstream in(Profile(name));
    for (std::string line; std::getline(in, line);)
      keys.push_back(line[0] == '[' ? line : line.substr(0, line.find_first_of(" =")));
    return keys;
  }
};

// Gives element n a value that no other element of its type has, so two swapped keys or indexes
// show up in the comparison. For n = 1 these are -1, -1001, 4000000001, 1.5 and 2.25. The unsigned
// values lie above the signed 32-bit range, so a signed conversion would show, and the fractions
// are exact in binary and within six decimals, so text does not round them.
void SetProfileDistinct(__POC_PRINT_PARAM& p, const KeyDef& k, std::uint32_t i, int n) {
  void* at = machinecfg::ElementAddress(p, k, i);
  ASSERT_NE(at, nullptr) << k.name;
  switch (k.type) {
    case Type::I16:
      *static_cast<std::int16_t*>(at) = static_cast<std::int16_t>(-n);
      break;
    case Type::I32:
      *static_cast<std::int32_t*>(at) = -1000 - n;
      break;
    case Type::U32:
      *static_cast<std::uint32_t*>(at) = 4000000000u + static_cast<std::uint32_t>(n);
      break;
    case Type::F32:
      *static_cast<float*>(at) = static_cast<float>(n) + 0.5f;
      break;
    case Type::F64:
      *static_cast<double*>(at) = n * 2.25;
      break;
    default:
      // A key type without a case fails the test instead of leaving its element at a value that
      // might match by chance.
      FAIL() << k.name;
  }
}

// Type 17 is used because its extra section is read and saved only on that machine, and this test
// wants the whole key table covered.
TEST_F(MediaProfileTest, CurrentValuesRoundTripEveryKey) {
  ReadMachine(16, 17);
  ASSERT_EQ(ReadProfile(""), 1);
  int n = 0;
  std::size_t elements = 0;
  for (const auto& s : cfgkeys::MediaSections())
    for (const KeyDef& k : s.keys)
      for (std::uint32_t i = 0; i < machinecfg::ElementCount(k, 16); ++i, ++elements)
        SetProfileDistinct(*record_, k, i, ++n);
  // On type 17 a save takes dbObjectGearRate from dbYMotorGearRate. Without this line the distinct
  // value given to the key would be replaced on saving and the comparison below would fail for it.
  record_->dbYMotorGearRate = record_->stSignalPrintParam17.dbObjectGearRate;
  ASSERT_EQ(Save(), 1);
  const auto keys = Keys();
  EXPECT_EQ(keys.size(), elements + 3);  // and three section headers
  // A set drops duplicates, so equal sizes mean that no key or header was written twice.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());

  // A second record and configuration object do the reading, so a value can match only by having
  // gone through the file.
  __POC_PRINT_PARAM back;
  CPrintConfigFile other;
  other.PCFSetPrintParam(&back);
  back.stVersionManagerParam.dwChannelCount = 16;
  folder_.Write("Other.ini", "[PARAMS_PRINT]\nnSpecialPrinterType=17\n");
  ASSERT_EQ(other.PCFReadConfigIni(Folder(), "Other.ini"), 1);
  ASSERT_EQ(other.PCFReadMediaIni(Folder(), "default", "paper"), 1);
  for (const auto& s : cfgkeys::MediaSections())
    for (const KeyDef& k : s.keys)
      for (std::uint32_t i = 0; i < machinecfg::ElementCount(k, 16); ++i)
        EXPECT_TRUE(SameElement(*record_, back, k, i)) << machinecfg::KeyName(k, i);
  other.PCFFreeConfigFile();
}

TEST_F(MediaProfileTest, WritingOrder) {
  ReadMachine(2);
  ASSERT_EQ(ReadProfile(""), 1);
  ASSERT_EQ(Save(), 1);
  const auto keys = Keys();
  // With two channels these 16 lines are the first section with its two keys, the second header,
  // four offset arrays of two, two switches and the first two step offsets.
  const std::vector<std::string> head(keys.begin(), keys.begin() + 16);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "[PARAMS_MOVEMENT]", "dbYAdjustMotorGearRate", "dbYAdjustMotorGearRate2",
                      "[PARAM_NOZZLE_HEAD]", "nHeadOffsetBaseY[0]", "nHeadOffsetBaseY[1]", "nHeadOffsetY[0]",
                      "nHeadOffsetY[1]", "nHeadOffsetLeftX[0]", "nHeadOffsetLeftX[1]", "nHeadOffsetRightX[0]",
                      "nHeadOffsetRightX[1]", "bColorChannelSwitch[0]", "bColorChannelSwitch[1]",
                      "nPassStepOffset[0]", "nPassStepOffset[1]"}));
  // Gives the position of a key in the file, so that "directly after" can be written as a
  // difference of one.
  auto at = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
  // The step offset arrays run from 0 to 32 although the machine has two channels: their length
  // does not follow the channel count. The two-dimensional array after them is written row by row,
  // three entries to a row.
  EXPECT_EQ(at("fPassStepOffset[0]"), at("nPassStepOffset[32]") + 1);
  EXPECT_EQ(at("nBiDirection[0][0]"), at("fPassStepOffset[32]") + 1);
  EXPECT_EQ(at("nBiDirection[1][0]"), at("nBiDirection[0][2]") + 1);
  EXPECT_EQ(keys.back(), "nHeadsYDistanceOffset2");
  // This key is written without spaces around the equals sign, unlike dbYAdjustMotorGearRate, so
  // the text itself is compared here.
  EXPECT_NE(Profile().find("fPassStepOffset[3]=0.000000\n"), std::string::npos);
}

TEST_F(MediaProfileTest, ChannelCountChangeResizesTheArrays) {
  // The profile always lists 16 entries, whatever the channel count. The switches are set to 0
  // because a missing one reads as 1, so a 0 in the record must have come from the file.
  std::string text = "[PARAM_NOZZLE_HEAD]\n";
  for (int i = 0; i < 16; ++i) {
    text += "nHeadOffsetBaseY[" + std::to_string(i) + "]=" + std::to_string(100 + i) + "\n";
    text += "bColorChannelSwitch[" + std::to_string(i) + "]=0\n";
  }
  ReadMachine(16);
  ASSERT_EQ(ReadProfile(text), 1);
  EXPECT_EQ(record_->nHeadOffsetBaseY[15], 115);
  // Going from 16 to 4 channels needs a new machine read before the profile read. The file's
  // entries 4 to 15 are then left out of the record and of the next save.
  ReadMachine(4);
  ASSERT_EQ(ReadProfile(text), 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(record_->nHeadOffsetBaseY[i], 100 + i);
    EXPECT_EQ(record_->bColorChannelSwitch[i], 0);
  }
  ASSERT_EQ(Save(), 1);
  const auto keys = Keys();
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                          [](const std::string& k) { return k.rfind("nHeadOffsetY[", 0) == 0; }),
            4);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "nHeadOffsetBaseY[4]"), 0);
  // A channel count the machine configuration was not read for: the read is refused, nothing resized.
  record_->stVersionManagerParam.dwChannelCount = 32;
  EXPECT_EQ(ReadProfile(text), 0);
  EXPECT_EQ(Save(), 0);
}

// A save rebuilds the file from the key table and the record instead of editing the old text, so
// comments, unknown keys and the section of another machine type disappear.
TEST_F(MediaProfileTest, SaveKeepsOnlyTheProfileKeys) {
  ReadMachine(2, 5);
  const std::string text =
      "; hall 2\n[PARAMS_SIGNAL_PRINT_PARAM_17]\ndbObjectDiameter=80\n[PARAMS_MOVEMENT]\nold=1\n"
      "dbYAdjustMotorGearRate=0.5\n";
  ASSERT_EQ(ReadProfile(text), 1);
  EXPECT_DOUBLE_EQ(record_->stSignalPrintParam17.dbObjectDiameter, 0.0);  // not a type-17 machine
  ASSERT_EQ(Save(), 1);
  const std::string saved = Profile();
  EXPECT_EQ(saved.find("PARAMS_SIGNAL_PRINT_PARAM_17"), std::string::npos);
  EXPECT_EQ(saved.find("hall"), std::string::npos);
  EXPECT_EQ(saved.find("old"), std::string::npos);
  // A reverse search limited to position 0 is a "starts with" test: the comment line that opened
  // the file must be gone too.
  EXPECT_EQ(saved.rfind("[PARAMS_MOVEMENT]\ndbYAdjustMotorGearRate = 0.500000\n", 0), 0u);
}

// On type 17 the gear rate is held in two places. A read copies dbObjectGearRate into
// dbYMotorGearRate, and a save writes dbYMotorGearRate back under the first name, so the 175 set
// here must replace the 150 from the file.
TEST_F(MediaProfileTest, RotaryGearRateHandOver) {
  ReadMachine(2, 17);
  ASSERT_EQ(ReadProfile("[PARAMS_SIGNAL_PRINT_PARAM_17]\ndbObjectGearRate=150.0\ndbConeHeight=12\n"), 1);
  EXPECT_DOUBLE_EQ(record_->dbYMotorGearRate, 150.0);
  // The profile gives no diameter, so this is the read default.
  EXPECT_DOUBLE_EQ(record_->stSignalPrintParam17.dbObjectDiameter, 300.0);
  EXPECT_DOUBLE_EQ(record_->stSignalPrintParam17.dbConeHeight, 12.0);
  record_->dbYMotorGearRate = 175.0;
  ASSERT_EQ(Save(), 1);
  EXPECT_NE(Profile().find("dbObjectGearRate = 175.000000\n"), std::string::npos);

  // A profile without the section gives the read defaults.
  ASSERT_EQ(ReadProfile("[PARAMS_MOVEMENT]\n"), 1);
  const auto& r = record_->stSignalPrintParam17;
  EXPECT_DOUBLE_EQ(r.dbObjectDiameter, 300.0);
  EXPECT_DOUBLE_EQ(r.dbObjectGearRate, 100.0);
  EXPECT_EQ(r.dwHeadLeaveOriginWidth8, 0u);
  EXPECT_DOUBLE_EQ(r.dbConeMinDiameter, 300.0);
  EXPECT_DOUBLE_EQ(r.dbConeHeight, 300.0);
  EXPECT_DOUBLE_EQ(record_->dbYMotorGearRate, 100.0);
}

TEST_F(MediaProfileTest, NewProfiles) {
  for (int type : {5, 17}) {
    ReadMachine(2, type);
    ASSERT_EQ(ReadProfile("[PARAMS_MOVEMENT]\ndbYAdjustMotorGearRate=2.5\n"), 1);
    // A value that differs from the type-17 default of 100, so the check after choosing the
    // profile shows whether the read replaced it.
    record_->dbYMotorGearRate = 380.0;
    ASSERT_EQ(Save(1, "fresh"), 1) << type;
    const auto keys = Keys("fresh");
    // The object's diameter and gear rate come first on every machine type.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "[PARAMS_SIGNAL_PRINT_PARAM_17]");
    EXPECT_EQ(keys[1], "dbObjectDiameter");
    EXPECT_EQ(keys[2], "dbObjectGearRate");
    // Keys that a new profile leaves out get their defaults when it is read, so their absence here
    // is intended.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "dbYAdjustMotorGearRate2"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "bColorChannelSwitch[0]"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "dbConeHeight"), type == 17 ? 1 : 0);
    // The record is not changed by writing a new profile.
    EXPECT_DOUBLE_EQ(record_->dbYAdjustMotorGearRate, 2.5);

    // Choosing it: the defaults, and on type 17 the gear rate of a new profile, never 0.
    record_->dbYAdjustMotorGearRate2 = 9;
    ASSERT_EQ(corvaneconfig::POCReadMediaIni(cfg_, *record_, Folder(), "default", "fresh"), 1);
    EXPECT_DOUBLE_EQ(record_->dbYAdjustMotorGearRate, 0.0);
    EXPECT_DOUBLE_EQ(record_->dbYAdjustMotorGearRate2, 0.0);
    EXPECT_EQ(record_->bColorChannelSwitch[1], 1);
    EXPECT_DOUBLE_EQ(record_->dbYMotorGearRate, type == 17 ? 100.0 : 380.0);
    if (type == 17) {
      EXPECT_DOUBLE_EQ(record_->stSignalPrintParam17.dbConeMinDiameter, 300.0);
      EXPECT_NE(Profile("fresh").find("dbConeHeight=300.000000\n"), std::string::npos);
    }
  }
}

// Group and name become parts of a path, so both the read and the write must refuse separators,
// dot names, double dots, empty text and embedded zero bytes.
TEST_F(MediaProfileTest, OperatorNamesMustBePlain) {
  ReadMachine(2);
  folder_.Write("config/media/default/paper.cfg", "");
  // An empty group, "." and "default/.." would all lead to this file. Because it exists, a result
  // of 0 for them comes from the check of the names and not from a missing file.
  folder_.Write("config/media/paper.cfg", "");
  folder_.Write("outside.cfg", "");
  struct {
    std::string group, name;
  } refused[] = {{"", "paper"},
                 {"default", ""},
                 {"..", "outside"},
                 {"default", "../../outside"},
                 {"default/..", "paper"},
                 {"a\\b", "paper"},
                 {"default", "x..y"},
                 {".", "paper"},
                 {"/tmp", "paper"},
                 {"default", "/tmp/x"},
                 {std::string("default\0x", 9), "paper"}};
  // The write asks for a new profile because that needs no earlier read, which leaves the name as
  // the reason for refusal.
  for (const auto& c : refused) {
    EXPECT_EQ(corvaneconfig::POCReadMediaIni(cfg_, *record_, Folder(), c.group, c.name), 0)
        << c.group << "|" << c.name;
    EXPECT_EQ(corvaneconfig::POCWriteMediaIni(cfg_, *record_, c.group, c.name, 1), 0)
        << c.group << "|" << c.name;
  }
  EXPECT_EQ(Read("outside.cfg"), "");
  EXPECT_EQ(Read("config/media/paper.cfg"), "");
  // Any other text is a name, Chinese included.
  std::filesystem::create_directories(folder_ / "config/media/亚克力");
  EXPECT_EQ(corvaneconfig::POCWriteMediaIni(cfg_, *record_, "亚克力", "透明 3mm", 1), 1);
  EXPECT_EQ(corvaneconfig::POCReadMediaIni(cfg_, *record_, Folder(), "亚克力", "透明 3mm"), 1);
}

TEST_F(MediaProfileTest, FailuresAreReported) {
  // Before the machine configuration sized the channel switches, a read is refused.
  folder_.Write("config/media/default/paper.cfg", "");
  EXPECT_EQ(cfg_.PCFReadMediaIni(Folder(), "default", "paper"), 0);
  EXPECT_EQ(record_->nHeadOffsetY, nullptr);
  ReadMachine(2);
  // No profile read: the record's values cannot be saved, a new profile can.
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(Save(1), 1);
  // A missing profile: 0, and the arrays are not resized.
  ASSERT_EQ(ReadProfile(""), 1);
  // The pointer is kept to show that a failed read left the array alone; a resize could have moved
  // it.
  std::int32_t* before = record_->nHeadOffsetY;
  EXPECT_EQ(corvaneconfig::POCReadMediaIni(cfg_, *record_, Folder(), "default", "gone"), 0);
  EXPECT_EQ(record_->nHeadOffsetY, before);
  // A missing group folder and a failed save.
  EXPECT_EQ(corvaneconfig::POCWriteMediaIni(cfg_, *record_, "nogroup", "paper", 0), 0);
  EXPECT_FALSE(Exists("config/media/nogroup"));
  // Returning false stops the save at its last step, before the rename. The empty profile written
  // by the last successful read must then still be there.
  atomicfile::SetBeforeRenameHookForTests(
      [](const std::filesystem::path&, const std::filesystem::path&) { return false; });
  EXPECT_EQ(Save(), 0);
  EXPECT_EQ(Profile(), "");
}

// The save thread and a media switch on the user-interface thread at the same moment.
TEST_F(MediaProfileTest, ReadAndSaveOnTwoThreads) {
  ReadMachine(16);
  ASSERT_EQ(ReadProfile("[PARAM_NOZZLE_HEAD]\nnHeadOffsetY[3]=7\n"), 1);
  std::atomic<int> failures{0};
  std::thread saver([&] {
    for (int i = 0; i < 50; ++i) failures += Save() == 1 ? 0 : 1;
  });
  for (int i = 0; i < 50; ++i)
    failures += corvaneconfig::POCReadMediaIni(cfg_, *record_, Folder(), "default", "paper") == 1 ? 0 : 1;
  // The saver is joined before the record is looked at. The 7 must have survived, since every save
  // writes what a read delivered and every read needs a complete file.
  saver.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(record_->nHeadOffsetY[3], 7);
}

}  // namespace
