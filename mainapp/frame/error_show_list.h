// The error display list: every error the main frame has taken from the print-drive object's error
// history, with its text from the language's error file and the time it was taken, for the error bar.
//
// The list keeps the newest kMaxEntries entries: an error the machine repeats each second (ink lacking)
// would otherwise grow it for as long as the program runs. Entries keep their numbers (1-based, in
// the order taken) when older ones are dropped.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>

class CIniFile;

struct __ERROR_SHOW_HISTORY {
  std::string strCode;     // the code in decimal
  std::string strMessage;  // from the error file, or empty
  std::string strTime;     // local "%02d:%02d:%02d" when taken
  int nSpare = 0;
  std::time_t tTime = 0;  // the same moment
};

class CErrorShowList {
 public:
  static constexpr std::size_t kMaxEntries = 1000;

  CErrorShowList();  // empty, the four built-in labels

  // The folder whose Language/ holds lgcfg.cfg and the error files.
  void SetFolder(std::string strFolder) { m_strFolder = std::move(strFolder); }
  // Keeps the file and reads the four labels from its [ERROR_INFORMATION].
  void LoadLabels(CIniFile* pLanguage);
  void AddEntry(int nCode);
  // The message of m_nCode from Language/Error_<language of lgcfg.cfg>.er; empty on any failure.
  std::string LookupErrorText();
  // The display line of entry nNumber (1-based); 0 when that entry is not kept (or there is none).
  int FormatEntry(unsigned nNumber, std::string& strText) const;

  std::size_t Count() const { return m_arrEntries.size(); }
  // Number of the oldest entry kept (1 until entries were dropped).
  unsigned FirstNumber() const { return m_nDropped + 1; }
  const __ERROR_SHOW_HISTORY* Entry(unsigned nNumber) const;

  int m_nCode = 0;
  CIniFile* m_pLanguage = nullptr;
  std::string m_strNumberLabel, m_strCodeLabel, m_strMessageLabel, m_strTimeLabel;

 private:
  std::string m_strFolder;
  std::deque<std::unique_ptr<__ERROR_SHOW_HISTORY>> m_arrEntries;
  unsigned m_nDropped = 0;
};
