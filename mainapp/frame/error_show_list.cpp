// The error display list (see error_show_list.h).
#include "mainapp/frame/error_show_list.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "common/ini_file.h"
#include "mainapp/frame/language_texts.h"
#include "platform/local_time.h"

namespace {

constexpr const char* kInformation = "ERROR_INFORMATION";

std::string Label(const char* key) { return lumvextexts::Row(kInformation, key).text; }

}  // namespace

CErrorShowList::CErrorShowList()
    : m_strNumberLabel(Label("strErrorID")),
      m_strCodeLabel(Label("strErrorCode")),
      m_strMessageLabel(Label("strErrorInfo")),
      m_strTimeLabel(Label("strErrorTime")) {}

void CErrorShowList::LoadLabels(CIniFile* pLanguage) {
  // The pointer is kept but not owned. A null one is stored too and leaves the present labels
  // alone.
  m_pLanguage = pLanguage;
  if (pLanguage == nullptr) return;
  // Each present label is passed as the fallback for its own key, so a language file without that
  // key keeps the earlier text.
  m_strNumberLabel = pLanguage->GetString(kInformation, "strErrorID", m_strNumberLabel);
  m_strCodeLabel = pLanguage->GetString(kInformation, "strErrorCode", m_strCodeLabel);
  m_strMessageLabel = pLanguage->GetString(kInformation, "strErrorInfo", m_strMessageLabel);
  m_strTimeLabel = pLanguage->GetString(kInformation, "strErrorTime", m_strTimeLabel);
}

void CErrorShowList::AddEntry(int nCode) {
  // Set before the lookup below, which takes its key from m_nCode and not from a parameter.
  m_nCode = nCode;
  auto entry = std::make_unique<__ERROR_SHOW_HISTORY>();
  entry->strCode = std::to_string(nCode);
  entry->strMessage = LookupErrorText();
  const auto now = platform::WallClockNow();
  entry->tTime = std::chrono::system_clock::to_time_t(now);
  const platform::LocalTime t = platform::ToLocalTime(now);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  entry->strTime = text;
  m_arrEntries.push_back(std::move(entry));
  // The 1001st entry pushes out the first: m_nDropped becomes 1, and the oldest number kept is 2.
  // Pointers got from Entry for the dropped one end here.
  if (m_arrEntries.size() > kMaxEntries) {
    m_arrEntries.pop_front();
    ++m_nDropped;
  }
}

// Both files are loaded anew on each call, so a changed language setting applies from the next
// entry on, while stored entries keep their text.
std::string CErrorShowList::LookupErrorText() {
  try {
    const std::string language = m_strFolder + "/Language/";
    CIniFile choice;
    choice.SetFileName(language + "lgcfg.cfg");
    choice.Load(0);
    const std::string code =
        lumvextexts::SafeLanguageCode(choice.GetString(lumvextexts::kConfigSection, "strLanguage", ""), "");
    CIniFile errors;
    errors.SetFileName(language + "Error_" + code + ".er");
    errors.Load(0);
    return errors.GetString("ErrorString", std::to_string(m_nCode), "");
  } catch (const std::exception&) {
    return {};
  }
}

const __ERROR_SHOW_HISTORY* CErrorShowList::Entry(unsigned nNumber) const {
  // This also rejects number 0 and keeps the unsigned subtraction below from wrapping. With 5
  // dropped, number 5 gives null and number 6 gives index 0.
  if (nNumber <= m_nDropped) return nullptr;
  const std::size_t index = nNumber - m_nDropped - 1;
  return index < m_arrEntries.size() ? m_arrEntries[index].get() : nullptr;
}

int CErrorShowList::FormatEntry(unsigned nNumber, std::string& strText) const {
  const __ERROR_SHOW_HISTORY* e = Entry(nNumber);
  // The caller's string is left untouched when 0 is returned.
  if (e == nullptr) return 0;
  strText = m_strNumberLabel + std::to_string(nNumber) + "   " + m_strCodeLabel + e->strCode + "   " +
            m_strMessageLabel + e->strMessage + "   " + m_strTimeLabel + e->strTime;
  return 1;
}
