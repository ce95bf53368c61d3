// The cleaning-programme file (config/chac.c, and config/chac/chac_<n>.c for the printer): the lists of
// cleaning modes and intensities, and one programme of actions in five stages for every mode,
// intensity and head index. The cleaning tool, the settings pages and head maintenance all read and
// write it through here, so that they agree on every section, key and default.
//
// One table (CleanActionKeys) drives every reader and writer of an action section. Readers differ
// only in which keys they take: the printer leaves nShowAction and bOpenPumpingInk at 0, the settings
// action page leaves nSameID and dwPumpInkTimes as the file has them.
//
// Every operation works on a loaded CIniFile, so a writer changes only the lines it writes and the
// caller decides when the file is saved (written whole, through a temporary file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/clean_print_config.h"
#include "common/ini_file.h"

inline constexpr const char* kCleanProgrammeFile = "config\\chac.c";
// A programme that claims more actions than this is damaged; nobody writes one by hand.
inline constexpr std::int32_t kMaxCleanActions = 1000;
inline constexpr int kCleanStageCount = 5;

// The three name lists share one shape: a name and a number.
struct __CLEAN_FILE_NAME {
  std::string strCleanName;
  std::int32_t nNameNum = 0;
};
struct __CLEAN_MODE {
  std::string strCleanMode;
  std::int32_t nModeNum = 0;
};
struct __CLEAN_DEPTH {
  std::string strCleanDepth;
  std::int32_t nDepthNum = 0;
};

// One programme: the actions stage after stage and the five stage counts.
struct CCleanProgramme {
  // nPumpingInkNum, nPumpingWasteInkNum, nScrapingHeadNum, nFlashNum, nPumpingWasteInkNum1.
  std::int32_t nStageNum[kCleanStageCount] = {};
  std::vector<__CLEAN_PRINT_CONFIG_STRUCT> arrActions;

  std::int32_t Total() const { return static_cast<std::int32_t>(arrActions.size()); }
  // Position in arrActions of the first action of stage (0-based), and one past its last.
  std::int32_t StageStart(int stage) const;
  std::int32_t StageEnd(int stage) const { return StageStart(stage) + nStageNum[stage]; }
  // Makes the stage counts agree with the list the way the printer runs it: a shortfall joins the
  // last stage, a surplus is taken from the last stages. True when anything changed.
  bool NormaliseStageCounts();
};

// How a programme read went.
enum class CleanReadResult {
  Ok,        // read (a missing file or programme reads as empty)
  Repaired,  // read, but stage counts or remarks had to be made consistent
  Damaged,   // the action count is out of range: empty programme, the file's sections untouched
};

// Who reads an action section (which of the 25 keys are taken).
enum class CleanKeyReader {
  Tool,          // all 25 keys
  Printer,       // all but nShowAction and bOpenPumpingInk (left 0)
  SettingsPage,  // all but nSameID and dwPumpInkTimes (left as the record holds them)
};

// One key of an action section.
struct CleanActionKey {
  enum class Type { Int, UInt, Text };
  const char* name;
  Type type;
  std::size_t offset;  // in __CLEAN_PRINT_CONFIG_STRUCT
  std::int32_t defaultValue;
  bool printerSkips;
  bool settingsPageSkips;
};
// The 25 keys in the order of writing.
const std::vector<CleanActionKey>& CleanActionKeys();

// Section names.
std::string CleanCountsSection(int m, int d, int h);         // CLEANACTION_NUM_m_d_h
std::string CleanActionSection(int m, int d, int h, int n);  // CLEANACTION_m_d_h_n

// The remark of the X-reposition action: it has no file key and lives in the record's reserved area.
char* CleanXRepositionRemark(__CLEAN_PRINT_CONFIG_STRUCT& record);
const char* CleanXRepositionRemark(const __CLEAN_PRINT_CONFIG_STRUCT& record);
// The remark field an action of this kind shows and edits (motor, switch, flash, wait-motor, wait or
// X-reposition remark); null for a kind outside 0 to 18.
char* CleanKindRemark(__CLEAN_PRINT_CONFIG_STRUCT& record, std::int32_t kind);
const char* CleanKindRemark(const __CLEAN_PRINT_CONFIG_STRUCT& record, std::int32_t kind);
// Stores text into a 256-byte remark field: at most 255 bytes, cut at a character boundary.
void SetCleanRemark(char* field, std::string_view text);

// Reads the programme (m, d, h) from a loaded file, replacing *programme.
CleanReadResult ReadCleanProgramme(CIniFile& ini, int m, int d, int h, CleanKeyReader reader,
                                   CCleanProgramme* programme);
// Writes the counts and all action sections of the programme (stage counts normalised first).
void WriteCleanProgramme(CIniFile& ini, int m, int d, int h, const CCleanProgramme& programme);
// One action section's keys, read into or written from record, for the given reader. The read says
// whether a remark had to be cut to its 255 bytes.
bool ReadCleanAction(CIniFile& ini, const std::string& section, CleanKeyReader reader,
                     __CLEAN_PRINT_CONFIG_STRUCT* record);
void WriteCleanAction(CIniFile& ini, const std::string& section, CleanKeyReader writer,
                      const __CLEAN_PRINT_CONFIG_STRUCT& record);

// The mode and intensity lists (PARAMS_NUM, CLEAN_MODE<i>, CLEAN_DEPTH<i>); the type names are read
// by nobody and written as an empty list. The read returns false, with both lists empty, when a count
// is negative or above kMaxCleanActions: the file is damaged and must not be saved over.
bool ReadCleanNameLists(CIniFile& ini, std::vector<__CLEAN_MODE>* modes, std::vector<__CLEAN_DEPTH>* depths);
void WriteCleanNameLists(CIniFile& ini, const std::vector<__CLEAN_MODE>& modes,
                         const std::vector<__CLEAN_DEPTH>& depths);

// The head indexes that have a counts section in the file (sorted, -1 included when present).
std::vector<int> CleanHeadIndexesInFile(const CIniFile& ini);

// Moves the programmes of every head after modes or intensities were deleted or added: modeFrom[m]
// is the index under which new mode m's programmes stand in the file (-1: a new mode, whose
// programmes start empty), likewise depthFrom. Programmes that stay at their index are not touched.
void RemapCleanProgrammes(CIniFile& ini, const std::vector<int>& modeFrom, const std::vector<int>& depthFrom);

// The printer's read: config/chac/chac_<fileChoose>.c, or config/chac.c when that cannot be opened.
// Returns 0 with an empty programme when neither opens, or when the programme is damaged.
int LoadCleanPrintHeadProgramme(const std::filesystem::path& programFolder, int fileChoose, int m, int d,
                                int h, CCleanProgramme* programme);
