// clean_programme: any bytes as the cleaning-programme file config/chac.c (and as the printer's
// config/chac/chac_<n>.c): the name lists, every programme through each reader, a remap of modes and
// intensities, and a write of what was read, which must read back the same.
#include <cstring>
#include <string>
#include <vector>

#include "common/clean_programme_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

namespace {

bool SameProgramme(const CCleanProgramme& a, const CCleanProgramme& b) {
  if (std::memcmp(a.nStageNum, b.nStageNum, sizeof a.nStageNum) != 0) return false;
  if (a.arrActions.size() != b.arrActions.size()) return false;
  for (std::size_t i = 0; i < a.arrActions.size(); ++i) {
    if (std::memcmp(&a.arrActions[i], &b.arrActions[i], sizeof a.arrActions[i]) != 0) return false;
  }
  return true;
}

}  // namespace

PC_FUZZ_TARGET(clean_programme) {
  pcfuzz::Input in(data, size);
  const std::uint8_t remap = in.Byte();
  const std::string_view bytes = in.Rest();
  const auto path = pcfuzz::PutFile("config\\chac.c", bytes);
  CIniFile ini;
  ini.SetFileName(path.string());
  FUZZ_CHECK(ini.Load(0) != 0);
  std::vector<__CLEAN_MODE> modes;
  std::vector<__CLEAN_DEPTH> depths;
  const bool listsOk = ReadCleanNameLists(ini, &modes, &depths);
  FUZZ_CHECK(modes.size() <= static_cast<std::size_t>(kMaxCleanActions));
  if (!listsOk) FUZZ_CHECK(modes.empty() && depths.empty());

  std::vector<int> heads = CleanHeadIndexesInFile(ini);
  if (heads.size() > 3) heads.resize(3);
  const int mCount = std::min<int>(static_cast<int>(modes.size()), 3);
  const int dCount = std::min<int>(static_cast<int>(depths.size()), 3);
  for (int m = 0; m < mCount; ++m) {
    for (int d = 0; d < dCount; ++d) {
      for (int h : heads) {
        CCleanProgramme tool;
        const CleanReadResult r = ReadCleanProgramme(ini, m, d, h, CleanKeyReader::Tool, &tool);
        FUZZ_CHECK(tool.Total() <= kMaxCleanActions);
        for (CleanKeyReader reader : {CleanKeyReader::Printer, CleanKeyReader::SettingsPage}) {
          CCleanProgramme other;
          FUZZ_CHECK(ReadCleanProgramme(ini, m, d, h, reader, &other) == r);
          FUZZ_CHECK(other.Total() == tool.Total());
        }
        if (r == CleanReadResult::Damaged) continue;
        // What the tool read, written back, reads the same.
        WriteCleanProgramme(ini, m, d, h, tool);
        CCleanProgramme again;
        FUZZ_CHECK(ReadCleanProgramme(ini, m, d, h, CleanKeyReader::Tool, &again) == CleanReadResult::Ok);
        FUZZ_CHECK(SameProgramme(tool, again));
      }
    }
  }
  // Modes and intensities moved as the tool moves them after a deletion or an insertion.
  if (listsOk && mCount > 0 && dCount > 0) {
    std::vector<int> modeFrom(static_cast<std::size_t>(mCount)), depthFrom(static_cast<std::size_t>(dCount));
    for (int m = 0; m < mCount; ++m) modeFrom[m] = (m + (remap & 3)) % (mCount + 1) - ((remap & 4) ? 1 : 0);
    for (int d = 0; d < dCount; ++d) depthFrom[d] = (d + ((remap >> 3) & 3)) % (dCount + 1);
    RemapCleanProgrammes(ini, modeFrom, depthFrom);
    FUZZ_CHECK(ini.Save() != 0);
  }
  // The printer's own read of its numbered file.
  pcfuzz::PutFile("config\\chac\\chac_1.c", bytes);
  CCleanProgramme printer;
  (void)LoadCleanPrintHeadProgramme(pcfuzz::ProgramFolder(), remap & 1, 0, 0, heads.empty() ? 0 : heads[0],
                                    &printer);
  FUZZ_CHECK(printer.Total() <= kMaxCleanActions);
  return 0;
}
