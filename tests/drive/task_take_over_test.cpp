// The task take-over at job start (POCCopyPrintParam): the whole block and header, the head values, the
// rotary machine's print types (region alignment, the print file opened through the reader), the
// rotated print's geometry worked out by hand with its guards, the temp folder it clears; the
// fill-point mode and the rotary white-type query.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane_fixture.h"
#include "support/prn_file_writer.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace corvanetest {
namespace {

namespace fs = std::filesystem;

class TaskTakeOverTest : public CorvaneTest {
 protected:
  void SetUp() override { Fresh(); }

  // A new object on the default configuration with its reader and its logger.
  void Fresh() {
    DestroyPoc();
    ReadConfiguration();
    ASSERT_EQ(Poc().InitGarnock(), 1);
    ASSERT_EQ(Poc().InitDrumlin(), 1);
  }

  // A rotary machine with the rotary switch on, and a normal task of a 3000 x 1000 file at 720 dpi:
  // every value below is chosen to work the rotated geometry out by hand.
  void RotaryMachine() {
    __POC_PRINT_PARAM& c = Config();
    c.nSpecialPrinterType = 17;
    c.stSignalPrintParam17.nPrintMode = 1;
    c.stSignalPrintParam17.nShapeTypePrintMode = 1;
    c.stSignalPrintParam17.dbObjectDiameter = 50;
    c.stVersionManagerParam.wResolutionY = 360;
    c.stVersionManagerParam.wHeadType = 513;
    c.stVersionManagerParam.wNozzlesPerRow = 180;
    c.wHeadGroupNums = 2;
    c.wStepOffsetBase = 360;
    c.fPassStepOffset[4] = 0.5f;
    c.nPassStepOffset[4] = 3;
    c.dbXMotorMMRate = 10;  // the rotary machine's X pulses per mm
    c.wXPrintSpeedIndex = 1;
    c.dbYMoveSpeed[1] = 200;
    c.bEdgeEclosionPrintEnable = 0;
    task_ = std::make_unique<__PRINT_TASK_INFO>();
    _VUNT_Prn_Image_Info h = testsupport::MakePrnHeader(3000, 1000, 4);
    h.dwXDpi = h.dwYDpi = 720;
    std::memcpy(task_->byPrnFileHeader, &h, sizeof h);
    std::snprintf(task_->stTaskParam.szPrnFilePath, sizeof task_->stTaskParam.szPrnFilePath, "%s",
                  (folder_ / "jobs/bottle.v2.prn").c_str());
    task_->stTaskParam.nPassMode = 4;
  }
  __TASK_PARAM_TO_PRINT& Job() { return task_->stTaskParam; }
  void TakeOver() { Poc().POCCopyPrintParam(task_.get()); }

  // The step angle of a pass advance of v mm on a 50 mm object at speed 200, head type 513 (R 300).
  static double Angle(double v) { return std::atan(v / (50 * 3.141592 / 200) / 200) * 300 / 3.1415962; }

  // A real print file at the task's path, so that an open through the reader shows.
  void WriteTaskFile() {
    const fs::path path = Job().szPrnFilePath;
    fs::create_directories(path.parent_path());
    testsupport::PrnFileWriter(1, testsupport::MakePrnHeader(64, 8, 4)).WriteWhole(path);
  }
  bool ReaderHasAFileOpen() { return Poc().m_pGarnock->GetHeaderKind() != 0; }

  std::unique_ptr<__PRINT_TASK_INFO> task_ = std::make_unique<__PRINT_TASK_INFO>();
};

TEST_F(TaskTakeOverTest, TakesTheWholeBlockAndHeaderOver) {
  std::uint8_t* block = reinterpret_cast<std::uint8_t*>(&Job());
  for (std::size_t i = 0; i < sizeof(__TASK_PARAM_TO_PRINT); ++i)
    block[i] = static_cast<std::uint8_t>(i * 7 + 1);
  for (std::size_t i = 0; i < 64; ++i) task_->byPrnFileHeader[i] = static_cast<std::uint8_t>(200 - i);
  // Fields the power-failure file does not keep.
  Job().bWhiteInkBackPrint2 = 11;
  Job().wColorInkRepeatCount = 12;
  Job().wVarnishInkRepeatCount = 13;
  Job().dbXMarginWidth2 = 1.5;
  Job().dbYMarginWidth2 = 2.5;
  Job().bYMarginWidthEnable2 = 14;
  Job().dwSingleStationCycleCount = 15;
  __POC_PRINT_PARAM& c = Config();
  c.wColorNumber = 6;
  c.stVersionManagerParam.wResolutionY = 300;
  c.wHeadGroupNums = 3;
  c.stVersionManagerParam.wNozzlesPerRow = 320;
  Poc().bRotatePrint = 1;
  Poc().nRotateShapeMode = 1;
  TakeOver();
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(std::memcmp(&poc.stTaskParam, &Job(), sizeof(__TASK_PARAM_TO_PRINT)), 0);
  EXPECT_EQ(std::memcmp(&poc.stPrnImageInfo, task_->byPrnFileHeader, 64), 0);
  EXPECT_EQ(poc.stTaskParam.dwSingleStationCycleCount, 15u);
  EXPECT_DOUBLE_EQ(poc.stTaskParam.dbYMarginWidth2, 2.5);
  EXPECT_EQ(poc.wColorChannelNum, 6);
  EXPECT_EQ(poc.wNozzleDPI, 300);
  EXPECT_EQ(poc.wHeadsPerColor, 3);
  EXPECT_EQ(poc.wJobNozzles, 320);
  EXPECT_EQ(poc.bRotatePrint, 0);
  EXPECT_EQ(poc.nRotateShapeMode, 0);
  EXPECT_FALSE(ReaderHasAFileOpen());

  // A null task takes nothing.
  poc.wColorChannelNum = 99;
  poc.POCCopyPrintParam(nullptr);
  EXPECT_EQ(poc.wColorChannelNum, 99);
}

TEST_F(TaskTakeOverTest, RotaryPrintTypesAlignTheRegionAndOpenTheFile) {
  struct Case {
    const char* name;
    int printType, rotarySwitch;
    bool region;
    std::uint32_t left, right;
    std::uint32_t rightAfter;
    int rotate;
    bool opened;
  };
  const Case cases[] = {
      {"print type 17, a 10-pixel region loses 2", 17, 0, true, 100, 110, 108, 1, true},
      {"print type 17 without a region", 17, 0, false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, true},
      {"print type 1: opened, not aligned, not rotated", 1, 1, true, 100, 110, 110, 0, true},
      {"a regional print of another type", 4, 1, true, 100, 111, 108, 1, true},
      {"rotary switch off, no region: nothing more", 0, 0, false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RotaryMachine();
    Config().stSignalPrintParam17.nPrintMode = c.rotarySwitch;
    Job().ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(c.printType);
    Job().bRegionalPrint = c.region ? 1 : 0;
    Job().dwRealPrintLeft = c.left;
    Job().dwRealPrintRight = c.right;
    WriteTaskFile();
    TakeOver();
    CCorvanePoc& poc = Poc();
    EXPECT_EQ(poc.stTaskParam.dwRealPrintRight, c.rightAfter);
    EXPECT_EQ(poc.bRotatePrint, c.rotate);
    EXPECT_EQ(poc.nRotateShapeMode, 1);
    EXPECT_EQ(poc.bPrintFileOpened.load(), c.opened ? 1 : 0);
    EXPECT_EQ(ReaderHasAFileOpen(), c.opened);
    EXPECT_TRUE(poc.strRotateFilePath.empty());
    EXPECT_EQ(poc.stPrnImageInfo.dwWidth, 3000u);  // no rotated geometry
  }
}

TEST_F(TaskTakeOverTest, RotatedPrintGeometryWorkedOutByHand) {
  RotaryMachine();
  TakeOver();
  CCorvanePoc& poc = Poc();
  const _VUNT_Prn_Image_Info& h = poc.stPrnImageInfo;
  // Interlace 720 / 360 = 2, X passes 4 / 2 = 2, pass mode 4; pass height 360 / 4 = 90 lines.
  EXPECT_EQ(poc.stTaskParam.nPassMode, 4);
  // Circumference 720 x 50 x 3.141592 / 25.4 = 4452.65 pixels, lowered to a multiple of 4 x 2.
  EXPECT_EQ(h.dwWidth, 4448u);
  EXPECT_EQ(h.dwBytesPerLine, 1112u);  // 4448 two-bit pixels
  EXPECT_EQ(h.dwHeight, 1000u + 2 * 90);
  EXPECT_EQ(h.dwXDpi, 720u);
  // Advance: 90.5 pixels / 360 x 25.4 x 10 = 63.85 pulses, + 3 = 66 pulses = 6.6 mm.
  EXPECT_NEAR(poc.dbRotateStepAngle, Angle(6.6), 1e-12);
  EXPECT_NEAR(poc.dbRotateStepAngle, 4.01, 0.005);
  EXPECT_EQ(poc.strRotateFilePath, (folder_.Path() / "temp" / "bottle_rt.prn").string());
  EXPECT_EQ(poc.bEdgeEclosion, 0);
  EXPECT_EQ(poc.bRotatePrint, 1);
  EXPECT_EQ(poc.bPrintFileOpened.load(), 0);  // the rotation thread writes and opens the copy

  // Edge feathering on a normal print: the pass height loses (50 x 180 x 2 / 200) / 4 = 22 lines.
  Fresh();
  RotaryMachine();
  Config().bEdgeEclosionPrintEnable = 1;
  Config().wEclosionDstPercent = 50;
  std::snprintf(Job().szPrnFilePath, sizeof Job().szPrnFilePath, "%s", "C:\\jobs\\cone.prn");
  TakeOver();
  EXPECT_EQ(Poc().bEdgeEclosion, 1);
  EXPECT_EQ(Poc().stPrnImageInfo.dwHeight, 1000u + 2 * 68);
  // 68.5 pixels = 48.33 pulses, + 3 = 51 = 5.1 mm.
  EXPECT_NEAR(Poc().dbRotateStepAngle, Angle(5.1), 1e-12);
  EXPECT_EQ(Poc().strRotateFilePath, (folder_.Path() / "temp" / "cone_rt.prn").string());
}

TEST_F(TaskTakeOverTest, RotatedPrintGuardsItsDivisorsAndTables) {
  struct Case {
    const char* name;
    std::function<void(__POC_PRINT_PARAM&, __TASK_PARAM_TO_PRINT&)> change;
    int passMode;
    std::uint32_t width, lines;
    double angle;  // NaN: not checked
  };
  const double unchecked = std::nan("");
  const std::vector<Case> cases = {
      // Pass height 360 as for one pass; X passes max(1, 1 / 2); entry 2 is 0: 360 pixels = 25.4 mm.
      {"no pass mode", [](auto&, auto& j) { j.nPassMode = 0; }, 2, 4452, 1000 + 2 * 360, Angle(25.4)},
      {"a negative pass mode", [](auto&, auto& j) { j.nPassMode = -3; }, 2, 4452, 1000 + 2 * 360,
       Angle(25.4)},
      // One interlace: X passes 4, groups of 16; the advance has no pixels to convert (3 pulses).
      {"no head resolution", [](auto& c, auto&) { c.stVersionManagerParam.wResolutionY = 0; }, 4, 4448,
       1000 + 90, Angle(0.3)},
      // Pass height 9, X passes 20; entries beyond the table count 0: 9 pixels = 6.35 pulses = 0.6 mm.
      {"pass mode beyond the step tables", [](auto&, auto& j) { j.nPassMode = 40; }, 40, 4400, 1000 + 2 * 9,
       Angle(0.6)},
      {"speed index beyond the three speeds", [](auto& c, auto&) { c.wXPrintSpeedIndex = 3; }, 4, 4448, 1180,
       0},
      {"speed 0", [](auto& c, auto&) { c.dbYMoveSpeed[1] = 0; }, 4, 4448, 1180, 0},
      {"diameter 0", [](auto& c, auto&) { c.stSignalPrintParam17.dbObjectDiameter = 0; }, 4, 0, 1180, 0},
      {"a pass shear taller than the file is never negative",
       [](auto& c, auto&) {
         c.bEdgeEclosionPrintEnable = 1;
         c.wEclosionDstPercent = 65535;
         c.wStepOffsetBase = 0;
       },
       4, 4448, 0, unchecked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RotaryMachine();
    c.change(Config(), Job());
    TakeOver();
    const CCorvanePoc& poc = Poc();
    EXPECT_EQ(poc.stTaskParam.nPassMode, c.passMode);
    EXPECT_EQ(poc.stPrnImageInfo.dwWidth, c.width);
    EXPECT_EQ(poc.stPrnImageInfo.dwHeight, c.lines);
    if (!std::isnan(c.angle)) {
      EXPECT_NEAR(poc.dbRotateStepAngle, c.angle, 1e-12);
    }
  }
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "rotated print: speed index 3 beyond the speeds"));
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "rotated print: nPassMode 0 taken as 1"));
}

TEST_F(TaskTakeOverTest, OnlyEarlierRotatedCopiesLeaveTheTempFolder) {
  folder_.Write("temp/job~section001.emp", "section of a job still arriving");
  folder_.Write("temp/other.prn", "x");
  folder_.Write("temp/old_rt.prn", "an earlier copy");
  folder_.Write("temp/dir_rt.prn/inside", "a folder is not a copy");
  testsupport::ScratchDir outside("corvane-outside");
  { std::ofstream(outside / "target_rt.prn") << "not ours"; }
  fs::create_symlink(outside / "target_rt.prn", folder_ / "temp/link_rt.prn");
  RotaryMachine();
  TakeOver();
  EXPECT_TRUE(fs::exists(folder_ / "temp/job~section001.emp"));
  EXPECT_TRUE(fs::exists(folder_ / "temp/other.prn"));
  EXPECT_TRUE(fs::exists(folder_ / "temp/dir_rt.prn/inside"));
  EXPECT_FALSE(fs::exists(folder_ / "temp/old_rt.prn"));
  EXPECT_FALSE(fs::is_symlink(folder_ / "temp/link_rt.prn"));
  EXPECT_TRUE(fs::exists(outside / "target_rt.prn"));  // the link went, not what it pointed at

  // A temp folder that is a link is not followed.
  fs::remove_all(folder_ / "temp");
  { std::ofstream(outside / "elsewhere_rt.prn") << "not ours"; }
  fs::create_directory_symlink(outside.Path(), folder_ / "temp");
  Fresh();
  RotaryMachine();
  TakeOver();
  EXPECT_TRUE(fs::exists(outside / "elsewhere_rt.prn"));
  fs::remove(folder_ / "temp");
  // No temp folder at all.
  Fresh();
  RotaryMachine();
  TakeOver();
  EXPECT_EQ(Poc().strRotateFilePath, (folder_.Path() / "temp" / "bottle_rt.prn").string());
}

// ----- Fill-point mode.

TEST_F(TaskTakeOverTest, FillPointModeByHeadTypeAndColourBlocks) {
  struct Case {
    const char* name;
    std::uint16_t headType;
    int printType;
    std::uint16_t groups, dpi;
    std::uint32_t channels;
    std::uint16_t usable;
    std::vector<std::pair<int, int>> sameColour;  // channel pairs given colour 3
    int expected;
  };
  const Case cases[] = {
      {"259, 24 channels: colour twice within channels 0 to 5", 259, 0, 1, 180, 24, 24, {{0, 5}}, 0},
      {"259, 24 channels: at 5 and 6, two blocks", 259, 0, 1, 180, 24, 24, {{5, 6}}, 1},
      {"259, 16 channels: blocks of 8", 259, 0, 1, 180, 16, 16, {{5, 6}}, 0},
      {"259 on another print type: off", 259, 1, 1, 180, 16, 16, {}, 0},
      {"259 with two head groups: on", 259, 0, 2, 180, 24, 24, {{0, 5}}, 1},
      {"259 at another resolution: on", 259, 0, 1, 360, 24, 24, {{0, 5}}, 1},
      {"beyond the usable heads: not examined", 259, 0, 1, 180, 24, 4, {{4, 5}}, 1},
      {"514 on any print type, blocks of 4", 514, 6, 1, 150, 8, 8, {{0, 3}}, 0},
      {"514, at 3 and 4", 514, 6, 1, 150, 8, 8, {{3, 4}}, 1},
      {"513 on a normal print", 513, 0, 1, 300, 8, 8, {{1, 2}}, 0},
      {"513 on a calibration print: off", 513, 4, 1, 300, 8, 8, {}, 0},
      {"other head types: off", 257, 0, 1, 180, 8, 8, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCorvanePoc& poc = Poc();
    __POC_PRINT_PARAM& p = Config();
    p.stVersionManagerParam.wHeadType = c.headType;
    p.stVersionManagerParam.dwChannelCount = c.channels;
    p.wUsableHeadNumber = c.usable;
    poc.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(c.printType);
    poc.wHeadsPerColor = c.groups;
    poc.wNozzleDPI = c.dpi;
    poc.pChannelOrder = std::make_unique<std::int32_t[]>(c.channels);
    for (std::uint32_t i = 0; i < c.channels; ++i) poc.pChannelOrder[i] = 10;  // no colour
    for (const auto& [a, b] : c.sameColour) poc.pChannelOrder[a] = poc.pChannelOrder[b] = 3;
    poc.bHalfStepParity = 7;
    poc.POCNozzleFillPointMode();
    EXPECT_EQ(poc.bHalfStepParity, c.expected);
  }
}

// ----- White type of the rotary machine.

class WhiteTypeTest : public TaskTakeOverTest {
 protected:
  ui::Headless& Face() { return static_cast<ui::Headless&>(app_.GetFace()); }
  ui::Application app_{std::make_unique<ui::Headless>()};
};

TEST_F(WhiteTypeTest, ReadsTheModeAndItsWhiteLayers) {
  folder_.Write(
      "config/WHIPC.wct",
      "[WHITE_INK_MODE_NAME]\nnColorNameCount=4\nnWhiteType[1]=5\nnPrintCount[1]=2\nnColorCount[1]=3\n"
      "nWhiteType[2]=6\nnPrintCount[2]=1\nnColorCount[2]=2\n"
      "nWhiteType[3]=7\nnPrintCount[3]=2000000000\nnColorCount[3]=2000000000\n"
      "[WHITE_INK_COLOR_1]\nnColor[0][0]=1\nnColor[1][2]=4\n"
      "[WHITE_INK_COLOR_2]\nnColor[0][0]=1\nnColor[0][1]=3\n"
      "[WHITE_INK_COLOR_3]\nnColor[300][0]=2\nnColor[0][0]=2\n");
  struct Case {
    std::uint16_t mode;
    std::uint16_t type;
    int white, layers;
  };
  for (const Case& c : {Case{1, 5, 1, 2}, Case{2, 6, 0, 1}, Case{3, 7, 1, 2000000000}, Case{9, 0, 0, 0}}) {
    SCOPED_TRACE(c.mode);
    int white = -1, layers = -1;
    EXPECT_EQ(Poc().POCGetReadWhiteType17(c.mode, &white, &layers), c.type);
    EXPECT_EQ(white, c.white);
    EXPECT_EQ(layers, c.layers);
  }
  EXPECT_TRUE(Face().MessageBoxes().empty());
}

TEST_F(WhiteTypeTest, MissingFileIsAnsweredWithTheBoxAndZero) {
  Face().AnswerMessageBox(ui::IDOK, "Load White Ink Type Failed");
  int white = -1, layers = -7;
  EXPECT_EQ(Poc().POCGetReadWhiteType17(1, &white, &layers), 0);
  EXPECT_EQ(white, 0);
  EXPECT_EQ(layers, -7);
  ASSERT_EQ(Face().MessageBoxes().size(), 1u);
  EXPECT_EQ(Face().MessageBoxes().back().request.style, ui::MB_OK);
  EXPECT_TRUE(Face().Failures().empty());
}

}  // namespace
}  // namespace corvanetest
