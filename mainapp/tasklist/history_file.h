// The print history file "Record/RecordHistory.bat": an int32 count, then that many task records of
// 1168 bytes each, stored byte for byte. Plain functions over bytes, so that the task list, the fuzz
// target and the power-cut test share one reader and one writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/print_task_info.h"

namespace tasklist {

inline constexpr std::size_t kHistoryRecordSize = sizeof(__PRINT_TASK_INFO);

// The whole records the bytes hold, at most as many as the count says: a negative count gives none,
// a count beyond the data the records that are there. Every text of a record is terminated within its
// field, so a record from disk is safe to show and to print from.
std::vector<__PRINT_TASK_INFO> ParseHistory(std::span<const std::uint8_t> bytes);

// The count and the records, as the file holds them.
std::string SerializeHistory(std::span<const __PRINT_TASK_INFO* const> records);

// <program folder>/Record/RecordHistory.bat
std::filesystem::path HistoryFilePath();

// False when the file cannot be read (records left empty).
bool ReadHistoryFile(const std::filesystem::path& path, std::vector<__PRINT_TASK_INFO>& records);
// Replaces the file atomically (the folder made when missing); false when it could not be written.
bool WriteHistoryFile(const std::filesystem::path& path, std::span<const __PRINT_TASK_INFO* const> records);

}  // namespace tasklist
