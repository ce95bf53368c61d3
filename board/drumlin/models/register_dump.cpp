// The register dump of a board.
#include "board/drumlin/models/register_dump.h"

#include <array>

#include "board/drumlin/models/board_formulas.h"
#include "board/drumlin/models/register_access.h"
#include "common/log_client.h"

namespace drumlin {

// Reads the registers one by one into a reused row buffer and formats each full row, so a failed
// read costs one word and not the dump. DumpRegistersToLog sends the resulting lines to the logger
// in order.
std::vector<std::string> DumpRegisterLines(CKestrinInfaceVirtual* transport, const char* title,
                                           std::uint32_t firstRegister) {
  std::vector<std::string> lines;
  lines.reserve(1 + kDumpRegisterCount / kDumpRowWords);
  lines.emplace_back(title);
  std::array<std::uint16_t, kDumpRowWords> row{};
  std::uint16_t unread = 0;
  for (std::uint32_t offset = 0; offset < kDumpRegisterCount; ++offset) {
    const std::size_t at = offset % kDumpRowWords;
    if (!Read16(transport, firstRegister + offset, row[at])) {
      // The buffer still holds the previous row's word here, so it is zeroed and the gap marked in
      // unread, bit 0 being the first column.
      row[at] = 0;
      unread = static_cast<std::uint16_t>(unread | (1u << at));
    }
    if (at == kDumpRowWords - 1) {
      // At offset 31 the column is 15, so the row is labelled 16.
      lines.push_back(FormatDumpRow(offset - at, row, unread));
      unread = 0;
    }
  }
  return lines;
}

int DumpRegistersToLog(CLogClient* logger, CKestrinInfaceVirtual* transport, const char* title,
                       std::uint32_t firstRegister) {
  for (const std::string& line : DumpRegisterLines(transport, title, firstRegister))
    WriteLog(logger, LOG_LEVEL_PROGRESS, line.c_str());
  // The count is fixed and does not drop when reads fail.
  return static_cast<int>(kDumpRegisterCount);
}

}  // namespace drumlin
