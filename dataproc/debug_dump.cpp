// Bitmap dumps, written through atomicfile (a temporary file beside the final name, flushed and renamed
// into place), so neither a reader nor a power cut ever leaves half a dump.
#include "dataproc/debug_dump.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/atomic_file.h"

namespace dataproc {
namespace {

// Asks the file system that holds root. The root directory must already exist, because statvfs
// fails on a missing path and the caller then gets no value at all instead of 0.
std::optional<std::uint64_t> FileSystemFreeSpace(const std::filesystem::path& root) {
  struct statvfs st {};
  if (::statvfs(root.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. The cast
  // comes first so that the product is computed in 64 bits.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Low byte first, as bitmap headers need, whatever the host byte order: 19778 (0x4D42) goes out as
// 0x42, 0x4D.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Dot 0 is the top bit of byte 0. Dot 10 is in byte 1, shifted down by 5.
int Bit(const std::uint8_t* row, int i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

}  // namespace

DumpVolume::DumpVolume() : query_(FileSystemFreeSpace) {
  if (const char* root = std::getenv(kDumpRootVariable); root != nullptr && *root != '\0') root_ = root;
}

void DumpVolume::SetRoot(std::filesystem::path root) {
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
  // The remembered answer belongs to the old root. Without the reset, the same pass key would get
  // it again for the new one.
  lastKey_.reset();
}

std::filesystem::path DumpVolume::Root() const {
  std::lock_guard lock(mutex_);
  return root_;
}

void DumpVolume::SetFreeSpaceQuery(FreeSpaceQuery query) {
  std::lock_guard lock(mutex_);
  query_ = std::move(query);
  lastKey_.reset();
}

// Works on the text alone and touches no file. "e:/a//./b.bmp" gives <root>/a/b.bmp, since empty
// and "." parts are dropped.
std::filesystem::path DumpVolume::Resolve(std::string_view name) const {
  std::lock_guard lock(mutex_);
  if (root_.empty() || name.size() < 3 || (name[0] != 'E' && name[0] != 'e') || name[1] != ':' ||
      (name[2] != '\\' && name[2] != '/'))
    return {};
  std::filesystem::path file = root_;
  std::string_view rest = name.substr(3);
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, cut);
    if (part == "..") return {};  // stay below the root
    if (!part.empty() && part != ".") file /= std::string(part);
    // Must come before the next substr: npos + 1 wraps to 0 and the loop would take the same part
    // forever.
    if (cut == std::string_view::npos) break;
    rest = rest.substr(cut + 1);
  }
  return file;
}

// Only the latest key is remembered, so keys 1, 2, 1 cost three queries. The query runs with
// mutex_ held and must not call back into this object, or it would deadlock.
bool DumpVolume::HasRoom(std::int64_t passKey) {
  std::lock_guard lock(mutex_);
  if (root_.empty()) return false;
  if (lastKey_ && *lastKey_ == passKey) return lastAnswer_;
  ++queries_;
  const std::optional<std::uint64_t> free = query_ ? query_(root_) : std::nullopt;
  lastKey_ = passKey;
  // A failed query counts as no room, and that answer is kept for the pass as well.
  lastAnswer_ = free && *free >= kDumpMinFreeBytes;
  return lastAnswer_;
}

int DumpVolume::FreeSpaceQueries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

int SaveDib(const std::filesystem::path& file, const std::uint8_t* data, int pixels, int rows, int bitsPerDot,
            int twoPlanes, int rowAlign) {
  if (data == nullptr || pixels <= 0 || rows <= 0 || (bitsPerDot != 1 && bitsPerDot != 2))
    return kDumpBadArguments;
  const bool eightBit = bitsPerDot == 2;
  const bool padded = rowAlign == 4;
  const std::size_t n = static_cast<std::size_t>(pixels);
  // For 100 pixels a 1-bit row takes 16 bytes padded or 13 packed. Two planes double that;
  // interleaved 2-bit dots take 28 or 25.
  const std::size_t oneBitSource = padded ? (n + 31) / 32 * 4 : (n + 7) / 8;
  const std::size_t sourceStride = !eightBit   ? oneBitSource
                                   : twoPlanes ? 2 * oneBitSource
                                               : (padded ? (2 * n + 31) / 32 * 4 : (2 * n + 7) / 8);
  const std::size_t fileStride = eightBit ? (n + 3) / 4 * 4 : (n + 31) / 32 * 4;
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(fileStride) * static_cast<std::uint64_t>(rows);
  // File header, info header and palette: 256 entries of 4 bytes, or 2 entries.
  const std::uint32_t offset = eightBit ? 14 + 40 + 1024 : 14 + 40 + 8;
  // The header stores the file size in 32 bits, so a larger file cannot be described. The casts
  // below rely on this check.
  if (pixelBytes + offset > 0xFFFFFFFFull) return kDumpBadArguments;

  std::vector<std::uint8_t> out;
  try {
    out.reserve(offset + static_cast<std::size_t>(pixelBytes));
  } catch (const std::bad_alloc&) {
    return kDumpNoMemory;
  }
  Put16(out, 19778);  // "BM"
  Put32(out, static_cast<std::uint32_t>(pixelBytes) + offset);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(pixels));
  // A positive height declares bottom-up rows, so viewers show the first source row at the bottom.
  Put32(out, static_cast<std::uint32_t>(rows));
  Put16(out, 1);
  Put16(out, eightBit ? 8 : 1);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(pixelBytes));
  Put32(out, 2834);
  Put32(out, 2834);
  Put32(out, 0);
  Put32(out, 0);
  if (eightBit) {
    for (int i = 0; i < 256; ++i) {
      // The palette is inverted: 2-bit values 0 to 3 become bytes 0, 85, 170 and 255, shown as
      // greys 255, 170, 85 and 0, so more ink looks darker.
      const auto grey = static_cast<std::uint8_t>(255 - i);
      out.insert(out.end(), {grey, grey, grey, 0});
    }
  } else {
    out.insert(out.end(), {255, 255, 255, 0, 0, 0, 0, 0});
  }
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* row = data + static_cast<std::size_t>(r) * sourceStride;
    const std::size_t start = out.size();
    if (!eightBit) {
      out.insert(out.end(), row, row + oneBitSource);
    } else if (twoPlanes) {
      for (int i = 0; i < pixels; ++i)
        out.push_back(static_cast<std::uint8_t>(85 * (Bit(row, i) * 2 + Bit(row + oneBitSource, i))));
    } else {
      // Four dots per byte, the first in the top bits: dot 5 is in byte 1, shifted down by 4.
      for (int i = 0; i < pixels; ++i)
        out.push_back(static_cast<std::uint8_t>(85 * ((row[i >> 2] >> (6 - 2 * (i & 3))) & 3)));
    }
    // A source row is never longer than fileStride here, so this only adds padding: 13 packed
    // bytes grow to 16.
    out.resize(start + fileStride, 0);
  }

  std::error_code ec;
  // The outcome is not checked here; if the folder is missing, the write below fails and sets the
  // result.
  std::filesystem::create_directories(file.parent_path(), ec);
  // Flushed and renamed into place: a power cut leaves the old dump or the new one, never an empty file.
  const std::string_view bytes(reinterpret_cast<const char*>(out.data()), out.size());
  if (!atomicfile::WriteFile(file, bytes, &ec)) {
    // A full disk, an I/O error or a file size limit is reported as a failed write, other errors
    // as a file that was not created.
    return ec.value() == ENOSPC || ec.value() == EIO || ec.value() == EFBIG ? kDumpWriteFailed
                                                                            : kDumpNotWritten;
  }
  return kDumpWritten;
}

}  // namespace dataproc
