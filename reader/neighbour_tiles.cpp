// Neighbour-tile feathering: a large image printed as tile jobs "<base>_<n>", numbered row by row from
// 1, P tiles per row. Each tile cuts its lower and right edge bands with complementary masks, prints
// its own part and leaves the other part in an edge file ("msep", a dialect-1 print file under
// MultipleEclosionTemp) for the tile below or to the right; it prints in turn what its upper and left
// neighbours left for it. So every dot of an edge band is printed by exactly one tile.
//
// Only the file name decides whether a job is a tile (a folder may hold "_" too), and names whose
// number or layout cannot be right (tile 0, no tiles per row, a number past the tile count) print as
// plain jobs. Edge files are named by the tile number as a plain decimal both when written and when
// read, so "job_04" and "job_4" meet. A tile that cannot build its masks cuts nothing and leaves no
// edge files (removing stale ones of its own), but still prints what its neighbours left for it.
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/atomic_file.h"
#include "platform/last_error.h"
#include "platform/program_folder.h"
#include "reader/feathering_files.h"
#include "reader/pixel_bits.h"
#include "reader/read_image_file.h"
#include "reader/reader_log.h"
#include "reader/template_masks.h"

namespace fs = std::filesystem;

namespace {

// Splits a large image's edge bands between neighbouring tiles. ReadMultipleSeamlessEclosionData
// comes first: it derives the neighbours from the tile number, sizes the buffers, builds the masks
// and loads the bands left by earlier tiles. Then, per printed line and colour, CopyMsepLine and
// MergeMsepLine bring in those bands, while CutRightEdge and ApplyDownMask move part of the line
// into the outgoing buffers. Once the lines are done, the two Write methods save these buffers for
// the next tiles. The flags, sizes and buffers are members shared by these methods, which refuse
// calls that do not fit them.
struct TileName {
  std::string base;
  int number = 0;
};

// Takes the text after the last slash or backslash, drops the extension and splits at the last
// underscore: "jobs/my_job_04.prn" gives base "my_job" and number 4. On failure, reason says why.
std::optional<TileName> ParseTileName(const std::string& path, std::string& reason) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::size_t underscore = stem.rfind('_');
  if (underscore == std::string::npos) return reason = "the file name has no \"_\": " + name, std::nullopt;
  const std::string digits = stem.substr(underscore + 1);
  // Nine digits are at most 999999999, which fits a 32-bit int, so std::stoi below cannot throw.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return reason = "the file name has no tile number: " + name, std::nullopt;
  }
  TileName out;
  out.number = std::stoi(digits);
  if (out.number == 0) return reason = "tile number 0: " + name, std::nullopt;
  out.base = stem.substr(0, underscore);
  return out;
}

// Writer and reader both build the name here, since a tile finds its neighbour's band by name
// alone: base "job", number 4 and side "Down" give "job_4_Down.msep".
std::string EdgeFilePath(const fs::path& folder, const std::string& base, int number, const char* side) {
  return (folder / (base + "_" + std::to_string(number) + "_" + side + ".msep")).string();
}

}  // namespace

// Clears paths, flags and sizes but releases no buffer; FreeMsepBuffers does that. With the flags
// at 0 the line and write methods refuse.
void CReadImageFile::ResetTileState() {
  strDownInPath.clear();
  strRightInPath.clear();
  strDownOutPath.clear();
  strRightOutPath.clear();
  nTileNumber = 0;
  dwEdgeLines = 0;
  dwEdgeWidth = 0;
  nHasDownTile = 0;
  nHasDownFile = 0;
  nHasRightTile = 0;
  nHasRightFile = 0;
  nEdgeOffset = 0;
  dwTileMaskRows = 0;
  tileHeader_ = {};
  tileLineBytes_ = 0;
  tileEdgeBytes_ = 0;
  tilePrintedLines_ = 0;
}

// Drops the outgoing side alone. The incoming paths, flags and buffers stay, so the neighbours'
// bands are still printed.
void CReadImageFile::TurnOffOwnEdges(const std::string& reason) {
  garnock::LogOnce("a tile cuts no edges of its own: " + reason);
  std::error_code ec;
  // An edge file of an earlier print would otherwise be printed a second time by the next tile.
  if (!strDownOutPath.empty()) fs::remove(strDownOutPath, ec);
  if (!strRightOutPath.empty()) fs::remove(strRightOutPath, ec);
  // Cleared after the removals above, which need the paths.
  strDownOutPath.clear();
  strRightOutPath.clear();
  nHasDownFile = 0;
  nHasRightFile = 0;
  pbyDownOut.reset();
  pbyRightOut.reset();
}

// The buffer must hold rows × colours × rowBytes bytes and arrive zeroed, because most failures
// return without touching it and zeros print as blank. tileHeader_ must already be set, as the
// colour count comes from it.
bool CReadImageFile::ReadNeighbourBand(const std::string& path, std::uint32_t rowBytes, std::uint32_t rows,
                                       std::uint8_t* into) {
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) {
    garnock::LogOnce("a neighbour tile's edge file is missing; its band prints blank", path);
    return false;
  }
  std::uint8_t bytes[64] = {};
  auto got = file->ReadAt(0, bytes, sizeof bytes);
  auto size = file->Size();
  _VUNT_Prn_Image_Info h{};
  // A shorter read leaves h zeroed, and its row size of 0 then fails the check below.
  if (got && *got == sizeof bytes) std::memcpy(&h, bytes, sizeof h);
  const std::uint64_t dataBytes = static_cast<std::uint64_t>(rows) * tileHeader_.dwColorNum * rowBytes;
  // The rows are later indexed with this tile's sizes, so a band of another shape would print
  // displaced. With 112 rows, 4 colours and 28 bytes per row, the data takes 12544 bytes and the
  // file must have at least 12608; a longer file is accepted.
  if (!size || h.dwMagic != prn::kMagicVunt || h.dwBytesPerLine != rowBytes || h.dwHeight != rows ||
      h.dwColorNum != tileHeader_.dwColorNum || *size < 64 + dataBytes) {
    garnock::LogOnce("a neighbour tile's edge file does not fit this tile; its band prints blank", path);
    return false;
  }
  auto read = file->ReadAt(64, into, static_cast<std::size_t>(dataBytes));
  if (!read || *read != dataBytes) {
    // A partial read may have filled some rows; clearing them makes the band blank as a whole.
    std::memset(into, 0, static_cast<std::size_t>(dataBytes));
    garnock::LogOnce("a neighbour tile's edge file cannot be read; its band prints blank", path);
    return false;
  }
  return true;
}

int CReadImageFile::ReadMultipleSeamlessEclosionData(char* path, std::uint32_t bandLines, std::uint32_t,
                                                     int nDouble, std::uint16_t wNoDouble, std::uint16_t, int,
                                                     int tilesPerRow, int tileCount,
                                                     std::uint32_t printXDpi) {
  // The old job, its buffers and its state go first, so a refusal at any later point cannot leave
  // the previous tile's bands in use.
  ClosePrintFile(0);
  FreeMsepBuffers();
  ResetTileState();
  bTileDouble = nDouble != 0 && wNoDouble == 0 ? 1 : 0;
  // The refusals below go through here, so that a job refused halfway leaves no flag or buffer
  // behind and prints as a plain job.
  auto notTiled = [this](const std::string& reason) {
    FreeMsepBuffers();
    ResetTileState();
    garnock::LogOnce("the job prints as a plain job, not as a tile: " + reason);
    platform::SetLastError(EINVAL);
    return 0;
  };
  if (path == nullptr || *path == '\0') return notTiled("no print file");
  std::string reason;
  const auto name = ParseTileName(path, reason);
  if (!name) return notTiled(reason);
  const int n = name->number;
  const int P = tilesPerRow;
  const int G = tileCount;
  if (P <= 0 || G <= 0) return notTiled("no tiles per row or no tile count");
  if (n > G) return notTiled("tile " + std::to_string(n) + " of " + std::to_string(G));

  platform::ReadOnlyFile file;
  const auto job = garnock::ReadJobFileHeader(path, file, reason);
  if (!job) return notTiled(reason);
  const auto& h = job->header;
  // The resolution is a divisor in the offset calculation further down.
  if (h.dwXDpi == 0) return notTiled("the tile has no horizontal resolution");
  const std::uint32_t B = job->bits;
  const std::uint32_t w = h.dwWidth;
  const std::uint32_t bpl = h.dwBytesPerLine;
  const std::uint32_t K = h.dwColorNum;

  // The smallest whole number of 4-byte groups of band pixels, in pixels.
  std::uint64_t N = ((static_cast<std::uint64_t>(B) * bandLines / 8 + 3) / 4 * 32) / B;
  // With 100 band lines at 2 bits, the line above gives 25 bytes, rounded up to 7 groups of 4,
  // which is 112 pixels; doubling makes it 224.
  if (bTileDouble != 0) N *= 2;
  if (N == 0 || N > garnock::kMaxMaskRows) return notTiled("an edge band of " + std::to_string(N) + " lines");
  // Otherwise the subtractions that find the first edge pixel in CutRightEdge and the first edge
  // line in ApplyDownMask would wrap below zero.
  if (N > w || N > h.dwHeight) return notTiled("the tile is smaller than its edge band");
  // Exact, because N is a multiple of 32 / B: 112 pixels at 2 bits are 28 bytes.
  const std::uint32_t E = static_cast<std::uint32_t>(B * N / 8);

  const fs::path folder = platform::ProgramPath("MultipleEclosionTemp");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec))
    return notTiled("the edge file folder cannot be made: " + folder.string());

  // Neighbours, from the tile's row and column.
  const int column = (n - 1) % P;
  nTileNumber = n;
  // "Tile" flags (0 or 1) concern bands to take in: nHasDownTile means a tile lies above,
  // nHasRightTile one to the left. "File" flags (0 or 2) concern bands to leave for the tile below
  // or to the right. With 3 tiles per row and 8 tiles, tile 5 has 2 above, 4 to the left, 6 to the
  // right and 8 below.
  nHasDownTile = n > P ? 1 : 0;
  nHasRightTile = column > 0 ? 1 : 0;
  // The second test covers a short last row: tile 8 of 8 with 3 per row is in the middle column,
  // yet nothing follows it.
  nHasRightFile = column < P - 1 && n < G ? 2 : 0;
  nHasDownFile = n <= G - P ? 2 : 0;
  if (nHasDownTile == 1) strDownInPath = EdgeFilePath(folder, name->base, n - P, "Down");
  if (nHasRightTile == 1) strRightInPath = EdgeFilePath(folder, name->base, n - 1, "Right");
  if (nHasDownFile == 2) strDownOutPath = EdgeFilePath(folder, name->base, n, "Down");
  if (nHasRightFile == 2) strRightOutPath = EdgeFilePath(folder, name->base, n, "Right");

  tileHeader_ = h;
  wTileBits = static_cast<std::uint16_t>(B);
  dwEdgeLines = dwEdgeWidth = static_cast<std::uint32_t>(N);
  tileEdgeBytes_ = E;
  // A line buffer starts with the left neighbour's band, if any, followed by the tile's own row:
  // 28 + 1000 bytes, for example.
  const std::uint64_t lineBytes = bpl + (nHasRightTile == 1 ? E : 0);
  // The band from the tile above adds N printed lines to the tile's height: 2000 lines and a band
  // of 112 make 2112.
  const std::uint64_t printed = h.dwHeight + (nHasDownTile == 1 ? N : 0);
  if (lineBytes > UINT32_MAX || printed > UINT32_MAX) return notTiled("the tile is too large");
  tileLineBytes_ = static_cast<std::uint32_t>(lineBytes);
  tilePrintedLines_ = static_cast<std::uint32_t>(printed);

  const auto downBytes = garnock::CheckedBytes(N, K, lineBytes);
  const auto rightBytes = garnock::CheckedBytes(printed, K, E);
  if (!downBytes || !rightBytes) return notTiled("the edge bands are too large");
  // Zeroed, so an incoming band that cannot be loaded prints blank and an outgoing row that is
  // never cut stays empty.
  if (nHasDownTile == 1) pbyDownIn = garnock::ZeroedBuffer(*downBytes);
  if (nHasDownFile == 2) pbyDownOut = garnock::ZeroedBuffer(*downBytes);
  if (nHasRightTile == 1) pbyRightIn = garnock::ZeroedBuffer(*rightBytes);
  if (nHasRightFile == 2) pbyRightOut = garnock::ZeroedBuffer(*rightBytes);
  // Each pointer is tested together with its flag, since null is also the normal state of a band
  // this tile does not have.
  if ((nHasDownTile == 1 && !pbyDownIn) || (nHasDownFile == 2 && !pbyDownOut) ||
      (nHasRightTile == 1 && !pbyRightIn) || (nHasRightFile == 2 && !pbyRightOut)) {
    return notTiled("no memory for the edge bands");
  }

  // The padding pixels of the tiles to the left, in print pixels.
  if (nHasRightTile == 1) {
    const std::uint64_t padding = static_cast<std::uint64_t>(bpl) * 8 / B - w;
    // Multiplied before dividing to keep the fraction until the end. With 10 padding pixels per
    // tile, column 2, a 720 dpi print and a 360 dpi file, the offset is 10 × 2 × 720 / 360 = 40.
    const std::uint64_t offset = padding * static_cast<std::uint64_t>(column) * printXDpi / h.dwXDpi;
    nEdgeOffset = offset > INT_MAX ? INT_MAX : static_cast<int>(offset);
  }

  if (nHasDownFile == 2 || nHasRightFile == 2) {
    garnock::MaskSet masks;
    const bool built = garnock::BuildMaskSet(static_cast<std::uint32_t>(N), B, true, masks, reason);
    // CutRightEdge steps through the left and right masks E bytes per row, so a different row size
    // would misplace them.
    if (built && masks.transposedRowBytes != E) reason = "the edge masks do not fit the band";
    if (built && masks.transposedRowBytes == E) {
      dwTileMaskRowBytes = masks.rowBytes;
      dwTileMaskRows = masks.rows;
      pbyTileHeadMask = std::move(masks.head);
      pbyTileTailMask = std::move(masks.tail);
      pbyTileLeftMask = std::move(masks.left);
      pbyTileRightMask = std::move(masks.right);
    } else {
      TurnOffOwnEdges(reason);
    }
  }

  // The results are not needed, as a missing band prints blank. The sizes match because the tile
  // above is in the same column, so it has a left band exactly when this one has, and the tile to
  // the left is in the same row, so it has an upper band exactly when this one has.
  if (nHasDownTile == 1) ReadNeighbourBand(strDownInPath, tileLineBytes_, dwEdgeLines, pbyDownIn.get());
  if (nHasRightTile == 1) ReadNeighbourBand(strRightInPath, E, tilePrintedLines_, pbyRightIn.get());
  return 1;
}

int CReadImageFile::HasDownTile() { return nHasDownTile; }
int CReadImageFile::HasDownFile() { return nHasDownFile; }
int CReadImageFile::HasRightTile() { return nHasRightTile; }
int CReadImageFile::HasRightFile() { return nHasRightFile; }
int CReadImageFile::GetDownBandLines() { return static_cast<int>(dwEdgeLines); }
int CReadImageFile::GetRightBandWidth() { return static_cast<int>(dwEdgeWidth); }
int CReadImageFile::GetMsepOffset() { return nEdgeOffset; }

namespace {

// The line methods check their arguments before touching a buffer, so a refused call leaves the
// caller's line as it was.
int Refuse() {
  platform::SetLastError(EINVAL);
  return 0;
}

}  // namespace

// Fills the front of the line with the left neighbour's band. Call it before anything else is put
// into dst, which must hold the full line size: the whole line is cleared first.
int CReadImageFile::CopyMsepLine(int line, std::uint8_t* dst, int colour) {
  const std::uint32_t K = tileHeader_.dwColorNum;
  if (nHasRightTile != 1 || !pbyRightIn || dst == nullptr || line < 0 || colour < 0 ||
      static_cast<std::uint32_t>(line) >= tilePrintedLines_ || static_cast<std::uint32_t>(colour) >= K) {
    return Refuse();
  }
  std::memset(dst, 0, tileLineBytes_);
  const std::size_t row = static_cast<std::size_t>(line) * K + static_cast<std::size_t>(colour);
  std::memcpy(dst, pbyRightIn.get() + row * tileEdgeBytes_, tileEdgeBytes_);
  return 1;
}

// Adds the band of the tile above, which covers the first dwEdgeLines printed lines; later lines
// are refused.
int CReadImageFile::MergeMsepLine(int line, std::uint8_t* dst, int colour) {
  const std::uint32_t K = tileHeader_.dwColorNum;
  if (nHasDownTile != 1 || !pbyDownIn || dst == nullptr || line < 0 || colour < 0 ||
      static_cast<std::uint32_t>(line) >= dwEdgeLines || static_cast<std::uint32_t>(colour) >= K) {
    return Refuse();
  }
  const std::size_t row = static_cast<std::size_t>(line) * K + static_cast<std::size_t>(colour);
  const std::uint8_t* src = pbyDownIn.get() + row * tileLineBytes_;
  // With a left neighbour, CopyMsepLine has already prepared dst, so the bits are added to it.
  // Without one that method refuses and dst may hold anything, so it is overwritten.
  if (nHasRightTile == 1) {
    for (std::uint32_t i = 0; i < tileLineBytes_; ++i) dst[i] |= src[i];
  } else {
    std::memcpy(dst, src, tileLineBytes_);
  }
  return 1;
}

// Splits the tile's last N pixels of a line: the part under the left mask goes to the right
// neighbour's band, the part under the right mask stays in buf.
int CReadImageFile::CutRightEdge(std::uint32_t line, std::uint8_t* buf, int colour) {
  const std::uint32_t K = tileHeader_.dwColorNum;
  if (nHasRightFile != 2 || !pbyRightOut || !pbyTileLeftMask || buf == nullptr || colour < 0 ||
      line >= tilePrintedLines_ || static_cast<std::uint32_t>(colour) >= K) {
    return Refuse();
  }
  const unsigned bits = wTileBits;
  const unsigned perByte = 8 / bits;
  const std::uint32_t E = tileEdgeBytes_;
  // The tile's last N pixels: behind the left neighbour's band when there is one.
  const std::uint64_t first = nHasRightTile == 1 ? tileHeader_.dwWidth : tileHeader_.dwWidth - dwEdgeWidth;
  // The transposed masks have kMaskWidth rows, so longer tiles start again at the first one.
  const std::size_t maskRow = static_cast<std::size_t>(line % garnock::kMaskWidth) * E;
  const std::uint8_t* left = pbyTileLeftMask.get() + maskRow;
  const std::uint8_t* right = pbyTileRightMask.get() + maskRow;
  std::uint8_t* out = pbyRightOut.get() + (static_cast<std::size_t>(line) * K + colour) * E;
  for (std::uint32_t i = 0; i < E; ++i) {
    const std::uint64_t x = first + static_cast<std::uint64_t>(i) * perByte;
    // Must come before the next statement, which clears these pixels in buf. The edge may start
    // inside a byte (pixel 3878 at 2 bits is halfway through byte 969), so the pixels are gathered
    // into whole bytes for the edge file.
    out[i] = static_cast<std::uint8_t>(garnock::GatherByte(buf, x, bits) & left[i]);
    garnock::KeepMaskedPixels(buf, x, bits, right[i]);
  }
  return 1;
}

// Does for the last N printed lines what CutRightEdge does for the last pixels. Earlier lines are
// refused, so the caller passes just the lower band.
int CReadImageFile::ApplyDownMask(std::uint32_t line, std::uint8_t* buf, int colour) {
  const std::uint32_t K = tileHeader_.dwColorNum;
  const std::uint32_t firstLine = tilePrintedLines_ - dwEdgeLines;
  if (nHasDownFile != 2 || !pbyDownOut || !pbyTileHeadMask || buf == nullptr || colour < 0 ||
      line >= tilePrintedLines_ || line < firstLine || static_cast<std::uint32_t>(colour) >= K) {
    return Refuse();
  }
  const std::uint32_t row = line - firstLine;
  const std::uint32_t rowBytes = dwTileMaskRowBytes;
  const std::uint8_t* head = pbyTileHeadMask.get() + static_cast<std::size_t>(row) * rowBytes;
  const std::uint8_t* tail = pbyTileTailMask.get() + static_cast<std::size_t>(row) * rowBytes;
  std::uint8_t* out = pbyDownOut.get() + (static_cast<std::size_t>(row) * K + colour) * tileLineBytes_;
  // Lines wider than the template take the mask again every 7200 pixels.
  for (std::uint32_t i = 0, k = 0; i < tileLineBytes_; ++i, k = k + 1 == rowBytes ? 0 : k + 1) {
    // Saved first, because the next statement removes these dots from buf.
    out[i] = static_cast<std::uint8_t>(head[k] & buf[i]);
    buf[i] &= tail[k];
  }
  return 1;
}

// Puts header and rows into one string, so that the file is written in a single call. The magic,
// row size, height and colour count set here are what ReadNeighbourBand compares, so the two must
// change together.
int CReadImageFile::WriteMsepFile(const std::string& path, std::uint32_t rowBytes, std::uint32_t rows,
                                  std::uint32_t width, const std::uint8_t* data) {
  _VUNT_Prn_Image_Info h{};
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = tileHeader_.dwXDpi;
  h.dwYDpi = tileHeader_.dwYDpi;
  h.dwBytesPerLine = rowBytes;
  h.dwHeight = rows;
  h.dwWidth = width;
  h.dwColorNum = tileHeader_.dwColorNum;
  h.dwBitsPerPixel = wTileBits;
  const std::size_t dataBytes = static_cast<std::size_t>(rows) * h.dwColorNum * rowBytes;
  std::string bytes(sizeof h + dataBytes, '\0');
  std::memcpy(bytes.data(), &h, sizeof h);
  std::memcpy(bytes.data() + sizeof h, data, dataBytes);
  std::error_code ec;
  if (!atomicfile::WriteFile(path, bytes, &ec)) {
    garnock::LogOnce("an edge file cannot be written", path + ": " + ec.message());
    return 0;
  }
  return 1;
}

// Call after the band's lines have gone through ApplyDownMask in each colour; rows not yet cut are
// written blank. The width counts the left neighbour's band too, since it is part of the saved
// line.
int CReadImageFile::WriteDownMsepFile() {
  if (nHasDownFile != 2 || !pbyDownOut) return Refuse();
  const std::uint32_t width = tileHeader_.dwWidth + (nHasRightTile == 1 ? dwEdgeWidth : 0);
  return WriteMsepFile(strDownOutPath, tileLineBytes_, dwEdgeLines, width, pbyDownOut.get());
}

// Has a row for each printed line, including those of the upper band, as the right neighbour
// prints the same number of lines.
int CReadImageFile::WriteRightMsepFile() {
  if (nHasRightFile != 2 || !pbyRightOut) return Refuse();
  return WriteMsepFile(strRightOutPath, tileEdgeBytes_, tilePrintedLines_, dwEdgeWidth, pbyRightOut.get());
}

// Leaves flags, paths and sizes alone, so HasDownTile and the other queries still answer
// afterwards. That is why the line and write methods test the buffer as well as the flag.
void CReadImageFile::FreeMsepBuffers() {
  pbyDownIn.reset();
  pbyRightIn.reset();
  pbyDownOut.reset();
  pbyRightOut.reset();
  pbyTileHeadMask.reset();
  pbyTileTailMask.reset();
  pbyTileLeftMask.reset();
  pbyTileRightMask.reset();
}
