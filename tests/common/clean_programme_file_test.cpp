// The cleaning-programme file: round trip of programmes and name lists, the readers that skip keys,
// damaged files, the move of programmes after list edits, and the printer's choice of file.
#include "common/clean_programme_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text_codec.h"
#include "support/temp_program_folder.h"

namespace {

// Writes cleaning programmes and name lists, reads them back, and feeds the readers hand-written
// texts with gaps or damage. Each test has its own temporary folder, and Loaded parses the one
// file under Path anew at each call; a file that does not exist yet loads as an empty one, which
// is where the writing tests begin. Round trips call Save and then Loaded again, so the checks see
// what reached the disk and not the object that was written. Tests that edit a CIniFile without
// saving check that object itself.
class CleanProgrammeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_ / "config"); }
  std::string Path() const { return (folder_ / "config/chac.c").string(); }
  void WriteFile(std::string_view text) const { folder_.Write("config/chac.c", text); }
  CIniFile Loaded() const {
    CIniFile ini;
    ini.SetFileName(Path());
    ini.Load(0);
    return ini;
  }
  // Section headers of the file, in order.
  std::vector<std::string> Headers() const {
    std::vector<std::string> out;
    const CIniFile ini = Loaded();
    for (const std::string& line : ini.Lines()) {
      if (!line.empty() && line.front() == '[') out.push_back(line);
    }
    return out;
  }

  testsupport::TempProgramFolder folder_;
};

// Several values are chosen to differ from what a missing key would give: bMoveLenEditable and
// bOpenPumpingInk are 0 where the default is 1, and nShowAction is 5 where it is 1. A key lost on
// the way therefore shows in the round trip. The numbers that depend on kind also tell one action
// from another.
__CLEAN_PRINT_CONFIG_STRUCT ActionOfKind(std::int32_t kind) {
  // The empty initializer also zeroes the bytes behind each remark's end, which the whole-record
  // comparison of the round trip includes.
  __CLEAN_PRINT_CONFIG_STRUCT r{};
  r.nOutput = kind;
  r.IsShowInCleanInterface = kind % 2;
  r.nSameID = kind + 1;
  r.bSpeedEditable = 1;
  r.bMoveLenEditable = 0;
  r.bMotoAccEditable = 1;
  r.nRunSpeed = 100 + kind;
  r.nRunDistance = -200 - kind;
  r.nRunDir = 1;
  r.nRunAccDistance = 30 + kind;
  r.bSwitch = 1;
  r.nFlashTime = 1000;
  r.nMicrofrequency = 7;
  r.nFlashGapTime = 50;
  r.bOpenPumpingInk = 0;
  r.dwWaitTime = 4000000000u;  // beyond int32: written as the bits' "%d"
  r.dwPumpInkTimes = 3;
  r.nWaitMotorStop = 4;
  r.nReMark = 1;
  r.nShowAction = 5;
  SetCleanRemark(r.strRemarkMoto, "电机 " + std::to_string(kind));
  SetCleanRemark(r.strRemarkSwitch, "开关");
  SetCleanRemark(r.strRemarkFlash, "flash remark");
  SetCleanRemark(r.strRemarkWaitTime, "等待");
  SetCleanRemark(r.strRemarkWaitMotoStop, "wait motor");
  return r;
}

TEST_F(CleanProgrammeFileTest, ProgrammeOfEveryKindRoundTripsWithItsStages) {
  CCleanProgramme written;
  for (std::int32_t kind = 0; kind <= 18; ++kind) written.arrActions.push_back(ActionOfKind(kind));
  // The five counts add up to 19, the number of actions for kinds 0 to 18. Any other sum would
  // make the reader report Repaired instead of Ok.
  const std::int32_t stages[5] = {4, 3, 5, 2, 5};
  std::memcpy(written.nStageNum, stages, sizeof stages);
  SetCleanRemark(CleanXRepositionRemark(written.arrActions[18]), "never stored");

  CIniFile ini = Loaded();
  WriteCleanProgramme(ini, 1, 2, 4, written);
  ASSERT_TRUE(ini.Save());

  CIniFile back = Loaded();
  // The default of -1 tells a missing key from a stored number.
  EXPECT_EQ(back.GetInt("CLEANACTION_NUM_1_2_4", "nCleanActionNum", -1), 19);
  CCleanProgramme read;
  ASSERT_EQ(ReadCleanProgramme(back, 1, 2, 4, CleanKeyReader::Tool, &read), CleanReadResult::Ok);
  ASSERT_EQ(read.Total(), 19);
  for (int s = 0; s < 5; ++s) EXPECT_EQ(read.nStageNum[s], stages[s]) << s;
  // Stage 3 starts behind the first three stages: 4 + 3 + 5 = 12.
  EXPECT_EQ(read.StageStart(3), 12);
  for (std::size_t i = 0; i < 19; ++i) {
    __CLEAN_PRINT_CONFIG_STRUCT expected = written.arrActions[i];
    std::memset(CleanXRepositionRemark(expected), 0, 256);  // the one field without a key
    // Compares whole records, so a field added to the struct without a key of its own fails here
    // once ActionOfKind gives it a value.
    EXPECT_EQ(std::memcmp(&read.arrActions[i], &expected, sizeof expected), 0) << "action " << i;
  }
  // As a signed number the file holds -294967296, which is 4000000000 - 4294967296; reading must
  // restore the same 32 bits.
  EXPECT_EQ(read.arrActions[0].dwWaitTime, 4000000000u);
  EXPECT_STREQ(CleanXRepositionRemark(read.arrActions[18]), "");

  // The keys of an action stand in the table's order.
  std::vector<std::string> keys;
  // Decided anew at each section header, so it drops back to false at the header of action 1 and
  // only the keys of action 0 are gathered.
  bool inSection = false;
  for (const std::string& line : back.Lines()) {
    if (line.front() == '[')
      inSection = line == "[CLEANACTION_1_2_4_0]";
    else if (inSection)
      keys.push_back(line.substr(0, line.find_first_of(" =")));
  }
  ASSERT_EQ(keys.size(), 25u);
  for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ(keys[i], CleanActionKeys()[i].name);
}

TEST_F(CleanProgrammeFileTest, FreshFileHoldsTheProgrammeThenTheNameLists) {
  CCleanProgramme p;
  p.arrActions.resize(2);
  // Matches the two actions above, so the stored counts agree with each other.
  p.nStageNum[0] = 2;
  CIniFile ini = Loaded();
  WriteCleanProgramme(ini, 0, 0, 0, p);
  WriteCleanNameLists(ini, {{"普通", 1}, {"强力", 2}}, {{"normal", 1}});
  ASSERT_TRUE(ini.Save());

  // Section numbers count from 0 and are independent of the stored mode numbers: [CLEAN_MODE1]
  // holds the mode whose nModeNum is 2.
  EXPECT_EQ(Headers(), (std::vector<std::string>{"[CLEANACTION_NUM_0_0_0]", "[CLEANACTION_0_0_0_0]",
                                                 "[CLEANACTION_0_0_0_1]", "[PARAMS_NUM]", "[CLEAN_MODE0]",
                                                 "[CLEAN_MODE1]", "[CLEAN_DEPTH0]"}));
  CIniFile back = Loaded();
  EXPECT_EQ(back.GetInt("PARAMS_NUM", "nCleanNameNum", -1), 0);
  std::vector<__CLEAN_MODE> modes;
  std::vector<__CLEAN_DEPTH> depths;
  ASSERT_TRUE(ReadCleanNameLists(back, &modes, &depths));
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].strCleanMode, "普通");
  EXPECT_EQ(modes[1].nModeNum, 2);
  ASSERT_EQ(depths.size(), 1u);
  EXPECT_EQ(depths[0].strCleanDepth, "normal");
}

TEST_F(CleanProgrammeFileTest, AWildModeOrIntensityCountIsNoList) {
  // One bad count is enough to reject both lists, even when the other is 1. The bound is tight:
  // 1001 is refused here and 1000 is accepted below.
  for (const char* counts : {"nCleanModeNum = 2000000000\nnCleanDepthNum = 1\n",
                             "nCleanModeNum = 1\nnCleanDepthNum = 1001\n", "nCleanModeNum = -1\n"}) {
    WriteFile(std::string("[PARAMS_NUM]\n") + counts + "[CLEAN_MODE0]\nstrCleanMode = A\n");
    CIniFile ini = Loaded();
    // Filled beforehand to show that a refused read empties the caller's lists instead of leaving
    // old entries in them.
    std::vector<__CLEAN_MODE> modes{{"old", 1}};
    std::vector<__CLEAN_DEPTH> depths{{"old", 1}};
    EXPECT_FALSE(ReadCleanNameLists(ini, &modes, &depths)) << counts;
    EXPECT_TRUE(modes.empty() && depths.empty()) << counts;
  }
  WriteFile("[PARAMS_NUM]\nnCleanModeNum = 1000\n");
  CIniFile ini = Loaded();
  std::vector<__CLEAN_MODE> modes;
  std::vector<__CLEAN_DEPTH> depths;
  // Neither the mode sections nor the intensity count exist in this text. The read still succeeds,
  // because only the counts decide, and it makes 1000 entries.
  EXPECT_TRUE(ReadCleanNameLists(ini, &modes, &depths));
  EXPECT_EQ(modes.size(), 1000u);
}

TEST_F(CleanProgrammeFileTest, MissingKeysTakeTheirDefaultsAndReadersSkipTheirKeys) {
  // Both counts are 2 while only one action section follows, so a missing section alone must still
  // give Ok.
  WriteFile(
      "[CLEANACTION_NUM_0_0_0]\nnCleanActionNum = 2\nnPumpingInkNum = 2\n"
      "[CLEANACTION_0_0_0_0]\nnOutput = 17\nnSameID = 13\ndwPumpInkTimes = 4\nnRunSpeed = fast\n"
      "nShowAction = 6\nbOpenPumpingInk = 0\n");
  CIniFile ini = Loaded();

  CCleanProgramme tool;
  ASSERT_EQ(ReadCleanProgramme(ini, 0, 0, 0, CleanKeyReader::Tool, &tool), CleanReadResult::Ok);
  ASSERT_EQ(tool.Total(), 2);
  EXPECT_EQ(tool.arrActions[0].nRunSpeed, 0);  // not a number
  EXPECT_EQ(tool.arrActions[0].nShowAction, 6);
  EXPECT_EQ(tool.arrActions[0].bMoveLenEditable, 1);
  // The second section is missing altogether: an action of defaults.
  const __CLEAN_PRINT_CONFIG_STRUCT& missing = tool.arrActions[1];
  EXPECT_EQ(missing.nOutput, 0);
  EXPECT_EQ(missing.nShowAction, 1);
  EXPECT_EQ(missing.bOpenPumpingInk, 1);
  EXPECT_EQ(missing.bMoveLenEditable, 1);

  CCleanProgramme printer;
  ASSERT_EQ(ReadCleanProgramme(ini, 0, 0, 0, CleanKeyReader::Printer, &printer), CleanReadResult::Ok);
  // The file says 6 and the default is 1, yet the printer gets 0: a key its reader skips is left
  // at zero, with neither the stored value nor the default applied.
  EXPECT_EQ(printer.arrActions[0].nShowAction, 0);
  EXPECT_EQ(printer.arrActions[0].bOpenPumpingInk, 0);
  // This action separates the two readers: without a section the tool gets the default 1, the
  // printer 0. Action 0 cannot show it, since its file value is 0 as well.
  EXPECT_EQ(printer.arrActions[1].bOpenPumpingInk, 0);
  EXPECT_EQ(printer.arrActions[0].dwPumpInkTimes, 4u);

  // The settings action page writes its 23 keys and leaves the tag and pump count as the file has them.
  __CLEAN_PRINT_CONFIG_STRUCT edited = tool.arrActions[0];
  // This and the next value differ from the 13 and 4 in the file, so writing either key by mistake
  // would be seen.
  edited.nSameID = 2;
  edited.dwPumpInkTimes = 9;
  edited.dwWaitTime = 1500;
  WriteCleanAction(ini, CleanActionSection(0, 0, 0, 0), CleanKeyReader::SettingsPage, edited);
  EXPECT_EQ(ini.GetInt("CLEANACTION_0_0_0_0", "nSameID", -1), 13);
  EXPECT_EQ(ini.GetInt("CLEANACTION_0_0_0_0", "dwPumpInkTimes", -1), 4);
  EXPECT_EQ(ini.GetInt("CLEANACTION_0_0_0_0", "dwWaitTime", -1), 1500);
}

TEST_F(CleanProgrammeFileTest, DamagedProgrammesAreMadeConsistentOrRefused) {
  struct Case {
    const char* name;
    std::string counts;
    CleanReadResult result;
    std::int32_t total;
    std::vector<std::int32_t> stages;
  };
  // In the first case 4 - 1 = 3 actions belong to no stage and go to the last one. In the second
  // the stages sum to 6 for 3 actions; the last is already 0, so the surplus of 3 comes off the
  // fourth, 4 to 1.
  const std::vector<Case> cases = {
      {"stages short of the total join the last stage",
       "nCleanActionNum = 4\nnPumpingInkNum = 1\n",
       CleanReadResult::Repaired,
       4,
       {1, 0, 0, 0, 3}},
      {"stages beyond the total are cut from the end",
       "nCleanActionNum = 3\nnPumpingInkNum = 2\nnFlashNum = 4\n",
       CleanReadResult::Repaired,
       3,
       {2, 0, 0, 1, 0}},
      {"negative counts read as none",
       "nCleanActionNum = -5\nnScrapingHeadNum = -1\n",
       CleanReadResult::Repaired,
       0,
       {0, 0, 0, 0, 0}},
      {"a wild total is refused",
       "nCleanActionNum = 2000000000\n",
       CleanReadResult::Damaged,
       0,
       {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // No action sections are written. They would read as defaults without affecting the result, so
    // the outcome depends on the counts alone.
    WriteFile("[CLEANACTION_NUM_0_0_0]\n" + c.counts);
    CIniFile ini = Loaded();
    CCleanProgramme p;
    EXPECT_EQ(ReadCleanProgramme(ini, 0, 0, 0, CleanKeyReader::Tool, &p), c.result) << c.name;
    EXPECT_EQ(p.Total(), c.total) << c.name;
    // In each case the stages sum to Total afterwards, which is what finding an action through
    // StageStart relies on.
    EXPECT_EQ(std::vector<std::int32_t>(p.nStageNum, p.nStageNum + 5), c.stages) << c.name;
  }
}

TEST_F(CleanProgrammeFileTest, LegacyFileWithLongRemarkReadsWholeCharacters) {
  // 200 two-character Chinese words: 1200 UTF-8 bytes, in the legacy code page on disk.
  std::string remark;
  for (int i = 0; i < 200; ++i) remark += "清洗";
  const auto legacy = textcodec::Utf8ToGb18030(
      "[CLEANACTION_NUM_0_0_0]\nnCleanActionNum = 1\nnPumpingInkNum = "
      "1\n[CLEANACTION_0_0_0_0]\nstrRemarkMoto = " +
      remark + "\n");
  ASSERT_TRUE(legacy);
  WriteFile(*legacy);
  CIniFile ini = Loaded();
  CCleanProgramme p;
  // The counts agree here, so Repaired can only come from the remark that was cut.
  ASSERT_EQ(ReadCleanProgramme(ini, 0, 0, 0, CleanKeyReader::Tool, &p), CleanReadResult::Repaired);
  const std::string got = p.arrActions[0].strRemarkMoto;
  EXPECT_EQ(got.size(), 255u);  // 85 characters of three bytes
  // The cut is measured on the text after conversion to UTF-8, where 255 falls on a character
  // boundary.
  EXPECT_EQ(got, remark.substr(0, 255));
}

TEST_F(CleanProgrammeFileTest, RemapMovesEveryHeadsProgrammeWithItsEntry) {
  // Modes 0..2, intensities 0..1, heads 0 and 2; each programme's single action names its origin.
  CIniFile ini = Loaded();
  for (int m = 0; m < 3; ++m) {
    for (int d = 0; d < 2; ++d) {
      // Leaving out head 1 shows that the heads are taken from the sections in the file and not
      // counted up from 0.
      for (int h : {0, 2}) {
        CCleanProgramme p;
        p.arrActions.resize(1);
        // The digits spell the origin: mode 2, intensity 1, head 2 gives 212.
        p.arrActions[0].nRunDistance = m * 100 + d * 10 + h;
        WriteCleanProgramme(ini, m, d, h, p);
      }
    }
  }
  ASSERT_TRUE(ini.Save());
  ini = Loaded();
  EXPECT_EQ(CleanHeadIndexesInFile(ini), (std::vector<int>{0, 2}));

  // Mode 1 deleted, a new mode appended; intensity 0 deleted.
  RemapCleanProgrammes(ini, {0, 2, -1}, {1});
  // Returns -1 for a programme that is absent, which reads with a total of 0; the read result
  // itself is not needed.
  auto origin = [&](int m, int d, int h) {
    CCleanProgramme p;
    ReadCleanProgramme(ini, m, d, h, CleanKeyReader::Tool, &p);
    return p.Total() == 0 ? -1 : p.arrActions[0].nRunDistance;
  };
  for (int h : {0, 2}) {
    // Each list names the old index for every new position. New intensity 0 is old 1, so mode 0
    // yields 0 * 100 + 10 + h; new mode 1 is old 2 and yields 210 + h.
    EXPECT_EQ(origin(0, 0, h), 10 + h);
    EXPECT_EQ(origin(1, 0, h), 210 + h);
    EXPECT_EQ(origin(2, 0, h), -1) << "the new mode must not inherit the deleted mode's programme";
  }
  // The identity keeps every line as it is.
  const std::vector<std::string> before = ini.Lines();
  RemapCleanProgrammes(ini, {0, 1, 2}, {0, 1});
  // Comparing the lines also catches sections that were merely reordered.
  EXPECT_EQ(ini.Lines(), before);
}

TEST_F(CleanProgrammeFileTest, PrinterPrefersTheChosenFileAndFallsBack) {
  auto programme = [](int distance) {
    std::string text = "[CLEANACTION_NUM_0_0_0]\nnCleanActionNum = 1\nnPumpingInkNum = 1\n";
    return text + "[CLEANACTION_0_0_0_0]\nnRunDistance = " + std::to_string(distance) + "\nnShowAction = 3\n";
  };
  CCleanProgramme p;
  // With no file at all the call returns 0 and leaves an empty programme.
  EXPECT_EQ(LoadCleanPrintHeadProgramme(folder_.Path(), 0, 0, 0, 0, &p), 0);
  EXPECT_EQ(p.Total(), 0);

  WriteFile(programme(11));
  ASSERT_EQ(LoadCleanPrintHeadProgramme(folder_.Path(), 0, 0, 0, 0, &p), 1);
  EXPECT_EQ(p.arrActions.at(0).nRunDistance, 11);
  // The file says 3, but the printer's loader uses the reader that skips this key.
  EXPECT_EQ(p.arrActions.at(0).nShowAction, 0);

  folder_.Write("config/chac/chac_0.c", programme(22));
  // The second argument picks the file: 0 now finds chac_0.c, which wins over chac.c. The
  // programme still held in p is replaced, not extended.
  ASSERT_EQ(LoadCleanPrintHeadProgramme(folder_.Path(), 0, 0, 0, 0, &p), 1);
  EXPECT_EQ(p.arrActions.at(0).nRunDistance, 22);
  // Choice 1 has no file of its own, so the shared one with distance 11 is read again.
  ASSERT_EQ(LoadCleanPrintHeadProgramme(folder_.Path(), 1, 0, 0, 0, &p), 1);
  EXPECT_EQ(p.arrActions.at(0).nRunDistance, 11);
}

}  // namespace
