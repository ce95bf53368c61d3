// The settings view: its tab strip and its forwards to the settings library (see main_set_form.h).
#include "mainapp/views/main_set_form.h"

#include "board/drumlin_virtual.h"
#include "common/ini_file.h"
#include "common/poc_print_param.h"
#include "common/transport_log.h"
#include "drive/corvane_poc.h"
#include "ui/application.h"
#include "ui/canvas.h"

namespace {

// One row per tab: its caption text in the language file and its two captions.
struct TabCaption {
  // Looked up in the section named by kSection; defaultText is the fallback, and also the caption
  // when there is no language file.
  const char* key;
  const char* defaultText;
  int normalId;
  int selectedId;
};
// The row number is the tab number used throughout, also the one given to the library's ShowMenu,
// so rows cannot be reordered alone. Row 3 is the tab shown for printer type 16.
constexpr TabCaption kTabCaptions[CMainSetForm::kTabs] = {
    {"IDC_STATIC_MAIN_SET_ATTRIBUTE", "任务设置", CMainSetForm::IDC_STATIC_MAIN_SET_ATTRIBUTE,
     CMainSetForm::IDC_STATIC_ATTRIBUTE_SELECTED},
    {"IDC_STATIC_MAIN_SET_PARAM", "参数设置", CMainSetForm::IDC_STATIC_MAIN_SET_PARAM,
     CMainSetForm::IDC_STATIC_PARAM_SELECTED},
    {"IDC_STATIC_MAIN_SET_VOLTAGE", "电压设置", CMainSetForm::IDC_STATIC_MAIN_SET_VOLTAGE,
     CMainSetForm::IDC_STATIC_VOLTAGE_SELECTED},
    {"IDC_STATIC_SPECIAL_OPERATION", "特殊操作", CMainSetForm::IDC_STATIC_SPECIAL_OPERATION,
     CMainSetForm::IDC_STATIC_SPECIAL_SELECTED},
};
constexpr const char* kSection = "MAIN_SET_FORM";

}  // namespace

CMainSetForm::CMainSetForm() {
  SetName("CMainSetForm");
  SetBackground(ui::Color::FromRef(kOtherBack));
  // The pages get the space below the strip; InitPlugin hands this rectangle to the library.
  m_rcPage = {0, m_nTabHeight, m_nPageWidth, m_nPageHeight};
  // The form's captions, both of a tab on one spot; the selected-style one shows once it is painted.
  for (int i = 0; i < kTabs; ++i) {
    const ui::Rect r = ui::Rect::FromSize(m_nTabWidth * (i + 1), 0, m_nTabWidth, m_nTabHeight);
    Attach(m_Captions[i].selected, kTabCaptions[i].selectedId, r);
    Attach(m_Captions[i].normal, kTabCaptions[i].normalId, r);
    m_Captions[i].selected.Show(false);
  }
}

CMainSetForm::~CMainSetForm() {
  // The library's pages were created with this view as their parent, so the library object goes
  // while the view's window still exists.
  m_pPlugin.reset();
  Destroy();
}

// Without print parameters the answer is no, and LayoutTabs hides the fourth tab.
bool CMainSetForm::IsType16() const {
  return m_pPrintParam != nullptr && m_pPrintParam->nSpecialPrinterType == 16;
}

// ----- Start-up

void CMainSetForm::InitPlugin(CCorvanePoc* pPoc, __POC_PRINT_PARAM* pPrintParam, const ui::Font* pFont,
                              CIniFile* pLanguage) {
  // Stored before anything else: LoadPlugin takes its logger from the driver, and LayoutTabs needs
  // the parameters and the language file.
  m_pDriver = pPoc;
  m_pPrintParam = pPrintParam;
  m_pFont = pFont;
  m_pLanguage = pLanguage;
  // A log target that was set earlier is kept.
  if (Driver() == nullptr) SetLogTarget(pPoc);
  // A failed load leaves m_pPlugin empty. The strip is still laid out and works, and the forwards
  // below do nothing or return 0.
  LoadPlugin();
  if (m_pPlugin)
    m_pPlugin->CreatePages(this, m_pDriver, m_pPrintParam, m_pFont, m_rcPage.left, m_rcPage.top,
                           m_rcPage.right, m_rcPage.bottom, m_pLanguage, m_nPageLayout[0], m_nPageLayout[1],
                           m_nPageLayout[2], m_nPageLayout[3]);
  // The strip starts one tab width from the left edge.
  for (int i = 0; i < kTabs; ++i) {
    // Tabs beyond TabCount get an empty rectangle.
    m_rcTab[i] =
        i < TabCount() ? ui::Rect::FromSize(m_nTabWidth * (i + 1), 0, m_nTabWidth, m_nTabHeight) : ui::Rect{};
  }
  LayoutTabs();
  // The timer notices when the pointer has left the view, since no mouse move may arrive here to
  // tell of it.
  SetTimer(IDT_TAB_HOVER, kTabHoverPeriodMs);
}

// Returns 1 with a library object in m_pPlugin and 0 without one. A new object knows nothing of
// the earlier one, so its pages and its callback have to be set up again.
int CMainSetForm::LoadPlugin() {
  m_pPlugin.reset();
  // The library logs through the process's logger while it makes its object, and never after.
  CLogClient* logger = nullptr;
  // Stays null without a driver or its board object; the library is loaded all the same.
  if (m_pDriver != nullptr && m_pDriver->m_pDrumlin) logger = m_pDriver->m_pDrumlin->GetLogger();
  // Held until the function returns, so that setLogger points into loaded code for both calls.
  const std::optional<platform::Library> library = platform::Library::Load(kQuorlInterfaceLibrary);
  const auto setLogger =
      library ? library->Function<PFN_SetTransportLogger>(kTransportLoggerExport) : PFN_SetTransportLogger{};
  // Has to come before LoadObject, because the object's making is what gets logged.
  if (setLogger != nullptr) setLogger(logger);
  auto loaded =
      platform::LoadObject<CQuorlInterfaceProcVirtual>(kQuorlInterfaceLibrary, kQuorlInterfaceFactory);
  // Taken back before the result is looked at, so a failed load does not leave the library holding
  // the logger either.
  if (setLogger != nullptr) setLogger(nullptr);
  if (!loaded) {
    LogPagesAbsent(loaded.error);
    return 0;
  }
  m_pPlugin = std::move(loaded.object);
  return 1;
}

void CMainSetForm::LogPagesAbsent(const std::string& strWhy) {
  WriteLog(("CMainSetForm: no settings pages (" + strWhy + ")").c_str());
}

// The callback is not remembered here: set before the library is loaded, it is dropped.
void CMainSetForm::SetPluginCallback(HostCallback pfnCallback, void* pContext) {
  if (m_pPlugin) m_pPlugin->SetHostCallback(pfnCallback, pContext);
}

// ----- Forwards

int CMainSetForm::SelectTask(__PRINT_TASK_INFO* pTask, int nRow, int nListCode) {
  // As in the other forwards with a result, 0 stands in for the library's answer when there is no
  // library.
  return m_pPlugin ? m_pPlugin->SelectTask(pTask, nRow, nListCode) : 0;
}

void CMainSetForm::RefreshPlugin() {
  if (m_pPlugin) m_pPlugin->RefreshPages();
}

int CMainSetForm::SetTaskImageGeometry(double dbX, double dbY, double dbWidth, double dbHeight) {
  return m_pPlugin ? m_pPlugin->SetTaskImageGeometry(dbX, dbY, dbWidth, dbHeight) : 0;
}

// LayoutTabs fetches the caption texts again from the language file, then the library is told to
// refresh its pages.
void CMainSetForm::ApplyLanguage() {
  LayoutTabs();
  for (int i = 0; i < TabCount(); ++i) m_Captions[i].normal.Invalidate();
  RefreshPlugin();
}

// Lets a click in the task list switch the tab. A tab number out of range, or the one already
// selected, leaves the strip alone, but nValue still goes to the library.
int CMainSetForm::OnTaskClicked(int nTab, int nValue) {
  if (nTab != m_nSelectedTab && nTab >= 0 && nTab < kTabs) {
    // Hover follows the selection, so the tab selected before does not keep a hover colour.
    m_nSelectedTab = m_nHoveredTab = nTab;
    PaintTabs();
  }
  return m_pPlugin ? m_pPlugin->NotifyTaskClicked(nValue) : 0;
}

int CMainSetForm::TakeCalibrationChanged() { return m_pPlugin ? m_pPlugin->TakeCalibrationChanged() : 0; }

int CMainSetForm::CheckEngineerPassword(std::string strExpected, __POC_PRINT_PARAM* pPrintParam,
                                        const ui::Font* pFont, CIniFile* pLanguage) {
  // strExpected is this call's own copy, so the pointer stays valid until the library returns.
  return m_pPlugin ? m_pPlugin->CheckEngineerPassword(strExpected.c_str(), pPrintParam, pFont, pLanguage) : 0;
}

int CMainSetForm::ShowAdvancedSettings(__POC_PRINT_PARAM* pPrintParam, const ui::Font* pFont,
                                       CIniFile* pLanguage) {
  // The driver is the one kept from InitPlugin; the parameters, font and language file are the
  // caller's.
  return m_pPlugin ? m_pPlugin->ShowAdvancedSettings(pPrintParam, m_pDriver, pFont, pLanguage) : 0;
}

int CMainSetForm::SetXMarginWidth(double dbMM) { return m_pPlugin ? m_pPlugin->SetXMarginWidth(dbMM) : 0; }
int CMainSetForm::SetYMarginWidthEnable(int bEnable) {
  return m_pPlugin ? m_pPlugin->SetYMarginWidthEnable(bEnable) : 0;
}
int CMainSetForm::SetYMarginWidth(double dbMM) { return m_pPlugin ? m_pPlugin->SetYMarginWidth(dbMM) : 0; }
int CMainSetForm::SetParamChangeReady(int bReady) {
  return m_pPlugin ? m_pPlugin->SetParamChangeReady(bReady) : 0;
}
int CMainSetForm::SelectCloseNozzleOption(int nOption) {
  return m_pPlugin ? m_pPlugin->SelectCloseNozzleOption(nOption) : 0;
}
int CMainSetForm::SelectMedia(int nIndex) { return m_pPlugin ? m_pPlugin->SelectMedia(nIndex) : 0; }
int CMainSetForm::EnableEditing(std::uint16_t wEnable) {
  return m_pPlugin ? m_pPlugin->EnableEditing(wEnable) : 0;
}

// ----- The strip

void CMainSetForm::LayoutTabs() {
  // Runs over kTabs, not TabCount, so that the fourth tab's captions are reached and hidden when
  // the printer type has no such tab.
  for (int i = 0; i < kTabs; ++i) {
    if (i == 3 && !IsType16()) {
      m_Captions[i].normal.Show(false);
      m_Captions[i].selected.Show(false);
      continue;
    }
    const TabCaption& t = kTabCaptions[i];
    const std::string text =
        m_pLanguage ? m_pLanguage->GetString(kSection, t.key, t.defaultText) : t.defaultText;
    // Both captions of a tab carry the same text, as they take turns on one spot.
    m_Captions[i].normal.SetText(text);
    m_Captions[i].selected.SetText(text);
    const ui::Rect r = ui::Rect::FromSize(m_nTabWidth * (i + 1), 0, m_nTabWidth, m_nTabHeight);
    m_Captions[i].selected.Move(r);
    m_Captions[i].normal.Move(r);
  }
}

// The three steps share out the tabs without overlap: with tab 0 selected and tab 2 hovered, the
// last step takes tab 1, and tab 3 if it exists.
void CMainSetForm::PaintTabs() {
  PaintSelectedTab();
  PaintHoveredTab();
  PaintOtherTabs();
}

void CMainSetForm::PaintSelectedTab() {
  if (!TabExists(m_nSelectedTab)) return;
  CColorStatic& caption = m_Captions[m_nSelectedTab].selected;
  caption.SetFontAndTextColor(m_pFont, kCaptionFontHeight, kSelectedText);
  caption.SetBkColor(kSelectedBack);
  // Comes after the colours, so the selected caption appears in its final style.
  ShowTabCaptions();
  // Every repaint of the strip shows the selected tab's menu again.
  if (m_pPlugin) m_pPlugin->ShowMenu(m_nSelectedTab);
}

void CMainSetForm::PaintHoveredTab() {
  // A hovered tab that is also selected keeps the selected look.
  if (m_nHoveredTab == m_nSelectedTab || !TabExists(m_nHoveredTab)) return;
  CColorStatic& caption = m_Captions[m_nHoveredTab].normal;
  caption.SetFontAndTextColor(m_pFont, kCaptionFontHeight, 0x000000);
  caption.SetBkColor(kHoveredBack);
}

// This is also what clears an old hover: when the pointer moves from tab 1 to tab 2, tab 1 gets
// its plain colour back here.
void CMainSetForm::PaintOtherTabs() {
  for (int i = 0; i < TabCount(); ++i) {
    if (i == m_nHoveredTab || i == m_nSelectedTab) continue;
    m_Captions[i].normal.SetFontAndTextColor(m_pFont, kCaptionFontHeight, 0x000000);
    m_Captions[i].normal.SetBkColor(kOtherBack);
  }
}

void CMainSetForm::ShowTabCaptions() {
  if (!TabExists(m_nSelectedTab)) return;
  for (int i = 0; i < TabCount(); ++i) {
    // The two conditions are opposites, so one caption of each existing tab is visible and the
    // other hidden.
    m_Captions[i].selected.Show(i == m_nSelectedTab);
    m_Captions[i].normal.Show(i != m_nSelectedTab);
  }
}

void CMainSetForm::OnEraseBkgnd(ui::Canvas& canvas) {
  bool captionsExist = true;
  for (int i = 0; i < 3; ++i)
    captionsExist = captionsExist && m_Captions[i].normal.IsCreated() && m_Captions[i].selected.IsCreated();
  // The captions get their font at the first erase that finds them created, and not again after
  // that.
  if (captionsExist && m_bFontsApplied == 0) {
    // Set before painting, so an erase that arrives while PaintTabs runs does not start this a
    // second time.
    m_bFontsApplied = 1;
    for (int i = 0; i < TabCount(); ++i) {
      m_Captions[i].normal.SetFontAndTextColor(m_pFont, kCaptionFontHeight, 0x000000);
      m_Captions[i].selected.SetFontAndTextColor(m_pFont, kCaptionFontHeight, 0x000000);
    }
    PaintTabs();
  }
  // Fills the clipped part if there is one, otherwise the whole client area.
  canvas.FillRect(canvas.Clip().value_or(ClientRect()), ui::Color::FromRef(kOtherBack));
}

void CMainSetForm::OnPaint(ui::Canvas& canvas) { OnEraseBkgnd(canvas); }

// Gives -1 off the strip; both callers then take the selected tab as hovered, which means no hover
// colour is shown.
int CMainSetForm::TabAt(ui::Point p) const {
  for (int i = 0; i < TabCount(); ++i)
    if (m_rcTab[i].Contains(p)) return i;
  return -1;
}

// With tabs 100 wide, x from 101 to 199 is tab 0, 200 is none and 201 starts tab 1. A click
// elsewhere keeps the selection, but the repaint still brings its menu back.
void CMainSetForm::OnLButtonDown(ui::Point p) {
  // Strict ranges: a click on a border between two tabs selects neither.
  if (p.y > 0 && p.y < m_nTabHeight)
    for (int i = 0; i < TabCount(); ++i)
      if (p.x > m_nTabWidth * (i + 1) && p.x < m_nTabWidth * (i + 2)) m_nSelectedTab = i;
  PaintTabs();
}

void CMainSetForm::OnMouseMove(ui::Point p) {
  const int tab = TabAt(p);
  m_nHoveredTab = tab >= 0 ? tab : m_nSelectedTab;
  PaintTabs();
}

void CMainSetForm::OnMouse(const ui::Message& m) {
  if (m.type == ui::MessageType::MouseDown && m.button == ui::MouseButton::Left) OnLButtonDown(m.point);
  if (m.type == ui::MessageType::MouseMove) OnMouseMove(m.point);
  // The base class gets the message in any case, after the strip has reacted.
  CLumvexFormView::OnMouse(m);
}

void CMainSetForm::OnTimer(int nIDEvent) {
  if (nIDEvent == IDT_TAB_HOVER)
    if (ui::Application* app = ui::Application::Current()) {
      // The cursor position is in screen coordinates, while the tab rectangles are relative to
      // this view.
      const int tab = TabAt(ScreenToClient(app->CursorPos()));
      const int hovered = tab >= 0 ? tab : m_nSelectedTab;
      // Repaints on a change alone: PaintTabs shows the selected tab's menu again, which must not
      // happen at every tick.
      if (hovered != m_nHoveredTab) {
        m_nHoveredTab = hovered;
        PaintTabs();
      }
    }
  CLumvexFormView::OnTimer(nIDEvent);
}
