// The language selector's files (see mirrow_files.h).
#include "tools/Mirrow/mirrow_files.h"

#include <algorithm>
#include <cctype>

#include "common/ini_file.h"
#include "ui/types.h"

namespace fs = std::filesystem;

namespace {

// Reads the selector's ini files into plain structs and lists folders in a fixed order. This table
// ties each control id to its built-in caption and its text key, and its order is shared:
// ReadMirrowConfig fills texts by the same index, and the dialog picks captions by position. A new
// entry therefore belongs at the end, with kMirrowTextCount raised. Failures are reported through
// return values: built-in captions, nullopt or a shorter list.
constexpr std::array<MirrowTextEntry, kMirrowTextCount> kTexts = {{
    {1002, "配置选项", "IDC_STATIC_CONFIGURATION_OPTIONS"},
    {1003, "配置文件选择:", "IDC_STATIC_CONFIGURATION_FILE_CHOOSE"},
    {1004, "语言选择:", "IDC_STATIC_CONFIGURATION_LANGUAGE"},
    {1005, "是否将配置文件名称显示在软件标题栏上面", "IDC_CHECK_SHOW_CONFIG_NAME"},
    {ui::IDOK, "确定", "IDOK"},
    {ui::IDCANCEL, "取消", "IDCANCEL"},
}};

// tolower is undefined for negative values other than EOF, and bytes of non-ASCII file names can
// be negative as plain char, hence the cast.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Names that differ only in case are ordered by their bytes, so the result does not depend on the
// order the folder was read in: "A.ini" comes before "a.ini" because 'A' is 65 and 'a' is 97.
bool LessNoCase(const std::string& a, const std::string& b) {
  const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                 [](char x, char y) { return Lower(x) < Lower(y); });
  const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                    [](char x, char y) { return Lower(x) < Lower(y); });
  return less || (!greater && a < b);
}

bool EndsWithNoCase(std::string_view name, std::string_view ext) {
  // Without this check a name shorter than the extension would put the start of the comparison
  // before the name's first character.
  if (name.size() < ext.size()) return false;
  return std::equal(ext.begin(), ext.end(), name.end() - static_cast<std::ptrdiff_t>(ext.size()),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

const std::array<MirrowTextEntry, kMirrowTextCount>& MirrowControlTexts() { return kTexts; }

std::string MirrowTextSection(std::string_view code) { return "MIRROW_DLG_" + std::string(code); }

MirrowConfig ReadMirrowConfig(const fs::path& lgcfg) {
  MirrowConfig config;
  // Set before loading, so that the early return for an unreadable file still hands out a full set
  // of captions.
  for (std::size_t i = 0; i < kTexts.size(); ++i) config.texts[i] = kTexts[i].szBuiltIn;
  CIniFile ini;
  ini.SetFileName(lgcfg.string());
  if (!ini.Load(0)) return config;
  config.bLoaded = true;
  config.strName = ini.GetString(kMirrowConfigSection, "strName", "");
  config.strTextLanguage = ini.GetString(kMirrowConfigSection, "strLanguage", kMirrowDefaultLanguageCode);
  config.strLanguage = ini.GetString(kMirrowConfigSection, "strLanguage", "");
  config.nShowConfigName = ini.GetInt(kMirrowConfigSection, "nShowConfigName", 0);
  const std::string section = MirrowTextSection(config.strTextLanguage);
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    // The fallback works per key: a section that lacks only "IDOK" gets the built-in caption for
    // that button and its own texts for the rest.
    config.texts[i] = ini.GetString(section, kTexts[i].szKey, kTexts[i].szBuiltIn);
  }
  return config;
}

std::optional<MirrowLanguage> ReadLanguageFile(const fs::path& path) {
  CIniFile ini;
  ini.SetFileName(path.string());
  if (!ini.Load(0)) return std::nullopt;
  return MirrowLanguage{ini.GetString(kMirrowLanguageSection, "strLanguageName", kMirrowDefaultLanguageName),
                        ini.GetString(kMirrowLanguageSection, "strLanguage", kMirrowDefaultLanguageCode)};
}

std::vector<std::string> SearchFiles(const fs::path& folder, std::string_view extension) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads keep this from throwing on file system errors. A missing folder gives
  // an empty list, and an error midway ends the loop with the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that an entry whose type cannot be read is skipped without ending the
    // search.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    if (EndsWithNoCase(name, extension)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), LessNoCase);
  return names;
}
