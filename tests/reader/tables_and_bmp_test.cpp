// Mirror tables, the save-ink pattern's thinning, debug BMP files, and the slots not built yet.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "reader/save_ink_pattern.h"
#include "reader_fixture.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

TEST_F(ReaderTest, MirrorTablesReverseBitsAndPixels) {
  struct Case {
    std::uint8_t in, oneBit, twoBit;
  } cases[] = {{1, 128, 64},       {3, 192, 192},      {4, 32, 16},
               {0x1B, 0xD8, 0xE4}, {0x80, 0x01, 0x02}, {0xF0, 0x0F, 0x0F}};
  for (const Case& c : cases) {
    EXPECT_EQ(reader_->GetMirrorTable1Bit(c.in), c.oneBit) << int(c.in);
    EXPECT_EQ(reader_->GetMirrorTable2Bit(c.in), c.twoBit) << int(c.in);
  }
  for (int v = 0; v < 256; ++v) {
    const auto b = static_cast<std::uint8_t>(v);
    ASSERT_EQ(reader_->GetMirrorTable1Bit(reader_->GetMirrorTable1Bit(b)), b);
    ASSERT_EQ(reader_->GetMirrorTable2Bit(reader_->GetMirrorTable2Bit(b)), b);
  }
}

// Block b drops about b/255 of the drops, evenly, and never brings back a drop a lower block dropped.
TEST(SaveInkPattern, ThinsMonotonicallyAndEvenly) {
  const auto built = ReadFile(testsupport::DefaultProgramFolder() / "SpecialPRN/SaveTavenor_2.prn");
  const auto pattern = saveink::MakePattern(2);
  ASSERT_EQ(built.size(), 4u << 20);
  ASSERT_TRUE(built == pattern);
  ASSERT_EQ(saveink::MakePattern(1).size(), 2u << 20);
  const auto kept = [&](int block, int x0, int y0, int side) {
    int n = 0;
    for (int y = y0; y < y0 + side; ++y)
      for (int x = x0; x < x0 + side; ++x) {
        const std::uint8_t byte = pattern[block * 16384 + y * 64 + x / 4];
        const unsigned px = (byte >> (6 - 2 * (x % 4))) & 3u;
        EXPECT_TRUE(px == 0 || px == 3);
        n += px == 3;
      }
    return n;
  };
  EXPECT_EQ(kept(0, 0, 0, 256), 65536);
  EXPECT_EQ(kept(255, 0, 0, 256), 0);
  EXPECT_NEAR(kept(128, 0, 0, 256), 65536 * 127 / 255, 256);
  EXPECT_NEAR(kept(64, 96, 32, 16), 256 * 191 / 255, 8);  // even in any small patch
  for (int b = 1; b < 256; b += 17) {
    for (std::size_t i = 0; i < 16384; ++i) {
      ASSERT_EQ(pattern[b * 16384 + i] & ~pattern[(b - 1) * 16384 + i], 0) << b;
    }
  }
}

// An image is replaced only whole: a power cut before the rename keeps the old image.
TEST_F(ReaderTest, SaveBmpFileReplacesAnImageOnlyWhole) {
  const std::string path = PathOf("mask.bmp");
  const std::uint8_t first[2] = {0x1B, 0xE4};
  ASSERT_EQ(reader_->SaveBmpFile(path.c_str(), first, 8, 1, 2, 0), 0);
  std::ifstream in(path, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  atomicfile::SetBeforeRenameHookForTests(
      [](const std::filesystem::path&, const std::filesystem::path&) { return false; });
  const std::uint8_t second[2] = {0xFF, 0xFF};
  EXPECT_NE(reader_->SaveBmpFile(path.c_str(), second, 8, 1, 2, 0), 0);
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
}

TEST_F(ReaderTest, SaveBmpFileWritesBottomUpImages) {
  // 2 bits, 6 pixels x 2 lines; source rows 4 bytes apart.
  const std::uint8_t twoBit[] = {0x1B, 0xC0, 0, 0, /* line 1 */ 0xFF, 0x40, 0, 0};
  const auto grey = folder_ / "grey.bmp";
  ASSERT_EQ(reader_->SaveBmpFile(grey.c_str(), twoBit, 6, 2, 2, 0), 0);
  auto b = ReadFile(grey);
  ASSERT_EQ(b.size(), 1078u + 8 * 2);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), 1078u + 16);
  EXPECT_EQ(U32(b, 10), 1078u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 18), 6u);
  EXPECT_EQ(U32(b, 22), 2u);
  EXPECT_EQ(b[28], 8);
  EXPECT_EQ(U32(b, 34), 16u);
  EXPECT_EQ(U32(b, 38), 2834u);
  EXPECT_EQ(b[54 + 4 * 10], 245);  // palette entry 10: grey 245
  const std::uint8_t rows[] = {0, 85, 170, 255, 255, 0, 0, 0, /* line 1 */ 255, 255, 255, 255, 85, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(rows), std::end(rows), b.begin() + 1078));

  // Two 1-bit planes: pixel x has bit x as its high bit and bit width + x as its low bit.
  const std::uint8_t planes[] = {0b10111000, 0, 0, 0};  // 3 px: high bits 1,0,1, low bits 1,1,0
  ASSERT_EQ(reader_->SaveBmpFile(grey.c_str(), planes, 3, 1, 2, 1), 0);
  b = ReadFile(grey);
  EXPECT_EQ(b[1078], 255);
  EXPECT_EQ(b[1079], 85);
  EXPECT_EQ(b[1080], 170);

  const std::uint8_t oneBit[] = {0xAA, 0, 0, 0, 0x55, 0, 0, 0};
  const auto mono = folder_ / "mono.bmp";
  ASSERT_EQ(reader_->SaveBmpFile(mono.c_str(), oneBit, 8, 2, 1, 0), 0);
  b = ReadFile(mono);
  ASSERT_EQ(b.size(), 62u + 8);
  EXPECT_EQ(U32(b, 10), 62u);
  EXPECT_EQ(b[28], 1);
  EXPECT_EQ(U32(b, 54), 0x00FFFFFFu);
  EXPECT_EQ(U32(b, 58), 0u);
  EXPECT_TRUE(std::equal(std::begin(oneBit), std::end(oneBit), b.begin() + 62));

  EXPECT_EQ(reader_->SaveBmpFile((folder_ / "no/such/folder/x.bmp").c_str(), oneBit, 8, 2, 1, 0), 1);
  EXPECT_EQ(reader_->SaveBmpFile(mono.c_str(), nullptr, 8, 2, 1, 0), 8);
  EXPECT_EQ(reader_->SaveBmpFile(mono.c_str(), oneBit, 0, 2, 1, 0), 8);
  EXPECT_EQ(ReadFile(mono).size(), 70u);  // a refused write leaves the old file
}

// Feathering slots asked for data that was never built (a file that is not there) fail cleanly and
// report no neighbours.
TEST_F(ReaderTest, FeatheringSlotsWithoutDataFailCleanly) {
  char path[] = "job_1.prn";
  std::uint8_t line[64] = {};
  EXPECT_EQ(reader_->ReadSeamlessEclosionData(path, 10, 0, 0, 0), 0);
  EXPECT_EQ(reader_->ReadMultipleSeamlessEclosionData(path, 100, 0, 0, 0, 0, 1, 3, 9, 720), 0);
  EXPECT_EQ(reader_->CopyLineA(0, line, 0), 0);
  EXPECT_EQ(reader_->CopyLineB(0, line, 0), 0);
  EXPECT_EQ(reader_->ApplyVerSeamlessMask(0, line, 8), 0);
  EXPECT_EQ(reader_->GetSeamlessEclosionLine(), 0u);
  EXPECT_EQ(
      reader_->HasDownTile() + reader_->HasDownFile() + reader_->HasRightTile() + reader_->HasRightFile(), 0);
  EXPECT_EQ(reader_->GetMsepOffset(), 0);
  EXPECT_EQ(reader_->CutRightEdge(0, line, 0) + reader_->ApplyDownMask(0, line, 0), 0);
  EXPECT_EQ(reader_->CopyMsepLine(0, line, 0) + reader_->MergeMsepLine(0, line, 0), 0);
  EXPECT_EQ(reader_->WriteDownMsepFile() + reader_->WriteRightMsepFile(), 0);
  reader_->FreeLineBuffers();
  reader_->FreeMsepBuffers();
}

TEST_F(ReaderTest, FactoryNeedsSomewhereToStoreTheReader) {
  auto create = library_.Function<CreateObject_GARNOCKVIRTUAL_Fn>("CreateObject_GARNOCKVIRTUAL");
  EXPECT_EQ(create(nullptr), 0);
  auto set = library_.Function<SetReadCancel_GARNOCKVIRTUAL_Fn>("SetReadCancel_GARNOCKVIRTUAL");
  EXPECT_EQ(set(nullptr, nullptr, nullptr), 0);
}
