// The cleaning-programme file (see clean_programme_file.h).
#include "common/clean_programme_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "common/locale_free.h"
#include "common/text_codec.h"

namespace {

using Key = CleanActionKey;
using T = CleanActionKey::Type;

// One name gives both the key text in the file and the offset in the record, so the two cannot
// drift apart. Renaming a struct field therefore also renames its key in the file.
#define CLEAN_KEY(field, type, def, printerSkips, pageSkips) \
  Key { #field, type, offsetof(__CLEAN_PRINT_CONFIG_STRUCT, field), def, printerSkips, pageSkips }

// Indexed by stage, in step with nStageNum. The position decides which stage a count belongs to,
// so entries must not be reordered.
const char* const kStageKeys[kCleanStageCount] = {"nPumpingInkNum", "nPumpingWasteInkNum", "nScrapingHeadNum",
                                                  "nFlashNum", "nPumpingWasteInkNum1"};

// The NUM_ part tells a counts section from an action section, which also starts with CLEANACTION_
// but goes on with the mode number.
constexpr const char* kCountsPrefix = "CLEANACTION_NUM_";

// The offset must be that of a 4-byte field. The UInt keys come through here too, and their bits
// are then handled as signed.
std::int32_t* IntAt(__CLEAN_PRINT_CONFIG_STRUCT* r, std::size_t offset) {
  return reinterpret_cast<std::int32_t*>(reinterpret_cast<unsigned char*>(r) + offset);
}
const std::int32_t* IntAt(const __CLEAN_PRINT_CONFIG_STRUCT& r, std::size_t offset) {
  return reinterpret_cast<const std::int32_t*>(reinterpret_cast<const unsigned char*>(&r) + offset);
}
char* TextAt(__CLEAN_PRINT_CONFIG_STRUCT* r, std::size_t offset) {
  return reinterpret_cast<char*>(r) + offset;
}
const char* TextAt(const __CLEAN_PRINT_CONFIG_STRUCT& r, std::size_t offset) {
  return reinterpret_cast<const char*>(&r) + offset;
}

// A remark field's text: up to its zero, never past its 256 bytes.
std::string FieldText(const char* field) { return std::string(field, strnlen(field, 256)); }

// Only the printer and the settings page leave keys out. Tool matches neither test, so it reads
// and writes the whole table.
bool Skipped(const Key& key, CleanKeyReader who) {
  return (who == CleanKeyReader::Printer && key.printerSkips) ||
         (who == CleanKeyReader::SettingsPage && key.settingsPageSkips);
}

// "[CLEANACTION_NUM_m_d_h]" gives h; false for any other line.
bool ParseCountsHeader(std::string_view line, int* h) {
  line = localefree::Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  std::string_view name = localefree::Trim(line.substr(1, close - 1));
  if (name.substr(0, std::strlen(kCountsPrefix)) != kCountsPrefix) return false;
  name.remove_prefix(std::strlen(kCountsPrefix));
  int parts[3] = {};
  // The first two numbers end at an underscore and the third takes all that is left. "0_2_1" gives
  // 0, 2 and 1, so h is 1; in "0_2_1_5" the third part is "1_5", which fails the digit check.
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? name.find('_') : name.size();
    if (end == std::string_view::npos || end == 0) return false;
    const std::string_view part = name.substr(0, end);
    // A leading minus sign is accepted, but a minus sign alone is not a number.
    const std::size_t digits = part.front() == '-' ? 1 : 0;
    if (digits == part.size()) return false;
    for (std::size_t k = digits; k < part.size(); ++k) {
      if (part[k] < '0' || part[k] > '9') return false;
    }
    parts[i] = localefree::ParseLeadingInt32(part);
    name.remove_prefix(i < 2 ? end + 1 : end);
  }
  *h = parts[2];
  return true;
}

// Looks for the header line itself, because GetInt with a default cannot tell an absent section
// from one that holds zeros. Only white space around the whole line is ignored.
bool HasSection(const CIniFile& ini, const std::string& section) {
  const std::string header = "[" + section + "]";
  for (const std::string& line : ini.Lines()) {
    if (localefree::Trim(line) == header) return true;
  }
  return false;
}

}  // namespace

// This table drives both ReadCleanAction and WriteCleanAction, and keys are written in its order.
// The last two columns are the keys the printer and the settings page leave out. A skipped key
// does not get its default: nShowAction has default 1, yet a record read for the printer keeps the
// 0 it started with.
const std::vector<CleanActionKey>& CleanActionKeys() {
  static const std::vector<CleanActionKey> keys = {
      CLEAN_KEY(nOutput, T::Int, 0, false, false),
      CLEAN_KEY(nReMark, T::Int, 0, false, false),
      CLEAN_KEY(IsShowInCleanInterface, T::Int, 0, false, false),
      CLEAN_KEY(nSameID, T::Int, 0, false, true),
      CLEAN_KEY(nShowAction, T::Int, 1, true, false),
      CLEAN_KEY(nFlashTime, T::Int, 0, false, false),
      CLEAN_KEY(nMicrofrequency, T::Int, 0, false, false),
      CLEAN_KEY(nFlashGapTime, T::Int, 0, false, false),
      CLEAN_KEY(bOpenPumpingInk, T::Int, 1, true, false),
      CLEAN_KEY(strRemarkFlash, T::Text, 0, false, false),
      CLEAN_KEY(bSpeedEditable, T::Int, 0, false, false),
      CLEAN_KEY(bMoveLenEditable, T::Int, 1, false, false),
      CLEAN_KEY(bMotoAccEditable, T::Int, 0, false, false),
      CLEAN_KEY(nRunAccDistance, T::Int, 0, false, false),
      CLEAN_KEY(nRunDir, T::Int, 0, false, false),
      CLEAN_KEY(nRunDistance, T::Int, 0, false, false),
      CLEAN_KEY(nRunSpeed, T::Int, 0, false, false),
      CLEAN_KEY(strRemarkMoto, T::Text, 0, false, false),
      CLEAN_KEY(bSwitch, T::Int, 0, false, false),
      CLEAN_KEY(strRemarkSwitch, T::Text, 0, false, false),
      CLEAN_KEY(nWaitMotorStop, T::Int, 0, false, false),
      CLEAN_KEY(strRemarkWaitMotoStop, T::Text, 0, false, false),
      CLEAN_KEY(dwWaitTime, T::UInt, 0, false, false),
      CLEAN_KEY(dwPumpInkTimes, T::UInt, 0, false, true),
      CLEAN_KEY(strRemarkWaitTime, T::Text, 0, false, false),
  };
  return keys;
}

#undef CLEAN_KEY

// Sums the counts of the stages before this one, which gives the index in arrActions where the
// stage begins. With counts {2, 0, 3, 1, 0}, stage 2 starts at 2 and stage 3 at 5. Stage 0 or
// below gives 0; a stage past the last gives the sum of all counts.
std::int32_t CCleanProgramme::StageStart(int stage) const {
  std::int32_t start = 0;
  for (int s = 0; s < stage && s < kCleanStageCount; ++s) start += nStageNum[s];
  return start;
}

// Makes the stage counts non-negative and equal in sum to the number of actions, so that
// StageStart stays within the list. Returns true when it had to change something, which
// ReadCleanProgramme reports as Repaired.
bool CCleanProgramme::NormaliseStageCounts() {
  bool changed = false;
  // 64 bits wide, because the counts come from the file and several large ones would overflow 32
  // bits.
  std::int64_t sum = 0;
  for (std::int32_t& n : nStageNum) {
    if (n < 0) {
      n = 0;
      changed = true;
    }
    sum += n;
  }
  const std::int64_t total = Total();
  // Actions that no stage claims go to the last stage: {1, 1, 0, 0, 0} with five actions becomes
  // {1, 1, 0, 0, 3}.
  if (sum < total) {
    nStageNum[kCleanStageCount - 1] += static_cast<std::int32_t>(total - sum);
    changed = true;
  }
  // Surplus is taken from the last stage backwards, so the early stages keep their actions. {3, 0,
  // 4, 0, 0} with five actions has 2 too many, and stage 2 drops from 4 to 2.
  for (int s = kCleanStageCount - 1; s >= 0 && sum > total; --s) {
    const std::int64_t cut = std::min<std::int64_t>(nStageNum[s], sum - total);
    nStageNum[s] -= static_cast<std::int32_t>(cut);
    sum -= cut;
    changed = true;
  }
  return changed;
}

// ParseCountsHeader takes this name apart again, so the prefix and the order of the three numbers
// must change in both places together.
std::string CleanCountsSection(int m, int d, int h) {
  return kCountsPrefix + localefree::FormatInt(m) + "_" + localefree::FormatInt(d) + "_" +
         localefree::FormatInt(h);
}

// n counts from 0 within one programme, up to nCleanActionNum - 1.
std::string CleanActionSection(int m, int d, int h, int n) {
  return "CLEANACTION_" + localefree::FormatInt(m) + "_" + localefree::FormatInt(d) + "_" +
         localefree::FormatInt(h) + "_" + localefree::FormatInt(n);
}

// This remark has no field of its own. It lies 4 bytes into byReserved and fills the remaining 256
// of its 260 bytes. No key of the table covers byReserved, so reading or writing an action does
// not touch it.
char* CleanXRepositionRemark(__CLEAN_PRINT_CONFIG_STRUCT& record) {
  return reinterpret_cast<char*>(record.byReserved + 4);
}
const char* CleanXRepositionRemark(const __CLEAN_PRINT_CONFIG_STRUCT& record) {
  return reinterpret_cast<const char*>(record.byReserved + 4);
}

// Picks the remark field that belongs to an action kind: kind 3 gives strRemarkMoto, kind 7
// strRemarkSwitch. An unknown kind gives null, so callers must check before they use the result.
// Each field returned is 256 bytes long, as SetCleanRemark requires.
char* CleanKindRemark(__CLEAN_PRINT_CONFIG_STRUCT& record, std::int32_t kind) {
  if (kind >= CLEAN_ACTION_MOTOR_X && kind <= CLEAN_ACTION_MOTOR_SCRAPING) return record.strRemarkMoto;
  if (kind >= CLEAN_ACTION_OUTPUT_FIRST && kind <= CLEAN_ACTION_OUTPUT_LAST) return record.strRemarkSwitch;
  switch (kind) {
    case CLEAN_ACTION_FLASH:
      return record.strRemarkFlash;
    case CLEAN_ACTION_WAIT_MOTOR_STOP:
      return record.strRemarkWaitMotoStop;
    case CLEAN_ACTION_WAIT:
      return record.strRemarkWaitTime;
    case CLEAN_ACTION_X_REPOSITION:
      return CleanXRepositionRemark(record);
    default:
      return nullptr;
  }
}
// The cast only lets both overloads share one choice of field; nothing is written through it.
const char* CleanKindRemark(const __CLEAN_PRINT_CONFIG_STRUCT& record, std::int32_t kind) {
  return CleanKindRemark(const_cast<__CLEAN_PRINT_CONFIG_STRUCT&>(record), kind);
}

// The field must have 256 bytes. It is cleared before text is read, so text must not point into
// the same field.
void SetCleanRemark(char* field, std::string_view text) {
  std::memset(field, 0, 256);
  // Kept in the form the file gives back: one line, without white space at its ends (the file's
  // values are trimmed), so that a remark saved and read again is the same remark.
  std::string line(text.substr(0, text.find('\0')));
  // A line break inside a value would split it over two lines of the file.
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // The first trim keeps leading blanks from using up the 255 bytes; the second removes a blank
  // left at the end by the cut. The limit of 255 leaves the field's last byte zero.
  const std::string_view cut = localefree::Trim(textcodec::Utf8Prefix(localefree::Trim(line), 255));
  std::memcpy(field, cut.data(), cut.size());
}

// Returns true when a text did not fit unchanged, which is a notice and not a failure: the record
// is filled either way. Skipped keys keep what the record held before, so pass a zeroed one.
bool ReadCleanAction(CIniFile& ini, const std::string& section, CleanKeyReader reader,
                     __CLEAN_PRINT_CONFIG_STRUCT* record) {
  bool cut = false;
  for (const Key& key : CleanActionKeys()) {
    if (Skipped(key, reader)) continue;
    if (key.type == T::Text) {
      const std::string text = ini.GetString(section, key.name, "");
      SetCleanRemark(TextAt(record, key.offset), text);
      // Compares the stored length with the length in the file, so a shortened text is noticed,
      // while a line break turned into a blank is not.
      if (std::strlen(TextAt(record, key.offset)) != text.size()) cut = true;
    } else {
      *IntAt(record, key.offset) = ini.GetInt(section, key.name, key.defaultValue);
    }
  }
  return cut;
}

// Keys this writer skips are not written at all, so values already in the file under those keys
// are left alone.
void WriteCleanAction(CIniFile& ini, const std::string& section, CleanKeyReader writer,
                      const __CLEAN_PRINT_CONFIG_STRUCT& record) {
  for (const Key& key : CleanActionKeys()) {
    if (Skipped(key, writer)) continue;
    if (key.type == T::Text) {
      // FieldText bounds the read, because a full 256-byte field may have no terminating zero.
      ini.WriteString(section, key.name, FieldText(TextAt(record, key.offset)));
    } else {
      // Unsigned fields are written as "%d" of their bits, as the file has always held them.
      ini.WriteInt(section, key.name, *IntAt(record, key.offset));
    }
  }
}

// Repairs are made in memory only; the file changes only if the caller writes the programme back.
// On Damaged the programme is left empty, not partly filled.
CleanReadResult ReadCleanProgramme(CIniFile& ini, int m, int d, int h, CleanKeyReader reader,
                                   CCleanProgramme* programme) {
  *programme = CCleanProgramme{};
  const std::string counts = CleanCountsSection(m, d, h);
  const std::int32_t total = ini.GetInt(counts, "nCleanActionNum", 0);
  // Tested before the loop, so that a wild count in the file cannot make it read and store a huge
  // number of records.
  if (total > kMaxCleanActions) return CleanReadResult::Damaged;
  // A negative count reads as no actions, and the result says Repaired.
  bool repaired = total < 0;
  for (int s = 0; s < kCleanStageCount; ++s) programme->nStageNum[s] = ini.GetInt(counts, kStageKeys[s], 0);
  for (std::int32_t n = 0; n < total; ++n) {
    __CLEAN_PRINT_CONFIG_STRUCT record{};
    const std::string section = CleanActionSection(m, d, h, n);
    if (ReadCleanAction(ini, section, reader, &record)) repaired = true;
    programme->arrActions.push_back(record);
  }
  // Has to come after the actions are stored, because the counts are fitted to Total().
  if (programme->NormaliseStageCounts()) repaired = true;
  return repaired ? CleanReadResult::Repaired : CleanReadResult::Ok;
}

// Normalises a copy, so the caller's programme keeps its own counts. Action sections left from a
// longer programme are not removed, but the reader stops at nCleanActionNum and does not reach
// them.
void WriteCleanProgramme(CIniFile& ini, int m, int d, int h, const CCleanProgramme& programme) {
  CCleanProgramme p = programme;
  p.NormaliseStageCounts();
  const std::string counts = CleanCountsSection(m, d, h);
  ini.WriteInt(counts, "nCleanActionNum", p.Total());
  for (int s = 0; s < kCleanStageCount; ++s) ini.WriteInt(counts, kStageKeys[s], p.nStageNum[s]);
  for (std::int32_t n = 0; n < p.Total(); ++n) {
    // Written as Tool so that every key of the table is stored, including those other readers
    // skip.
    WriteCleanAction(ini, CleanActionSection(m, d, h, n), CleanKeyReader::Tool,
                     p.arrActions[static_cast<std::size_t>(n)]);
  }
}

// Both lists are cleared first, so a false result comes with empty lists and must not be taken for
// a file without modes or depths.
bool ReadCleanNameLists(CIniFile& ini, std::vector<__CLEAN_MODE>* modes, std::vector<__CLEAN_DEPTH>* depths) {
  modes->clear();
  depths->clear();
  // Counts beyond the sections present read as empty names; a wild count is not a list, and the
  // caller must not write one back in its place.
  const std::int32_t modeCount = ini.GetInt("PARAMS_NUM", "nCleanModeNum", 0);
  const std::int32_t depthCount = ini.GetInt("PARAMS_NUM", "nCleanDepthNum", 0);
  if (modeCount < 0 || modeCount > kMaxCleanActions || depthCount < 0 || depthCount > kMaxCleanActions) {
    return false;
  }
  for (std::int32_t i = 0; i < modeCount; ++i) {
    const std::string section = "CLEAN_MODE" + localefree::FormatInt(i);
    modes->push_back({ini.GetString(section, "strCleanMode", ""), ini.GetInt(section, "nModeNum", 0)});
  }
  for (std::int32_t i = 0; i < depthCount; ++i) {
    const std::string section = "CLEAN_DEPTH" + localefree::FormatInt(i);
    depths->push_back({ini.GetString(section, "strCleanDepth", ""), ini.GetInt(section, "nDepthNum", 0)});
  }
  return true;
}

void WriteCleanNameLists(CIniFile& ini, const std::vector<__CLEAN_MODE>& modes,
                         const std::vector<__CLEAN_DEPTH>& depths) {
  // Written as a constant 0; ReadCleanNameLists does not use this key.
  ini.WriteInt("PARAMS_NUM", "nCleanNameNum", 0);
  // The counts decide how many sections are read back. After the list shrinks, higher-numbered
  // name sections may remain in the file, but they are ignored.
  ini.WriteInt("PARAMS_NUM", "nCleanModeNum", static_cast<std::int32_t>(modes.size()));
  ini.WriteInt("PARAMS_NUM", "nCleanDepthNum", static_cast<std::int32_t>(depths.size()));
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const std::string section = "CLEAN_MODE" + localefree::FormatInt(static_cast<std::int64_t>(i));
    ini.WriteString(section, "strCleanMode", modes[i].strCleanMode);
    ini.WriteInt(section, "nModeNum", modes[i].nModeNum);
  }
  for (std::size_t i = 0; i < depths.size(); ++i) {
    const std::string section = "CLEAN_DEPTH" + localefree::FormatInt(static_cast<std::int64_t>(i));
    ini.WriteString(section, "strCleanDepth", depths[i].strCleanDepth);
    ini.WriteInt(section, "nDepthNum", depths[i].nDepthNum);
  }
}

// The set drops duplicates and sorts, so each head index appears once, in rising order.
std::vector<int> CleanHeadIndexesInFile(const CIniFile& ini) {
  std::set<int> heads;
  for (const std::string& line : ini.Lines()) {
    int h = 0;
    if (ParseCountsHeader(line, &h)) heads.insert(h);
  }
  return {heads.begin(), heads.end()};
}

// Moves programmes after modes or depths were reordered, added or removed. modeFrom[m] is the old
// index of the mode now at m, and depthFrom works likewise; a negative value means a new entry
// without a source. With modeFrom {1, 0} and depthFrom {0}, the programmes of modes 0 and 1 change
// places for each head.
void RemapCleanProgrammes(CIniFile& ini, const std::vector<int>& modeFrom,
                          const std::vector<int>& depthFrom) {
  const std::vector<int> heads = CleanHeadIndexesInFile(ini);
  // Every source is read before anything is written: a move may land on another move's source.
  std::map<std::tuple<int, int, int>, CCleanProgramme> moves;
  for (int m = 0; m < static_cast<int>(modeFrom.size()); ++m) {
    for (int d = 0; d < static_cast<int>(depthFrom.size()); ++d) {
      const int fromM = modeFrom[static_cast<std::size_t>(m)];
      const int fromD = depthFrom[static_cast<std::size_t>(d)];
      // An entry that stayed in place needs no rewrite, so its sections are left exactly as they
      // are.
      if (fromM == m && fromD == d) continue;
      for (int h : heads) {
        CCleanProgramme programme;
        // Without a source, a target that already has a counts section receives an empty
        // programme. Otherwise a new mode would show the actions of whatever used that index
        // before.
        if (fromM >= 0 && fromD >= 0 && HasSection(ini, CleanCountsSection(fromM, fromD, h))) {
          // A damaged source moves as an empty programme; its own sections stay where they were.
          ReadCleanProgramme(ini, fromM, fromD, h, CleanKeyReader::Tool, &programme);
        } else if (!HasSection(ini, CleanCountsSection(m, d, h))) {
          continue;  // nothing there to hide and nothing to bring
        }
        moves.emplace(std::make_tuple(m, d, h), std::move(programme));
      }
    }
  }
  for (const auto& [at, programme] : moves) {
    WriteCleanProgramme(ini, std::get<0>(at), std::get<1>(at), std::get<2>(at), programme);
  }
}

// Returns 1 when a programme was read, even a repaired one, and 0 when no file loads or the action
// count is too large. The programme is emptied first, so it is empty after each of these failures.
int LoadCleanPrintHeadProgramme(const std::filesystem::path& programFolder, int fileChoose, int m, int d,
                                int h, CCleanProgramme* programme) {
  *programme = CCleanProgramme{};
  CIniFile ini;
  ini.SetFileName(
      (programFolder / "config" / "chac" / ("chac_" + localefree::FormatInt(fileChoose) + ".c")).string());
  // The file for this fileChoose comes first; the common chac.c is used only when that one does
  // not load. A numbered file that loads but lacks the programme does not lead to chac.c: its
  // missing count reads as 0 and the result is an empty programme.
  if (!ini.Load(0)) {
    ini.SetFileName((programFolder / "config" / "chac.c").string());
    if (!ini.Load(0)) return 0;
  }
  return ReadCleanProgramme(ini, m, d, h, CleanKeyReader::Printer, programme) == CleanReadResult::Damaged ? 0
                                                                                                          : 1;
}
