// The print history file (see history_file.h).
#include "mainapp/tasklist/history_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "platform/program_folder.h"

namespace tasklist {
namespace {

// Converts between raw bytes and task records, keeping disk access apart: ReadHistoryFile passes a
// file's bytes to ParseHistory, and WriteHistoryFile stores what SerializeHistory builds. Records
// are copied as plain memory, so the struct's layout is the file format, and changing a field
// changes how existing files are read.
template <std::size_t N>
void Terminate(char (&text)[N]) {
  text[N - 1] = '\0';
}

}  // namespace

std::vector<__PRINT_TASK_INFO> ParseHistory(std::span<const std::uint8_t> bytes) {
  std::vector<__PRINT_TASK_INFO> records;
  // Guards the unsigned size() - 4 below, which would wrap for a shorter file.
  if (bytes.size() < 4) return records;
  std::int32_t count = 0;
  std::memcpy(&count, bytes.data(), sizeof count);
  if (count <= 0) return records;
  // The division drops a cut-off last record: 2440 bytes with a count of 5 hold (2440 - 4) / 1168
  // = 2 whole records, so two are returned.
  const std::size_t whole = (bytes.size() - 4) / kHistoryRecordSize;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), whole);
  records.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    __PRINT_TASK_INFO& r = records[k];
    std::memcpy(static_cast<void*>(&r), bytes.data() + 4 + k * kHistoryRecordSize, kHistoryRecordSize);
    Terminate(r.szTaskName);
    Terminate(r.szPreviewBmpPath);
    Terminate(r.stTaskParam.szPrnFilePath);
  }
  return records;
}

std::string SerializeHistory(std::span<const __PRINT_TASK_INFO* const> records) {
  // No pointer may be null, as each is copied from without a check.
  std::string out(4 + records.size() * kHistoryRecordSize, '\0');
  const auto count = static_cast<std::int32_t>(records.size());
  std::memcpy(out.data(), &count, sizeof count);
  for (std::size_t k = 0; k < records.size(); ++k)
    std::memcpy(out.data() + 4 + k * kHistoryRecordSize, static_cast<const void*>(records[k]),
                kHistoryRecordSize);
  return out;
}

std::filesystem::path HistoryFilePath() { return platform::ProgramPath("Record/RecordHistory.bat"); }

bool ReadHistoryFile(const std::filesystem::path& path, std::vector<__PRINT_TASK_INFO>& records) {
  records.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  // A file too short to hold a count still gives true, with no records.
  records = ParseHistory(bytes);
  return true;
}

bool WriteHistoryFile(const std::filesystem::path& path, std::span<const __PRINT_TASK_INFO* const> records) {
  std::error_code ec;
  // The error code is not looked at; the result is that of the write alone.
  std::filesystem::create_directories(path.parent_path(), ec);
  return atomicfile::WriteFile(path, SerializeHistory(records));
}

}  // namespace tasklist
