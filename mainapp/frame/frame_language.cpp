// Language texts of the main frame: loading the language file, the switch (command 36011) and the
// re-labelling of the ribbon and the bars, one group each (see main_frame.h and language_texts.h).
#include <algorithm>
#include <filesystem>
#include <vector>

#include "mainapp/frame/language_texts.h"
#include "mainapp/frame/main_frame.h"

namespace {

using lumvextexts::FrameText;

// These ids are relabelled on every machine; ApplyLanguageToRibbon appends the ones that depend on
// the printer type, the lifting mode and the altimetry setting.
constexpr int kRibbonCommon[] = {32778, 35000, 35001, 35002, 35014, 35003, 35004, 35005, 35006, 35007, 35008};
constexpr int kMachineDirectionOnlyTwo = 18;  // its direction list has no bidirectional item

// The error_code overload makes an entry whose type can't be read count as no language file
// instead of throwing. The extension is lower-cased first, so "LG_X.LGL" is accepted like
// "lg_x.lgl".
bool IsLanguageFile(const std::filesystem::directory_entry& e) {
  std::error_code ec;
  if (!e.is_regular_file(ec)) return false;
  std::string ext = e.path().extension().string();
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII names.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".lgl";
}

}  // namespace

// The language code is part of the file name: "chs" loads Language/lg_chs.lgl under the program
// folder. The load result is handed back as it is, and ApplyLanguage goes on whatever it says.
int CMainFrame::LoadLanguageFile() {
  m_LanguageIniFile.SetFileName(m_strProgramFolder + "/Language/lg_" + m_strLanguage + ".lgl");
  return m_LanguageIniFile.Load(0);
}

// The load has to come first, because the ribbon and bar steps look their texts up in
// m_LanguageIniFile and would otherwise show the previous language. Windows that don't exist yet
// are skipped, either here or inside the step.
void CMainFrame::ApplyLanguage() {
  LoadLanguageFile();
  m_strPauseText = LanguageText("TASK_ITEM_TOOL", "IDC_BTN_PAUSE");
  m_strContinueText = LanguageText("TASK_ITEM_TOOL", "IDC_BTN_CONTINUE");
  ApplyLanguageToRibbon();
  ApplyLanguageToParameterBar();
  ApplyLanguageToStatusBar();
  ApplyLanguageToErrorBar();
  if (m_pTaskList != nullptr) m_pTaskList->ApplyLanguage();
  if (m_pSetView != nullptr) m_pSetView->ApplyLanguage();
  if (m_pStatusView != nullptr) m_pStatusView->ApplyLanguage();
}

// The printer type is tested before the lifting mode, so type 1 gets 35011 and 35012 even with
// lifting mode 2, which on another type would add 35009 to 35013. The configuration must be set by
// the time the ribbon exists, since it is dereferenced without a test.
void CMainFrame::ApplyLanguageToRibbon() {
  if (m_pRibbon == nullptr) return;
  const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  std::vector<int> ids(std::begin(kRibbonCommon), std::end(kRibbonCommon));
  if (p.nSpecialPrinterType == 1)
    ids.insert(ids.end(), {35011, 35012});
  else if (p.nLiftingMode == 1 || p.nLiftingMode == 2)
    ids.insert(ids.end(), {35009, 35010, 35011, 35012, 35013});
  else if (p.nLiftingMode == 3)
    ids.insert(ids.end(), {35011, 35012});
  else
    ids.push_back(35011);
  if (p.nAltimetryShowEnable != 0) ids.push_back(35029);
  for (const int id : ids) {
    // A button missing from the ribbon, or an id without a text row, is passed over and keeps its
    // present text.
    ui::CommandItem* item = m_pRibbon->FindById(id, false);
    const FrameText* row = lumvextexts::FirstRowOf(id);
    if (item != nullptr && row != nullptr) item->text = lumvextexts::Lookup(m_LanguageIniFile, *row);
  }
  m_pRibbon->Relayout();
}

void CMainFrame::ApplyLanguageToParameterBar() {
  if (m_pParameterBar == nullptr) return;
  const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  CVUToolBar& bar = *m_pParameterBar;
  // A labelled edit has its caption in a field of its own; other panes show theirs in text. The
  // number typed into an edit is held in editText, so relabelling leaves it alone.
  const auto label = [&](int id) {
    ui::Pane* pane = bar.FindPane(id);
    const FrameText* row = lumvextexts::FirstRowOf(id);
    if (pane == nullptr || row == nullptr) return;
    std::string& target = pane->kind == ui::PaneKind::LabeledEdit ? pane->label : pane->text;
    target = lumvextexts::Lookup(m_LanguageIniFile, *row);
  };
  // Refills a selector from its rows (at most `count`); selects `index`, or keeps the selection.
  const auto refill = [&](int id, std::size_t count, std::optional<int> index) {
    ui::Pane* pane = bar.FindPane(id);
    if (pane == nullptr) return;
    const int kept = pane->selection;
    pane->items.clear();
    for (const FrameText* row : lumvextexts::RowsOf(id)) {
      if (pane->items.size() >= count) break;
      pane->items.push_back(lumvextexts::Lookup(m_LanguageIniFile, *row));
    }
    // An index outside the refilled list becomes -1, no selection. With the list cut to two items,
    // direction mode 2 fails the test 2 < 2 and nothing is selected, while modes 0 and 1 select
    // their item.
    const int chosen = index.value_or(kept);
    pane->selection = chosen >= 0 && static_cast<std::size_t>(chosen) < pane->items.size() ? chosen : -1;
  };
  // This is the upper limit of a refill; a list with fewer text rows simply ends up shorter.
  constexpr std::size_t kAll = 3;
  label(36000);
  if (p.bYMarginWidthShowEnable != 0) label(36018);
  if (p.nLiftingMode == 1) label(36019);
  label(36013);
  label(36014);
  label(36015);
  refill(36009, kAll, p.wXPrintSpeedIndex);
  label(36016);
  // The builder leaves the bidirectional item out where the machine cannot print both ways.
  refill(36010, p.nSpecialPrinterType == kMachineDirectionOnlyTwo ? 2 : kAll, p.nDirectionMode);
  if (p.bWhiteInkCtrlShowEnable != 0) {
    label(36022);
    refill(36021, kAll, p.bWhiteInkEnable);
  }
  // The moisturizer list passes no index and so keeps its selection across the switch. Its item
  // data is set after the refill, once the items have been rebuilt.
  if (p.bNozzleMoisturizerCtrlShowEnable != 0) {
    label(36023);
    refill(lumvexbars::ID_MOISTURIZER_LIST, kAll, std::nullopt);
    bar.SetItemData(lumvexbars::ID_MOISTURIZER_LIST, 0, 0);
    bar.SetItemData(lumvexbars::ID_MOISTURIZER_LIST, 1, 1);
  }
  label(36012);
  bar.Relayout();
}

void CMainFrame::ApplyLanguageToStatusBar() {
  if (m_pStatusBar == nullptr) return;
  CVUToolBar& bar = *m_pStatusBar;
  const bool connected = m_CorvanePoc.POCGetInitPrinterStatus() != 0;
  const auto set = [&](int id, const std::string& text) {
    if (bar.FindPane(id) != nullptr) bar.SetPaneText(id, text);
  };
  set(ID_PANE_LINK, LanguageText("PRINTER_STATUSBAR", connected ? "ID_STATUSBAR_PRINTER_STATUS_LINK"
                                                                : "ID_STATUSBAR_PRINTER_STATUS_OFFLINE"));
  // The placeholder position is written only while offline. With a link the pane is left alone, so
  // a language switch doesn't overwrite the position it shows.
  if (!connected)
    set(ID_PANE_POSITION, LanguageText("PRINTER_STATUSBAR", "ID_STATUSBAR_CURCARPOS") + "9999mm");
  // The flash pane can read open only with a link; offline it reads closed even if the switch is
  // set in the configuration.
  const bool flash = connected && m_pPocPrintParam->bflashSwitch != 0;
  set(ID_PANE_FLASH_JET, LanguageText("PRINTER_STATUSBAR", flash ? "ID_STATUSBAR_FLASH_JET_OPEN"
                                                                 : "ID_STATUSBAR_FLASH_JET_CLOSE"));
  set(ID_BTN_ERROR_SHOW, LanguageText("PRINTER_STATUSBAR", "IDC_BTN_ERROR_SHOW"));
  bar.Relayout();
}

void CMainFrame::ApplyLanguageToErrorBar() {
  if (m_pErrorBar == nullptr) return;
  for (const char* key : {"IDC_BTN_ERROR_PREVIOUS", "IDC_BTN_ERROR_NEXT", "IDC_BTN_ERROR_HIDE"}) {
    // The row supplies both the pane id and the text, so one key is enough to find the button and
    // its label.
    const FrameText& row = lumvextexts::Row("ERROR_STATUSBAR", key);
    if (m_pErrorBar->FindPane(row.element) != nullptr)
      m_pErrorBar->SetPaneText(row.element, lumvextexts::Lookup(m_LanguageIniFile, row));
  }
  m_pErrorBar->Relayout();
}

// Returns 1 only when the file was loaded and saved again; if the load fails, nothing is written.
int CMainFrame::SaveLanguageChoice(const std::string& strCode) {
  CIniFile choice;
  choice.SetFileName(m_strProgramFolder + "/Language/lgcfg.cfg");
  if (choice.Load(0) == 0) return 0;
  choice.WriteString(lumvextexts::kConfigSection, "strLanguage", strCode);
  // A save that did not reach the disk is not reported as stored.
  return choice.Save() != 0 ? 1 : 0;
}

// Finds the language by the display name stored inside each file, not by file name. If the folder
// can't be opened, the iterator is at its end at once, no file matches and the current language
// stays.
void CMainFrame::OnLanguageSelected(const std::string& strDisplayName) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(m_strProgramFolder + "/Language", ec))
    if (IsLanguageFile(e)) files.push_back(e.path());
  // Directory order is unspecified; sorting makes the choice between two files with the same
  // display name repeatable.
  std::sort(files.begin(), files.end());
  bool matched = false;
  for (const auto& path : files) {
    CIniFile file;
    file.SetFileName(path.string());
    if (file.Load(0) == 0) continue;
    // A file without a display name counts as "Chinese", so it matches when that name is picked.
    if (file.GetString(lumvextexts::kLanguageSectionName, "strLanguageName", "Chinese") != strDisplayName)
      continue;
    // The code goes through SafeLanguageCode because LoadLanguageFile builds a path from it.
    m_strLanguage = lumvextexts::SafeLanguageCode(
        file.GetString(lumvextexts::kLanguageSectionName, "strLanguage", "chs"), "chs");
    // The result is not used: the new language is applied for this run even if the choice couldn't
    // be stored.
    SaveLanguageChoice(m_strLanguage);
    matched = true;  // the last matching file wins
  }
  if (matched) ApplyLanguage();
}
