/*
 * Writes small option files into a temporary program folder, calls the reader for each on a fake
 * driver and checks which driver members change. The readers take their choices from the driver's
 * job and machine parameters, so a test sets those first, then the file, then calls. Many checks
 * start from a value opposite to the expected one, so that a reader that does nothing fails.
 * Counts and dimensions found in the files are tested beyond their limits, because they decide how
 * much is read into arrays sized by the channel count or the table. The white-ink tests add a
 * headless user interface that answers and records message boxes.
 */
#include "drive/mode_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataproc/data_processing.h"
#include "drive/corvane_config.h"
#include "fakes/fake_driver.h"
#include "fakes/fake_log.h"
#include "support/temp_program_folder.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace {

using corvaneconfig::kCloseNozzleKeys;

class ModeFilesTest : public ::testing::Test {
 protected:
  // Eight channels are set for every test, which is why 8 appears below as the upper bound and as
  // the processed count when no off-head mode is taken.
  ModeFilesTest() : dp_(std::make_unique<dpfakes::FakeDriver<CDataProcessing>>()) {
    dp_->SetLogger(&log_);
    SetChannels(8);
  }

  // Channel i gets kind 20 + i, so a kind found in pChannelOrder tells which channel it was copied
  // from: 23 means channel 3. The other two arrays start at zero.
  void SetChannels(std::uint32_t channels) {
    __POC_PRINT_PARAM& p = dp_->stPocPrintParam;
    p.stVersionManagerParam.dwChannelCount = channels;
    PocAllocChannelArray(p.nColorChannel, channels);
    for (std::uint32_t i = 0; i < channels; ++i) p.nColorChannel[i] = static_cast<std::int32_t>(20 + i);
    dp_->pChannelOrder = std::make_unique<std::int32_t[]>(channels);
    dp_->pwColorParity = std::make_unique<std::uint16_t[]>(channels);
  }
  void Write(std::string_view rel, std::string_view text) { folder_.Write(rel, text); }

  // Members are destroyed in reverse order, so the driver goes first, while the log it points to
  // and the folder still exist. Keep this order.
  testsupport::TempProgramFolder folder_;
  dpfakes::FakeLog log_;
  std::unique_ptr<dpfakes::FakeDriver<CDataProcessing>> dp_;
};

// ---------- Close-nozzle option file

TEST_F(ModeFilesTest, CloseNozzleOptionIndexIsLoweredToTheLastSet) {
  struct {
    int sets;
    int option;
    int index;
  } cases[] = {{3, 1, 1}, {3, 2, 2}, {3, 7, 2}, {1, 0, 0}, {0, 0, -1}};
  for (const auto& c : cases) {
    // Each key of index i holds 100 * (i + 2) + its place in the table.
    std::string text = "[CLOSE_NOZZLE_OPTION]\nnCloseNozzleOptionNum=" + std::to_string(c.sets) + "\n";
    // Starts at -1 so that the case without sets finds keys of its own and can be told from one
    // that fell back to index 0 or to defaults.
    for (int i = -1; i < 3; ++i) {
      int place = 0;
      for (const auto& k : kCloseNozzleKeys)
        text += std::string(k.prefix) + "_" + std::to_string(i) + "=" +
                std::to_string(100 * (i + 2) + place++) + "\n";
      text += "dwOffNozzleSeamlessEclosionLine_" + std::to_string(i) + "=" + std::to_string(1000 + i) + "\n";
    }
    Write("config/CNOFI.co", text);
    dp_->stPocPrintParam.nCloseNozzleOption = c.option;
    ASSERT_EQ(corvaneconfig::ReadCloseNozzleOptionConfigIni(*dp_), 1);
    int place = 0;
    for (const auto& k : kCloseNozzleKeys)
      EXPECT_EQ((*dp_).*k.member, 100 * (c.index + 2) + place++) << k.prefix << " sets " << c.sets;
    EXPECT_EQ(dp_->dwOffNozzleSeamlessEclosionLine, static_cast<std::uint32_t>(1000 + c.index));
  }
}

// White-ink types 0 and 3 read the first file, 4 and 5 the second. The values 5 and 6 show which
// one was used.
TEST_F(ModeFilesTest, CloseNozzleOptionFileByWhiteInkTypeAndWhenMissing) {
  Write("config/CNOFI.co", "[CLOSE_NOZZLE_OPTION]\nnCloseNozzleOptionNum=1\nwInvalidNozzlesOfTop_0=5\n");
  Write("config/CNOFI1.co", "[CLOSE_NOZZLE_OPTION]\nnCloseNozzleOptionNum=1\nwInvalidNozzlesOfTop_0=6\n");
  for (auto [type, top] : {std::pair{0, 5}, {3, 5}, {4, 6}, {5, 6}}) {
    dp_->stTaskParam.wWhiteInkType = static_cast<std::uint16_t>(type);
    ASSERT_EQ(corvaneconfig::ReadCloseNozzleOptionConfigIni(*dp_), 1);
    EXPECT_EQ(dp_->wCloseNozzleStart, top) << type;
    EXPECT_EQ(dp_->dwOffNozzleSeamlessEclosionLine, 180u);  // missing key
  }
  // Missing file: the nine 16-bit members are 0, the seamless line count stays.
  std::filesystem::remove(folder_ / "config/CNOFI1.co");
  // Non-zero start values make the clearing visible, and the 77 below shows that the line count is
  // not reset to its missing-key value of 180.
  for (const auto& k : kCloseNozzleKeys) (*dp_).*k.member = 9;
  dp_->dwOffNozzleSeamlessEclosionLine = 77;
  EXPECT_EQ(corvaneconfig::ReadCloseNozzleOptionConfigIni(*dp_), 0);
  for (const auto& k : kCloseNozzleKeys) EXPECT_EQ((*dp_).*k.member, 0) << k.prefix;
  EXPECT_EQ(dp_->dwOffNozzleSeamlessEclosionLine, 77u);
}

// ---------- Off-nozzle file

std::string OffNozzleHeader(const char* signature, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                            std::uint32_t on) {
  std::string h(corvaneconfig::kOffNozzleHeaderBytes, '\0');
  std::memcpy(h.data(), signature, 4);
  const std::uint32_t words[] = {a, b, c, on};
  for (int i = 0; i < 4; ++i) {
    for (int byte = 0; byte < 4; ++byte)
      h[8 + 4 * i + byte] = static_cast<char>((words[i] >> (8 * byte)) & 0xFF);
  }
  return h;
}

TEST_F(ModeFilesTest, OffNozzleFileIsTakenOnlyWhole) {
  // 2 x 3 x 4 gives the 24 bytes of the map. Every third byte is 1, so a table copied from a wrong
  // offset does not compare equal unless the shift is a multiple of three.
  std::string map(24, '\0');
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<char>(i % 3 == 0);
  const std::string good = OffNozzleHeader("hjkj", 2, 3, 4, 1) + map;
  // The dimension cases guard the size calculation. 65536 x 65536 x 2 is 2 to the power 33, which
  // wraps to 0 in 32 bits and would then seem to fit a 24-byte map. The three largest values
  // overflow even 64 bits. Both must end with the switch off.
  struct {
    const char* what;
    std::string bytes;
    int on;
  } cases[] = {
      {"whole", good, 1},
      {"switch off", OffNozzleHeader("hjkj", 2, 3, 4, 0) + map, 0},
      {"one signature byte off", OffNozzleHeader("hjkk", 2, 3, 4, 1) + map, 0},
      {"short header", good.substr(0, 100), 0},
      {"short map", good.substr(0, good.size() - 1), 0},
      {"huge dimensions", OffNozzleHeader("hjkj", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1) + map, 0},
      {"product past the end", OffNozzleHeader("hjkj", 65536, 65536, 2, 1) + map, 0},
      {"longer file", good + "trailing", 1},
  };
  for (const auto& c : cases) {
    Write("config/ONHT.bat", c.bytes);
    // The switch starts opposite to the expected result, so the reader has to set it in both
    // directions.
    dp_->bCloseNozzle = 1 - c.on;
    corvaneconfig::POCReadOffNozzleConfigFile(*dp_);
    EXPECT_EQ(dp_->bCloseNozzle, c.on) << c.what;
    if (c.on) {
      // The table size comes from the dimensions and not from the file length, so the extra text
      // in the last case is left out.
      ASSERT_EQ(dp_->dwCloseNozzleTableBytes, map.size()) << c.what;
      EXPECT_EQ(std::memcmp(dp_->pCloseNozzleTable.get(), map.data(), map.size()), 0) << c.what;
    }
  }
  std::filesystem::remove(folder_ / "config/ONHT.bat");
  // A missing file must also turn the switch off; otherwise the table of an earlier job would stay
  // in use.
  dp_->bCloseNozzle = 1;
  corvaneconfig::POCReadOffNozzleConfigFile(*dp_);
  EXPECT_EQ(dp_->bCloseNozzle, 0);
}

// ---------- Off-head file

const char* kOffHead =
    "[PARAMS_CLOSE_HEAD_NUM]\nnCloseHeadNameNum=3\nnColorChannelMode=1\nnRealNozzleChannel=6\n"
    "nUseSingleHeadFeatheringOffset=1\n"
    "[CLOSE_HEAD_MODE_NAME]\nwHeadGroupNums[0]=1\nwHeadGroupNums[1]=2\nwHeadGroupNums[2]=4\n"
    "nProcessDataNozzleChannel[0]=4\nnProcessDataNozzleChannel[1]=4\nnProcessDataNozzleChannel[2]=3\n"
    "[NOZZLE_CHANNEL_0]\nnNozzleChannel[0]=3\nnNozzleChannel[1]=99\nnNozzleChannel[2]=-1\nnNozzleChannel[3]="
    "7\n"
    "nNozzleChannel[4]=1\nnNozzleChannel[5]=2\n"
    "[CLOSE_HEAD_VER_OFFSET_0]\nnCloseHeadVerOffset[0]=11\nnCloseHeadVerOffset[5]=16\n"
    "[COLOR_PARITY_0]\nnColorParity[0]=1\nnColorParity[3]=1\nnColorParity[4]=1\n"
    "[COLOR_CHANNEL_2]\nnColorChannel[0]=8\nnColorChannel[1]=9\nnColorChannel[2]=3\n"
    "[NOZZLE_CHANNEL_2]\nnNozzleChannel[0]=5\n";

// Mode 0 of the file has 6 physical channels, of which 4 are processed. The channels therefore
// fall into three ranges with different rules: 0 to 3, 4 to 5, and 6 to 7.
TEST_F(ModeFilesTest, OffHeadModeOfANormalPrint) {
  Write("config/OFHD.oht", kOffHead);
  // A marker that neither the file nor the machine's kinds contain, so entries the reader leaves
  // alone can be recognised.
  for (int i = 0; i < 8; ++i) dp_->pChannelOrder[i] = -5;
  corvaneconfig::POCReadOffHeadModeConfig(*dp_, 0);
  CDataProcessing& d = *dp_;
  EXPECT_EQ(d.bEpson4HeadSelect, 1);
  EXPECT_EQ(d.wHeadsPerColor, 1);
  EXPECT_EQ(d.nProcessDataChannels, 4);
  EXPECT_EQ(d.nUseSingleHeadFeatheringOffset, 1);
  // Processed channels take the machine's kind of their head; a head outside the channels gets 10.
  EXPECT_EQ(d.pChannelOrder[0], 23);
  EXPECT_EQ(d.pChannelOrder[1], 10);
  EXPECT_EQ(d.pChannelOrder[2], 10);
  EXPECT_EQ(d.pChannelOrder[3], 27);
  // Channels beyond the processed ones print no data.
  EXPECT_EQ(d.pChannelOrder[4], 10);
  EXPECT_EQ(d.pChannelOrder[5], 10);
  EXPECT_EQ(d.pChannelOrder[6], -5);  // beyond the physical channels: untouched
  EXPECT_EQ(d.pwColorParity[0], 1);
  EXPECT_EQ(d.pwColorParity[3], 1);
  // The file sets this parity to 1, but parities are taken only for the 4 processed channels. The
  // vertical offsets are taken for all 6 physical ones, so entry 5 holds its 16.
  EXPECT_EQ(d.pwColorParity[4], 0);
  EXPECT_EQ(d.pnCloseHeadVerOffset[0], 11);
  EXPECT_EQ(d.pnCloseHeadVerOffset[5], 16);
  EXPECT_EQ(d.pnNozzleChannel[7], 0);  // the arrays hold the channel count
}

// Mode 0 is passed, but this print type takes the last of the file's three modes, index 2, and its
// own colour section. The first kind is therefore 8 from the file and not 25, the machine's kind
// of head 5.
TEST_F(ModeFilesTest, OffHeadPrintTypeEightUsesTheLastModeAndTheFileKinds) {
  Write("config/OFHD.oht", kOffHead);
  dp_->stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(8);
  corvaneconfig::POCReadOffHeadModeConfig(*dp_, 0);
  EXPECT_EQ(dp_->wHeadsPerColor, 4);
  EXPECT_EQ(dp_->nProcessDataChannels, 3);
  EXPECT_EQ(dp_->pChannelOrder[0], 8);
  EXPECT_EQ(dp_->pChannelOrder[1], 9);
  EXPECT_EQ(dp_->pChannelOrder[2], 3);
  EXPECT_EQ(dp_->pChannelOrder[3], 10);
  EXPECT_EQ(dp_->pnNozzleChannel[0], 5);
}

// Each row changes one condition against the first, which is read. With sixteen usable heads the
// select mode decides: 0 leaves the file unused and 2 takes it.
TEST_F(ModeFilesTest, OffHeadWhenNotRead) {
  __POC_PRINT_PARAM& p = dp_->stPocPrintParam;
  struct {
    const char* what;
    std::string file;
    int printType, usableHeads, epsonMode;
    int selected;
  } cases[] = {
      {"normal print", kOffHead, 0, 8, 0, 1},
      {"one mode on a normal print", "[PARAMS_CLOSE_HEAD_NUM]\nnCloseHeadNameNum=1\n", 0, 8, 0, 0},
      {"print type without the mode", kOffHead, 1, 8, 0, 0},
      {"sixteen heads, select mode 0", kOffHead, 0, 16, 0, 0},
      {"sixteen heads, select mode 2", kOffHead, 0, 16, 2, 1},
      {"print type 11", kOffHead, 11, 8, 0, 1},
  };
  for (const auto& c : cases) {
    Write("config/OFHD.oht", c.file);
    dp_->stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(c.printType);
    p.wUsableHeadNumber = static_cast<std::uint16_t>(c.usableHeads);
    p.nEpson4HSelectMode = c.epsonMode;
    // Both members start at values the call must replace, so a result left by the previous row
    // cannot pass.
    dp_->bEpson4HeadSelect = 1 - c.selected;
    dp_->nProcessDataChannels = 99;
    corvaneconfig::POCReadOffHeadModeConfig(*dp_, 0);
    EXPECT_EQ(dp_->bEpson4HeadSelect, c.selected) << c.what;
    if (!c.selected) {
      // Without an off-head mode all eight channels are processed.
      EXPECT_EQ(dp_->nProcessDataChannels, 8) << c.what;
    }
  }
  std::filesystem::remove(folder_ / "config/OFHD.oht");
  // Returns to the settings of the first row, which selected the mode, so the missing file is the
  // only reason for the 0 below. The last row left the switch at 1.
  dp_->stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
  p.wUsableHeadNumber = 8;
  corvaneconfig::POCReadOffHeadModeConfig(*dp_, 0);
  EXPECT_EQ(dp_->bEpson4HeadSelect, 0);
}

// The counts in the file decide how far the arrays are filled, and those hold eight entries.
// 100000 and 5000 must both come down to 8, so entry 7 is still read and entry 8 is not. The
// reduction is logged.
TEST_F(ModeFilesTest, OffHeadCountsAreBoundedByTheChannels) {
  Write("config/OFHD.oht",
        "[PARAMS_CLOSE_HEAD_NUM]\nnCloseHeadNameNum=2\nnRealNozzleChannel=100000\n"
        "[CLOSE_HEAD_MODE_NAME]\nnProcessDataNozzleChannel[1]=5000\n"
        "[NOZZLE_CHANNEL_1]\nnNozzleChannel[7]=2\nnNozzleChannel[8]=3\n");
  corvaneconfig::POCReadOffHeadModeConfig(*dp_, 1);
  EXPECT_EQ(dp_->nProcessDataChannels, 8);
  EXPECT_EQ(dp_->pnNozzleChannel[7], 2);
  // Nozzle channel 7 names head 2, so it takes that head's machine kind, 20 + 2.
  EXPECT_EQ(dp_->pChannelOrder[7], 22);
  EXPECT_GT(log_.Count("bounded"), 0);
  // Negative counts read nothing.
  Write("config/OFHD.oht",
        "[PARAMS_CLOSE_HEAD_NUM]\nnCloseHeadNameNum=2\nnRealNozzleChannel=-4\n"
        "[CLOSE_HEAD_MODE_NAME]\nnProcessDataNozzleChannel[0]=-1\n");
  corvaneconfig::POCReadOffHeadModeConfig(*dp_, 0);
  // A negative count becomes 0 processed channels, yet the mode still counts as selected, unlike
  // the cases where the file is not taken.
  EXPECT_EQ(dp_->nProcessDataChannels, 0);
  EXPECT_EQ(dp_->bEpson4HeadSelect, 1);
}

// ---------- White-ink mode file

class WhiteInkTest : public ModeFilesTest {
 protected:
  WhiteInkTest() : app_(std::make_unique<ui::Headless>()) {}
  // The cast holds because the constructor gives the application a Headless and nothing in these
  // tests replaces it.
  ui::Headless& Face() { return static_cast<ui::Headless&>(app_.GetFace()); }
  void Repeats(int colour, int varnish, int white) {
    dp_->nColorRepeat = colour;
    dp_->nVarnishRepeat = varnish;
    dp_->nWhiteRepeat = white;
  }
  // The roles flagged in each row.
  std::vector<std::vector<int>> FlaggedRoles() const {
    // Turns the flag table into lists of role numbers. They come out in ascending order whatever
    // the order in the file, so a layer with roles 2 and 0 is reported as 0, 2. A row without
    // flags stays as an empty list, which keeps the row count visible.
    std::vector<std::vector<int>> rows;
    for (const auto& row : dp_->ppnLayerRoleFlags) {
      rows.emplace_back();
      for (std::size_t r = 0; r < row.size(); ++r)
        if (row[r]) rows.back().push_back(static_cast<int>(r));
    }
    return rows;
  }

  ui::Application app_;
};

// With all repeats at 1 the mode's plain counts and plain colour section are used: three layers of
// two roles for mode 1.
TEST_F(WhiteInkTest, PlainFormRows) {
  Write("config/WHIPC.wct",
        "[PARAMS_NUM]\nnColorNameCount=9\n"
        "[WHITE_INK_MODE_NAME]\nnPrintCount[1]=3\nnColorCount[1]=2\nnBackPrint[1]=1\nnWhiteType[1]=4\n"
        "nRepeatPrintCount[1]=1\n"
        "[WHITE_INK_COLOR_1]\nnCurBackPrint[0]=1\nnColor[0][0]=2\nnColor[0][1]=0\nnColor[1][0]=1\n"
        "nColor[1][1]=3\nnColor[2][0]=8\nnColor[2][1]=6\n");
  Repeats(1, 1, 1);
  dp_->stTaskParam.wWhiteInkType = 1;
  ASSERT_EQ(corvaneconfig::POCReadWhiteInkModeConfig(*dp_, 1, 1, 1), 1);
  EXPECT_EQ(dp_->nRoleCount, 9);
  EXPECT_EQ(dp_->nWhiteLayerCount, 3);
  EXPECT_EQ(dp_->nLayerRoleCount, 2);
  EXPECT_EQ(dp_->bJobBackPrint, 1);
  // The job's type was 1 before the call; the read replaces it with the nWhiteType of the chosen
  // mode.
  EXPECT_EQ(dp_->stTaskParam.wWhiteInkType, 4);
  EXPECT_EQ(dp_->pnLayerBackPrint, (std::vector<std::int32_t>{1, 0, 0}));
  // The layer's colours keep the order of the file, while the flag table only says which roles
  // occur. Layer 2 is written as 8, 6 and flagged as 6, 8.
  EXPECT_EQ(dp_->ppnLayerColors[1], (std::vector<std::int32_t>{1, 3}));
  // The plain form flags every role of a layer, "none" included.
  EXPECT_EQ(FlaggedRoles(), (std::vector<std::vector<int>>{{0, 2}, {1, 3}, {6, 8}}));
  EXPECT_TRUE(Face().MessageBoxes().empty());

  // Freeing must empty all three tables, since their sizes belong to the mode just read.
  corvaneconfig::POCFreeReadWhiteInkModeConfig(*dp_);
  EXPECT_TRUE(dp_->ppnLayerColors.empty());
  EXPECT_TRUE(dp_->pnLayerBackPrint.empty());
  EXPECT_TRUE(dp_->ppnLayerRoleFlags.empty());
}

TEST_F(WhiteInkTest, RepeatFormRows) {
  // The plain count of 9 is there to be ignored: in the repeat form the layer count of 3 comes
  // from nRepeatPrintCount.
  const std::string file =
      "[PARAMS_NUM]\nnColorNameCount=6\n"
      "[WHITE_INK_MODE_NAME]\nnRepeatPrintCount[0]=3\nnRepeatColorCount[0]=1\nnPrintCount[0]=9\n"
      "[REPEAT_WHITE_INK_COLOR_0]\nnRepeatCurBackPrint[2]=1\n";
  // With both repeats other than 1 the table has layers + white + varnish - 4 rows: 3 + 4 + 3 - 4
  // = 6 in the first case. A repeated layer fills its repeat less one rows, so white 4 gives three
  // rows of role 4 and varnish 3 gives two of role 5. The case without repeats comes to 3 - 4 =
  // -1, which is taken as 0. With two white layers each wants four rows, the second gets the
  // remaining two, and the colour layer has no room.
  struct {
    const char* what;
    const char* layers;  // the layers' roles
    int white, varnish;
    std::vector<std::vector<int>> rows;
  } cases[] = {
      // Rows: 3 layers + 2 white copies + 1 varnish copy.
      {"white repeated, varnish last",
       "nColor[0][0]=4\nnColor[1][0]=1\nnColor[2][0]=5\n",
       4,
       3,
       {{4}, {4}, {4}, {1}, {5}, {5}}},
      {"varnish repeated before the colour",
       "nColor[0][0]=5\nnColor[1][0]=1\nnColor[2][0]=4\n",
       3,
       4,
       {{5}, {5}, {5}, {1}, {4}, {4}}},
      // Either repeat 1: L + 3 + 1 - 2 rows; the white copy is never made.
      {"white once", "nColor[0][0]=4\nnColor[1][0]=1\nnColor[2][0]=5\n", 1, 3, {{4}, {1}, {5}, {5}, {}}},
      // More repeated layers than rows: the copies stop at the table's end.
      {"two white layers",
       "nColor[0][0]=4\nnColor[1][0]=4\nnColor[2][0]=1\n",
       5,
       2,
       {{4}, {4}, {4}, {4}, {4}, {4}}},
      // A negative row count is 0: nothing is flagged.
      {"no repeats", "nColor[0][0]=4\nnColor[1][0]=1\nnColor[2][0]=2\n", 0, 0, {}},
  };
  for (const auto& c : cases) {
    Write("config/WHIPC.wct", file + c.layers);
    // The driver's own white repeat stays at 2 while the white argument runs from 0 to 5, so the
    // rows can only follow the argument.
    Repeats(1, c.varnish, 2);
    ASSERT_EQ(corvaneconfig::POCReadWhiteInkModeConfig(*dp_, 0, static_cast<std::uint16_t>(c.white),
                                                       static_cast<std::uint16_t>(c.varnish)),
              1)
        << c.what;
    // This remains the number of layers in the file, however many rows the copies add. The
    // back-print list likewise has one entry per layer.
    EXPECT_EQ(dp_->nWhiteLayerCount, 3) << c.what;
    EXPECT_EQ(FlaggedRoles(), c.rows) << c.what;
    EXPECT_EQ(dp_->pnLayerBackPrint, (std::vector<std::int32_t>{0, 0, 1})) << c.what;
  }
}

// The layers use roles 1, 4 and 7, and the missing second role of layer 1 reads as 0. Channel
// counts of roles that no layer uses are set to 0: role 4 keeps the white channels, 1 the colour
// ones and 7 the group 4 ones.
TEST_F(WhiteInkTest, RoleCountsOfTheJobFollowTheLayers) {
  Write("config/WHIPC.wct",
        "[PARAMS_NUM]\nnColorNameCount=9\n[WHITE_INK_MODE_NAME]\nnPrintCount[0]=2\nnColorCount[0]=2\n"
        "[WHITE_INK_COLOR_0]\nnColor[0][0]=1\nnColor[0][1]=4\nnColor[1][0]=7\n");
  Repeats(1, 1, 1);
  dp_->wWhiteChannelNum = 2;
  dp_->nVarnishChannelNum = 2;
  dp_->nColorJobNum = 4;
  dp_->wSpotGroup3JobNum = dp_->wSpotGroup4JobNum = dp_->wSpotGroup5JobNum = 1;
  ASSERT_EQ(corvaneconfig::POCReadWhiteInkModeConfig(*dp_, 0, 1, 1), 1);
  EXPECT_EQ(dp_->wWhiteChannelNum, 2);
  EXPECT_EQ(dp_->nVarnishChannelNum, 0);  // no role 3 or 5: no varnish channels
  EXPECT_EQ(dp_->nColorJobNum, 4);
  EXPECT_EQ(dp_->wSpotGroup3JobNum, 0);
  EXPECT_EQ(dp_->wSpotGroup4JobNum, 1);
  EXPECT_EQ(dp_->wSpotGroup5JobNum, 0);
}

// With a role count of 4 the valid roles are 0 to 3. The 4 lies just past the end and -1 just
// before the start; both are skipped without failing the read, and one log line gives the total.
TEST_F(WhiteInkTest, RolesOutsideTheTableAreSkipped) {
  Write("config/WHIPC.wct",
        "[PARAMS_NUM]\nnColorNameCount=4\n[WHITE_INK_MODE_NAME]\nnPrintCount[0]=1\nnColorCount[0]=4\n"
        "[WHITE_INK_COLOR_0]\nnColor[0][0]=3\nnColor[0][1]=4\nnColor[0][2]=-1\nnColor[0][3]=200000\n");
  Repeats(1, 1, 1);
  ASSERT_EQ(corvaneconfig::POCReadWhiteInkModeConfig(*dp_, 0, 1, 1), 1);
  EXPECT_EQ(FlaggedRoles(), (std::vector<std::vector<int>>{{3}}));
  EXPECT_EQ(log_.Count("3 roles outside"), 1);
}

// A count out of range is treated like a missing file: result 0, no layer table and one message
// box. 257 is just above the limit, and 2 x 2000000000 would overflow a signed 32-bit product.
TEST_F(WhiteInkTest, UnreadableFilesShowTheBox) {
  struct {
    const char* what;
    const char* file;  // null: no file
  } cases[] = {
      {"missing file", nullptr},
      {"role count above 256", "[PARAMS_NUM]\nnColorNameCount=257\n"},
      {"negative layer count", "[PARAMS_NUM]\nnColorNameCount=4\n[WHITE_INK_MODE_NAME]\nnPrintCount[0]=-1\n"},
      {"huge roles per layer", "[WHITE_INK_MODE_NAME]\nnPrintCount[0]=2\nnColorCount[0]=2000000000\n"},
  };
  Repeats(1, 1, 1);
  std::size_t boxes = 0;
  for (const auto& c : cases) {
    std::filesystem::remove(folder_ / "config/WHIPC.wct");
    if (c.file) Write("config/WHIPC.wct", c.file);
    // Filled beforehand to show that a failed read also drops the layers of the previous mode.
    dp_->ppnLayerColors.assign(2, {1});
    // The answer has to be registered before the call, because the box is shown during it.
    Face().AnswerMessageBox(ui::IDOK, "Load White Ink Type Failed");
    EXPECT_EQ(corvaneconfig::POCReadWhiteInkModeConfig(*dp_, 0, 1, 1), 0) << c.what;
    EXPECT_TRUE(dp_->ppnLayerColors.empty()) << c.what;
    // Counts up with the loop, so each failure must show exactly one box.
    EXPECT_EQ(Face().MessageBoxes().size(), ++boxes) << c.what;
  }
  EXPECT_EQ(Face().MessageBoxes().back().request.style, ui::MB_OK);
  EXPECT_TRUE(Face().Failures().empty());
}

// The role counts 5 and 3 tell the two files apart. Only type 17 together with mode 1 takes the
// second file; either condition alone stays with the common one.
TEST_F(WhiteInkTest, RotaryWhiteAndColourModeUsesItsOwnFile) {
  Write("config/WHIPC.wct", "[PARAMS_NUM]\nnColorNameCount=3\n");
  Write("config/WHIPC_WC.wct", "[PARAMS_NUM]\nnColorNameCount=5\n");
  Repeats(1, 1, 1);
  __POC_PRINT_PARAM& p = dp_->stPocPrintParam;
  for (auto [type, mode, roles] : {std::tuple{17, 1, 5}, {17, 0, 3}, {5, 1, 3}}) {
    p.nSpecialPrinterType = type;
    p.stSignalPrintParam17.nWhiteAndColorPrintMode = mode;
    ASSERT_EQ(corvaneconfig::POCReadWhiteInkModeConfig(*dp_, 0, 1, 1), 1);
    EXPECT_EQ(dp_->nRoleCount, roles) << type << " " << mode;
  }
}

// ---------- Print speed limit

TEST_F(ModeFilesTest, SpeedLimit) {
  // Different values for X and Y show that the section name has X first: the case with the swapped
  // section finds no limit.
  dp_->stPrnImageInfo.dwXDpi = 720;
  dp_->stPrnImageInfo.dwYDpi = 1440;
  // The last argument of the call, 1, picks the index in the key, so a limit at index 0 is not
  // found. 50 is still accepted and 49.99 is not. A limit of 300 counts as known but leaves the
  // speed at 80, because a limit only lowers it.
  struct {
    const char* file;  // null: no file
    double speed;
    double after;
    int state;
  } cases[] = {
      {"[720x1440]\ndbXMoveSpeedLimit[1]=50\n", 80, 50, corvaneconfig::kSpeedLimitKnown},
      {"[720x1440]\ndbXMoveSpeedLimit[1]=49.99\n", 80, 80, corvaneconfig::kSpeedLimitNone},
      {"[720x1440]\ndbXMoveSpeedLimit[1]=300\n", 80, 80, corvaneconfig::kSpeedLimitKnown},
      {"[720x1440]\ndbXMoveSpeedLimit[0]=60\n", 80, 80, corvaneconfig::kSpeedLimitNone},
      {"[1440x720]\ndbXMoveSpeedLimit[1]=60\n", 80, 80, corvaneconfig::kSpeedLimitNone},
      {"[720x1440]\ndbXMoveSpeedLimit[1]=nan\n", 80, 80, corvaneconfig::kSpeedLimitNone},
      {nullptr, 80, 80, corvaneconfig::kSpeedLimitFileMissing},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder_ / "config/CfDpiDef.ini");
    if (c.file) Write("config/CfDpiDef.ini", c.file);
    // Every case starts as a new job; any other state would stop the file from being read.
    int state = corvaneconfig::kSpeedLimitUnread;
    double speed = c.speed;
    corvaneconfig::POCReadPrintSpeedLimit(*dp_, &state, &speed, 1);
    EXPECT_EQ(state, c.state) << (c.file ? c.file : "no file");
    EXPECT_DOUBLE_EQ(speed, c.after) << (c.file ? c.file : "no file");
  }
}

// The state variable belongs to the caller and carries the result from one call to the next, while
// the limit itself is kept in the driver.
TEST_F(ModeFilesTest, SpeedLimitIsReadOncePerJob) {
  dp_->stPrnImageInfo.dwXDpi = dp_->stPrnImageInfo.dwYDpi = 360;
  Write("config/CfDpiDef.ini", "[360x360]\ndbXMoveSpeedLimit[0]=120.5\n");
  int state = corvaneconfig::kSpeedLimitUnread;
  double speed = 200;
  corvaneconfig::POCReadPrintSpeedLimit(*dp_, &state, &speed, 0);
  EXPECT_DOUBLE_EQ(speed, 120.5);
  EXPECT_DOUBLE_EQ(dp_->dbXSpeedLimit, 120.5);
  // Later calls of the job do not read the file again: they apply what was read.
  Write("config/CfDpiDef.ini", "[360x360]\ndbXMoveSpeedLimit[0]=60\n");
  for (double s : {300.0, 100.0}) {
    speed = s;
    corvaneconfig::POCReadPrintSpeedLimit(*dp_, &state, &speed, 0);
    EXPECT_DOUBLE_EQ(speed, std::min(s, 120.5));
  }
  // A job that found no file or no limit does not look again.
  for (int s : {corvaneconfig::kSpeedLimitFileMissing, corvaneconfig::kSpeedLimitNone}) {
    state = s;
    speed = 300;
    corvaneconfig::POCReadPrintSpeedLimit(*dp_, &state, &speed, 0);
    EXPECT_EQ(state, s);
    EXPECT_DOUBLE_EQ(speed, 300);
  }
}

}  // namespace
