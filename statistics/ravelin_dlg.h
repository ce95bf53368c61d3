// CRavelinDlg: the statistics window that DisplayStatistics shows (the main program's Ctrl+I). It
// reads the result file itself and lists, per print resolution, the square metres printed by finished
// jobs, those left by jobs that did not finish and their sum, with a total row, the total print time
// and the total area. Its texts are built in, Chinese or English by Language/langCfg.ini.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "statistics/ravelin_result_file.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

class CRavelinDlg : public ui::Dialog {
 public:
  enum { IDD = 13000, IDC_CLOSE = 13000, IDC_LIST = 13001, IDC_TIME = 13002, IDC_AREA = 13003 };
  static constexpr int kRowHeight = 50;

  CRavelinDlg();
  ~CRavelinDlg() override;

  void CreateControls() override;
  bool OnInitDialog() override;

  ui::ListView* List() const { return Get<ui::ListView>(IDC_LIST); }
  bool English() const { return m_bEnglish; }

 private:
  void FillList();
  // Reads the result file into the window's copy; false when it is missing, empty or refused.
  bool LoadResult();

  std::filesystem::path m_strFolder;
  std::filesystem::path m_strResultPath;
  std::string m_strLanguage = "chs";
  bool m_bEnglish = false;
  std::unique_ptr<ravelin::RavelinResult> m_result;
  double m_dbPrintedSum = 0.0;
  double m_dbUnprintedSum = 0.0;
};
