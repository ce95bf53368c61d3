// Jobs that arrive as section files: counting what has arrived, the stored byte count, deleting what
// has been printed, and a job set up before its section length is known.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/last_error.h"
#include "reader_fixture.h"

namespace fs = std::filesystem;
using testsupport::MakePrnHeader;
using testsupport::PrnFileWriter;

namespace {

std::uint64_t Stored(CGarnockVirtual& reader) {
  std::uint64_t n = 0;
  EXPECT_EQ(reader.GetStoredByteCount(&n), 1);
  return n;
}

}  // namespace

// 10 lines, 4 per section: 000 (header + 4 lines), 001 (4), 002 (2). A section counts only at its
// complete size, and only when a scan was armed.
TEST_F(ReaderTest, SectionsCountOnlyAtTheirCompleteSize) {
  auto h = MakePrnHeader(64, 10, 2);  // 16-byte rows, 32 bytes a line
  PrnFileWriter writer(3, h);         // 84-byte header
  const std::string job = PathOf("job.prn");
  writer.WriteSection(job, 4, 0);
  writer.WriteSection(job, 4, 1, 100);  // still being written
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 1), 1);
  reader_->SetSectionMode(1, 4);
  EXPECT_EQ(reader_->CountCompleteSections(), 1);
  EXPECT_EQ(Stored(*reader_), 84u + 4 * 32);

  writer.WriteSection(job, 4, 1);
  EXPECT_EQ(reader_->CountCompleteSections(), 1);  // not armed
  reader_->ArmSectionScan(1);
  EXPECT_EQ(reader_->CountCompleteSections(), 2);
  EXPECT_EQ(Stored(*reader_), 84u + 8 * 32);
  ASSERT_TRUE(RowMatches(h, 7, 1));
  ASSERT_EQ(reader_->ReadColorRow(8, std::vector<std::uint8_t>(16).data(), 0), 0);  // 002 not there yet

  // A last section of 4 lines instead of 2 is not the job's last section.
  fs::copy_file(prn::SectionFileName(job, 1), prn::SectionFileName(job, 2));
  reader_->ArmSectionScan(1);
  EXPECT_EQ(reader_->CountCompleteSections(), 2);
  writer.WriteSection(job, 4, 2);
  reader_->ArmSectionScan(1);
  EXPECT_EQ(reader_->CountCompleteSections(), 3);
  EXPECT_EQ(Stored(*reader_), writer.FileSize());
  ASSERT_TRUE(RowMatches(h, 9, 1));  // the section that failed before is read now
}

// One scan counts at most 51 sections; the next armed scan goes on from there.
TEST_F(ReaderTest, SectionScanIsIncremental) {
  auto h = MakePrnHeader(32, 60, 1);
  PrnFileWriter writer(1, h);
  const std::string job = PathOf("long.prn");
  writer.WriteSections(job, 1);
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 2), 1);
  reader_->SetSectionMode(2, 1);
  EXPECT_EQ(reader_->CountCompleteSections(), 51);
  EXPECT_EQ(reader_->CountCompleteSections(), 51);
  reader_->ArmSectionScan(1);
  EXPECT_EQ(reader_->CountCompleteSections(), 60);
  EXPECT_EQ(Stored(*reader_), writer.FileSize());
}

// A job shorter than one section is complete once its section 000 holds the header and its lines.
TEST_F(ReaderTest, JobShorterThanOneSectionCompletes) {
  auto h = MakePrnHeader(64, 3, 2);
  PrnFileWriter writer(2, h);
  const std::string job = PathOf("short.prn");
  writer.WriteSections(job, 256);
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 3), 1);
  reader_->SetSectionMode(3, 256);
  EXPECT_EQ(reader_->CountCompleteSections(), 1);
  EXPECT_EQ(Stored(*reader_), writer.FileSize());
  EXPECT_TRUE(RowMatches(h, 2, 1));
}

// Sections wholly before the two that hold the last consumed line go; nothing of other jobs does.
TEST_F(ReaderTest, DeletesOnlyConsumedSectionsOfThisJob) {
  auto h = MakePrnHeader(32, 1000, 1);
  PrnFileWriter writer(1, h);
  const std::string job = PathOf("job.prn");
  const std::string other = PathOf("job.prn2");  // a name that starts like the job's
  writer.WriteSections(job, 100);
  writer.WriteSections(other, 100);
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 1), 1);
  reader_->SetSectionMode(1, 100);
  const auto present = [&](const std::string& j) {
    std::string s;
    for (int k = 0; k < 10; ++k) s += fs::exists(prn::SectionFileName(j, k)) ? '1' : '0';
    return s;
  };
  reader_->DeleteUsedSections(0);
  reader_->DeleteUsedSections(200);  // s = 1: nothing before section 0
  EXPECT_EQ(present(job), "1111111111");
  reader_->DeleteUsedSections(350);
  EXPECT_EQ(present(job), "0011111111");
  reader_->DeleteUsedSections(420);
  EXPECT_EQ(present(job), "0011111111");
  reader_->DeleteUsedSections(550);
  EXPECT_EQ(present(job), "0000111111");

  // Closing with deletion takes the rest, also behind a section that never arrived.
  fs::remove(prn::SectionFileName(job, 9));
  reader_->ClosePrintFile(1);
  EXPECT_EQ(present(job), "0000000000");
  EXPECT_EQ(present(other), "1111111111");
}

// The read loop may delete and count before it sets the section length: nothing divides by zero,
// and nothing is deleted or counted on a guess.
TEST_F(ReaderTest, SectionJobBeforeItsSectionLengthIsSet) {
  auto h = MakePrnHeader(32, 10, 1);
  PrnFileWriter writer(1, h);
  const std::string job = PathOf("job.prn");
  writer.WriteSections(job, 2);
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 1), 1);
  reader_->DeleteUsedSections(9);
  EXPECT_EQ(reader_->CountCompleteSections(), 0);
  EXPECT_EQ(Stored(*reader_), 64u);
  std::vector<std::uint8_t> row(h.dwBytesPerLine);
  EXPECT_EQ(reader_->ReadColorRow(3, row.data(), 0), 0);
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(EINVAL));
  reader_->ClosePrintFile(1);
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(fs::exists(prn::SectionFileName(job, k))) << k;

  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 1), 1);
  reader_->SetSectionMode(1, 2);
  EXPECT_TRUE(RowMatches(h, 3, 0));
  EXPECT_EQ(reader_->CountCompleteSections(), 5);
}
