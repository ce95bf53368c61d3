// CMirrowDlg: the language selector's dialog. The operator picks the machine configuration file of
// the program folder, the language of the printer software and whether the main window's title shows
// the configuration's name; OK writes the three into Language/lgcfg.cfg, which the print-drive library
// reads at its next start.
//
// The dialog's own texts come from lgcfg.cfg's section "MIRROW_DLG_<code>" of the language stored
// when it opens, not of the one chosen in it: a new choice shows from the next start on.
#pragma once

#include <string>

#include "ui/dialog.h"

class CMirrowDlg : public ui::Dialog {
 public:
  enum {
    IDD = 102,
    IDC_COMBO_CONFIGURATION = 1000,
    IDC_COMBO_LANGUAGE = 1001,
    IDC_STATIC_CONFIGURATION_OPTIONS = 1002,
    IDC_STATIC_CONFIGURATION_FILE_CHOOSE = 1003,
    IDC_STATIC_CONFIGURATION_LANGUAGE = 1004,
    IDC_CHECK_SHOW_CONFIG_NAME = 1005,
  };

  CMirrowDlg();

  void CreateControls() override;
  bool OnInitDialog() override;
  // Writes the choice and closes; a save that fails says "保存失败!" and keeps the dialog open.
  void OnOK() override;

  // Fill the configuration list (and the dialog's texts and the check box) and the language list.
  void FillConfigList();
  void FillLanguageList();

  const std::string& ProgramFolder() const { return m_strFolder; }
  int ConfigCount() const { return m_nConfigCount; }
  int LanguageCount() const { return m_nLanguageCount; }
  const std::string& CurrentLanguage() const { return m_strCurLanguage; }

 private:
  std::string LanguageConfigPath() const;

  std::string m_strFolder;
  int m_nConfigCount = 0;
  int m_nLanguageCount = 0;
  std::string m_strCurLanguage;
};
