// The bar builders (see bar_builders.h).
#include "mainapp/bars/bar_builders.h"

#include <cmath>
#include <limits>
#include <vector>

#include "common/ini_file.h"
#include "common/locale_free.h"
#include "common/poc_print_param.h"
#include "mainapp/bars/ribbon_strip.h"

namespace lumvexbars {

namespace {

// Fills the ribbon, the parameter bar, the status bar and the error bar from the print parameters
// and the language file in the build context. Each builder returns 0 for a null bar; otherwise it
// dresses the bar, adds its elements in display order and returns 1. Machine type, lifting mode
// and the show flags decide which elements exist. BuildRibbon and BuildParameterBar also write to
// the shared parameters: an option whose control is not shown is switched off there. Captions go
// through Tr, so a bar can be built without a language file.
constexpr const char* kTool = "TASK_ITEM_TOOL";
constexpr const char* kStatus = "PRINTER_STATUSBAR";

// Both pointers are borrowed. The builders pass string literals, which outlive every copy of the
// struct.
struct Text {
  const char* key;
  const char* text;  // built-in, when the language file lacks the key
};

std::string Tr(const CBarBuildContext& ctx, const char* section, const Text& t) {
  return ctx.pLanguage ? ctx.pLanguage->GetString(section, t.key, t.text) : std::string(t.text);
}

std::string Mm(double v) { return FormatMm(v); }

void Dress(ui::Window& bar, const CBarBuildContext& ctx) {
  // Without a font in the context the bar keeps the one it has.
  if (ctx.pFont) bar.SetFont(*ctx.pFont);
  bar.Invalidate();
}

// ----- ribbon

struct RibbonRow {
  int id;
  Text text;
  // Index of a cell in the ribbon strip, used for the small and the large picture alike.
  int picture;
};

}  // namespace

// Fills pics in the order of the buttons 35005 to 35008. On machine type 20 the first pair gets
// the vertical arrows, chosen by the X polarity, and the second pair left and right. On other
// machines the first pair is fixed and the Y polarity chooses the second. Y polarity 3 there gives
// 7, 8, 10, 9; X polarity 3 on type 20 gives 9, 10, 7, 8.
void MovePictures(const __POC_PRINT_PARAM& p, int (&pics)[4]) {
  enum { kLeft = 7, kRight = 8, kDown = 9, kUp = 10 };
  if (p.nSpecialPrinterType == 20) {
    const bool pol3 = p.nXMotoDirectionPol == 3;
    pics[0] = pol3 ? kDown : kUp;
    pics[1] = pol3 ? kUp : kDown;
    pics[2] = kLeft;
    pics[3] = kRight;
  } else {
    const bool pol3 = p.nYMotoDirectionPol == 3;
    pics[0] = kLeft;
    pics[1] = kRight;
    pics[2] = pol3 ? kUp : kDown;
    pics[3] = pol3 ? kDown : kUp;
  }
}

namespace {

// ----- parameter bar

struct Builder {
  // Both members are references, so a Builder must not outlive the bar or the context;
  // BuildParameterBar keeps it on its stack.
  CVUToolBar& bar;
  const CBarBuildContext& ctx;

  std::string T(const Text& t) const { return Tr(ctx, kTool, t); }
  ui::Pane& Label(int id, const Text& t) { return bar.AddPane(CMFCRibbonStatusBarPaneEx::Make(id, T(t))); }
  // A null label leaves the caption empty, for edits that follow a label, button or check box of
  // their own.
  ui::Pane& Edit(int id, const Text* label, std::string value) {
    return bar.AddPane({.id = id,
                        .kind = ui::PaneKind::LabeledEdit,
                        .label = label ? T(*label) : std::string(),
                        .width = 0,
                        .editText = std::move(value),
                        .editWidth = kEditWidth});
  }
  ui::Pane& List(int id, std::initializer_list<Text> items, int selection) {
    std::vector<std::string> texts;
    for (const Text& t : items) texts.push_back(T(t));
    // Counted before the texts are moved into the pane: the selection is evaluated after the
    // items, when the vector has already been given away.
    const int count = static_cast<int>(texts.size());
    return bar.AddPane({.id = id,
                        .kind = ui::PaneKind::DropList,
                        .width = kListWidth,
                        .items = std::move(texts),
                        .selection = selection >= 0 && selection < count ? selection : -1});
  }
  ui::Pane& Check(int id, const Text& t) {
    return bar.AddPane({.id = id, .kind = ui::PaneKind::CheckBox, .text = T(t), .width = 0});
  }
  ui::Pane& Button(int id, const Text& t) {
    return bar.AddPane({.id = id, .kind = ui::PaneKind::Button, .text = T(t), .width = 0});
  }
  // Shared by machine types 6 and 8. The pane ids are fixed, so it may run only once per bar.
  void Stencil(int selection) {
    Label(36034, {"IDC_STATIC_SELECT_STENCIL", "网版选择"});
    List(36035,
         {{"IDC_CB_SELECT_STENCIL_0", "小"},
          {"IDC_CB_SELECT_STENCIL_1", "中"},
          {"IDC_CB_SELECT_STENCIL_2", "大"},
          {"IDC_CB_SELECT_STENCIL_3", "特大"}},
         selection);
    Check(36036, {"IDC_CHECK_STENCIL_CENTERED", "居中"});
  }
};

// ----- status bar

struct BuiltInInk {
  const char* name;
  ui::Color back;
  ui::Color text;
  // The ink channel the pane belongs to, which is not its place in the row: K stands fourth but
  // has channel 0.
  int channel;
};

// BuildStatusBar walks the whole array, so the rows and kMaxInkPanes must change together; a row
// left out would hand a null name to a pane.
constexpr BuiltInInk kBuiltInInks[kMaxInkPanes] = {
    {"C", {0, 174, 239}, ui::kBlack, 1},    {"M", {236, 0, 140}, ui::kBlack, 2},
    {"Y", {255, 242, 0}, ui::kBlack, 3},    {"K", {0, 0, 0}, ui::kWhite, 0},
    {"LC", {186, 227, 249}, ui::kBlack, 4}, {"LM", {235, 109, 165}, ui::kBlack, 5},
    {"LY", {255, 251, 199}, ui::kBlack, 6}, {"LK", {50, 50, 50}, ui::kBlack, 7},
    {"W", {255, 255, 255}, ui::kBlack, 8},
};

ui::Pane TextPane(int id, std::string text, bool right = false) {
  return {.id = id, .kind = ui::PaneKind::Text, .text = std::move(text), .width = 0, .right = right};
}

}  // namespace

// Packs the colour with red in the low byte, then green, then blue: "255,0,0" gives 0x0000FF.
// There is always at least one part, so an empty text gives 0, which is black.
std::uint32_t ParseColorText(const std::string& strText) {
  std::vector<std::uint32_t> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = strText.find(',', start);
    const std::string part =
        strText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Only the low 8 bits count: taken as the digits come, so no run of digits overflows.
    std::uint32_t value = 0;
    for (const char c : part) {
      // The number ends at the first character that is not a digit: "20px" counts as 20, and " 20"
      // with a leading blank as 0.
      if (c < '0' || c > '9') break;
      // Reducing at each digit gives the same low byte as reducing at the end: 300 runs through 3
      // and 30 to 44.
      value = (value * 10 + static_cast<std::uint32_t>(c - '0')) % 256;
    }
    parts.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::uint32_t r = 0, g = 0, b = 0;
  // Missing parts are taken from the front, so red is the first to become 0: "7" sets green and
  // blue to 7, and "12,34" sets green 12 and blue 34. Parts after the third are ignored.
  if (parts.size() == 1) {
    g = b = parts[0];
  } else if (parts.size() == 2) {
    g = parts[0];
    b = parts[1];
  } else {
    r = parts[0];
    g = parts[1];
    b = parts[2];
  }
  return r | (g << 8) | (b << 16);
}

std::string FormatMm(double dbMM) { return localefree::FormatFixed(dbMM, 2); }

std::optional<std::int32_t> TurnGratingCounts(double dbDiameter, std::uint32_t dwCounts) {
  // Circumference in inches times the counts, divided by 4: a diameter of 80 mm at 720 gives 1781.
  // InitByMachineType works out the driver's value by the same formula, so a change to one of them
  // makes the shown and the sent value differ.
  const double counts = dbDiameter * kPi / 25.4 * dwCounts / 4.0;
  // Casting a double outside the integer's range is undefined, so it is tested first. The bounds
  // are one wider because the cast drops the fraction: 2147483647.9 still fits. The negated form
  // also refuses NaN, for which both comparisons are false.
  if (!(counts > std::numeric_limits<std::int32_t>::min() - 1.0 &&
        counts < std::numeric_limits<std::int32_t>::max() + 1.0))
    return std::nullopt;
  return static_cast<std::int32_t>(counts);
}

std::int32_t GratingCounts(double dbDiameter, std::uint32_t dwCounts) {
  // A value that does not fit appears as 0 in the grating edit.
  return TurnGratingCounts(dbDiameter, dwCounts).value_or(0);
}

int BuildRibbon(CMFCNEWRibbonBar* bar, const CBarBuildContext& ctx, std::string& strPauseText,
                std::string& strContinueText) {
  if (bar == nullptr) return 0;
  __POC_PRINT_PARAM& p = *ctx.pPrintParam;
  Dress(*bar, ctx);
  const int layout = p.stVersionManagerParam.wViewLayout;
  const bool flat = layout == 3;
  const ui::Image strip = MakeRibbonStrip(flat);
  bar->SetBackground(StripBackground(flat));
  // The small pictures are the same strip at half size, so one index serves both sizes.
  auto& tab = bar->AddCategory("", HalveStrip(strip), kStripCell / 2, strip, kStripCell);

  // Decides on the two Z move buttons and the Z reposition button together.
  const bool zAxis = p.nLiftingMode == 1 || p.nLiftingMode == 2;
  const bool zSwapped = p.nZMotoDirectionPol == 3 || p.nZMotoDirectionPol == 4;
  const RibbonRow up{35009, {"IDC_BTN_MOVE_TO_UP", "上移"}, 11};
  const RibbonRow down{35009, {"IDC_BTN_MOVE_TO_DOWN", "下移"}, 12};
  int moves[4];
  MovePictures(p, moves);

  std::vector<RibbonRow> rows;
  // Rows are shown in the order they are added, and an absent one leaves no gap.
  const auto add = [&](bool present, RibbonRow row) {
    if (present) rows.push_back(row);
  };
  add(p.nSpecialPrinterType != 5 && p.nSpecialPrinterType != 10,
      {ID_RIBBON_FILE_OPEN, {"ID_BTN_FILE_OPEN", "文件"}, 0});
  add(true, {ID_RIBBON_PRINT, {"IDC_BTN_PRINT", "打印"}, 1});
  add(true, {35001, {"IDC_BTN_STOP", "停止"}, 2});
  // Taken just before the pause row is added, because its place varies: 3 with the file button, 2
  // without it.
  const std::size_t pauseRow = rows.size();
  add(true, {ID_RIBBON_PAUSE, {"IDC_BTN_PAUSE", "暂停"}, 3});
  add(true, {35014, {"IDC_BTN_TEST", "测试"}, 4});
  add(layout != 1, {35003, {"IDC_BTN_CLEAN", "清洗"}, 5});
  add(p.bShowflashSwitchEnable != 0, {35004, {"IDC_BTN_FLASHJET", "闪喷"}, 6});
  add(true, {35005, {"IDC_BTN_MOVE_TO_LEFT", "左移"}, moves[0]});
  add(true, {35006, {"IDC_BTN_MOVE_TO_RIGHT", "右移"}, moves[1]});
  add(true, {35007, {"IDC_BTN_MOVE_TO_BACK", "进料"}, moves[2]});
  add(true, {35008, {"IDC_BTN_MOVE_TO_HEAD", "退料"}, moves[3]});
  if (zAxis) {
    // The two Z buttons keep their ids and places; their labels and pictures follow the polarity.
    RibbonRow first = zSwapped ? down : up;
    RibbonRow second = zSwapped ? up : down;
    // Both templates carry 35009, so the second button needs its own id here. With polarity 3 the
    // "down" row takes 35009 and the "up" row 35010.
    second.id = 35010;
    rows.push_back(first);
    rows.push_back(second);
  }
  add(true, {35011, {"IDC_BTN_X_REPOSITION", "X复位"}, 13});
  add(p.bYMarginWidthShowEnable != 0, {35012, {"IDC_BTN_Y_REPOSITION", "Y复位"}, 14});
  add(zAxis, {35013, {"IDC_BTN_Z_REPOSITION", "Z复位"}, 15});
  add(p.nAltimetryShowEnable != 0, {35029, {"IDC_BTN_ALTIMETRY", "测高"}, 17});
  add(p.bTestPaperWidth != 0, {36030, {"IDC_BTN_TEST_PAPER_WIDTH", "测纸宽"}, 17});
  // Without the flash button the stored switch goes to 0 as well, so it cannot stay on with
  // nothing in the ribbon to show it.
  if (p.bShowflashSwitchEnable == 0) p.bflashSwitch = 0;

  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == pauseRow) {
      // Both texts go back to the caller, while the button itself starts with the pause text. With
      // a null bar the two strings are left as they were.
      strPauseText = Tr(ctx, kTool, {"IDC_BTN_PAUSE", "暂停"});
      strContinueText = Tr(ctx, kTool, {"IDC_BTN_CONTINUE", "继续"});
    }
    // Each button gets an unnamed panel of its own.
    auto& panel = bar->AddPanel(tab, "");
    bar->AddButton(panel, rows[i].id, Tr(ctx, kTool, rows[i].text), rows[i].picture, rows[i].picture);
  }
  return 1;
}

int BuildParameterBar(CVUToolBar* bar, const CBarBuildContext& ctx) {
  if (bar == nullptr) return 0;
  __POC_PRINT_PARAM& p = *ctx.pPrintParam;
  bar->SetBackColors(true, ui::kWhite, ui::Color{245, 245, 245});
  Dress(*bar, ctx);
  Builder b{*bar, ctx};
  const int machine = p.nSpecialPrinterType;
  const Text marginLabel{"IDC_EDIT_LEAVE_ORIGIN_WIDTH", "白边:"};

  // Hiding the Y margin also disables it, so a stored 1 cannot stay in force without its check
  // box. Queue print and white ink are handled the same way further down.
  if (p.bYMarginWidthShowEnable == 0) p.bYMarginWidthEnable = 0;
  b.Edit(36000, &marginLabel, Mm(p.dbXMarginWidth));
  if (p.bYMarginWidthShowEnable != 0) {
    b.Check(36018, {"IDC_CHECK_Y_LEAVE_ORIGIN_WIDTH", "Y白边"});
    // The check box just before it serves as its caption, hence no label.
    b.Edit(36017, nullptr, Mm(p.dbYMarginWidth));
  }
  if (machine == 4 || machine == 14) {
    b.Label(36026, {"IDC_STATIC_CYLINDER_PRINT_DIRECTION", "Y模式"});
    b.List(36027,
           {{"IDC_CB_CYLINDER_PRINT_DIRECTION_POSITIVE", "正向"},
            {"IDC_CB_CYLINDER_PRINT_DIRECTION_REVERSE", "反向"},
            {"IDC_CB_CYLINDER_PRINT_DIRECTION_AUTOMATIC", "自动"}},
           p.wCylinderYPrintDirection);
  }
  // Only lifting mode 1 has the thickness edit, whereas the ribbon shows its Z buttons in modes 1
  // and 2.
  if (p.nLiftingMode == 1) {
    const Text thickness{"IDC_EDIT_Z_LEAVE_ORIGIN_WIDTH", "材料厚度:"};
    b.Edit(36019, &thickness, Mm(p.dbZMarginWidth));
  }
  b.Label(36013, {"IDC_STATIC_PASS_MICRO_OFFSET", "步进:"});
  b.Button(36001, {"IDR_MENU_PASSOFFSET_ADD", "+"});
  // The offset edits start at "0" and not at a stored value, here and in the bidirectional group.
  b.Edit(36002, nullptr, "0");
  b.Button(36004, {"IDR_MENU_PASSOFFSET_MINISH", "-"});
  if (machine != 17) {
    b.Label(36014, {"IDC_STATIC_BIDIRECTION_MICRO_OFFSET", "双向"});
    b.Button(36005, {"IDR_MENU_BIDIRECTION_ADD", "+"});
    b.Edit(36006, nullptr, "0");
    b.Button(36008, {"IDR_MENU_BIDIRECTION_MINISH", "-"});
  }
  b.Label(36015, {"IDC_STATIC_PRINT_SPEED", "打印速度:"});
  b.List(36009,
         {{"IDC_CB_PRINT_SPEED_SLOW", "低速打印"},
          {"IDC_CB_PRINT_SPEED_MEDIUM", "中速打印"},
          {"IDC_CB_PRINT_SPEED_FAST", "高速打印"}},
         p.wXPrintSpeedIndex);
  // Type 17 gets neither the direction list nor the bidirectional offset above.
  if (machine != 17) {
    b.Label(36016, {"IDC_STATIC_PRINT_DIRECTION", "打印方向:"});
    // Type 18 offers only the two single directions. A stored mode of 2 is outside that list, so
    // List selects nothing.
    if (machine == 18)
      b.List(
          36010,
          {{"IDC_CB_PRINT_DIRECTION_TO_LEFT", "单向向左"}, {"IDC_CB_PRINT_DIRECTION_TO_RIGHT", "单向向右"}},
          p.nDirectionMode);
    else
      b.List(36010,
             {{"IDC_CB_PRINT_DIRECTION_TO_LEFT", "单向向左"},
              {"IDC_CB_PRINT_DIRECTION_TO_RIGHT", "单向向右"},
              {"IDC_CB_PRINT_DIRECTION_BI_DIRECTION", "双向打印"}},
             p.nDirectionMode);
  }
  // Seamless printing rules out queue print. It must clear the show flag before the tests below,
  // or the check box would still be added.
  if (p.bSeamlessEclosionEnable != 0) {
    p.bQueuePrintShowEnable = 0;
    p.bQueuePrintEnable = 0;
  }
  if (p.bQueuePrintShowEnable == 0) p.bQueuePrintEnable = 0;
  if (p.bQueuePrintShowEnable != 0) b.Check(36025, {"IDC_CHECK_QUEUE_PRINT", "列印"});
  if (p.bWhiteInkCtrlShowEnable == 0) p.bWhiteInkEnable = 0;
  if (p.bWhiteInkCtrlShowEnable != 0) {
    b.Label(36022, {"IDC_STATIC_WHITE_INK", "白墨"});
    // The flag doubles as the list index: 0 is the closed entry, 1 the open one.
    b.List(36021, {{"IDC_CB_WHITE_INK_CLOSE", "关闭"}, {"IDC_CB_WHITE_INK_OPEN", "开启"}}, p.bWhiteInkEnable);
  }
  if (p.bNozzleMoisturizerCtrlShowEnable != 0) {
    b.Label(36023, {"IDC_STATIC_NOZZLE_MOISTURIZER", "保湿"});
    b.List(ID_MOISTURIZER_LIST,
           {{"IDC_CB_NOZZLE_MOISTURIZER_CLOSE", "关闭"}, {"IDC_CB_NOZZLE_MOISTURIZER_OPEN", "开启"}}, 0);
    // Each entry carries its own index as data, and the list starts on the closed entry whatever
    // the parameters hold.
    bar->SetItemData(ID_MOISTURIZER_LIST, 0, 0);
    bar->SetItemData(ID_MOISTURIZER_LIST, 1, 1);
  }
  if (machine == 8) {
    b.Label(36028, {"IDC_STATIC_DOUBLE_SUPPLY_YMOTO_CHOOSE", "Y选择"});
    b.List(36029,
           {{"IDC_CB_DOUBLE_SUPPLY_YMOTO_CHOOSE_Y1", "Y1马达"},
            {"IDC_CB_DOUBLE_SUPPLY_YMOTO_CHOOSE_Y2", "Y2马达"}},
           0);
  }
  // With left at 100 and right at 250 the unsigned difference wraps, and the cast brings it back
  // as -150.
  if (p.bTestPaperWidth != 0) {
    b.Label(36033, {"IDC_EDIT_TEST_PAPER_WIDTH", "纸宽:"});
    // The measured positions are unsigned; their difference shows as a signed number.
    b.Edit(36032, nullptr,
           localefree::FormatInt(static_cast<std::int32_t>(p.uiTestPaperLeft - p.uiTestPaperRight)));
  }

  // At most one of these branches runs. Type 14 gets the bottle check box here in addition to the
  // cylinder direction list above.
  if (machine == 6) {
    b.Stencil(p.stSignalPrintParam.nSelectStencil);
  } else if (machine == 8) {
    if (p.stSignalPrintParam8.bOpenStencilMode != 0) b.Stencil(p.stSignalPrintParam8.nSelectStencil);
  } else if (machine == 9 || machine == 14) {
    b.Check(36037, {"IDC_CHECK_SWITCH_MODELS", "酒瓶"});
  } else if (machine == 5 || machine == 13) {
    if (p.stSignalPrintParam.bShowDryingCtrlShowEnable != 0)
      b.Check(36038, {"IDC_CHECK_DRYING_MODE", "烘干"});
  } else if (machine == 17) {
    const __PARAMS_SIGNAL_PRINT_PARAM_17& r = p.stSignalPrintParam17;
    const Text diameter{"IDC_EDIT_OBJECT_DIAMETER", "酒瓶直径:"};
    const Text circumference{"IDC_EDIT_OBJECT_CIRCUMFERENCE", "酒瓶周长:"};
    const Text grating{"IDC_EDIT_NEED_GRATING", "光栅:"};
    const Text coneDiameter{"IDC_EDIT_CONE_MIN_DIAMETER", "直径:"};
    const Text coneHeight{"IDC_EDIT_CONE_HEIGHT", "高度:"};
    b.Edit(36039, &diameter, Mm(r.dbObjectDiameter));
    // The circumference is not read from a field but derived from the diameter: 80.00 is shown
    // with 251.33.
    b.Edit(36040, &circumference, Mm(r.dbObjectDiameter * kPi));
    b.Edit(36041, &grating,
           localefree::FormatInt(GratingCounts(r.dbObjectDiameter, p.dwXUseGratingPrecision)));
    b.Check(36044, {"IDC_CHECK_SHAPE_TYPE_PRINT_MODE", "圆锥打印"});
    b.Edit(36042, &coneDiameter, Mm(r.dbConeMinDiameter));
    b.Edit(36043, &coneHeight, Mm(r.dbConeHeight));
  }
  return 1;
}

int BuildStatusBar(CVUToolBar* bar, const CBarBuildContext& ctx, int& nInkFileLoaded, int& nInkPaneCount) {
  // Cleared before the null test, so the caller never reads old counts, even when no bar is built
  // or the ink display is off.
  nInkFileLoaded = 0;
  nInkPaneCount = 0;
  if (bar == nullptr) return 0;
  const __POC_PRINT_PARAM& p = *ctx.pPrintParam;
  bar->SetBackColors(true, ui::Color{240, 240, 240}, ui::kWhite);
  Dress(*bar, ctx);
  bar->AddPane(TextPane(35018, Tr(ctx, kStatus, {"ID_STATUSBAR_PRINTER_STATUS_OFFLINE", "打印机:脱机:"})));
  // Lifting mode 0 shows X alone with a translated prefix; the text for all three axes is fixed
  // and not translated.
  bar->AddPane(TextPane(35016, p.nLiftingMode == 0
                                   ? Tr(ctx, kStatus, {"ID_STATUSBAR_CURCARPOS", "x:"}) + "0mm"
                                   : std::string("x:0mm y:0mm z:0mm")));
  bar->AddPane(TextPane(35017, Tr(ctx, kStatus, {"ID_STATUSBAR_FLASH_JET_CLOSE", "闪喷: 关"})));

  if (p.nInkStatusCtrlShowMode != 0) {
    CIniFile inks;
    inks.SetFileName(ctx.strProgramFolder + "/config/SISC.ini");
    // The result chooses between the panes described in the file and the built-in table, and the
    // caller learns which was used.
    nInkFileLoaded = inks.Load(0) != 0 ? 1 : 0;
    bar->AddPane(
        TextPane(ID_PANE_INK_HEADER, Tr(ctx, kStatus, {"ID_STATUSBAR_INKSTATUS", "墨盒状态"}), true));
    if (nInkFileLoaded != 0) {
      // A file without the entry gets 8 panes, and a larger number is cut to kMaxInkPanes.
      const int count = std::min(inks.GetInt("INK_STATUS", "nInkStatusCount", 8), kMaxInkPanes);
      // A negative count adds no panes, since the loop does not run, and must be reported as 0
      // too.
      nInkPaneCount = std::max(count, 0);
      for (int n = 0; n < count; ++n) {
        const std::string k = std::to_string(n);
        const std::string name = inks.GetString("INK_STATUS", "InkStatus_Name_" + k, "");
        const ui::Color text =
            ColorOf(ParseColorText(inks.GetString("INK_STATUS", "InkStatus_Text_Color_" + k, "255,255,255")));
        const ui::Color back =
            ColorOf(ParseColorText(inks.GetString("INK_STATUS", "InkStatus_Bk_Color_" + k, "0,0,0")));
        // For inks from the file the channel is the pane's own number, unlike the built-in table
        // with its separate channel column.
        bar->AddInkPane(
            std::make_unique<CStatusBarInkStatusPane>(ID_PANE_INK_FIRST + n, name, true, n, back, text),
            true);
      }
    } else {
      nInkPaneCount = kMaxInkPanes;
      for (int n = 0; n < kMaxInkPanes; ++n) {
        const BuiltInInk& ink = kBuiltInInks[n];
        bar->AddInkPane(std::make_unique<CStatusBarInkStatusPane>(ID_PANE_INK_FIRST + n, ink.name, true,
                                                                  ink.channel, ink.back, ink.text),
                        true);
      }
    }
  }
  bar->AddPane({.id = 34003,
                .kind = ui::PaneKind::Button,
                .text = Tr(ctx, kStatus, {"IDC_BTN_ERROR_SHOW", "错误信息"}),
                .width = 0,
                .right = true});
  return 1;
}

int BuildErrorBar(CVUToolBar* bar, const CBarBuildContext& ctx) {
  if (bar == nullptr) return 0;
  bar->SetBackColors(true, ui::Color{240, 240, 240}, ui::kWhite);
  Dress(*bar, ctx);
  // The bar starts with its message area on and the text empty, before the three buttons are
  // added.
  bar->ShowMessage(true);
  bar->SetMessage({});
  // At start the three texts come from the status bar's section; a language switch reads the error
  // bar's own.
  for (const auto& [id, text] : {std::pair{34001, Text{"IDC_BTN_ERROR_PREVIOUS", "前一条"}},
                                 std::pair{34002, Text{"IDC_BTN_ERROR_NEXT", "后一条"}},
                                 std::pair{34004, Text{"IDC_BTN_ERROR_HIDE", "关闭"}}})
    bar->AddPane(
        {.id = id, .kind = ui::PaneKind::Button, .text = Tr(ctx, kStatus, text), .width = 0, .right = true});
  return 1;
}

}  // namespace lumvexbars
