// The files the language selector reads, each read by one function so that a fuzz target can call
// it: the language configuration Language/lgcfg.cfg, a language file Language/*.lgl, and the folder
// searches for "*.ini" and "*.lgl". The captions of the dialog and their text keys are one table here.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kMirrowConfigSection[] = "CONFIG_CFG";
inline constexpr char kMirrowLanguageSection[] = "LANGUAGE_CONFIG";
inline constexpr char kMirrowDefaultLanguageName[] = "Chinese";
inline constexpr char kMirrowDefaultLanguageCode[] = "chs";

// A captioned control of the dialog: its id, the built-in text, and the key of its text in the
// section "MIRROW_DLG_<language code>".
struct MirrowTextEntry {
  int id;
  const char* szBuiltIn;
  const char* szKey;
};
inline constexpr std::size_t kMirrowTextCount = 6;
const std::array<MirrowTextEntry, kMirrowTextCount>& MirrowControlTexts();

// "MIRROW_DLG_<code>".
std::string MirrowTextSection(std::string_view code);

// What Language/lgcfg.cfg says, with the selector's defaults.
struct MirrowConfig {
  bool bLoaded = false;
  std::string strName;                  // [CONFIG_CFG] strName, default ""
  std::string strTextLanguage = "chs";  // [CONFIG_CFG] strLanguage, default "chs": picks the texts
  std::string strLanguage;              // [CONFIG_CFG] strLanguage, default "": the current entry
  int nShowConfigName = 0;              // [CONFIG_CFG] nShowConfigName, default 0
  // Each control's text in table order: its key in the text section, else the built-in text.
  std::array<std::string, kMirrowTextCount> texts;
};
MirrowConfig ReadMirrowConfig(const std::filesystem::path& lgcfg);

// A language file's [LANGUAGE_CONFIG]: the name shown and the code written.
struct MirrowLanguage {
  std::string strLanguageName;  // default "Chinese"
  std::string strLanguage;      // default "chs"
};
// nullopt when the file does not load.
std::optional<MirrowLanguage> ReadLanguageFile(const std::filesystem::path& path);

// Names of the files (not folders) in folder whose names end in extension (".ini"), the extension
// compared without case; sorted without case (ties by bytes), the one order every search gives.
std::vector<std::string> SearchFiles(const std::filesystem::path& folder, std::string_view extension);
