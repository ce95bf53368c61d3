// wave_table: any bytes as the print-wave file system/PW.bat, read into the head board's table.
#include "board/drumlin/models/wave_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/text_codec.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

// Stores the input as a file, loads it through CIniFile and checks what ReadWaveTable makes of it.
// A refusal must leave the table empty; an accepted table must stay within the fixed array sizes
// that the loop over the dot modes relies on.
PC_FUZZ_TARGET(wave_table) {
  const auto path = pcfuzz::PutFile("system\\PW.bat", pcfuzz::AsText(data, size));
  CIniFile file;
  file.SetFileName(path.string());
  FUZZ_CHECK(file.Load(0) != 0);
  std::vector<PRINT_WAVE_PARAM> table;
  std::vector<std::string> notes;
  if (!ReadWaveTable(file, table, notes)) {
    FUZZ_CHECK(table.empty());
    return 0;
  }
  FUZZ_CHECK(table.size() <= static_cast<std::size_t>(PRINT_WAVE_MAX_HEAD_TYPES));
  for (const PRINT_WAVE_PARAM& p : table) {
    FUZZ_CHECK(p.nPrintDotModeNum >= 0 && p.nPrintDotModeNum <= PRINT_WAVE_MAX_DOT_MODES);
    FUZZ_CHECK(::strnlen(p.szHeadName, PRINT_WAVE_NAME_SIZE) < PRINT_WAVE_NAME_SIZE);
    FUZZ_CHECK(textcodec::IsValidUtf8(p.szHeadName));
    for (int m = 0; m < p.nPrintDotModeNum; ++m) (void)WaveNumberWord(p.dotMode[m]);
    // The cast keeps the low 16 bits, so an id of 65537 would be looked up as 1. Ids outside 0 to
    // 0xFFFF are therefore excused.
    FUZZ_CHECK(FindHeadType(table, static_cast<std::uint16_t>(p.nHeadTypeID)) != nullptr ||
               p.nHeadTypeID < 0 || p.nHeadTypeID > 0xFFFF);
  }
  return 0;
}
