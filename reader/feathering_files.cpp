// File and buffer helpers of the feathering code.
#include "reader/feathering_files.h"

#include <new>

namespace garnock {

// Helpers for opening a job and holding its band data. ReadJobFileHeader opens the file, picks the
// dialect from the first four bytes and returns a converted, checked header. Callers multiply
// sizes through CheckedBytes and pass the result to ZeroedBuffer, testing both for failure.
std::optional<std::size_t> CheckedBytes(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t ab, abc;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return std::nullopt;
  if (abc > (std::uint64_t{1} << 40)) return std::nullopt;  // no band is a terabyte
  return static_cast<std::size_t>(abc);
}

std::unique_ptr<std::uint8_t[]> ZeroedBuffer(std::size_t bytes) {
  // Null therefore means "no bytes" as well as "no memory".
  if (bytes == 0) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]());
}

std::optional<JobFileHeader> ReadJobFileHeader(const std::string& path, platform::ReadOnlyFile& file,
                                               std::string& reason) {
  auto opened = platform::ReadOnlyFile::Open(path);
  if (!opened) return reason = "the print file cannot be opened", std::nullopt;
  // Handed over before the checks, so after a later refusal the caller's file is still the opened
  // one.
  file = std::move(*opened);
  auto size = file.Size();
  std::uint8_t bytes[prn::kLargestHeader] = {};
  auto got = file.ReadAt(0, bytes, sizeof bytes);
  if (!size || !got || *got < 4) return reason = "the print file has no header", std::nullopt;
  JobFileHeader out;
  std::uint32_t magic =
      bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  const int dialect = prn::DialectOf(magic);
  out.headerSize = prn::HeaderSize(dialect);
  // The size needed depends on the dialect: 60 bytes are enough for a 48-byte header but not for a
  // 64-byte one.
  if (*got < out.headerSize) return reason = "the print file is shorter than its header", std::nullopt;
  out.header = prn::ConvertHeader(dialect, bytes);
  out.fileSize = *size;
  const auto& h = out.header;
  const auto bits = prn::DataBitDepth(h);
  if (!bits || h.dwColorNum == 0 || h.dwBytesPerLine == 0) {
    return reason = "the print file's header has no width, colours or bytes per line", std::nullopt;
  }
  if (*bits != 1 && *bits != 2)
    return reason = "the print file is neither 1 nor 2 bits per pixel", std::nullopt;
  out.bits = *bits;
  return out;
}

}  // namespace garnock
