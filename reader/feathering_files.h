// Small file and buffer helpers of the feathering code: a print file's header read and checked, and
// zeroed buffers whose size is checked for overflow before it is allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/prn_header.h"
#include "platform/file_mapping.h"

namespace garnock {

// a × b × c, or nullopt when it does not fit in 64 bits or exceeds the address space.
std::optional<std::size_t> CheckedBytes(std::uint64_t a, std::uint64_t b, std::uint64_t c = 1);

// A zeroed buffer, null when it cannot be had.
std::unique_ptr<std::uint8_t[]> ZeroedBuffer(std::size_t bytes);

struct JobFileHeader {
  _VUNT_Prn_Image_Info header{};
  std::uint32_t headerSize = 0;
  std::uint32_t bits = 0;  // bytes per line × 8 / width
  std::uint64_t fileSize = 0;
};

// Opens a print file and reads its header in its dialect. Refuses (with the reason) a file that is
// missing, shorter than its header, without width, colours or bytes per line, or whose data is not
// 1 or 2 bits per pixel.
std::optional<JobFileHeader> ReadJobFileHeader(const std::string& path, platform::ReadOnlyFile& file,
                                               std::string& reason);

}  // namespace garnock
