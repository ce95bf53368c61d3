// print_file: any bytes as a print file read through the reader plug-in Garnock.so, whole or cut into
// the section files "<job>~section%03d.emp" of a job that arrives in pieces: the header, every row a
// job would read (within a bound), the stored byte count and the section count.
#include <cstring>
#include <memory>
#include <vector>

#include "common/prn_header.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "reader/garnock_virtual.h"

namespace {

constexpr std::uint32_t kMaxRowBytes = 1u << 16;
constexpr int kMaxRows = 64;

// Cuts the job into section files at the sizes a complete section has.
void WriteSections(const std::string& job, std::string_view bytes, std::uint32_t linesPerSection) {
  _VUNT_Prn_Image_Info h{};
  std::uint32_t headerSize = 0;
  if (bytes.size() >= 4) {
    std::uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    const int dialect = prn::DialectOf(magic);
    headerSize = prn::HeaderSize(dialect);
    if (bytes.size() >= headerSize)
      h = prn::ConvertHeader(dialect, reinterpret_cast<const std::uint8_t*>(bytes.data()));
  }
  const std::uint64_t row = prn::BytesPerLineAllColours(h);
  std::size_t at = 0;
  for (std::uint32_t k = 0; k < 8; ++k) {
    std::uint64_t want = prn::CompleteSectionSize(k, h.dwHeight, linesPerSection, headerSize, row);
    if (want == 0 || k == 7) want = bytes.size() - at;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, bytes.size() - at));
    pcfuzz::PutFile(prn::SectionFileName(job, static_cast<int>(k)), bytes.substr(at, n));
    at += n;
    if (at >= bytes.size()) break;
  }
}

}  // namespace

PC_FUZZ_TARGET(print_file) {
  pcfuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::string_view bytes = in.Rest();
  const bool sections = (mode & 1) != 0;
  const std::uint32_t linesPerSection = 1 + ((mode >> 1) & 15);
  const std::string job = (pcfuzz::ProgramFolder() / "temp" / "job.prn").string();
  std::error_code ec;
  std::filesystem::remove_all(pcfuzz::ProgramFolder() / "temp", ec);
  if (sections) {
    WriteSections(job, bytes, linesPerSection);
  } else {
    pcfuzz::PutFile(job, bytes);
  }

  std::unique_ptr<CGarnockVirtual> reader(pcfuzz::NewReader());
  const int kind = sections ? 1 + (mode >> 6) % 3 : 0;
  if (sections) reader->SetSectionMode(kind, linesPerSection);
  if (reader->OpenPrintFile(job.c_str(), kind) == 0) return 0;
  if (sections) {
    reader->SetSectionMode(kind, linesPerSection);
    reader->ArmSectionScan(1);
    (void)reader->CountCompleteSections();
  }
  reader->SetGrowingFile((mode & 0x20) ? 1 : 0);
  std::uint64_t stored = 0;
  (void)reader->GetStoredByteCount(&stored);
  const int dialect = reader->GetHeaderKind();
  FUZZ_CHECK(dialect >= 1 && dialect <= 4);
  (void)reader->IsSaveInkPatternLoaded();

  // The header the reader took, read again through the public header code.
  std::uint8_t head[prn::kLargestHeader] = {};
  std::memcpy(head, bytes.data(), std::min(bytes.size(), sizeof head));
  const _VUNT_Prn_Image_Info h = prn::ConvertHeader(dialect, head);
  if (h.dwBytesPerLine == 0 || h.dwBytesPerLine > kMaxRowBytes) return 0;
  std::vector<std::uint8_t> row(h.dwBytesPerLine);
  int rows = 0;
  bool failed = false;
  for (std::uint32_t line = 0;
       line < h.dwHeight && line < static_cast<std::uint32_t>(kMaxRows) && rows < kMaxRows && !failed;
       ++line) {
    for (std::uint32_t c = 0; c < h.dwColorNum && c < 16 && rows < kMaxRows && !failed; ++c, ++rows) {
      failed = reader->ReadColorRow(static_cast<int>(line), row.data(), static_cast<int>(c)) == 0;
    }
  }
  // The last row, far past the end of most inputs.
  if (h.dwHeight > 0 && h.dwColorNum > 0) {
    (void)reader->ReadColorRow(static_cast<int>(std::min<std::uint32_t>(h.dwHeight - 1, 0x7FFFFFFF)),
                               row.data(), 0);
  }
  // Outside the image every read fails.
  FUZZ_CHECK(reader->ReadColorRow(-1, row.data(), 0) == 0);
  FUZZ_CHECK(reader->ReadColorRow(0, row.data(), static_cast<int>(h.dwColorNum)) == 0 ||
             h.dwColorNum > 0x7FFFFFFF);
  if (sections) reader->DeleteUsedSections(static_cast<int>(std::min<std::uint32_t>(h.dwHeight, 0x7FFFFFFF)));
  reader->ClosePrintFile(sections ? 1 : 0);
  return 0;
}
