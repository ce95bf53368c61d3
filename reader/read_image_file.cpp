// Opening print files, serving colour rows through one mapped window, growing files and section files.
//
// The reader never maps more than one window (1000 granularity units of a whole file, 1024 of a
// section file) and moves it in whole windows. Every offset and size is 64-bit. A view that cannot
// be mapped is tried again a bounded number of times for whole files (a file still being written
// may need a moment), never for section files (the caller asks again).
#include "reader/read_image_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWholeFileWindowUnits = 1000;
constexpr std::uint32_t kSectionWindowUnits = 1024;

constexpr std::size_t kPattern1BitBytes = 0x200000;
constexpr std::size_t kPattern2BitBytes = 0x400000;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

}  // namespace

CReadImageFile::CReadImageFile() = default;

CReadImageFile::~CReadImageFile() {
  ClosePrintFile(0);
  bGrowingFile = 0;
  bFullSizeSeen = 0;
}

void CReadImageFile::SetCancelCheck(int (*isCancelled)(void*), void* context) {
  isCancelled_ = isCancelled;
  cancelContext_ = context;
}

// ---------------------------------------------------------------------------------------------------
// Open

int CReadImageFile::FailOpen(std::uint32_t error) {
  ReleaseFile();
  bFileOpen = 0;
  dwLastError = error;
  platform::SetLastError(error);
  return 0;
}

int CReadImageFile::OpenPrintFile(const char* path, int kind) {
  bFileOpen = 1;
  dwLastError = 0;
  ullViewStart = 0;
  ullViewEnd = 0;
  ullOpenSize = 0;
  strFilePath = path != nullptr ? path : "";
  if (strFilePath.empty()) {
    bFileOpen = 0;
    dwLastError = EINVAL;
    platform::SetLastError(EINVAL);
    return 0;
  }
  ClosePrintFile(0);
  // Each job starts with its own growing-file state, so the full-size grace protects every job.
  bGrowingFile = 0;
  bFullSizeSeen = 0;
  dwFullSizeTick = 0;
  // The open knows how the job arrives; a read before SetSectionMode must not use the last job's mode.
  nSectionMode = static_cast<std::uint32_t>(kind);

  const bool opened = IsSectionJob() ? OpenSectionHeader() : OpenWholeFile();
  if (!opened) return 0;

  if (!LoadSaveInkPattern()) {
    dwLastError = platform::LastError();
    return 0;
  }
  return 1;
}

bool CReadImageFile::TakeHeader(const std::uint8_t* bytes, std::uint64_t available) {
  if (available < 4) return false;
  std::uint32_t magic;
  std::memcpy(&magic, bytes, 4);
  const int dialect = prn::DialectOf(magic);
  if (available < prn::HeaderSize(dialect)) return false;
  PrnHeader = prn::ConvertHeader(dialect, bytes);
  nHeaderKind = dialect;
  return true;
}

bool CReadImageFile::OpenSectionHeader() {
  auto file = platform::ReadOnlyFile::Open(prn::SectionFileName(strFilePath, 0));
  if (!file) return FailOpen(platform::LastError()), false;
  std::uint8_t bytes[prn::kLargestHeader] = {};
  auto got = file->ReadAt(0, bytes, sizeof bytes);
  if (!got) return FailOpen(platform::LastError()), false;
  // A section 000 shorter than its header is refused, not read as garbage.
  if (!TakeHeader(bytes, *got)) return FailOpen(ENODATA), false;
  return true;
}

bool CReadImageFile::OpenWholeFile() {
  auto file = platform::ReadOnlyFile::Open(strFilePath);
  if (!file) return FailOpen(platform::LastError()), false;
  auto size = file->Size();
  if (!size) return FailOpen(platform::LastError()), false;
  if (*size == 0) return FailOpen(ENODATA), false;
  auto mapping = platform::FileMapping::Create(*file, *size);
  if (!mapping) return FailOpen(platform::LastError()), false;
  hFile = std::move(*file);
  hMapping = *mapping;
  wholeFileOpen_ = true;
  ullFileSize = *size;
  ullOpenSize = *size;
  dwGranularity = platform::AllocationGranularity();
  dwWindowSize = kWholeFileWindowUnits * dwGranularity;
  if (!MapWindow(0, 0, false)) return FailOpen(platform::LastError()), false;
  std::uint8_t bytes[prn::kLargestHeader] = {};
  const std::uint64_t available = std::min<std::uint64_t>(ullViewEnd, sizeof bytes);
  if (!platform::CopyFromView(bytes, pbyView, static_cast<std::size_t>(available))) {
    return FailOpen(EIO), false;
  }
  // A file shorter than its header is refused with a clear error.
  if (!TakeHeader(bytes, available)) return FailOpen(ENODATA), false;
  return true;
}

bool CReadImageFile::LoadSaveInkPattern() {
  const auto bits = prn::DataBitDepth(PrnHeader);
  if (!bits) {
    platform::SetLastError(EINVAL);
    return false;
  }
  const bool oneBit = *bits == 1;
  const std::size_t size = oneBit ? kPattern1BitBytes : kPattern2BitBytes;
  pbySaveInkPattern.reset(new (std::nothrow) std::uint8_t[size]());
  if (!pbySaveInkPattern) {
    platform::SetLastError(ENOMEM);
    return false;
  }
  auto file = platform::ReadOnlyFile::Open(
      platform::ProgramPath(oneBit ? "SpecialPRN\\SaveTavenor_1.prn" : "SpecialPRN\\SaveTavenor_2.prn"));
  if (!file) return false;
  auto got = file->ReadAt(0, pbySaveInkPattern.get(), size);
  if (!got) return false;
  if (*got != size) {
    platform::SetLastError(ENODATA);
    return false;
  }
  bSaveInkPatternLoaded = 1;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Views

void CReadImageFile::DropViews() {
  keptViews_.clear();
  view_.Unmap();
  pbyView = nullptr;
}

void CReadImageFile::KeepCurrentView() {
  if (pbyView != nullptr && view_.Length() == dwWindowSize) {
    if (keptViews_.size() >= kKeptViews) keptViews_.erase(keptViews_.begin());
    keptViews_.push_back(std::move(view_));
  }
  view_.Unmap();
  pbyView = nullptr;
}

bool CReadImageFile::TakeKeptView(std::uint64_t start) {
  for (auto it = keptViews_.begin(); it != keptViews_.end(); ++it) {
    if (it->Offset() != start) continue;
    view_ = std::move(*it);
    keptViews_.erase(it);
    pbyView = view_.Data();
    ullViewStart = start;
    ullViewEnd = start + view_.Length();
    dwViewSize = static_cast<std::uint32_t>(view_.Length());
    ullViewSize = view_.Length();
    return true;
  }
  return false;
}

void CReadImageFile::ReleaseFile() {
  DropViews();
  dwViewSize = 0;
  ullViewSize = 0;
  hMapping = platform::FileMapping();
  hFile.Close();
  wholeFileOpen_ = false;
}

bool CReadImageFile::MapWindow(std::uint64_t start, std::uint64_t needed, bool remeasure) {
  if (!hFile.IsOpen() || dwWindowSize == 0) {
    platform::SetLastError(EBADF);
    return false;
  }
  KeepCurrentView();
  if (!remeasure && TakeKeptView(start)) return true;
  // A window past the size last measured may find a file that has grown (or shrunk) since.
  if (remeasure || start + dwWindowSize > ullFileSize) {
    auto size = hFile.Size();
    if (!size) return false;
    ullFileSize = *size;
  }
  if (ullFileSize != hMapping.Size()) {
    auto mapping = platform::FileMapping::Create(hFile, ullFileSize);
    if (!mapping) return false;
    hMapping = *mapping;
  }
  if (needed >= ullFileSize) {
    platform::SetLastError(ENODATA);  // the bytes are not (yet) in the file
    return false;
  }
  const std::uint64_t length = std::min<std::uint64_t>(dwWindowSize, ullFileSize - start);
  auto view = platform::MappedView::Map(hMapping, start, static_cast<std::size_t>(length));
  if (!view) return false;
  view_ = std::move(*view);
  pbyView = view_.Data();
  ullViewStart = start;
  ullViewEnd = start + length;
  dwViewSize = static_cast<std::uint32_t>(length);
  ullViewSize = length;
  return true;
}

bool CReadImageFile::MapWindowRetrying(std::uint64_t start, std::uint64_t needed) {
  for (int attempt = 1;; ++attempt) {
    if (MapWindow(start, needed, attempt > 1)) return true;
    // A row past the end of a file that is not growing will never arrive: waiting for it would make a
    // job on a cut-short file crawl for hours. Only a growing file, or a mapping that failed for another
    // reason, is worth another try.
    if (bGrowingFile == 0 && platform::LastError() == ENODATA) return false;
    if (attempt >= kViewRetryLimit) return false;
    if (Cancelled()) {
      platform::SetLastError(ECANCELED);
      return false;
    }
    platform::clock::Sleep(kViewRetryPauseMs);
  }
}

bool CReadImageFile::CopyRow(std::uint64_t p, std::uint8_t* dst, bool retryViews) {
  const std::uint64_t end = p + PrnHeader.dwBytesPerLine;
  std::uint64_t pos = p;
  while (pos < end) {
    if (pbyView == nullptr || pos < ullViewStart || pos >= ullViewEnd) {
      // The window holding pos; when the current view is that window cut short by the file's end
      // (a growing file), this maps the same window again at the file's new size.
      const std::uint64_t start = pos - pos % dwWindowSize;
      const bool mapped = retryViews ? MapWindowRetrying(start, pos) : MapWindow(start, pos, false);
      if (!mapped) {
        dwLastError = platform::LastError();
        return false;
      }
    }
    const std::uint64_t chunk = std::min(end, ullViewEnd) - pos;
    if (!platform::CopyFromView(dst, pbyView + (pos - ullViewStart), static_cast<std::size_t>(chunk))) {
      dwLastError = platform::LastError();
      DropViews();  // the file was cut short: no view of it can be trusted
      return false;
    }
    dst += chunk;
    pos += chunk;
  }
  return true;
}

bool CReadImageFile::RowOffset(int line, int colour, std::uint64_t base, std::uint32_t lineInFile,
                               std::uint64_t* p) {
  if (line < 0 || colour < 0 || static_cast<std::uint32_t>(line) >= PrnHeader.dwHeight ||
      static_cast<std::uint32_t>(colour) >= PrnHeader.dwColorNum) {
    return false;
  }
  std::uint64_t lineStart;
  std::uint64_t colourStart = static_cast<std::uint64_t>(colour) * PrnHeader.dwBytesPerLine;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(lineInFile), RowBytes(), &lineStart)) return false;
  if (__builtin_add_overflow(base, lineStart, p)) return false;
  if (__builtin_add_overflow(*p, colourStart, p)) return false;
  std::uint64_t end;
  return !__builtin_add_overflow(*p, PrnHeader.dwBytesPerLine, &end);
}

bool CReadImageFile::OpenSection(int section) {
  ReleaseFile();
  nCurSection = -1;  // until this section is mapped, no section is
  auto file = platform::ReadOnlyFile::Open(prn::SectionFileName(strFilePath, section));
  if (!file) return false;
  auto size = file->Size();
  if (!size) return false;
  hFile = std::move(*file);
  ullFileSize = *size;
  dwGranularity = platform::AllocationGranularity();
  dwWindowSize = kSectionWindowUnits * dwGranularity;
  if (!MapWindow(0, 0, false)) {
    ReleaseFile();
    return false;
  }
  nCurSection = section;
  return true;
}

int CReadImageFile::ReadColorRow(int line, void* dst, int colour) {
  dwLastError = 0;
  std::uint64_t p = 0;
  auto fail = [this](std::uint32_t error) {
    dwLastError = error;
    platform::SetLastError(error);
    return 0;
  };
  if (dst == nullptr) return fail(EINVAL);
  auto* out = static_cast<std::uint8_t*>(dst);

  if (IsSectionJob()) {
    const std::uint32_t lines = dwLinesPerSection;
    if (lines == 0 || strFilePath.empty()) return fail(EINVAL);
    const int section = static_cast<int>(static_cast<std::uint32_t>(line < 0 ? 0 : line) / lines);
    const std::uint32_t inSection = static_cast<std::uint32_t>(line < 0 ? 0 : line) % lines;
    if (!RowOffset(line, colour, section == 0 ? HeaderBytes() : 0, inSection, &p)) return fail(EINVAL);
    if (section != nCurSection && !OpenSection(section)) return fail(platform::LastError());
    if (!CopyRow(p, out, false)) return fail(dwLastError);
    return 1;
  }

  if (!wholeFileOpen_) return fail(EBADF);
  if (!RowOffset(line, colour, HeaderBytes(), static_cast<std::uint32_t>(line < 0 ? 0 : line), &p)) {
    return fail(EINVAL);
  }
  if (!CopyRow(p, out, true)) return fail(dwLastError);
  return dwLastError == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------
// Growing files and sections

int CReadImageFile::SetSectionMode(int mode, std::uint32_t linesPerSection) {
  if (linesPerSection != dwLinesPerSection && nCurSection >= 0) {
    // The open section was found with the old section length.
    ReleaseFile();
    nCurSection = -1;
  }
  nSectionMode = static_cast<std::uint32_t>(mode);
  dwLinesPerSection = linesPerSection;
  return 1;
}

void CReadImageFile::ArmSectionScan(int arm) { bScanSections = static_cast<std::uint32_t>(arm); }
void CReadImageFile::SetGrowingFile(int growing) { bGrowingFile = static_cast<std::uint32_t>(growing); }
void CReadImageFile::SetAllSectionsReceived() { bAllReceived = 1; }

std::uint64_t CReadImageFile::CompleteSize(std::uint32_t section) const {
  return prn::CompleteSectionSize(section, PrnHeader.dwHeight, dwLinesPerSection, HeaderBytes(), RowBytes());
}

int CReadImageFile::GetStoredByteCount(std::uint64_t* out) {
  if (out == nullptr) return 0;
  *out = 0;
  if (bFileOpen == 0) return 0;
  const std::uint64_t header = HeaderBytes();
  // A header whose image cannot fit 64 bits has no complete size: such a file never completes.
  const auto image = prn::ImageBytes(PrnHeader);
  const std::uint64_t whole = image && *image <= UINT64_MAX - header ? header + *image : UINT64_MAX;

  if (IsSectionJob()) {
    if (bAllReceived != 0) {
      *out = whole;
    } else {
      const std::uint64_t counted = static_cast<std::uint64_t>(CountCompleteSections());
      *out = std::min(whole, header + counted * dwLinesPerSection * RowBytes());
    }
    return 1;
  }

  if (!wholeFileOpen_) {
    platform::SetLastError(EBADF);
    return 0;
  }
  auto size = hFile.Size();
  if (!size) return 0;
  ullFileSize = *size;
  const std::uint64_t s = *size;
  if (bGrowingFile == 0 || s <= kGrowingMargin) {
    *out = s;
  } else if (s != whole) {
    *out = s - kGrowingMargin;
  } else if (bFullSizeSeen == 0) {
    bFullSizeSeen = 1;
    dwFullSizeTick = platform::clock::TickCount();
    *out = s - kGrowingMargin;
  } else {
    *out = platform::clock::Since(dwFullSizeTick) <= kFullSizeGraceMs ? s - kGrowingMargin : s;
  }
  return 1;
}

int CReadImageFile::CountCompleteSections() {
  if (bScanSections == 0 || dwLinesPerSection == 0 || strFilePath.empty()) return nCompleteSections;
  bScanSections = 0;
  const std::uint32_t sections = prn::SectionCount(PrnHeader.dwHeight, dwLinesPerSection);
  for (int counted = 0;
       counted < kSectionsPerScan && static_cast<std::uint32_t>(nCompleteSections) < sections; ++counted) {
    const std::string path = prn::SectionFileName(strFilePath, nCompleteSections);
    if (!FileExists(path)) break;
    auto file = platform::ReadOnlyFile::Open(path);
    if (!file) {
      platform::clock::Sleep(10);
      break;
    }
    auto size = file->Size();
    if (!size || *size != CompleteSize(static_cast<std::uint32_t>(nCompleteSections))) break;
    ++nCompleteSections;
  }
  return nCompleteSections;
}

void CReadImageFile::DeleteUsedSections(int line) {
  if (line <= 0 || dwLinesPerSection == 0 || strFilePath.empty()) return;
  const int s = static_cast<int>(static_cast<std::uint32_t>(line - 1) / dwLinesPerSection);
  const int n = s - 1;
  if (n <= nDeletedSection) return;
  nDeletedSection = s;
  for (int k = n - 1; k >= 0; --k) {
    const std::string path = prn::SectionFileName(strFilePath, k);
    std::error_code ec;
    if (!fs::remove(fs::path(path), ec)) break;  // missing: deleted by an earlier run
  }
}

void CReadImageFile::RemoveSectionFiles() {
  // The folder is listed rather than every section number tried: a header's height may promise
  // billions of sections, and only the ones on the disk need going.
  const std::uint32_t sections = prn::SectionCount(PrnHeader.dwHeight, dwLinesPerSection);
  const fs::path job(platform::ToNativeSeparators(strFilePath));
  const std::string prefix = job.filename().string() + "~section";
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (const auto& entry : fs::directory_iterator(job.parent_path().empty() ? "." : job.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.compare(name.size() - 4, 4, ".emp") != 0) continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::uint64_t k = std::stoull(digits);
    // Only the names the job's own sections have: "%03d" of a number below the section count.
    if (k < sections && k <= INT32_MAX &&
        prn::SectionFileName(job.filename().string(), static_cast<int>(k)) == name) {
      doomed.push_back(entry.path());
    }
  }
  for (const fs::path& p : doomed) fs::remove(p, ec);
}

void CReadImageFile::ClosePrintFile(int deleteSections) {
  if (deleteSections != 0 && dwLinesPerSection != 0 && !strFilePath.empty()) {
    // Every section of the job, also behind a gap: a job given up before its last section arrived
    // must not leave its earlier sections on the disk.
    ReleaseFile();
    RemoveSectionFiles();
  }
  ReleaseFile();
  pbySaveInkPattern.reset();
  bSaveInkPatternLoaded = 0;
  dwLinesPerSection = 0;
  bAllReceived = 0;
  nCompleteSections = 0;
  nDeletedSection = 0;
  nCurSection = -1;
  bScanSections = 1;
}

// ---------------------------------------------------------------------------------------------------
// Header, save-ink pattern, mirror tables

int CReadImageFile::GetHeaderKind() { return nHeaderKind; }
int CReadImageFile::IsSaveInkPatternLoaded() { return bSaveInkPatternLoaded; }
const std::uint8_t* CReadImageFile::GetSaveInkPattern() { return pbySaveInkPattern.get(); }

namespace {

struct MirrorTables {
  std::uint8_t oneBit[256];
  std::uint8_t twoBit[256];
};

constexpr MirrorTables MakeMirrorTables() {
  MirrorTables t{};
  for (int v = 0; v < 256; ++v) {
    int one = 0;
    int two = 0;
    for (int i = 0; i < 8; ++i) one |= ((v >> i) & 1) << (7 - i);
    for (int i = 0; i < 4; ++i) two |= ((v >> (2 * i)) & 3) << (6 - 2 * i);
    t.oneBit[v] = static_cast<std::uint8_t>(one);
    t.twoBit[v] = static_cast<std::uint8_t>(two);
  }
  return t;
}

constexpr MirrorTables kMirror = MakeMirrorTables();
static_assert(kMirror.oneBit[1] == 128 && kMirror.oneBit[3] == 192);
static_assert(kMirror.twoBit[1] == 64 && kMirror.twoBit[4] == 16 && kMirror.twoBit[0x1B] == 0xE4);

}  // namespace

std::uint8_t CReadImageFile::GetMirrorTable1Bit(std::uint8_t value) { return kMirror.oneBit[value]; }
std::uint8_t CReadImageFile::GetMirrorTable2Bit(std::uint8_t value) { return kMirror.twoBit[value]; }
