// history_file: any bytes as the print history file "Record/RecordHistory.bat", through the task
// list's reader. The promises: only whole records, never more than the count or a negative count
// allows, every text terminated within its field; and what was read writes back to bytes that read
// the same.
#include "mainapp/tasklist/history_file.h"

#include <cstring>

#include "fuzz/fuzz_target.h"

PC_FUZZ_TARGET(history_file) {
  const auto records = tasklist::ParseHistory(std::span(data, size));
  std::int32_t count = 0;
  if (size >= 4) std::memcpy(&count, data, 4);
  const std::size_t whole = size >= 4 ? (size - 4) / tasklist::kHistoryRecordSize : 0;
  FUZZ_CHECK(records.size() <= whole);
  FUZZ_CHECK(count > 0 || records.empty());
  FUZZ_CHECK(count <= 0 || records.size() == std::min<std::size_t>(static_cast<std::size_t>(count), whole));
  for (const auto& r : records) {
    FUZZ_CHECK(std::memchr(r.szTaskName, 0, sizeof r.szTaskName) != nullptr);
    FUZZ_CHECK(std::memchr(r.szPreviewBmpPath, 0, sizeof r.szPreviewBmpPath) != nullptr);
    FUZZ_CHECK(std::memchr(r.stTaskParam.szPrnFilePath, 0, sizeof r.stTaskParam.szPrnFilePath) != nullptr);
  }

  std::vector<const __PRINT_TASK_INFO*> pointers;
  for (const auto& r : records) pointers.push_back(&r);
  const std::string again = tasklist::SerializeHistory(pointers);
  FUZZ_CHECK(again.size() == 4 + records.size() * tasklist::kHistoryRecordSize);
  const auto reread =
      tasklist::ParseHistory(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
  FUZZ_CHECK(reread.size() == records.size());
  for (std::size_t k = 0; k < records.size(); ++k)
    FUZZ_CHECK(std::memcmp(&reread[k], &records[k], tasklist::kHistoryRecordSize) == 0);
  return 0;
}
