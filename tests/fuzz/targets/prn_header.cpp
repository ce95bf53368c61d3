// prn_header: a print file's first bytes through the dialect rules and the header conversion, and
// through the task list's header read, which takes a file of any length.
#include "common/prn_header.h"

#include <algorithm>
#include <cstring>

#include "fuzz/fuzz_target.h"
#include "mainapp/tasklist/task_file.h"

namespace {

// The task list reads the first word, then the header from the start; what the file lacks is zero.
void TaskHeaderRead(const std::uint8_t* data, std::size_t size) {
  const auto readAt = [&](std::uint64_t offset, void* buffer, std::size_t want) -> long {
    if (offset >= size) return 0;
    const std::size_t n = std::min<std::size_t>(want, size - offset);
    std::memcpy(buffer, data + offset, n);
    return static_cast<long>(n);
  };
  std::uint8_t header64[64];
  const tasklist::HeaderRead result = tasklist::ReadPrintHeader(readAt, header64);
  FUZZ_CHECK((result == tasklist::HeaderRead::Ok) == (size >= 4));
  if (result != tasklist::HeaderRead::Ok) return;
  std::uint32_t magic;
  std::memcpy(&magic, data, 4);
  const int dialect = prn::DialectOf(magic);
  std::uint8_t padded[prn::kLargestHeader] = {};
  std::memcpy(padded, data, std::min<std::size_t>(size, prn::HeaderSize(dialect)));
  const _VUNT_Prn_Image_Info h = prn::ConvertHeader(dialect, padded);
  FUZZ_CHECK(std::memcmp(&h, header64, sizeof h) == 0);
}

}  // namespace

PC_FUZZ_TARGET(prn_header) {
  TaskHeaderRead(data, size);
  if (size < 4) return 0;
  std::uint32_t magic;
  std::memcpy(&magic, data, 4);
  const int dialect = prn::DialectOf(magic);
  FUZZ_CHECK(dialect >= 1 && dialect <= 4);
  const std::uint32_t headerSize = prn::HeaderSize(dialect);
  FUZZ_CHECK(headerSize >= 48 && headerSize <= prn::kLargestHeader);
  if (size < headerSize) return 0;
  const _VUNT_Prn_Image_Info h = prn::ConvertHeader(dialect, data);

  // Sizes either fit or are refused; a value that fits is the exact product.
  if (const auto bytes = prn::ImageBytes(h)) {
    FUZZ_CHECK(h.dwHeight == 0 || *bytes / h.dwHeight == prn::BytesPerLineAllColours(h));
  } else {
    FUZZ_CHECK(h.dwHeight != 0 && prn::BytesPerLineAllColours(h) != 0);
  }
  if (const auto bits = prn::DataBitDepth(h)) FUZZ_CHECK(h.dwWidth != 0);

  // Writing the canonical header in its dialect and converting again is stable.
  std::uint8_t again[prn::kLargestHeader];
  FUZZ_CHECK(prn::EncodeHeader(dialect, h, again) == headerSize);
  std::uint32_t againMagic;
  std::memcpy(&againMagic, again, 4);
  if (prn::DialectOf(againMagic) == dialect) {
    const _VUNT_Prn_Image_Info h2 = prn::ConvertHeader(dialect, again);
    FUZZ_CHECK(std::memcmp(&h, &h2, sizeof h) == 0);
  }

  // Section arithmetic never divides by zero and never wraps.
  const std::uint32_t lines = magic & 0xFFFF;
  const std::uint32_t sections = prn::SectionCount(h.dwHeight, lines);
  if (lines == 0) FUZZ_CHECK(sections == 0);
  for (std::uint32_t k = 0; k < 3 && k < sections; ++k) {
    (void)prn::CompleteSectionSize(k, h.dwHeight, lines, headerSize, prn::BytesPerLineAllColours(h));
  }
  return 0;
}
