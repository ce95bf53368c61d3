// Reading the print-wave table from its ini file.
#include "board/drumlin/models/wave_table.h"

#include <cstring>
#include <new>

#include "common/ini_file.h"
#include "common/text_codec.h"

namespace {

// The scalar keys of a dot-mode section, in record order, with where they land and their defaults.
struct ScalarKey {
  const char* key;
  // Byte position inside PRINT_WAVE_DOT_MODE_PARAM, which lets one loop fill members of different
  // types.
  std::size_t offset;
  std::size_t width;  // bytes: 1, 2 or 4
  std::int32_t defaultValue;
};

// Offset and width both come from the member itself, so a changed member type carries through to
// the store, provided its size stays 1, 2 or 4 bytes.
#define WAVE_KEY(name, member, def)                                                                   \
  ScalarKey {                                                                                         \
    name, offsetof(PRINT_WAVE_DOT_MODE_PARAM, member), sizeof(PRINT_WAVE_DOT_MODE_PARAM::member), def \
  }
// Addresses one array element: drop_2 lands two element sizes past the start of drop.
#define WAVE_ELEMENT(name, member, index, def)                      \
  ScalarKey {                                                       \
    name,                                                           \
        offsetof(PRINT_WAVE_DOT_MODE_PARAM, member) +               \
            (index) * sizeof(PRINT_WAVE_DOT_MODE_PARAM::member[0]), \
        sizeof(PRINT_WAVE_DOT_MODE_PARAM::member[0]), def           \
  }

// DefaultDotMode and ReadDotMode both walk this table, so an absent key and an unused mode get the
// same default. A new scalar member needs a row here to be read at all.
constexpr ScalarKey kScalarKeys[] = {
    WAVE_KEY("g_level", g_level, 0),
    WAVE_KEY("pck_cfg_num", pck_cfg_num, 0),
    WAVE_KEY("cyc_mask", cyc_mask, 0),
    WAVE_ELEMENT("drop_0", drop, 0, 0),
    WAVE_ELEMENT("drop_1", drop, 1, 0),
    WAVE_ELEMENT("drop_2", drop, 2, 0),
    WAVE_ELEMENT("drop_3", drop, 3, 0),
    WAVE_KEY("drop_tick", drop_tick, 0),
    WAVE_KEY("byWaveNum_0", byWaveNum_0, 4),
    WAVE_KEY("byWaveNum_1", byWaveNum_1, 4),
    WAVE_KEY("byWaveChmask_0", byWaveChmask_0, 14),
    WAVE_KEY("byWaveChmask_1", byWaveChmask_1, 14),
    WAVE_KEY("wWaveLevel", wWaveLevel, 0),
    WAVE_KEY("dwWaveSel_0", dwWaveSel_0, 0),
    WAVE_KEY("dwWaveSel_1", dwWaveSel_1, 0),
    WAVE_KEY("dwWaveConfBits", dwWaveConfBits, 0),
    WAVE_KEY("byWaveNumBA", byWaveNumBA, 0),
    WAVE_KEY("byWaveChmaskBA", byWaveChmaskBA, 0),
    WAVE_KEY("wWaveLevelA", wWaveLevelA, 0),
    WAVE_KEY("wWaveLevelB", wWaveLevelB, 0),
    WAVE_KEY("dwWaveSelBA", dwWaveSelBA, 0),
    WAVE_KEY("dwWaveConfBitsBA", dwWaveConfBitsBA, 0),
    WAVE_KEY("dwWaveConfBitsA", dwWaveConfBitsA, 0),
    WAVE_KEY("dwWaveConfBitsB", dwWaveConfBitsB, 0),
};
#undef WAVE_KEY
#undef WAVE_ELEMENT

// The six timing arrays, keyed "<name>_<k>".
struct TimingKey {
  // No width is kept because ReadDotMode stores each timing as a 16-bit word; arrays added here
  // must have 16-bit elements.
  const char* prefix;
  std::size_t offset;
};
constexpr TimingKey kTimingKeys[] = {
    {"wActOnStart", offsetof(PRINT_WAVE_DOT_MODE_PARAM, wActOnStart)},
    {"wActOnEnd", offsetof(PRINT_WAVE_DOT_MODE_PARAM, wActOnEnd)},
    {"wActOffStart", offsetof(PRINT_WAVE_DOT_MODE_PARAM, wActOffStart)},
    {"wActOffEnd", offsetof(PRINT_WAVE_DOT_MODE_PARAM, wActOffEnd)},
    {"wInactStart", offsetof(PRINT_WAVE_DOT_MODE_PARAM, wInactStart)},
    {"wInactEnd", offsetof(PRINT_WAVE_DOT_MODE_PARAM, wInactEnd)},
};

// Keeps only the low bytes that fit, without a range check: 300 stored in one byte becomes 44, and
// -1 becomes 255. Any width other than 1 or 2 writes four bytes, so a wrong width would run into
// the next member. Copying with memcpy avoids writing through a pointer of the wrong type.
void Store(PRINT_WAVE_DOT_MODE_PARAM& record, std::size_t offset, std::size_t width, std::int32_t value) {
  auto* at = reinterpret_cast<unsigned char*>(&record) + offset;
  const auto bits = static_cast<std::uint32_t>(value);
  if (width == 1) {
    const auto v = static_cast<std::uint8_t>(bits);
    std::memcpy(at, &v, 1);
  } else if (width == 2) {
    const auto v = static_cast<std::uint16_t>(bits);
    std::memcpy(at, &v, 2);
  } else {
    std::memcpy(at, &bits, 4);
  }
}

// Copies a text into a 260-byte field: at most 259 bytes, never half a character.
void StoreName(char (&field)[PRINT_WAVE_NAME_SIZE], const std::string& text, const std::string& where,
               std::vector<std::string>& notes) {
  // One byte is held back for the terminating zero.
  const std::string_view kept = textcodec::Utf8Prefix(text, PRINT_WAVE_NAME_SIZE - 1);
  if (kept.size() < text.size())
    notes.push_back(where + ": name of " + std::to_string(text.size()) + " bytes cut to " +
                    std::to_string(kept.size()));
  // Clearing the whole field first supplies the terminator and removes whatever a longer earlier
  // name left behind.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, kept.data(), kept.size());
}

void ReadDotMode(CIniFile& file, const std::string& section, PRINT_WAVE_DOT_MODE_PARAM& record,
                 std::vector<std::string>& notes) {
  for (const ScalarKey& k : kScalarKeys)
    Store(record, k.offset, k.width, file.GetInt(section, k.key, k.defaultValue));
  // For i = 3 this reads wActOnStart_3 and its five companions, each stored 6 bytes into its
  // array. Absent keys ask for 0.
  for (int i = 0; i < PRINT_WAVE_TIMING_COUNT; ++i)
    for (const TimingKey& k : kTimingKeys)
      Store(record, k.offset + static_cast<std::size_t>(i) * sizeof(std::uint16_t), sizeof(std::uint16_t),
            file.GetInt(section, std::string(k.prefix) + "_" + std::to_string(i), 0));
  StoreName(record.szWaveName, file.GetString(section, "szWaveName", ""), "[" + section + "] szWaveName",
            notes);
}

}  // namespace

// The empty braces zero the timings and the name, which the key table does not cover; the scalars
// then get their table defaults.
PRINT_WAVE_DOT_MODE_PARAM DefaultDotMode() {
  PRINT_WAVE_DOT_MODE_PARAM record{};
  for (const ScalarKey& k : kScalarKeys) Store(record, k.offset, k.width, k.defaultValue);
  return record;
}

// Packs four 4-bit fields, with head 1's pair in the high byte. The defaults 14, 4, 14, 4 give
// 57344 + 1024 + 224 + 4 = 58596, or 0xE4E4. A field above 15 would carry into its neighbour, and
// the cast drops anything beyond 16 bits.
std::uint16_t WaveNumberWord(const PRINT_WAVE_DOT_MODE_PARAM& record) {
  return static_cast<std::uint16_t>(record.byWaveChmask_1 * 4096 + record.byWaveNum_1 * 256 +
                                    record.byWaveChmask_0 * 16 + record.byWaveNum_0);
}

// The old table is discarded at once, so a false return leaves it empty. Notes are appended to
// what the caller passed in, and a true return may still bring notes about values that were cut or
// clamped. A count of 0 succeeds with an empty table.
bool ReadWaveTable(CIniFile& file, std::vector<PRINT_WAVE_PARAM>& table, std::vector<std::string>& notes) {
  table.clear();
  const std::int32_t count = file.GetInt("GENERAL_PARAMS", "nHeadTypeNums", 0);
  // Must precede the resize, where a negative count would turn into a huge unsigned size.
  if (count < 0 || count > PRINT_WAVE_MAX_HEAD_TYPES) {
    notes.push_back("[GENERAL_PARAMS] nHeadTypeNums=" + std::to_string(count) + " refused (0 to " +
                    std::to_string(PRINT_WAVE_MAX_HEAD_TYPES) + ")");
    return false;
  }
  try {
    table.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    table.clear();
    notes.push_back("no memory for " + std::to_string(count) + " head types");
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    PRINT_WAVE_PARAM& entry = table[static_cast<std::size_t>(i)];
    const std::string section = "PRINT_WAVE_PARAM_" + std::to_string(i);
    entry.nHeadTypeID = file.GetInt(section, "nHeadTypeID", 0);
    const std::int32_t modes = file.GetInt(section, "nPrintDotModeNum", 0);
    // A bad mode count is clamped instead of refusing the file: -2 becomes 0, and anything above
    // the maximum becomes the maximum.
    entry.nPrintDotModeNum =
        modes < 0 ? 0 : (modes > PRINT_WAVE_MAX_DOT_MODES ? PRINT_WAVE_MAX_DOT_MODES : modes);
    if (entry.nPrintDotModeNum != modes)
      notes.push_back("[" + section + "] nPrintDotModeNum=" + std::to_string(modes) + " kept as " +
                      std::to_string(entry.nPrintDotModeNum));
    StoreName(entry.szHeadName, file.GetString(section, "szHeadName", ""), "[" + section + "] szHeadName",
              notes);
    // Every slot is filled, including those past nPrintDotModeNum, so an unused mode holds the
    // defaults and not zeros.
    for (int j = 0; j < PRINT_WAVE_MAX_DOT_MODES; ++j) entry.dotMode[j] = DefaultDotMode();
    // The second mode of the first head type comes from section PRINT_WAVE_PARAM_0_DOT_MODE_1.
    for (int j = 0; j < entry.nPrintDotModeNum; ++j)
      ReadDotMode(file, section + "_DOT_MODE_" + std::to_string(j), entry.dotMode[j], notes);
  }
  return true;
}

// The first match wins when an ID occurs twice, and null means none was found. The result points
// into the table's own storage, so reading the table again or resizing it leaves the pointer
// dangling. Stored IDs that are negative or above 65535 can never match a 16-bit head type.
const PRINT_WAVE_PARAM* FindHeadType(const std::vector<PRINT_WAVE_PARAM>& table, std::uint16_t headType) {
  for (const PRINT_WAVE_PARAM& entry : table)
    if (entry.nHeadTypeID == static_cast<std::int32_t>(headType)) return &entry;
  return nullptr;
}
