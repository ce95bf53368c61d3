// Neighbour-tile feathering: tiles printed one after another, each cutting its lower and right edge
// bands and printing what its upper and left neighbours left in their edge files.
#include <cstdio>

#include "feathering_fixture.h"

namespace fs = std::filesystem;

namespace {

// Expected neighbour state of a tile. The two Tile fields are 1 when there is a tile above
// (downTile) or to the left (rightTile) whose edge this one prints. The two File fields are 2 when
// this tile must leave an edge file for the tile below (downFile) or to the right (rightFile). 0
// means no such neighbour.
struct Flags {
  int downTile, downFile, rightTile, rightFile;
  bool operator==(const Flags&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << "{" << f.downTile << "," << f.downFile << "," << f.rightTile << "," << f.rightFile << "}";
}

// ORs one pixel into a packed row, leftmost pixel in the high bits, so the row must start zeroed
// and v must fit in the given bits. Pixel 5 at 2 bits: bit 10, so byte 1, shifted left by 8 - 2 -
// 2 = 4.
void PutPixel(std::uint8_t* row, std::size_t x, unsigned bits, unsigned v) {
  const std::size_t bit = x * bits;
  row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | v << (8 - bits - bit % 8));
}

}  // namespace

class TileTest : public FeatheringTest {
 protected:
  // A tile file of random data under the given name.
  std::string WriteTile(const std::string& rel, std::uint32_t width, std::uint32_t height, unsigned bits,
                        unsigned seed = 1, std::uint32_t colours = 2) {
    const auto h = testsupport::MakePrnHeader(width, height, colours, bits);
    return WriteJob(rel, h, RandomData(static_cast<std::size_t>(height) * colours * h.dwBytesPerLine, seed));
  }
  // Takes the path by value because the reader wants a writable char pointer. The number before
  // the extension in the file name decides which tile of the set it is.
  int ReadTile(std::string path, std::uint32_t bandLines, int tilesPerRow, int tileCount, int nDouble = 0,
               std::uint32_t printXDpi = 720) {
    return reader_->ReadMultipleSeamlessEclosionData(path.data(), bandLines, 360, nDouble, 0, 0, 3,
                                                     tilesPerRow, tileCount, printXDpi);
  }
  // Braced initialisers are evaluated left to right into the order of the fields of Flags, so the
  // four calls must stay in that order.
  Flags FlagsNow() {
    return {reader_->HasDownTile(), reader_->HasDownFile(), reader_->HasRightTile(), reader_->HasRightFile()};
  }
  // The edge files lie in the test's own program folder, not beside the tile.
  fs::path Edge(const std::string& name) const { return folder_ / ("MultipleEclosionTemp/" + name); }
};

TEST_F(TileTest, NeighboursFollowFromTheTileNumber) {
  struct Case {
    int n, perRow, count;
    Flags flags;
  };
  // Tiles are numbered from 1, row by row. Tile 6 of 9 with 3 per row is in row (6 - 1) / 3 = 1
  // and column 2: a tile above, one below, one to the left and none to the right, hence {1, 2, 1,
  // 0}.
  const Case cases[] = {
      {1, 3, 9, {0, 2, 0, 2}},
      {2, 3, 9, {0, 2, 1, 2}},
      {3, 3, 9, {0, 2, 1, 0}},
      {4, 3, 9, {1, 2, 0, 2}},
      {5, 3, 9, {1, 2, 1, 2}},
      {6, 3, 9, {1, 2, 1, 0}},
      {7, 3, 9, {1, 0, 0, 2}},
      {8, 3, 9, {1, 0, 1, 2}},
      {9, 3, 9, {1, 0, 1, 0}},
      // One tile per row: no left or right neighbours at all.
      {2, 1, 3, {1, 2, 0, 0}},
      // The last tile of a short last row has no right neighbour to leave its edge to.
      {8, 3, 8, {1, 0, 1, 0}},
      {7, 3, 8, {1, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tile " + std::to_string(c.n) + " of " + std::to_string(c.count));
    const std::string path = WriteTile("job_" + std::to_string(c.n) + ".prn", 48, 40, 2);
    ASSERT_EQ(ReadTile(path, 16, c.perRow, c.count), 1);
    EXPECT_EQ(FlagsNow(), c.flags);
    EXPECT_EQ(reader_->GetDownBandLines(), 16);
    EXPECT_EQ(reader_->GetRightBandWidth(), 16);
  }
  // Band sizes: whole 4-byte groups of pixels, doubled with white ink of type 0.
  const std::string big = WriteTile("big_1.prn", 256, 240, 2);
  // A group is 4 bytes: 16 pixels at 2 bits, 32 at 1 bit. Asking for 100 gives 112 = 7 × 16 at 2
  // bits, 224 when doubled, but 96 = 3 × 32 at 1 bit, so a band can also come out smaller than
  // asked. The 256 × 240 tile leaves room for the largest of them.
  ASSERT_EQ(ReadTile(big, 100, 3, 9), 1);
  EXPECT_EQ(reader_->GetDownBandLines(), 112);
  ASSERT_EQ(ReadTile(big, 100, 3, 9, 1), 1);
  EXPECT_EQ(reader_->GetRightBandWidth(), 224);
  const std::string mono = WriteTile("mono_1.prn", 256, 240, 1);
  ASSERT_EQ(ReadTile(mono, 100, 3, 9), 1);
  EXPECT_EQ(reader_->GetDownBandLines(), 96);
  EXPECT_TRUE(InitsMatchReleases());
}

TEST_F(TileTest, NamesAndLayoutsThatCannotBeTilesPrintAsPlainJobs) {
  // Only the resolution is wrong here. The name carries a valid tile number, so nothing else can
  // cause the refusal.
  auto noDpi = testsupport::MakePrnHeader(48, 40, 2, 2);
  noDpi.dwXDpi = 0;
  WriteJob("nodpi_2.prn", noDpi, RandomData(40 * 2 * noDpi.dwBytesPerLine, 3));
  struct Case {
    const char* name;
    std::string rel;
    std::uint32_t bandLines;
    int perRow, count;
  };
  const Case cases[] = {
      {"underscore in the folder only", "my_tiles/job5.prn", 16, 3, 9},
      {"tile number 0", "job_0.prn", 16, 3, 9},
      {"no number", "job_x.prn", 16, 3, 9},
      {"empty number", "job_.prn", 16, 3, 9},
      {"no tiles per row", "job_5.prn", 16, 0, 9},
      {"no tile count", "job_5.prn", 16, 3, 0},
      {"number past the count", "job_10.prn", 16, 3, 9},
      {"no resolution", "nodpi_2.prn", 16, 3, 9},
      {"no band", "job_5.prn", 0, 3, 9},
      {"band wider than the tile", "job_5.prn", 200, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file without a resolution is already written; writing it again here would give it a
    // valid header and void the case.
    if (c.rel != "nodpi_2.prn") WriteTile(c.rel, 48, 40, 2);
    // A good tile first: a refused one must not keep its state.
    ASSERT_EQ(ReadTile(WriteTile("good_5.prn", 48, 40, 2), 16, 3, 9), 1);
    EXPECT_EQ(ReadTile(PathOf(c.rel), c.bandLines, c.perRow, c.count), 0);
    EXPECT_EQ(FlagsNow(), (Flags{0, 0, 0, 0}));
    EXPECT_EQ(reader_->GetDownBandLines() + reader_->GetRightBandWidth() + reader_->GetMsepOffset(), 0);
  }
  EXPECT_TRUE(InitsMatchReleases());
}

TEST_F(TileTest, PaddedTilesAreShiftedByThePaddingOfTheTilesToTheirLeft) {
  // 40 pixels at 2 bits in 12-byte rows: 8 padding pixels per tile, at 1440 print dpi over 720.
  const std::pair<int, int> cases[] = {{1, 0}, {2, 16}, {3, 32}, {4, 0}, {5, 16}};
  for (auto [n, offset] : cases) {
    // The offset is the number of tiles to the left in the same row, times the padding, times the
    // ratio of the resolutions. Tile 3 has two tiles to its left: 2 × 8 × 1440 / 720 = 32. Tile 4
    // starts the second row, so it is back at 0.
    ASSERT_EQ(ReadTile(WriteTile("job_" + std::to_string(n) + ".prn", 40, 40, 2), 16, 3, 9, 0, 1440), 1);
    EXPECT_EQ(reader_->GetMsepOffset(), offset) << n;
  }
}

// One tile set. The width must fill whole 4-byte groups (48 pixels at 2 bits and 96 at 1 bit are
// both 12 bytes), and the band, after doubling, must not exceed the tile's width or height.
struct TileSetCase {
  const char* name;
  unsigned bits;
  std::uint32_t bandLines;
  int nDouble;
  bool paddedNames;
  std::uint32_t width, height;
};
// googletest finds this by argument-dependent lookup and shows the case's name instead of its raw
// bytes.
void PrintTo(const TileSetCase& c, std::ostream* os) { *os << c.name; }

class TileSet : public TileTest, public ::testing::WithParamInterface<TileSetCase> {};

// A 3 × 3 tile set printed the way the pass data processor assembles each tile's lines, placed on one
// canvas: every dot of the image is printed exactly once, and the tiles do share their edges.
TEST_P(TileSet, EveryDotOfTheImageIsPrintedOnce) {
  const TileSetCase& p = GetParam();
  const int P = 3, G = 9;
  const std::uint32_t K = 2, w = p.width, h = p.height, bits = p.bits;
  const auto header = testsupport::MakePrnHeader(w, h, K, bits);
  // The canvas places tiles exactly w pixels apart. Padding would give the later tiles an offset
  // that the placement below doesn't take into account.
  ASSERT_EQ(header.dwBytesPerLine * 8 / bits, w) << "the set is laid out without padding";
  const std::uint32_t GW = 3 * w, GH = 3 * h;
  std::mt19937 random(11);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(K) * GW * GH);
  for (auto& v : image) v = static_cast<std::uint8_t>(random() & ((1u << bits) - 1));
  auto at = [&](std::uint32_t c, std::uint32_t y, std::uint32_t x) -> std::size_t {
    return (static_cast<std::size_t>(c) * GH + y) * GW + x;
  };
  // Two tallies per pixel, because the sum alone isn't enough: a 2-bit value 3 printed as 1 by one
  // tile and 2 by another adds up correctly, yet two tiles printed it.
  std::vector<int> printed(image.size(), 0), printers(image.size(), 0);

  // The order matters: tile n reads the edge files that tiles n - 1 and n - 3 wrote in earlier
  // rounds.
  for (int n = 1; n <= G; ++n) {
    SCOPED_TRACE("tile " + std::to_string(n));
    const std::uint32_t r = (n - 1) / P, q = (n - 1) % P;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(h) * K * header.dwBytesPerLine, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t c = 0; c < K; ++c) {
        std::uint8_t* row = data.data() + (static_cast<std::size_t>(y) * K + c) * header.dwBytesPerLine;
        for (std::uint32_t x = 0; x < w; ++x) PutPixel(row, x, bits, image[at(c, r * h + y, q * w + x)]);
      }
    }
    char name[32];
    // With padded names the tile is job_05, but its edge files are named after job_5, and the
    // neighbours must still find each other.
    std::snprintf(name, sizeof name, p.paddedNames ? "job_%02d.prn" : "job_%d.prn", n);
    const std::string path = WriteJob(name, header, data);
    ASSERT_EQ(ReadTile(path, p.bandLines, P, G, p.nDouble), 1);
    ASSERT_EQ(reader_->OpenPrintFile(path.c_str(), 0), 1);
    const std::uint32_t N = static_cast<std::uint32_t>(reader_->GetDownBandLines());
    const bool downTile = reader_->HasDownTile() == 1, rightTile = reader_->HasRightTile() == 1;
    const bool downFile = reader_->HasDownFile() == 2, rightFile = reader_->HasRightFile() == 2;
    // N serves as both the height of the lower band and the width of the right band, in pixels; E
    // is that width in bytes. Two bits and N = 16 give E = 4.
    const std::uint32_t E = N * bits / 8, left = rightTile ? N : 0, top = downTile ? N : 0;
    // A borrowed left band widens each line and a borrowed upper band adds lines before the tile's
    // own. Tile 5 of the 2-bit set prints 40 + 16 = 56 lines of 12 + 4 = 16 bytes.
    const std::uint32_t lineBytes = header.dwBytesPerLine + (rightTile ? E : 0), T = h + top;
    ASSERT_EQ(reader_->GetMsepOffset(), 0);

    int borrowed = 0;  // dots this tile printed of its neighbours' images
    for (std::uint32_t M = 0; M < T; ++M) {
      for (std::uint32_t c = 0; c < K; ++c) {
        std::vector<std::uint8_t> line(lineBytes, 0);
        const int ci = static_cast<int>(c), Mi = static_cast<int>(M);
        // The left band goes to the front of the line, also in the lines borrowed from above,
        // which is how the corner shared by four tiles gets filled.
        if (rightTile) {
          ASSERT_EQ(reader_->CopyMsepLine(Mi, line.data(), ci), 1);
        }
        // The merge takes the line from its start, left band included, because the tile above is
        // in the same column and cut its lower edge from a line widened in the same way.
        if (downTile && M < N) {
          ASSERT_EQ(reader_->MergeMsepLine(Mi, line.data(), ci), 1);
        } else {
          // The tile's own row starts behind the left band. M - top can't wrap below zero: with a
          // tile above, this branch is reached only from M = N = top on.
          ASSERT_EQ(reader_->ReadColorRow(static_cast<int>(M - top), line.data() + (rightTile ? E : 0), ci),
                    1);
        }
        // The edges are cut from the finished line, so borrowed dots lying in this tile's right or
        // lower band are passed on too.
        if (rightFile) {
          ASSERT_EQ(reader_->CutRightEdge(M, line.data(), ci), 1);
        }
        // The last N lines printed are the tile's own last N rows. With a tile above, T - N equals
        // h, so no line is both borrowed from above and cut below as long as N is at most h.
        if (downFile && M >= T - N) {
          ASSERT_EQ(reader_->ApplyDownMask(M, line.data(), ci), 1);
        }
        for (std::uint32_t x = 0; x < left + w; ++x) {
          const unsigned v = Pixel(line.data(), x, bits);
          // Maps the widened line back to the image. For tile 5 at M = 0 and x = 0 with N = 16
          // this is row 40 - 16 = 24 and column 48 - 16 = 32, inside tile 1. A band is borrowed
          // only past the first row or column, so the unsigned result stays in range.
          const std::size_t i = at(c, r * h + M - top, q * w + x - left);
          printed[i] += static_cast<int>(v);
          if (v != 0) {
            ++printers[i];
            borrowed += x < left || M < top;
          }
        }
      }
    }
    // The edge files are written after the last line, when the cuts have collected the whole band,
    // and before the buffers holding it are freed.
    if (downFile) {
      EXPECT_EQ(reader_->WriteDownMsepFile(), 1);
    }
    if (rightFile) {
      EXPECT_EQ(reader_->WriteRightMsepFile(), 1);
    }
    reader_->FreeMsepBuffers();
    reader_->FreeLineBuffers();
    // Without this check a reader that feathered nothing would pass, since each tile printing just
    // its own image also prints each dot once.
    if (downTile || rightTile) {
      EXPECT_GT(borrowed, 0);
    }
  }

  int wrong = 0;
  // Stops after five wrong pixels, as one misplaced band would otherwise report thousands.
  for (std::size_t i = 0; i < image.size() && wrong < 5; ++i) {
    if (printed[i] != image[i] || printers[i] > 1) {
      ++wrong;
      // Undoes the index: column i % GW, then row, then colour. The conversion to int prints the
      // value as a number, not as a character.
      ADD_FAILURE() << "pixel " << i % GW << "," << i / GW % GH << " colour " << i / GW / GH << ": "
                    << printers[i] << " prints, " << printed[i] << " of " << int{image[i]};
    }
  }
  // Edge files under the plain tile number, for the tiles that have a neighbour below or to the right.
  for (int n = 1; n <= G; ++n) {
    // In a full 3 × 3 set tiles 1 to 6 have a tile below, and each tile except 3, 6 and 9 has one
    // to its right.
    EXPECT_EQ(fs::exists(Edge("job_" + std::to_string(n) + "_Down.msep")), n <= G - P) << n;
    EXPECT_EQ(fs::exists(Edge("job_" + std::to_string(n) + "_Right.msep")), n % P != 0) << n;
  }
  EXPECT_TRUE(InitsMatchReleases());
}

INSTANTIATE_TEST_SUITE_P(Sets, TileSet,
                         ::testing::Values(TileSetCase{"two_bit", 2, 16, 0, false, 48, 40},
                                           TileSetCase{"one_bit_padded_names", 1, 32, 0, true, 96, 64},
                                           TileSetCase{"two_bit_doubled", 2, 16, 1, false, 48, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lower edge file as the next tile finds it: a file of another size or layout is ignored, a tile
// that cannot build its masks leaves none (and removes its old one), and the tile below still prints.
TEST_F(TileTest, LowerEdgeFilesThatDoNotFitAreIgnored) {
  const std::uint32_t N = 16;
  // Tile 4 lies directly above tile 7, and both are in the first column, so no left band widens
  // their lines.
  const std::string upper = WriteTile("job_4.prn", 48, 40, 2);
  const std::string lower = WriteTile("job_7.prn", 48, 40, 2);
  const auto bpl = testsupport::MakePrnHeader(48, 40, 2, 2).dwBytesPerLine;
  auto printUpperEdge = [&] {
    ASSERT_EQ(ReadTile(upper, 16, 3, 9), 1);
    for (std::uint32_t M = 40; M < 40 + N; ++M) {  // tile 4 prints 40 + N lines
      for (int c = 0; c < 2; ++c) {
        std::vector<std::uint8_t> line(bpl, 0xFF);
        ASSERT_EQ(reader_->ApplyDownMask(M, line.data(), c), 1);
      }
    }
    ASSERT_EQ(reader_->WriteDownMsepFile(), 1);
  };
  // Counts the dots that tile 7 takes over from tile 4 in colour 1. It returns a value, so it uses
  // EXPECT: the fatal ASSERT macros work only in functions returning void.
  auto lowerBandBits = [&] {
    EXPECT_EQ(ReadTile(lower, 16, 3, 9), 1);
    int bitsSet = 0;
    for (std::uint32_t M = 0; M < N; ++M) {
      std::vector<std::uint8_t> line(bpl, 0);
      EXPECT_EQ(reader_->MergeMsepLine(static_cast<int>(M), line.data(), 1), 1);
      for (auto b : line) bitsSet += __builtin_popcount(b);
    }
    return bitsSet;
  };

  printUpperEdge();
  EXPECT_GT(lowerBandBits(), 0);

  auto file = ReadAll(Edge("job_4_Down.msep"));
  // 64 header bytes and 16 rows × 2 colours × 12 bytes make 448. The change below leaves that size
  // alone, so header and content no longer agree.
  ASSERT_EQ(file.size(), 64u + N * 2 * bpl);
  file[16] = 17;  // 17 rows promised
  folder_.Write("MultipleEclosionTemp/job_4_Down.msep", std::string(file.begin(), file.end()));
  EXPECT_EQ(lowerBandBits(), 0);

  printUpperEdge();
  TemplateTestSetFailures(0, 1);
  ASSERT_EQ(ReadTile(upper, 16, 3, 9), 1);
  // Tile 4 still prints its upper neighbour's band but promises no edge files, as it can't cut its
  // edges.
  EXPECT_EQ(FlagsNow(), (Flags{1, 0, 0, 0}));
  // Tile 4 now prints its lower edge whole. Had the old file stayed, tile 7 would print some of
  // those dots a second time.
  EXPECT_FALSE(fs::exists(Edge("job_4_Down.msep")));
  EXPECT_EQ(reader_->WriteDownMsepFile(), 0);
  TemplateTestSetFailures(0, 0);
  EXPECT_EQ(lowerBandBits(), 0);
  EXPECT_TRUE(InitsMatchReleases());

  // Without the library at all the tile still prints its upper neighbour's band.
  printUpperEdge();
  TemplateTestSetFailures(1, 0);
  ASSERT_EQ(ReadTile(lower, 16, 3, 9), 1);
  // Tile 7 normally leaves a file for tile 8. Without masks that flag drops to 0, while the band
  // from above, which needs no mask, remains.
  EXPECT_EQ(FlagsNow(), (Flags{1, 0, 0, 0}));
  std::vector<std::uint8_t> line(bpl, 0);
  int bitsSet = 0;
  for (std::uint32_t M = 0; M < N; ++M) {
    ASSERT_EQ(reader_->MergeMsepLine(static_cast<int>(M), line.data(), 0), 1);
    for (auto b : line) bitsSet += __builtin_popcount(b);
  }
  EXPECT_GT(bitsSet, 0);
  EXPECT_TRUE(InitsMatchReleases());
}

// Lines wider than the template: the lower edge mask is taken again after 7200 pixels, and the kept
// part and the part in the edge file still add up to the line.
TEST_F(TileTest, WideLinesSplitCompletelyAtTheLowerEdge) {
  const std::uint32_t w = 7400, h = 20, N = 16, K = 2;
  const std::string path = WriteTile("wide_1.prn", w, h, 2);
  // One tile per row and two in all: tile 1 has only a lower neighbour, so just the lower edge
  // mask is at work.
  ASSERT_EQ(ReadTile(path, 16, 1, 2), 1);
  ASSERT_EQ(FlagsNow(), (Flags{0, 2, 0, 0}));
  const auto bpl = testsupport::MakePrnHeader(w, h, K, 2).dwBytesPerLine;
  // The cut works on the buffer it is given, so these rows needn't be those of the tile file. They
  // are laid out line by line with the colours in turn, as in the edge file, which allows the byte
  // by byte comparison below.
  const auto original = RandomData(static_cast<std::size_t>(N) * K * bpl, 5);
  std::vector<std::uint8_t> kept = original;
  for (std::uint32_t row = 0; row < N; ++row) {
    for (std::uint32_t c = 0; c < K; ++c) {
      ASSERT_EQ(reader_->ApplyDownMask(h - N + row, kept.data() + (row * K + c) * bpl, static_cast<int>(c)),
                1);
    }
  }
  ASSERT_EQ(reader_->WriteDownMsepFile(), 1);
  const auto file = ReadAll(Edge("wide_1_Down.msep"));
  ASSERT_EQ(file.size(), 64 + original.size());
  _VUNT_Prn_Image_Info written;
  std::memcpy(&written, file.data(), 64);
  EXPECT_EQ(written.dwMagic, prn::kMagicVunt);
  EXPECT_EQ(written.dwBytesPerLine, bpl);
  // The header describes the band and not the tile: 16 rows, at the tile's full width and row
  // length.
  EXPECT_EQ(written.dwHeight, N);
  EXPECT_EQ(written.dwWidth, w);
  EXPECT_EQ(written.dwColorNum, K);
  // Nothing is lost (OR gives the original) and nothing is printed twice (AND is zero), checked
  // over whole rows, padding bytes included.
  for (std::size_t i = 0; i < original.size(); ++i) {
    ASSERT_EQ(file[64 + i] | kept[i], original[i]) << i;
    ASSERT_EQ(file[64 + i] & kept[i], 0) << i;
  }
}

TEST_F(TileTest, LineSlotsStayInsideTheTile) {
  const std::string path = WriteTile("job_5.prn", 48, 40, 2);
  ASSERT_EQ(ReadTile(path, 16, 3, 9), 1);
  // Tile 5 has all four neighbours. Its lines run from 0 to 55, the lower band from 40 to 55 and
  // the upper band from 0 to 15; the calls below try both sides of these limits.
  const std::uint32_t T = 40 + 16;
  std::vector<std::uint8_t> line(64, 0);
  EXPECT_EQ(reader_->CutRightEdge(T - 1, line.data(), 1), 1);
  EXPECT_EQ(reader_->CutRightEdge(T, line.data(), 0), 0);
  EXPECT_EQ(reader_->CutRightEdge(0, line.data(), 2), 0);
  EXPECT_EQ(reader_->CutRightEdge(0, nullptr, 0), 0);
  EXPECT_EQ(reader_->ApplyDownMask(T - 16, line.data(), 0), 1);
  EXPECT_EQ(reader_->ApplyDownMask(T - 17, line.data(), 0), 0);
  EXPECT_EQ(reader_->ApplyDownMask(T, line.data(), 0), 0);
  EXPECT_EQ(reader_->CopyMsepLine(static_cast<int>(T), line.data(), 0), 0);
  EXPECT_EQ(reader_->CopyMsepLine(-1, line.data(), 0), 0);
  EXPECT_EQ(reader_->MergeMsepLine(16, line.data(), 0), 0);
  EXPECT_EQ(reader_->MergeMsepLine(0, line.data(), -1), 0);

  // An edge file that cannot be written is reported.
  fs::remove_all(folder_ / "MultipleEclosionTemp");
  // A plain file now has the folder's name, so the edge files have nowhere to go.
  folder_.Write("MultipleEclosionTemp", "a file where the folder was");
  EXPECT_EQ(reader_->WriteDownMsepFile(), 0);
  EXPECT_EQ(reader_->WriteRightMsepFile(), 0);
  reader_->FreeMsepBuffers();
  EXPECT_EQ(reader_->CutRightEdge(0, line.data(), 0), 0);
  EXPECT_EQ(reader_->WriteDownMsepFile(), 0);
}
