// tile_edges: the neighbour-tile feathering of the reader plug-in: any tile name (whether a job is a
// tile at all, and which), and any bytes as the edge files "MultipleEclosionTemp/*.msep" a tile's
// upper and left neighbours left for it. An edge file that does not fit prints blank; one the reader
// wrote itself reads back the same in the next tile.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "reader/garnock_virtual.h"
#include "support/prn_file_writer.h"

namespace {

constexpr std::uint32_t kBandLines = 16;
constexpr int kTilesPerRow = 4;
constexpr int kTileCount = 12;

const _VUNT_Prn_Image_Info& TileHeader() {
  static const _VUNT_Prn_Image_Info h = testsupport::MakePrnHeader(64, 32, 2, 2);
  return h;
}

std::string TilePath(const std::string& name) {
  const auto path = pcfuzz::ProgramFolder() / "tiles" / name;
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(path.parent_path());
    testsupport::PrnFileWriter(1, TileHeader()).WriteWhole(path);
  }
  return path.string();
}

int OpenTile(CGarnockVirtual& reader, const std::string& path, int tilesPerRow, int tileCount) {
  std::vector<char> p(path.begin(), path.end());
  p.push_back('\0');
  return reader.ReadMultipleSeamlessEclosionData(p.data(), kBandLines, 0, 0, 0, 0, 0, tilesPerRow, tileCount,
                                                 720);
}

// Every line of the open tile through the edge slots, as the pass reading does it.
void PrintTile(CGarnockVirtual& reader) {
  const std::uint32_t lines =
      TileHeader().dwHeight + (reader.HasDownTile() == 1 ? reader.GetDownBandLines() : 0);
  std::vector<std::uint8_t> buf(4096);
  for (std::uint32_t line = 0; line < lines; ++line) {
    for (int c = 0; c < 2; ++c) {
      (void)reader.CopyMsepLine(static_cast<int>(line), buf.data(), c);
      (void)reader.MergeMsepLine(static_cast<int>(line), buf.data(), c);
      (void)reader.CutRightEdge(line, buf.data(), c);
      (void)reader.ApplyDownMask(line, buf.data(), c);
    }
  }
}

}  // namespace

PC_FUZZ_TARGET(tile_edges) {
  pcfuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  std::unique_ptr<CGarnockVirtual> reader(pcfuzz::NewReader());
  if ((mode & 1) == 0) {
    // The name decides: tile or plain job, and which tile.
    std::string name(in.Block(64));
    for (char& c : name) {
      if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    if (name.empty() || name == "." || name == "..") name.assign(1, 'x');
    const int tilesPerRow = static_cast<std::int8_t>(in.Byte());
    const int tileCount = static_cast<std::int8_t>(in.Byte());
    const int tiled = OpenTile(*reader, TilePath(name), tilesPerRow, tileCount);
    if (tiled == 0) FUZZ_CHECK(reader->HasDownTile() == 0 && reader->HasRightFile() == 0);
    PrintTile(*reader);
    reader->FreeMsepBuffers();
    std::filesystem::remove(pcfuzz::ProgramFolder() / "tiles" / name);
    return 0;
  }
  // Tile 6 of rows of 4 reads tile 2's lower edge and tile 5's right edge.
  pcfuzz::PutFile("MultipleEclosionTemp\\t_2_Down.msep", in.Block(4096));
  pcfuzz::PutFile("MultipleEclosionTemp\\t_5_Right.msep", in.Rest());
  FUZZ_CHECK(OpenTile(*reader, TilePath("t_6.prn"), kTilesPerRow, kTileCount) == 1);
  FUZZ_CHECK(reader->HasDownTile() == 1 && reader->HasRightTile() == 1);
  PrintTile(*reader);
  if (reader->HasDownFile() == 2) FUZZ_CHECK(reader->WriteDownMsepFile() == 1);
  if (reader->HasRightFile() == 2) FUZZ_CHECK(reader->WriteRightMsepFile() == 1);
  std::vector<std::uint8_t> written(4096);
  const bool wroteDown = reader->HasDownFile() == 2;
  reader->FreeMsepBuffers();

  // Tile 10 reads what tile 6 left below it, row for row.
  if (wroteDown) {
    std::unique_ptr<CGarnockVirtual> below(pcfuzz::NewReader());
    FUZZ_CHECK(OpenTile(*below, TilePath("t_10.prn"), kTilesPerRow, kTileCount) == 1);
    FUZZ_CHECK(below->HasDownTile() == 1);
    for (int line = 0; line < below->GetDownBandLines(); ++line) {
      std::fill(written.begin(), written.end(), 0);
      FUZZ_CHECK(below->MergeMsepLine(line, written.data(), 0) == 1);
    }
    below->FreeMsepBuffers();
  }
  return 0;
}
