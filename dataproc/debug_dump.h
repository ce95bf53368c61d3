// Debug dumps of intermediate pass data as bitmap files, for service analysis.
//
// The stages name their dumps on drive E: ("E:\pemrix\Read\ReadPass_%02d_%dcolor.bmp" and the like).
// Here drive E: is the dump root, one setting: the environment variable PRINTER_DUMP_ROOT (or
// DumpVolume::SetRoot). Unset means there is no such volume: nothing is dumped and no free-space
// query is made. When set, a dump needs 500 MiB free on the root's volume, asked at most once per pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace dataproc {

inline constexpr const char* kDumpRootVariable = "PRINTER_DUMP_ROOT";
inline constexpr std::uint64_t kDumpMinFreeBytes = 500ull << 20;

// Results of SaveDib and _POCTestSaveDib.
enum DumpResult : int {
  kDumpWritten = 0,
  kDumpNotWritten = 1,  // no dump volume, too little free space, or the file cannot be created
  kDumpNoMemory = 2,
  kDumpBadArguments = 3,  // bits per dot not 1 or 2, no pixels or rows, no data
  kDumpWriteFailed = 4,
};

class DumpVolume {
 public:
  using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

  DumpVolume();  // root from PRINTER_DUMP_ROOT, free space from the file system

  void SetRoot(std::filesystem::path root);  // empty: no dump volume
  std::filesystem::path Root() const;
  void SetFreeSpaceQuery(FreeSpaceQuery query);

  // The file for a dump name on drive E: ("E:\a\b.bmp" -> <root>/a/b.bmp); empty when the root is
  // unset or the name is not on E:.
  std::filesystem::path Resolve(std::string_view name) const;

  // Whether a dump of the given pass may be written; the free space is asked once per pass key.
  bool HasRoom(std::int64_t passKey);
  int FreeSpaceQueries() const;

 private:
  mutable std::mutex mutex_;  // protects every field below
  std::filesystem::path root_;
  FreeSpaceQuery query_;
  std::optional<std::int64_t> lastKey_;
  bool lastAnswer_ = false;
  int queries_ = 0;
};

// Pixels a dump may show of rows of rowBytes bytes (whole 32-bit words), so that a dump never reads
// past a row: at most width, 0 unless bitsPerDot is 1 or 2.
inline int DumpPixels(std::uint32_t width, std::uint32_t rowBytes, int bitsPerDot) {
  if (bitsPerDot != 1 && bitsPerDot != 2) return 0;
  const std::uint64_t fit = static_cast<std::uint64_t>(rowBytes) / 4 * 32 / static_cast<unsigned>(bitsPerDot);
  const std::uint64_t pixels = width < fit ? width : fit;
  return pixels > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(pixels);
}

// Writes a bitmap file of rows rows of pixels pixels. bitsPerDot 2: an 8-bit greyscale file, each
// 2-bit value v as byte 85 v (with twoPlanes, each row is two 1-bit planes, first the high bits);
// bitsPerDot 1: a 1-bit file, set bits black. rowAlign 4: source rows are padded to 32-bit words,
// else packed to whole bytes. File rows are in memory order and padded to 4 bytes.
int SaveDib(const std::filesystem::path& file, const std::uint8_t* data, int pixels, int rows, int bitsPerDot,
            int twoPlanes, int rowAlign);

}  // namespace dataproc
