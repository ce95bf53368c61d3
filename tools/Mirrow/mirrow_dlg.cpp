// The language selector's dialog (see mirrow_dlg.h).
#include "tools/Mirrow/mirrow_dlg.h"

#include <optional>

#include "common/ini_file.h"
#include "platform/program_folder.h"
#include "tools/Mirrow/mirrow_files.h"
#include "ui/controls.h"
#include "ui/services.h"

namespace fs = std::filesystem;
using ui::ControlKind;
using ui::Rect;

namespace {

// Lets the operator choose a configuration file, a language and a title option, and stores them in
// one ini file. Opening finds the program folder first, then fills both lists from searches in it
// and preselects what the ini file holds. OK turns the language name shown back into its code by
// reading the language files again, and only then writes. Nothing is kept between the two steps
// but the folder and the controls themselves.
constexpr char kTitle[] = "Mirrow";
constexpr char kSaveFailed[] = "保存失败!";

}  // namespace

CMirrowDlg::CMirrowDlg() : ui::Dialog(kTitle, {480, 176}) {
  SetId(IDD);
  SetName("CMirrowDlg");
}

void CMirrowDlg::CreateControls() {
  // The captions are taken by position, so the order of the table's entries has to match the
  // indexes used here.
  const auto& t = MirrowControlTexts();
  ui::AddControls(*this,
                  {
                      {ControlKind::GroupBox, IDC_STATIC_CONFIGURATION_OPTIONS, t[0].szBuiltIn,
                       Rect::FromSize(10, 8, 352, 158)},
                      {ControlKind::Static, IDC_STATIC_CONFIGURATION_FILE_CHOOSE, t[1].szBuiltIn,
                       Rect::FromSize(22, 36, 110, 24)},
                      {ControlKind::DropList, IDC_COMBO_CONFIGURATION, "", Rect::FromSize(136, 33, 214, 26)},
                      {ControlKind::Static, IDC_STATIC_CONFIGURATION_LANGUAGE, t[2].szBuiltIn,
                       Rect::FromSize(22, 76, 110, 24)},
                      {ControlKind::DropList, IDC_COMBO_LANGUAGE, "", Rect::FromSize(136, 73, 214, 26)},
                      {ControlKind::CheckBox, IDC_CHECK_SHOW_CONFIG_NAME, t[3].szBuiltIn,
                       Rect::FromSize(22, 118, 332, 26)},
                      {ControlKind::DefaultButton, ui::IDOK, t[4].szBuiltIn, Rect::FromSize(376, 14, 92, 30)},
                      {ControlKind::Button, ui::IDCANCEL, t[5].szBuiltIn, Rect::FromSize(376, 54, 92, 30)},
                  });
}

bool CMirrowDlg::OnInitDialog() {
  // Both fills build their paths from m_strFolder, so it has to be set before them.
  m_strFolder = platform::ProgramFolder().string();
  FillConfigList();
  FillLanguageList();
  return true;
}

std::string CMirrowDlg::LanguageConfigPath() const {
  return (fs::path(m_strFolder) / "Language" / "lgcfg.cfg").string();
}

void CMirrowDlg::FillConfigList() {
  const MirrowConfig config = ReadMirrowConfig(LanguageConfigPath());
  // Without a loaded file the controls keep the built-in captions that CreateControls gave them.
  if (config.bLoaded) {
    const auto& table = MirrowControlTexts();
    for (std::size_t i = 0; i < table.size(); ++i) SetItemText(table[i].id, config.texts[i]);
  }

  auto* list = Get<ui::ComboBox>(IDC_COMBO_CONFIGURATION);
  // -1 means no match yet. If strName is "b.ini" and the list is a.ini, b.ini, entry 1 is
  // selected; if it names no listed file, entry 0 is; an empty list gets no selection.
  int selected = -1;
  for (const std::string& name : SearchFiles(m_strFolder, ".ini")) {
    const int at = list->AddString(name);
    ++m_nConfigCount;
    // Exactly, case and all: the print-drive library opens the file by this name.
    if (selected < 0 && name == config.strName) selected = at;
  }
  if (list->GetCount() > 0) list->SetCurSel(selected >= 0 ? selected : 0);

  // Only the value 1 ticks the box; 0, 2 or a missing key leave it clear.
  Get<ui::CheckBox>(IDC_CHECK_SHOW_CONFIG_NAME)->SetCheck(config.nShowConfigName == 1 ? 1 : 0);
}

void CMirrowDlg::FillLanguageList() {
  // A missing strLanguage reads as "" here, while a language file without a code reads as "chs".
  // The two therefore do not match by default, and the first entry is selected instead.
  m_strCurLanguage = ReadMirrowConfig(LanguageConfigPath()).strLanguage;
  auto* list = Get<ui::ComboBox>(IDC_COMBO_LANGUAGE);
  const fs::path folder = fs::path(m_strFolder) / "Language";
  int selected = -1;
  for (const std::string& name : SearchFiles(folder, ".lgl")) {
    const auto language = ReadLanguageFile(folder / name);
    // A file that does not load gets no entry and is not counted, so positions in the list can
    // differ from positions in the search.
    if (!language) continue;
    // Inserted at the end: the list keeps the search's order.
    const int at = list->InsertString(-1, language->strLanguageName);
    ++m_nLanguageCount;
    if (selected < 0 && language->strLanguage == m_strCurLanguage) selected = at;
  }
  if (list->GetCount() > 0) list->SetCurSel(selected >= 0 ? selected : 0);
}

void CMirrowDlg::OnOK() {
  const std::string shown = GetItemText(IDC_COMBO_LANGUAGE);
  const fs::path folder = fs::path(m_strFolder) / "Language";
  // Stays empty until a language file with the shown name is found, which keeps "not found" apart
  // from a code that is an empty string.
  std::optional<std::string> code;
  for (const std::string& name : SearchFiles(folder, ".lgl")) {
    const auto language = ReadLanguageFile(folder / name);
    if (language && language->strLanguageName == shown) {
      code = language->strLanguage;
      break;
    }
  }
  // No language file of that name: nothing is written, not even the configuration choice.
  if (code) {
    CIniFile ini;
    ini.SetFileName(LanguageConfigPath());
    // The present content is read first, so that the three values are written on top of it and not
    // into an empty file: the dialog's texts live in the same file.
    ini.Load(0);
    ini.WriteString(kMirrowConfigSection, "strName", GetItemText(IDC_COMBO_CONFIGURATION));
    ini.WriteString(kMirrowConfigSection, "strLanguage", *code);
    ini.WriteInt(kMirrowConfigSection, "nShowConfigName",
                 Get<ui::CheckBox>(IDC_CHECK_SHOW_CONFIG_NAME)->GetCheck() == 1 ? 1 : 0);
    if (!ini.Save()) {
      // The old file is still whole; the operator must know the choice did not take.
      ui::MessageBox(kSaveFailed, std::string(kTitle), ui::MB_OK | ui::MB_ICONERROR);
      // Returning before the base class's OnOK is what keeps the dialog open for another try.
      return;
    }
  }
  // Also reached when no code was found: the dialog then closes with the file untouched.
  ui::Dialog::OnOK();
}
