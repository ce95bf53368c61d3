// Opening jobs of every dialect, whole and as section files, and refusing bad files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/prn_header.h"
#include "platform/last_error.h"
#include "reader/save_ink_pattern.h"
#include "reader_fixture.h"

using testsupport::MakePrnHeader;
using testsupport::PrnFileWriter;

namespace {

struct DialectCase {
  int dialect;
  std::uint32_t bits;
};

}  // namespace

// The same job read from one file and from its sections gives the writer's bytes, in every dialect.
TEST_F(ReaderTest, EveryDialectReadsTheSameRowsWholeAndFromSections) {
  for (const DialectCase dc : {DialectCase{1, 2}, DialectCase{2, 1}, DialectCase{3, 2}, DialectCase{4, 2}}) {
    SCOPED_TRACE("dialect " + std::to_string(dc.dialect));
    auto h = MakePrnHeader(100, 10, 3, dc.bits);
    PrnFileWriter writer(dc.dialect, h);
    const std::string job = PathOf("job" + std::to_string(dc.dialect) + ".prn");
    writer.WriteWhole(job);
    writer.WriteSections(job, 4);

    for (int kind : {0, 1}) {
      SCOPED_TRACE(kind == 0 ? "whole file" : "section files");
      ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), kind), 1) << platform::LastError();
      EXPECT_EQ(reader_->GetHeaderKind(), dc.dialect);
      reader_->SetSectionMode(kind, 4);
      // Backwards as well: a section is mapped again after the reader moved on.
      for (int y = 9; y >= 0; --y)
        for (int c = 0; c < 3; ++c) ASSERT_TRUE(RowMatches(h, y, c));
      ASSERT_TRUE(RowMatches(h, 3, 2));
      ASSERT_TRUE(RowMatches(h, 4, 0));  // line L-1 then line L: next section file
      std::uint64_t stored = 0;
      reader_->SetAllSectionsReceived();
      EXPECT_EQ(reader_->GetStoredByteCount(&stored), 1);
      EXPECT_EQ(stored, writer.FileSize());
    }
  }
}

// The reader keeps only the canonical header: a "ZUDO" job's width and height come from their own
// places, a "wekt" colour count is 16 bits, a first word of 0 is dialect 2.
TEST_F(ReaderTest, ConvertedHeadersDriveTheRowLayout) {
  auto h = MakePrnHeader(64, 5, 2);
  h.dwWidth = 64;
  {
    // "wekt" with garbage in the upper half of the colour word: 2 colours, not 0xABCD0002.
    PrnFileWriter writer(4, h);
    writer.WriteWhole(PathOf("w.prn"));
    std::fstream f(PathOf("w.prn"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(30);
    f.write("\xCD\xAB", 2);
  }
  ASSERT_EQ(reader_->OpenPrintFile(PathOf("w.prn").c_str(), 0), 1);
  EXPECT_TRUE(RowMatches(h, 4, 1));
  EXPECT_EQ(reader_->ReadColorRow(0, std::vector<std::uint8_t>(h.dwBytesPerLine).data(), 2), 0);

  auto tall = MakePrnHeader(32, 40, 1);  // width 32 != height 40: a swap would misplace every row
  PrnFileWriter(3, tall).WriteWhole(PathOf("z.prn"));
  ASSERT_EQ(reader_->OpenPrintFile(PathOf("z.prn").c_str(), 0), 1);
  EXPECT_EQ(reader_->GetHeaderKind(), 3);
  EXPECT_TRUE(RowMatches(tall, 39, 0));

  tall.dwMagic = 0;
  PrnFileWriter(2, tall).WriteWhole(PathOf("zero.prn"));
  ASSERT_EQ(reader_->OpenPrintFile(PathOf("zero.prn").c_str(), 0), 1);
  EXPECT_EQ(reader_->GetHeaderKind(), 2);
  EXPECT_TRUE(RowMatches(tall, 39, 0));
}

// Bad files are refused with a clear last error and leave a reader that still works.
TEST_F(ReaderTest, RefusesFilesThatCannotBeJobs) {
  auto h = MakePrnHeader(64, 4, 1);
  std::uint8_t header[prn::kLargestHeader];
  const auto writeBytes = [&](const std::string& name, int dialect, std::size_t keep) {
    prn::EncodeHeader(dialect, h, header);
    folder_.Write(name, std::string(reinterpret_cast<const char*>(header), keep));
  };
  writeBytes("empty.prn", 1, 0);
  writeBytes("short64.prn", 1, 63);
  writeBytes("short48.prn", 2, 47);
  writeBytes("short84.prn", 3, 83);
  writeBytes("tiny.prn", 1, 3);
  writeBytes("short.prn~section000.emp", 3, 60);
  auto noWidth = h;
  noWidth.dwWidth = 0;
  PrnFileWriter(1, noWidth).WriteWhole(PathOf("nowidth.prn"));

  struct Case {
    const char* name;
    int kind;
    std::uint32_t error;
    bool failsAtFile;  // else the header was taken and only the job is refused
  } cases[] = {
      {"", 0, EINVAL, true},
      {"absent.prn", 0, ENOENT, true},
      {"empty.prn", 0, ENODATA, true},
      {"short64.prn", 0, ENODATA, true},
      {"short48.prn", 0, ENODATA, true},
      {"short84.prn", 0, ENODATA, true},
      {"tiny.prn", 0, ENODATA, true},
      {"short.prn", 2, ENODATA, true},
      {"absent.prn", 3, ENOENT, true},
      {"nowidth.prn", 0, EINVAL, false},
  };
  std::vector<std::uint8_t> row(64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SetLastError(0);
    const std::string path = *c.name ? PathOf(c.name) : "";
    EXPECT_EQ(reader_->OpenPrintFile(path.c_str(), c.kind), 0);
    EXPECT_EQ(platform::LastError(), c.error);
    if (c.failsAtFile) {
      EXPECT_EQ(reader_->ReadColorRow(0, row.data(), 0), 0);
      std::uint64_t stored = 77;
      EXPECT_EQ(reader_->GetStoredByteCount(&stored), 0);
      EXPECT_EQ(stored, 0u);
    }
  }
  PrnFileWriter(1, h).WriteWhole(PathOf("good.prn"));
  ASSERT_EQ(reader_->OpenPrintFile(PathOf("good.prn").c_str(), 0), 1);
  EXPECT_TRUE(RowMatches(h, 3, 0));
}

// Rows that do not exist are refused rather than read from some other place of the file.
TEST_F(ReaderTest, RefusesRowsOutsideTheImage) {
  auto h = MakePrnHeader(64, 4, 2);
  PrnFileWriter writer(1, h);
  writer.WriteWhole(PathOf("job.prn"));
  {
    std::ofstream tail(PathOf("job.prn"), std::ios::app | std::ios::binary);
    tail << std::string(1000, 'x');
  }
  ASSERT_EQ(reader_->OpenPrintFile(PathOf("job.prn").c_str(), 0), 1);
  std::vector<std::uint8_t> row(h.dwBytesPerLine);
  for (auto [line, colour] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 2}, {1 << 30, 0}}) {
    platform::SetLastError(0);
    EXPECT_EQ(reader_->ReadColorRow(line, row.data(), colour), 0) << line << "/" << colour;
    EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(EINVAL));
  }
  EXPECT_EQ(reader_->ReadColorRow(0, nullptr, 0), 0);
  EXPECT_TRUE(RowMatches(h, 3, 1));
}

// The pattern of the data's bit depth is loaded in full at every open; without it the open fails
// although the header was taken.
TEST_F(ReaderTest, SaveInkPatternFollowsTheBitDepth) {
  for (std::uint32_t bits : {1u, 2u}) {
    auto h = MakePrnHeader(256, 2, 1, bits);
    PrnFileWriter(1, h).WriteWhole(PathOf("job.prn"));
    ASSERT_EQ(reader_->OpenPrintFile(PathOf("job.prn").c_str(), 0), 1);
    EXPECT_EQ(reader_->IsSaveInkPatternLoaded(), 1);
    const auto expected = saveink::MakePattern(static_cast<int>(bits));
    EXPECT_EQ(std::memcmp(reader_->GetSaveInkPattern(), expected.data(), expected.size()), 0) << bits;
  }

  std::filesystem::resize_file(folder_ / "SpecialPRN/SaveTavenor_2.prn", 1000);
  auto h = MakePrnHeader(256, 2, 1, 2);
  PrnFileWriter(3, h).WriteWhole(PathOf("z.prn"));
  EXPECT_EQ(reader_->OpenPrintFile(PathOf("z.prn").c_str(), 0), 0);
  EXPECT_EQ(reader_->GetHeaderKind(), 3);
  EXPECT_EQ(reader_->IsSaveInkPatternLoaded(), 0);
  EXPECT_TRUE(RowMatches(h, 1, 0));  // the job itself stays readable

  std::filesystem::remove(folder_ / "SpecialPRN/SaveTavenor_1.prn");
  PrnFileWriter(1, MakePrnHeader(256, 2, 1, 1)).WriteWhole(PathOf("one.prn"));
  EXPECT_EQ(reader_->OpenPrintFile(PathOf("one.prn").c_str(), 0), 0);
  EXPECT_EQ(reader_->IsSaveInkPatternLoaded(), 0);
}
