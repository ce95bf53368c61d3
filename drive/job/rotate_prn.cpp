// The rotation thread of a rotary job: the print file sheared into the rotated copy in temp (one turn
// of the object wide, a pass taller), written whole or not at all, then opened through the reader;
// the turned size of an image; the emptying of a folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"
#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/rotate_prn_rules.h"

namespace {

namespace fs = std::filesystem;
namespace job = corvane::job;

// A unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose here.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// Pairs with the calloc in RotatePrintFile; memory from calloc must go back through free, not
// delete.
struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

// Runs RotatePrintFile and turns its result into the job's state. The flag bPrintFileOpened is 0
// while the work runs and 1 at the end whether it succeeded or failed, so whoever waits on it must
// look at the printer status as well.
void CCorvanePoc::DoThreadRotatePRNData_17() {
  PocLog(LOG_LEVEL_PROGRESS, "开始旋转数据17!");
  bPrintFileOpened.store(0);
  std::uint32_t code = 0;
  // Path and string operations in RotatePrintFile can throw. Caught here, a throw becomes an
  // ordinary error code and the flag below is still raised; otherwise a waiter would never wake.
  try {
    code = RotatePrintFile();
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "rotation: unexpected fault");
    code = pocerror::kRotationThreadException;
  }
  // The stop comes before the flag: the read thread that wakes on it must find the job stopped.
  if (code != 0) {
    POCSetLastError(code);
    POCSetPrinterStatus(PRINTER_STATUS_ERROR_STOP);
  } else {
    POCSetLastError(0);
  }
  bPrintFileOpened.store(1);
  PocLog(LOG_LEVEL_PROGRESS, "结束旋转数据线程17!");
}

// Returns 0 or kRotationThreadException; the exact reason goes only to the log. stTaskParam keeps
// the source path until the copy has been written, so an earlier failure leaves the task pointing
// at the original file.
std::uint32_t CCorvanePoc::RotatePrintFile() {
  constexpr std::uint32_t kFailed = pocerror::kRotationThreadException;
  char path[sizeof stTaskParam.szPrnFilePath];
  // A local copy with a forced terminator: fopen and the log lines stop inside the array even when
  // the field is filled to its last byte.
  std::memcpy(path, stTaskParam.szPrnFilePath, sizeof path);
  path[sizeof path - 1] = '\0';
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path, "rb"));
  if (!in) {
    PocLog(LOG_LEVEL_ERROR, "rotation: cannot open %s", path);
    return kFailed;
  }
  // The size of the header depends on its first word, so 4 bytes are read first and the rest
  // follows once the dialect is known. The array has room for the largest header.
  std::uint8_t raw[prn::kLargestHeader] = {};
  if (std::fread(raw, 1, 4, in.get()) != 4) {
    PocLog(LOG_LEVEL_ERROR, "rotation: %s has no header", path);
    return kFailed;
  }
  // Assembled low byte first, whatever the host's byte order. raw[3] is widened to unsigned before
  // the shift, because a promoted int shifted by 24 could run into the sign bit.
  const int dialect = prn::DialectOf(static_cast<std::uint32_t>(raw[0]) | raw[1] << 8 | raw[2] << 16 |
                                     static_cast<std::uint32_t>(raw[3]) << 24);
  const std::uint32_t headerBytes = prn::HeaderSize(dialect);
  if (std::fread(raw + 4, 1, headerBytes - 4, in.get()) != headerBytes - 4) {
    PocLog(LOG_LEVEL_ERROR, "rotation: %s: header short of %u bytes", path, headerBytes);
    return kFailed;
  }
  const _VUNT_Prn_Image_Info source = prn::ConvertHeader(dialect, raw);
  job::RotationPlan plan;
  // Must come before the allocations: the sizes below are taken from the plan, and the plan is
  // filled in only when nothing is refused.
  const job::RotationRefusal refusal = job::PlanRotation(source, stPrnImageInfo, &plan);
  if (refusal != job::RotationRefusal::kNone) {
    PocLog(LOG_LEVEL_ERROR,
           "rotation refused: %s (file %u x %u, %u bytes per plane, %u colours, %u bits; copy %u x %u, %u "
           "bytes per plane, %u bits)",
           job::RotationRefusalText(refusal), source.dwWidth, source.dwHeight, source.dwBytesPerLine,
           source.dwColorNum, source.dwBitsPerPixel, stPrnImageInfo.dwWidth, stPrnImageInfo.dwHeight,
           stPrnImageInfo.dwBytesPerLine, stPrnImageInfo.dwBitsPerPixel);
    return kFailed;
  }
  // The header and the image in one block, so the copy is written in one go; calloc's pages are
  // zero until written.
  const std::size_t total = job::kRotatedHeaderBytes + static_cast<std::size_t>(plan.imageBytes);
  // The zeros are needed, not just convenient: ShearLine ORs pixels in, and places that no source
  // pixel reaches stay blank.
  std::unique_ptr<std::uint8_t, FreeDeleter> copy(static_cast<std::uint8_t*>(std::calloc(total, 1)));
  std::vector<std::uint8_t> line;
  std::vector<double> offsets;
  try {
    line.resize(static_cast<std::size_t>(plan.lineBytes));
    offsets.resize(plan.pixels);
  } catch (const std::bad_alloc&) {
    // Dropping the block lets the one check below cover all three allocations.
    copy.reset();
  }
  if (!copy) {
    PocLog(LOG_LEVEL_ERROR, "rotation: no memory for %zu bytes", total);
    return kFailed;
  }
  std::uint8_t* image = copy.get() + job::kRotatedHeaderBytes;
  // The offsets are the same for every source line, so they are computed once before the loop.
  job::ShearOffsets(plan, offsets.data());
  for (std::uint32_t r = 0; r < plan.lines; ++r) {
    // One read takes a line of all planes. A file that ends early is given up here, before
    // anything has been written to disk.
    if (std::fread(line.data(), 1, line.size(), in.get()) != line.size()) {
      PocLog(LOG_LEVEL_ERROR, "rotation: %s ends in line %u of %u", path, r, plan.lines);
      return kFailed;
    }
    job::ShearLine(plan, offsets.data(), r, line.data(), image);
  }
  in.reset();
  // Fills the first 48 bytes of the block, which the image pointer skipped.
  job::EncodeRotatedHeader(stPrnImageInfo, copy.get());

  const fs::path target = strRotateFilePath;
  // A name as long as the field is refused too, since the terminator needs one byte: a field of
  // 260 bytes would take at most 259 characters.
  if (target.empty() || strRotateFilePath.size() >= sizeof stTaskParam.szPrnFilePath) {
    PocLog(LOG_LEVEL_ERROR, "rotation: no room for the copy's name \"%s\"", strRotateFilePath.c_str());
    return kFailed;
  }
  std::error_code ec;
  // The result is not examined: a bare file name has an empty parent path, which is no reason to
  // give up. Whether the target can be written is decided by WriteFile.
  fs::create_directories(target.parent_path(), ec);
  if (!atomicfile::WriteFile(target, std::string_view(reinterpret_cast<const char*>(copy.get()), total),
                             &ec)) {
    PocLog(LOG_LEVEL_ERROR, "rotation: cannot write %s: %s", strRotateFilePath.c_str(), ec.message().c_str());
    return kFailed;
  }
  copy.reset();
  // Cleared first so that the new name is terminated and no tail of a longer old path remains
  // behind it.
  std::memset(stTaskParam.szPrnFilePath, 0, sizeof stTaskParam.szPrnFilePath);
  std::memcpy(stTaskParam.szPrnFilePath, strRotateFilePath.data(), strRotateFilePath.size());
  if (m_pGarnock)
    m_pGarnock->OpenPrintFile(stTaskParam.szPrnFilePath, stTaskParam.byJobType);
  else
    PocLog(LOG_LEVEL_ERROR, "rotation: no reader to open the copy");
  return 0;
}

// The circumference comes from the object diameter in stPocPrintParam, so info's own width plays
// no part; only its X resolution and line count are used. Either output pointer may be null, and
// the result is 1 in every case.
int CCorvanePoc::POCCountRotatePRNWidthHeight17(_VUNT_Prn_Image_Info info, double dbAngle,
                                                std::uint32_t* pdwWidth, std::uint32_t* pdwHeight) {
  const job::TurnedSize s =
      job::CountTurnedSize(stPocPrintParam.stSignalPrintParam17.dbObjectDiameter, info.dwXDpi, info.dwHeight,
                           dbAngle, stPocPrintParam.stVersionManagerParam.wHeadType);
  if (pdwWidth != nullptr) *pdwWidth = s.width;
  if (pdwHeight != nullptr) *pdwHeight = s.height;
  return 1;
}

// Links below the folder are removed as links: nothing they point at is touched.
void CCorvanePoc::POCDeleteDirectory(std::string strFolder) {
  std::error_code ec;
  const fs::path folder = strFolder;
  // symlink_status does not follow links, so a folder that is itself a link is left alone, as is a
  // missing one.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
  // The error_code forms keep a directory error from throwing; it ends the loop instead. Only the
  // entries go, the folder itself stays.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Separate from ec, which the loop condition tests: an entry that cannot be removed is logged
    // and the next one is still tried.
    std::error_code removeEc;
    fs::remove_all(it->path(), removeEc);
    if (removeEc)
      PocLog(LOG_LEVEL_ERROR, "POCDeleteDirectory: %s: %s", it->path().c_str(), removeEc.message().c_str());
  }
}
