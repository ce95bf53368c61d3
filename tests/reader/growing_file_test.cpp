// The stored byte count of a whole file that is still being written: trusted only up to 64 MiB
// behind its end, until it has stood at its full size for three seconds, in every job.
#include <gtest/gtest.h>

#include <filesystem>

#include "reader_fixture.h"

using testsupport::MakePrnHeader;
using testsupport::PrnFileWriter;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

}  // namespace

class GrowingFileTest : public ReaderTest {
 protected:
  // Virtual time all but stands: the grace's edges are crossed by Advance alone, not by a slow machine.
  void SetUp() override {
    ReaderTest::SetUp();
    platform::clock::SetScale(1e-4);
  }
  // A 160 MiB job (160 lines of 1 MiB) of which only the size matters here.
  void MakeJob(const std::string& name, std::uint64_t size) {
    PrnFileWriter(1, header_).WriteLines(PathOf(name), 0);
    std::filesystem::resize_file(PathOf(name), size);
  }
  std::uint64_t Stored() {
    std::uint64_t n = 0;
    EXPECT_EQ(reader_->GetStoredByteCount(&n), 1);
    return n;
  }
  _VUNT_Prn_Image_Info header_ = MakePrnHeader(4 * kMiB, 160, 1);
  const std::uint64_t full_ = 64 + 160 * kMiB;
};

TEST_F(GrowingFileTest, TrustsAGrowingFileOnlyBehindItsEnd) {
  MakeJob("job.prn", 100 * kMiB);
  ASSERT_EQ(reader_->OpenPrintFile(PathOf("job.prn").c_str(), 0), 1);
  EXPECT_EQ(Stored(), 100 * kMiB);  // not marked growing: the file as it stands
  reader_->SetGrowingFile(1);
  EXPECT_EQ(Stored(), 36 * kMiB);
  std::filesystem::resize_file(PathOf("job.prn"), 60 * kMiB);
  EXPECT_EQ(Stored(), 60 * kMiB);

  std::filesystem::resize_file(PathOf("job.prn"), full_);
  EXPECT_EQ(Stored(), full_ - 64 * kMiB);
  platform::clock::Advance(3000);
  EXPECT_EQ(Stored(), full_ - 64 * kMiB);
  platform::clock::Advance(2);
  EXPECT_EQ(Stored(), full_);
}

// The grace belongs to each job: a second growing job seen at its full size waits again.
TEST_F(GrowingFileTest, EveryJobGetsTheFullSizeGrace) {
  for (const char* name : {"first.prn", "second.prn"}) {
    SCOPED_TRACE(name);
    MakeJob(name, full_);
    ASSERT_EQ(reader_->OpenPrintFile(PathOf(name).c_str(), 0), 1);
    EXPECT_EQ(Stored(), full_);  // a new job is not growing until the read loop says so
    reader_->SetGrowingFile(1);
    EXPECT_EQ(Stored(), full_ - 64 * kMiB);
    platform::clock::Advance(3001);
    EXPECT_EQ(Stored(), full_);
    reader_->ClosePrintFile(0);
  }
}
