// The print-wave table file: what a record keeps of the file, the bounds that protect it from a
// broken file, and the default table shipped in the program folder.
#include "board/drumlin/models/wave_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ini_file.h"
#include "support/temp_program_folder.h"

namespace {

class WaveTableTest : public ::testing::Test {
 protected:
  // Runs text through a real file and CIniFile before ReadWaveTable. Notes are cleared on each
  // call but table is not, so whatever an earlier call left there is the reader's to replace.
  bool Read(const std::string& text) {
    folder.Write("system/PW.bat", text);
    CIniFile file;
    file.SetFileName((folder / "system/PW.bat").string());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function returning bool.
    EXPECT_NE(file.Load(0), 0);
    notes.clear();
    return ReadWaveTable(file, table, notes);
  }

  testsupport::TempProgramFolder folder;
  std::vector<PRINT_WAVE_PARAM> table;
  std::vector<std::string> notes;
};

TEST_F(WaveTableTest, RecordsKeepTheFileTruncatedToTheirFields) {
  ASSERT_TRUE(
      Read("[GENERAL_PARAMS]\nnHeadTypeNums=1\n"
           "[PRINT_WAVE_PARAM_0]\nnHeadTypeID=257\nnPrintDotModeNum=2\nszHeadName=Head 257\n"
           "[PRINT_WAVE_PARAM_0_DOT_MODE_0]\ng_level=259\ncyc_mask=65537\nwActOnStart_0=40\nwInactEnd_5=999\n"
           "drop_3=7\ndwWaveSel_0=4294967295\ndwWaveConfBitsB=-2\nszWaveName=Small\n"
           "[PRINT_WAVE_PARAM_0_DOT_MODE_1]\nbyWaveNum_0=3\n"));
  ASSERT_EQ(table.size(), 1u);
  const PRINT_WAVE_PARAM& e = table[0];
  EXPECT_EQ(e.nHeadTypeID, 257);
  EXPECT_EQ(e.nPrintDotModeNum, 2);
  EXPECT_STREQ(e.szHeadName, "Head 257");
  const PRINT_WAVE_DOT_MODE_PARAM& r = e.dotMode[0];
  EXPECT_EQ(r.g_level, 3);  // 259 in a byte
  // 65537 is 0x10001; only the low bits fit the field, which leaves 1.
  EXPECT_EQ(r.cyc_mask, 1);
  EXPECT_EQ(r.wActOnStart[0], 40);
  EXPECT_EQ(r.wInactEnd[5], 999);
  EXPECT_EQ(r.drop[3], 7);
  EXPECT_EQ(r.dwWaveSel_0, 0xFFFFFFFFu);
  // A negative number wraps into the unsigned field: -2 becomes 2^32 - 2.
  EXPECT_EQ(r.dwWaveConfBitsB, 0xFFFFFFFEu);
  EXPECT_STREQ(r.szWaveName, "Small");
  // Missing keys take their defaults, the wave numbers and masks included.
  EXPECT_EQ(r.byWaveNum_0, 4);
  EXPECT_EQ(r.byWaveChmask_1, 14);
  EXPECT_EQ(e.dotMode[1].byWaveNum_0, 3);
  // The lowest hex digit is the 3 given in this mode's section; the E digits equal the mask
  // default of 14.
  EXPECT_EQ(WaveNumberWord(e.dotMode[1]), 0xE4E3);
  // Neither truncated numbers nor missing keys produce a note.
  EXPECT_TRUE(notes.empty());
}

TEST_F(WaveTableTest, MoreThanSixteenDotModesKeepSixteen) {
  std::string text =
      "[GENERAL_PARAMS]\nnHeadTypeNums=1\n[PRINT_WAVE_PARAM_0]\nnHeadTypeID=257\nnPrintDotModeNum=40\n";
  // All forty sections really exist in the file, so it is the cap that stops the reader and not a
  // missing section. The value 1000 + j ties each record to its section: record 15 must hold 1015.
  for (int j = 0; j < 40; ++j)
    text += "[PRINT_WAVE_PARAM_0_DOT_MODE_" + std::to_string(j) +
            "]\ndwWaveSel_0=" + std::to_string(1000 + j) + "\n";
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(table[0].nPrintDotModeNum, 16);
  EXPECT_EQ(table[0].dotMode[15].dwWaveSel_0, 1015u);
  const char zeros[PRINT_WAVE_NAME_SIZE] = {};
  // The file gives no szHeadName, so a nonzero byte here could only be spill from a seventeenth
  // record. The whole field is compared because a string comparison would stop at the first zero.
  EXPECT_EQ(std::memcmp(table[0].szHeadName, zeros, sizeof zeros), 0)
      << "nothing lands behind the sixteen records";
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("nPrintDotModeNum=40"), std::string::npos);

  // A negative count becomes 0, yet the head type keeps its entry in the table.
  ASSERT_TRUE(Read("[GENERAL_PARAMS]\nnHeadTypeNums=1\n[PRINT_WAVE_PARAM_0]\nnPrintDotModeNum=-3\n"));
  EXPECT_EQ(table[0].nPrintDotModeNum, 0);
}

TEST_F(WaveTableTest, ImpossibleHeadTypeCountsAreRefused) {
  for (const char* count : {"-1", "2147483647", "1025"}) {
    // Stale entries are planted first, so an empty table afterwards shows that a refusal also
    // clears the old contents.
    table.resize(2);
    EXPECT_FALSE(Read(std::string("[GENERAL_PARAMS]\nnHeadTypeNums=") + count + "\n")) << count;
    EXPECT_TRUE(table.empty()) << count;
    ASSERT_EQ(notes.size(), 1u) << count;
  }
  // Zero head types is a valid file: the read succeeds with an empty table, unlike the refused
  // counts above.
  ASSERT_TRUE(Read("[GENERAL_PARAMS]\nnHeadTypeNums=0\n"));
  EXPECT_TRUE(table.empty());
}

TEST_F(WaveTableTest, LongNamesAreCutTo259BytesOnACharacterBoundary) {
  const std::string ascii(300, 'h');
  std::string chinese;
  while (chinese.size() < 258) chinese += "波形";  // three bytes a character: 258 is a boundary
  chinese += "长";                                 // would end at 261
  ASSERT_TRUE(Read(
      "[GENERAL_PARAMS]\nnHeadTypeNums=1\n[PRINT_WAVE_PARAM_0]\nnPrintDotModeNum=1\nszHeadName=" + ascii +
      "\n[PRINT_WAVE_PARAM_0_DOT_MODE_0]\nszWaveName=" + chinese + "\n"));
  EXPECT_EQ(std::strlen(table[0].szHeadName), 259u);
  EXPECT_EQ(std::string(table[0].szHeadName), ascii.substr(0, 259));
  // A plain cut at 259 would keep one byte of the three-byte last character, so the name must end
  // at 258 instead.
  EXPECT_EQ(std::string(table[0].dotMode[0].szWaveName), chinese.substr(0, 258));
  // One note for each shortened name.
  EXPECT_EQ(notes.size(), 2u);

  ASSERT_TRUE(Read(
      "[GENERAL_PARAMS]\nnHeadTypeNums=1\n[PRINT_WAVE_PARAM_0]\nszHeadName=" + ascii.substr(0, 259) + "\n"));
  EXPECT_EQ(std::strlen(table[0].szHeadName), 259u);
  EXPECT_TRUE(notes.empty()) << "259 bytes fit whole";
}

TEST(DefaultWaveTableTest, ShipsEntriesForTheDefaultHeadType) {
  testsupport::TempProgramFolder folder;
  folder.CopyFromDefault("system/PW.bat");
  CIniFile file;
  file.SetFileName((folder / "system/PW.bat").string());
  ASSERT_NE(file.Load(0), 0);
  std::vector<PRINT_WAVE_PARAM> table;
  std::vector<std::string> notes;
  ASSERT_TRUE(ReadWaveTable(file, table, notes));
  EXPECT_TRUE(notes.empty());
  // The result points into table, so the vector must stay alive and unchanged while entry is used.
  const PRINT_WAVE_PARAM* entry = FindHeadType(table, 257);
  ASSERT_NE(entry, nullptr);
  // Without at least one dot mode the loop below would pass without checking anything.
  ASSERT_GE(entry->nPrintDotModeNum, 1);
  for (int j = 0; j < entry->nPrintDotModeNum; ++j) {
    EXPECT_NE(entry->dotMode[j].dwWaveSel_0, 0u) << j;
    EXPECT_NE(entry->dotMode[j].szWaveName[0], '\0') << j;
  }
}

}  // namespace
