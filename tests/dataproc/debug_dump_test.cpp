// Debug dumps: byte-exact 1-bit, 2-bit and two-plane files, and the dump volume's rules (unset root,
// free space asked once per pass, names on drive E: only).
#include "dataproc/debug_dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "common/atomic_file.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;
using DumpBytes = std::vector<std::uint8_t>;

// Low byte first whatever the host's byte order: 1078 (0x0436) goes out through Le32 as 36 04 00
// 00.
void Le16(DumpBytes& b, std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void Le32(DumpBytes& b, std::uint32_t v) { Le16(b, v & 0xFFFF), Le16(b, v >> 16); }

// The two headers as a bitmap reader expects them.
DumpBytes Headers(std::uint32_t width, std::uint32_t height, std::uint16_t bits, std::uint32_t pixelBytes) {
  // Pixel data starts after the 14-byte file header, the 40-byte info header and a colour table of
  // 4-byte entries: 54 + 256 x 4 = 1078, or 54 + 2 x 4 = 62. The bits argument is the depth of the
  // file, so the 2-bit sources below pass 8.
  const std::uint32_t offset = bits == 8 ? 1078 : 62;
  DumpBytes b = {'B', 'M'};
  Le32(b, pixelBytes + offset);
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, 40);
  Le32(b, width);
  Le32(b, height);
  Le16(b, 1);
  Le16(b, bits);
  Le32(b, 0);
  Le32(b, pixelBytes);
  Le32(b, 2834);
  Le32(b, 2834);
  Le32(b, 0);
  Le32(b, 0);
  if (bits == 8) {
    // The grey table runs backwards, index 0 white and index 255 black, so a larger dot value
    // shows darker. The two-entry table below does the same for 1 bit.
    for (int i = 0; i < 256; ++i)
      b.insert(b.end(), {std::uint8_t(255 - i), std::uint8_t(255 - i), std::uint8_t(255 - i), 0});
  } else {
    b.insert(b.end(), {255, 255, 255, 0, 0, 0, 0, 0});
  }
  return b;
}

DumpBytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return DumpBytes(std::istreambuf_iterator<char>(in), {});
}

class DebugDump : public ::testing::Test {
 protected:
  // Must stay declared before file, whose initializer uses it; members are initialized in
  // declaration order.
  testsupport::TempProgramFolder folder;
  fs::path file = folder / "dump/x.bmp";
};

TEST_F(DebugDump, OneBitFileIsByteExact) {
  // Padded rows are copied with their padding; packed rows are padded with zeros.
  const std::uint8_t padded[] = {0xC0, 0x40, 0x00, 0x00, 0x01, 0x80, 0xAA, 0x55};
  // Ten pixels fill 2 bytes, which a 4-byte row alignment pads to 4. The nonzero padding AA 55 in
  // the second row proves that source padding is carried over.
  ASSERT_EQ(dataproc::SaveDib(file, padded, 10, 2, 1, 0, 4), dataproc::kDumpWritten);
  DumpBytes expected = Headers(10, 2, 1, 8);
  expected.insert(expected.end(), std::begin(padded), std::end(padded));
  EXPECT_EQ(ReadAll(file), expected);

  const std::uint8_t packed[] = {0xC0, 0x40, 0x01, 0x80};
  // With alignment 1 the source rows are 2 bytes apart while the file's rows stay 4, so the second
  // row must be read from offset 2.
  ASSERT_EQ(dataproc::SaveDib(file, packed, 10, 2, 1, 0, 1), dataproc::kDumpWritten);
  expected = Headers(10, 2, 1, 8);
  expected.insert(expected.end(), {0xC0, 0x40, 0, 0, 0x01, 0x80, 0, 0});
  EXPECT_EQ(ReadAll(file), expected);
}

TEST_F(DebugDump, TwoBitFileShowsFourGreyLevels) {
  const std::uint8_t row[] = {0xE4, 0x40, 0x00, 0x00};  // pixels 3, 2, 1, 0, 1
  ASSERT_EQ(dataproc::SaveDib(file, row, 5, 1, 2, 0, 4), dataproc::kDumpWritten);
  DumpBytes expected = Headers(5, 1, 8, 8);
  // Each 2-bit value v becomes the byte 85 x v: 0xE4 is 3, 2, 1, 0, giving 255, 170, 85, 0. The
  // five pixel bytes are then padded to 8.
  expected.insert(expected.end(), {255, 170, 85, 0, 85, 0, 0, 0});
  EXPECT_EQ(ReadAll(file), expected);
}

TEST_F(DebugDump, TwoPlaneFileJoinsHighAndLowBits) {
  // Packed planes of one byte each: row 0 high 10100, low 11000; row 1 high 11111, low 00001.
  const std::uint8_t planes[] = {0xA0, 0xC0, 0xF8, 0x08};
  ASSERT_EQ(dataproc::SaveDib(file, planes, 5, 2, 2, 1, 1), dataproc::kDumpWritten);
  DumpBytes expected = Headers(5, 2, 8, 16);
  // A dot is 2 x high + low: row 0 gives 3, 1, 2, 0, 0 and row 1 gives 2, 2, 2, 2, 3, each scaled
  // by 85 and padded to 8 bytes.
  expected.insert(expected.end(), {255, 85, 170, 0, 0, 0, 0, 0, 170, 170, 170, 170, 255, 0, 0, 0});
  EXPECT_EQ(ReadAll(file), expected);
}

// A dump is replaced only whole: a power cut before the rename keeps the old dump.
TEST_F(DebugDump, ADumpIsReplacedOnlyWhole) {
  const std::uint8_t row[4] = {0x1B, 0xE4, 0, 0};
  ASSERT_EQ(dataproc::SaveDib(file, row, 5, 1, 2, 0, 4), dataproc::kDumpWritten);
  const DumpBytes before = ReadAll(file);
  atomicfile::SetBeforeRenameHookForTests([](const fs::path&, const fs::path&) { return false; });
  const std::uint8_t other[4] = {0xFF, 0xFF, 0, 0};
  // Not an ASSERT: an early return here would leave the global hook set for later tests.
  EXPECT_NE(dataproc::SaveDib(file, other, 5, 1, 2, 0, 4), dataproc::kDumpWritten);
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(ReadAll(file), before);
  // The folder may hold nothing but the dump, so a temporary file from the failed save is caught
  // too.
  for (const auto& e : fs::directory_iterator(file.parent_path())) EXPECT_EQ(e.path(), file) << "left behind";
}

TEST_F(DebugDump, RefusesBadArgumentsAndUncreatableFiles) {
  const std::uint8_t row[4] = {};
  // Each of these three calls breaks one argument: depth 3, no data, width 0.
  EXPECT_EQ(dataproc::SaveDib(file, row, 5, 1, 3, 0, 4), dataproc::kDumpBadArguments);
  EXPECT_EQ(dataproc::SaveDib(file, nullptr, 5, 1, 1, 0, 4), dataproc::kDumpBadArguments);
  EXPECT_EQ(dataproc::SaveDib(file, row, 0, 1, 1, 0, 4), dataproc::kDumpBadArguments);
  folder.Write("blocker", "");  // a file where the folder should be
  EXPECT_EQ(dataproc::SaveDib(folder / "blocker/x.bmp", row, 5, 1, 1, 0, 4), dataproc::kDumpNotWritten);
  EXPECT_FALSE(fs::exists(file));
}

// A dump shows no more pixels than its rows hold in whole words, whatever width it is asked for.
TEST(DumpPixels, NeverShowsMoreThanTheRowHolds) {
  // The limit is whole 4-byte words x 32 / bits: 31 bytes hold 7 words, so 7 x 32 / 2 = 112
  // pixels, and 3 bytes hold none. Depths other than 1 and 2 give 0, and the last case is capped
  // at the largest int.
  const struct {
    std::uint32_t width, rowBytes;
    int bits, pixels;
  } cases[] = {
      {100, 32, 2, 100}, {200, 32, 2, 128}, {200, 32, 1, 200},
      {300, 32, 1, 256}, {200, 31, 2, 112}, {100, 3, 2, 0},
      {100, 32, 4, 0},   {100, 32, 0, 0},   {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0x7FFFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dataproc::DumpPixels(c.width, c.rowBytes, c.bits), c.pixels) << c.width << " " << c.rowBytes;
}

TEST_F(DebugDump, VolumeResolvesDriveENamesBelowTheRoot) {
  dataproc::DumpVolume volume;
  volume.SetRoot(folder.Path());
  EXPECT_EQ(volume.Resolve("E:\\pemrix\\Read\\ReadPass_03_1color.bmp"),
            folder.Path() / "pemrix" / "Read" / "ReadPass_03_1color.bmp");
  EXPECT_EQ(volume.Resolve("e:\\pemrix\\sss01_0color.bmp"), folder.Path() / "pemrix" / "sss01_0color.bmp");
  EXPECT_TRUE(volume.Resolve("C:\\pemrix\\a.bmp").empty());
  // The two parent steps would climb out of the root, so the result is an empty path, as for a
  // foreign drive.
  EXPECT_TRUE(volume.Resolve("E:\\pemrix\\..\\..\\a.bmp").empty());
  volume.SetRoot({});
  EXPECT_TRUE(volume.Resolve("E:\\pemrix\\a.bmp").empty());
}

TEST_F(DebugDump, VolumeAsksForFreeSpaceOncePerPassAndNeverWhenUnset) {
  dataproc::DumpVolume volume;
  std::uint64_t free = 600ull << 20;
  int asked = 0;
  // The lambda captures free by reference, so later assignments change what the volume is told.
  volume.SetFreeSpaceQuery([&](const fs::path&) {
    ++asked;
    return std::optional<std::uint64_t>(free);
  });
  volume.SetRoot({});
  EXPECT_FALSE(volume.HasRoom(1));
  EXPECT_EQ(asked, 0);

  volume.SetRoot(folder.Path());
  EXPECT_TRUE(volume.HasRoom(1));
  EXPECT_TRUE(volume.HasRoom(1));
  EXPECT_EQ(asked, 1);
  // The limit is 500 MiB inclusive: one byte less is refused, exactly 500 MiB is accepted. Each
  // change comes with a new pass number, because a repeated one gets the remembered answer.
  free = (500ull << 20) - 1;
  EXPECT_FALSE(volume.HasRoom(2));
  EXPECT_EQ(asked, 2);
  free = 500ull << 20;
  EXPECT_TRUE(volume.HasRoom(3));

  volume.SetFreeSpaceQuery([&](const fs::path&) { return std::optional<std::uint64_t>(); });
  EXPECT_FALSE(volume.HasRoom(4));  // the volume cannot be asked: no dump
}

}  // namespace
