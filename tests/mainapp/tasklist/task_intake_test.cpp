// Tasks made from print files: the four header layouts, short and missing files, pass modes, tiling,
// stations, the preview step, and the re-preview command on idle and busy tasks.
#include <sys/stat.h>

#include <climits>

#include "mainapp/preview/preview_builder.h"
#include "support/prn_file_writer.h"
#include "tasklist_fixture.h"

namespace tasklisttest {
namespace {

using HeaderWords = std::array<std::uint32_t, 16>;
// Copied out as bytes because the header is a byte array, which need not be aligned for 32-bit
// access. Sixteen words cover its 64 bytes.
HeaderWords WordsOf(const __PRINT_TASK_INFO& t) {
  HeaderWords w;
  std::memcpy(w.data(), t.byPrnFileHeader, sizeof w);
  return w;
}

TEST_F(TaskListTest, EachHeaderLayoutBecomesTheCanonicalHeader) {
  HeaderFields f;
  // The sizes all differ from one another, so that a field read from the wrong place in a layout
  // shows up as a wrong number.
  f.xdpi = 720, f.ydpi = 600, f.bytesPerLine = 2500, f.height = 2000, f.width = 10000, f.colours = 6,
  f.bits = 1, f.passes = 8;
  struct Case {
    int dialect;
    std::uint32_t magic, bits, passes, word9;  // word 9: the drop-size code, kept only as read
  };
  const Case cases[] = {
      {1, prn::kMagicVunt, 1, 8, 2},
      {2, 0x12345678u, 1, 8, 0},
      {3, prn::kMagicZudo, 1, 8, 0},
      {4, prn::kMagicWekt, 2, 0, 0},  // no bits or pass fields: 2 and 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialect);
    __PRINT_TASK_INFO* t = Add(Header("d" + std::to_string(c.dialect) + ".prn", c.dialect, f));
    ASSERT_NE(t, nullptr);
    const HeaderWords w = WordsOf(*t);
    // The first word stays as the file had it, while the fields behind it are moved to the same
    // places whatever the layout.
    EXPECT_EQ(w[0], c.magic);
    EXPECT_EQ(w[1], 720u);
    EXPECT_EQ(w[2], 600u);
    EXPECT_EQ(w[3], 2500u);
    EXPECT_EQ(w[4], 2000u);
    EXPECT_EQ(w[5], 10000u);
    EXPECT_EQ(w[6], 6u);  // "wekt": the 16-bit count, not the word it starts
    EXPECT_EQ(w[7], c.bits);
    EXPECT_EQ(w[8], c.passes);
    EXPECT_EQ(w[9], c.word9);
    for (int i = 10; i < 16; ++i) EXPECT_EQ(w[i], 0u) << i;
    // [720x600] Pass_0
    EXPECT_EQ(t->stTaskParam.nPassMode, 4);
    EXPECT_EQ(t->stTaskParam.nInkCount, 6);
    EXPECT_EQ(t->stTaskParam.dwRealPrintRight, 10000u);
    EXPECT_EQ(t->stTaskParam.dwRealPrintBottom, 2000u);
  }
  // The last task is the one from layout 4.
  const __PRINT_TASK_INFO& t = *view->PrintTasks().back();
  EXPECT_STREQ(t.szTaskName, "d4.prn");
  EXPECT_EQ(std::string(t.stTaskParam.szPrnFilePath), Path("d4.prn"));
  EXPECT_EQ(std::string(t.szPreviewBmpPath), Path("d4.prn") + ".bmp");
  EXPECT_NE(t.stTaskParam.uiSerialNumber, 0u);
  EXPECT_EQ(t.nTaskState, TASK_READY);
  EXPECT_EQ(view->RowsAdded(), 4);
  EXPECT_EQ(view->PrintList()->GetSelectedCount(), 4);  // each new row joins the selection
}

TEST_F(TaskListTest, ShortMissingAndUnreadableFilesGiveNoTaskOrACutHeaderZeroFilled) {
  // A header cut after its width: the rest counts as zero.
  std::vector<std::uint8_t> cut = HeaderBytes(1, {});
  // 24 bytes are words 0 to 5 of this layout, so the width is the last field present and the
  // colour count already reads as 0.
  cut.resize(24);
  WriteBytes(Path("cut.prn"), cut);
  // A picture beside the file keeps the intake from building one, which would open the progress
  // dialog.
  WriteBytes(Path("cut.prn.bmp"), {'B', 'M'});
  __PRINT_TASK_INFO* t = Add(Path("cut.prn"));
  ASSERT_NE(t, nullptr);
  const HeaderWords w = WordsOf(*t);
  EXPECT_EQ(w[5], 10000u);
  EXPECT_EQ(w[6], 0u);
  EXPECT_EQ(t->stTaskParam.nInkCount, 0);

  // One byte less than the first word, so unlike the cut header above there is not even a layout
  // to go by.
  WriteBytes(Path("three.prn"), {'v', 'u', 'n'});
  // No one writes to this pipe, so opening it for reading in the ordinary blocking way would never
  // return.
  ASSERT_EQ(::mkfifo(Path("pipe.prn").c_str(), 0600), 0);
  std::filesystem::create_directories(Path("folder.prn"));
  // 304 characters for the name alone, more than the 259 that fit the task's path field with its
  // terminating zero.
  std::string longName(300, 'x');
  longName.append(".prn");
  const std::string tooLong = Path(longName);
  for (const std::string& p :
       {Path("three.prn"), Path("missing.prn"), Path("pipe.prn"), Path("folder.prn"), tooLong})
    EXPECT_EQ(Add(p), nullptr) << p;  // nothing added, nothing shown, no hang on the pipe
  EXPECT_EQ(view->PrintTasks().size(), 1u);
  EXPECT_TRUE(poc->Logged("不足4字节"));
  EXPECT_TRUE(poc->Logged("路径过长"));
}

// A failed read is not a short one: a file that ends early is filled with zeros, an error gives no
// header at all.
TEST(ReadPrintHeader, AReadErrorAfterTheFirstWordGivesNoHeader) {
  std::uint8_t header[64];
  int reads = 0;
  // Stands in for the file. The first read reports success with a valid first word, and every
  // later one fails with -1.
  const auto failSecond = [&reads](std::uint64_t, void* buffer, std::size_t size) -> long {
    if (++reads > 1) return -1;
    std::memcpy(buffer, "vunt", 4);
    return static_cast<long>(size);
  };
  EXPECT_EQ(tasklist::ReadPrintHeader(failSecond, header), tasklist::HeaderRead::ReadError);
}

TEST(TileCount, LimitsResolutionsAndExtents) {
  // A limit of 0 means one copy. 1000 mm at 720 dpi are about 28346 dots, so an image of 10000
  // fits 2.83 times: the count is cut to 2 and the exact value kept beside it.
  struct Case {
    std::int32_t limit;
    std::uint32_t dpi, extent;
    std::int32_t count;
    double exact;
  } const cases[] = {
      {0, 720, 10000, 1, 1.0},
      {1000, 720, 10000, 2, 1000 / 25.4 * 720 / 10000},  // 2.834645...
      {1000, 720, 0, 1, 1.0},                            // no image width: one copy, no division
      {INT_MAX, 4000000000u, 1, INT_MAX, static_cast<double>(INT_MAX) / 25.4 * 4000000000.0},
  };
  for (const Case& c : cases) {
    const tasklist::Tiles t = tasklist::TileCount(c.limit, c.dpi, c.extent);
    // In the last case the exact value is about 3.4e17, far beyond an int, so the count stops at
    // INT_MAX instead of being converted.
    EXPECT_EQ(t.count, c.count) << c.limit << " " << c.extent;
    EXPECT_DOUBLE_EQ(t.exact, c.exact);
  }
  EXPECT_NEAR(tasklist::TileCount(1000, 720, 10000).exact, 2.834645, 1e-6);
  EXPECT_EQ(tasklist::SaturatingProduct(INT_MAX, 2), INT_MAX);
  EXPECT_EQ(tasklist::SaturatingProduct(3, 4), 12);
}

TEST_F(TaskListTest, TilingUnderWidthLimits) {
  Config().nHorizontalWidthLimit = 1000;
  Config().nVerticalWidthLimit = 0;
  __PRINT_TASK_INFO* t = Add(Header("tiles.prn"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->stTaskParam.nXPrintNum, 2);
  EXPECT_NEAR(t->stTaskParam.dbXPrintNum, 2.834645, 1e-6);
  EXPECT_EQ(t->stTaskParam.nYPrintNum, 1);
  EXPECT_EQ(t->stTaskParam.dbYPrintNum, 1.0);
  // The total is the product of both directions, 2 * 1, and the list shows it behind the number of
  // copies done.
  EXPECT_EQ(t->stTaskParam.nPrintNum, 2);
  EXPECT_EQ(Cell(view->PrintList(), 0, 7), "0/2");

  HeaderFields noWidth;
  // The horizontal limit of 1000 is still set, so the single copy across comes from the missing
  // width and not from a missing limit.
  noWidth.width = 0;
  Config().nVerticalWidthLimit = 500;
  t = Add(Header("nowidth.prn", 1, noWidth));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->stTaskParam.nXPrintNum, 1);
  EXPECT_EQ(t->stTaskParam.dbXPrintNum, 1.0);
  EXPECT_EQ(t->stTaskParam.nYPrintNum, 5);  // 500 mm at 600 dpi over 2000 lines: 5.9
}

TEST_F(TaskListTest, StationsTakeTheirMarginsAndTheDoubleStationMachineItsFirstStation) {
  // A reference into the configuration, not a copy, so the station the intake writes there can be
  // read back at the end.
  __PARAMS_SIGNAL_PRINT_PARAM& s = Config().stSignalPrintParam;
  // The tens digit tells the station and the general margins are 1 and 2, so each value shows
  // where it was taken from.
  s.dbXMarginWidth1 = 11, s.dbYMarginWidth1 = 12, s.bWhiteInkBackPrint1 = 1;
  s.dbXMarginWidth2 = 21, s.dbYMarginWidth2 = 22, s.bWhiteInkBackPrint2 = 0;
  Config().dbXMarginWidth = 1, Config().dbYMarginWidth = 2, Config().bWhiteInkBackPrint = 1;
  Config().bYMarginWidthEnable = 1;
  Config().wWhiteInkRepeatCount = 3;
  Config().bDefaultSaveInkEnable = 1;
  for (int i = 0; i < 10; ++i) Config().nDefaultInkLevelPerColor[i] = 50 + i;
  struct Case {
    int type, station;
    double x, y;
    int back, page;
  } const cases[] = {
      {0, 0, 1, 2, 1, 0},
      {0, 1, 11, 12, 1, 1},
      {0, 2, 21, 22, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    Config().nSpecialPrinterType = c.type;
    __PRINT_TASK_INFO* t = Add(Header("s.prn"), c.station);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->stTaskParam.dbXMarginWidth, c.x);
    EXPECT_EQ(t->stTaskParam.dbYMarginWidth, c.y);
    EXPECT_EQ(t->stTaskParam.bWhiteInkBackPrint, c.back);
    EXPECT_EQ(t->stTaskParam.nPropertyPage, c.page);
    EXPECT_EQ(t->stTaskParam.wWhiteInkRepeatCount, 3);
    EXPECT_EQ(t->stTaskParam.bSaveInk, 1);
    EXPECT_EQ(t->stTaskParam.nSaveInkIndex[9], 59);
  }

  // Station 0 of the double-station machine: the first station, and the machine's station becomes 1.
  Config().nSpecialPrinterType = 15;
  // Off in the configuration, so the 1 in the task below can only come from the machine type.
  Config().bYMarginWidthEnable = 0;
  // Set to 0 so that the 1 found afterwards must have been written while the task was added.
  s.nPropertyPage = 0;
  __PRINT_TASK_INFO* t = Add(Header("s15.prn"), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(s.nPropertyPage, 1);
  EXPECT_EQ(t->stTaskParam.nPropertyPage, 1);
  EXPECT_EQ(t->stTaskParam.dbXMarginWidth, 11);
  // The task takes the first station's margins as its main ones and carries those of the second
  // along in the fields ending in 2.
  EXPECT_EQ(t->stTaskParam.dbXMarginWidth2, 21);
  EXPECT_EQ(t->stTaskParam.dbYMarginWidth2, 22);
  EXPECT_EQ(t->stTaskParam.bWhiteInkBackPrint2, 0);
  EXPECT_EQ(t->stTaskParam.dwCyclePrintPrintCopys, 1u);
  EXPECT_EQ(t->stTaskParam.dwSingleStationCycleCount, 100u);
  EXPECT_EQ(t->stTaskParam.bYMarginWidthEnable, 1);  // types 5, 10, 15 always have the Y margin on
  EXPECT_EQ(t->stTaskParam.bYMarginWidthEnable2, 0);
}

TEST_F(TaskListTest, ThePreviewIsBuiltOnlyWhenThePictureIsMissing) {
  const std::string path = Path("real.prn");
  // A whole print file and not just a header, because here the picture really is built from it.
  testsupport::PrnFileWriter(1, testsupport::MakePrnHeader(400, 60, 4)).WriteWhole(path);
  ASSERT_NE(Add(path), nullptr);  // the progress dialog runs and closes by itself
  EXPECT_THAT(face.ModalsShown(), testing::ElementsAre("CDlgPreviewProgress"));
  EXPECT_TRUE(std::filesystem::exists(path + ".bmp"));

  ASSERT_NE(Add(path), nullptr);  // the picture is there now
  // The record of dialogs shown is not cleared in between, so a size of 1 means the second add
  // opened none.
  EXPECT_EQ(face.ModalsShown().size(), 1u);
  EXPECT_EQ(view->PrintTasks().size(), 2u);  // the same file twice is two tasks
}

TEST_F(TaskListTest, RePreviewReadsAnIdleTaskAgainAndLeavesABusyOneAsItIs) {
  const std::string idlePath = Header("idle.prn");
  const std::string pausedPath = Header("paused.prn");
  __PRINT_TASK_INFO* idle = Add(idlePath);
  __PRINT_TASK_INFO* paused = Add(pausedPath);
  ASSERT_TRUE(idle && paused);
  // A failed task counts as idle and is read anew; a paused one still belongs to a running job and
  // keeps its header, state and counter.
  idle->nTaskState = TASK_ERROR;
  idle->stTaskParam.nPrintDoneNum = 3;
  paused->nTaskState = TASK_PAUSED;
  paused->stTaskParam.nPrintDoneNum = 2;
  const std::uint32_t idleSerial = idle->stTaskParam.uiSerialNumber;
  // Both files change: only the idle task takes the new header.
  HeaderFields wider;
  wider.width = 20000;
  WriteBytes(idlePath, HeaderBytes(1, wider));
  WriteBytes(pausedPath, HeaderBytes(1, wider));
  int previews = 0;
  // One answer for each selected task, prepared beforehand because the dialogs are modal. Each is
  // cancelled, so no new picture is made.
  for (int i = 0; i < 2; ++i) {
    face.AnswerModal(
        [&](ui::Dialog& d) {
          ++previews;
          face.Click(d, ui::IDCANCEL);
        },
        "CDlgPreviewProgress");
  }
  Select(view->PrintList(), {0, 1});
  view->RebuildPreview(0);

  EXPECT_EQ(previews, 2);
  // As the rebuild was cancelled, the missing picture shows that the old one was deleted first.
  EXPECT_FALSE(std::filesystem::exists(idlePath + ".bmp"));  // deleted before it is rebuilt
  EXPECT_EQ(WordsOf(*idle)[5], 20000u);
  EXPECT_EQ(idle->nTaskState, TASK_READY);
  EXPECT_EQ(idle->stTaskParam.nPrintDoneNum, 0);
  // The serial stays the same through the new reading, so whatever looks the task up by it still
  // finds it.
  EXPECT_EQ(idle->stTaskParam.uiSerialNumber, idleSerial);
  EXPECT_EQ(WordsOf(*paused)[5], 10000u);
  EXPECT_EQ(paused->nTaskState, TASK_PAUSED);  // it can still be resumed or cancelled
  EXPECT_EQ(paused->stTaskParam.nPrintDoneNum, 2);
  // The rows are handled from the top, so the paused task in row 1 is the last one shown.
  EXPECT_EQ(image.task, paused);  // each task is shown again as its picture is rebuilt
  EXPECT_EQ(image.lastForce, 1);
}

TEST_F(TaskListTest, RePreviewOfAnIdleTaskWhoseFileIsGoneKeepsTheTask) {
  const std::string path = Header("gone.prn");
  __PRINT_TASK_INFO* t = Add(path);
  ASSERT_NE(t, nullptr);
  // A value the intake would not give this file without width limits, so it shows whether the
  // parameters were worked out again.
  t->stTaskParam.nPrintNum = 7;
  std::filesystem::remove(path);
  face.AnswerModal(ui::IDCANCEL, "CDlgPreviewProgress");  // the picture is still rebuilt from a copy
  Select(view->PrintList(), {0});
  view->RebuildPreview(0);
  // With no header to read, the task keeps its old parameters and name and is not removed.
  EXPECT_EQ(t->stTaskParam.nPrintNum, 7);
  EXPECT_STREQ(t->szTaskName, "gone.prn");
  EXPECT_TRUE(poc->Logged("重新预览"));
}

}  // namespace
}  // namespace tasklisttest
