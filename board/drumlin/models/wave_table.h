// The print-wave table: the waveform settings of every head type and dot mode, read from the ini file
// system/PW.bat of the program folder. The head-board model looks a head type and dot mode up in it
// and sends the selection words to the board.
//
// Records are fixed-width because the table is a copy of the file's numbers, field for field; every
// integer key is stored truncated to its field's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CIniFile;

inline constexpr int PRINT_WAVE_MAX_DOT_MODES = 16;
inline constexpr int PRINT_WAVE_TIMING_COUNT = 6;
inline constexpr std::size_t PRINT_WAVE_NAME_SIZE = 260;
// More head types than any machine has; a larger count is a broken file, not a table to allocate.
inline constexpr int PRINT_WAVE_MAX_HEAD_TYPES = 1024;

// Preset of the wave-select words when the table has no entry for the head type or dot mode.
inline constexpr std::uint32_t PRINT_WAVE_NO_SELECT_0 = 16960;
inline constexpr std::uint32_t PRINT_WAVE_NO_SELECT_1 = 0;

struct PRINT_WAVE_DOT_MODE_PARAM {
  std::uint8_t g_level;
  std::uint8_t pck_cfg_num;
  std::uint16_t cyc_mask;
  std::uint16_t wActOnStart[PRINT_WAVE_TIMING_COUNT];
  std::uint16_t wActOnEnd[PRINT_WAVE_TIMING_COUNT];
  std::uint16_t wActOffStart[PRINT_WAVE_TIMING_COUNT];
  std::uint16_t wActOffEnd[PRINT_WAVE_TIMING_COUNT];
  std::uint16_t wInactStart[PRINT_WAVE_TIMING_COUNT];
  std::uint16_t wInactEnd[PRINT_WAVE_TIMING_COUNT];
  std::uint8_t drop[4];  // keys drop_0 to drop_3
  std::uint8_t drop_tick;
  std::uint8_t byWaveNum_0;
  std::uint8_t byWaveNum_1;
  std::uint8_t byWaveChmask_0;
  std::uint8_t byWaveChmask_1;
  std::uint16_t wWaveLevel;
  std::uint32_t dwWaveSel_0;
  std::uint32_t dwWaveSel_1;
  std::uint32_t dwWaveConfBits;
  std::uint8_t byWaveNumBA;
  std::uint8_t byWaveChmaskBA;
  std::uint16_t wWaveLevelA;
  std::uint16_t wWaveLevelB;
  std::uint32_t dwWaveSelBA;
  std::uint32_t dwWaveConfBitsBA;
  std::uint32_t dwWaveConfBitsA;
  std::uint32_t dwWaveConfBitsB;
  char szWaveName[PRINT_WAVE_NAME_SIZE];  // UTF-8, zero-terminated
};
static_assert(sizeof(PRINT_WAVE_DOT_MODE_PARAM) == 384);
static_assert(offsetof(PRINT_WAVE_DOT_MODE_PARAM, byWaveNum_0) == 81);
static_assert(offsetof(PRINT_WAVE_DOT_MODE_PARAM, dwWaveSel_0) == 88);
static_assert(offsetof(PRINT_WAVE_DOT_MODE_PARAM, szWaveName) == 124);

struct PRINT_WAVE_PARAM {
  std::int32_t nHeadTypeID;
  std::int32_t nPrintDotModeNum;  // records in use, 0 to 16
  PRINT_WAVE_DOT_MODE_PARAM dotMode[PRINT_WAVE_MAX_DOT_MODES];
  char szHeadName[PRINT_WAVE_NAME_SIZE];  // UTF-8, zero-terminated
};
static_assert(sizeof(PRINT_WAVE_PARAM) == 6412);

// A record with every key at its default.
PRINT_WAVE_DOT_MODE_PARAM DefaultDotMode();

// The bytes the board takes in register 4359: wave numbers and channel masks of both wave groups.
std::uint16_t WaveNumberWord(const PRINT_WAVE_DOT_MODE_PARAM& record);

// Reads the whole table from a loaded wave file. Returns false, with the table emptied, when the file's
// head-type count is negative or beyond PRINT_WAVE_MAX_HEAD_TYPES (or the table cannot be allocated).
// Everything the file holds beyond what a record can keep (dot modes past 16, names of 260 bytes or
// more) is cut, and each cut is described in notes.
bool ReadWaveTable(CIniFile& file, std::vector<PRINT_WAVE_PARAM>& table, std::vector<std::string>& notes);

// The first entry of the head type, or null.
const PRINT_WAVE_PARAM* FindHeadType(const std::vector<PRINT_WAVE_PARAM>& table, std::uint16_t headType);
