// Rows served through one mapped window: window edges, files that grow under the reader, files cut
// short under it, the bounded retry and its cancel, and offsets beyond 4 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/last_error.h"
#include "reader_fixture.h"

using testsupport::MakePrnHeader;
using testsupport::PrnFileWriter;

// Granularity 16: a whole-file window is 16000 bytes, a section window 16384.
constexpr std::uint32_t kSmallGranularity = 16;

// Rows of 3 × 1000 bytes after a 64-byte header: some rows straddle a window edge, some start exactly
// on one, some lie wholly in the window after the current view.
TEST_F(ReaderTest, RowsAcrossWindowEdgesInAnyOrder) {
  platform::SetAllocationGranularity(kSmallGranularity);
  auto h = MakePrnHeader(4000, 40, 3);  // 1000 bytes a row, file 120064 bytes: 8 windows
  PrnFileWriter writer(1, h);
  const std::string job = PathOf("job.prn");
  writer.WriteWhole(job);
  writer.WriteSections(job, 7);
  for (int kind : {0, 2}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), kind), 1);
    reader_->SetSectionMode(kind, 7);
    for (int y = 0; y < 40; ++y)
      for (int c = 0; c < 3; ++c) ASSERT_TRUE(RowMatches(h, y, c));
    // Jumps back and forth over several windows.
    for (int y : {39, 0, 21, 5, 38, 16, 17, 5})
      for (int c : {2, 0}) ASSERT_TRUE(RowMatches(h, y, c));
  }
}

// A growing file mapped while shorter than one window: a row that runs past that short view must come
// from the same window mapped again at the new size, not from a window further on.
TEST_F(ReaderTest, GrowingFileMapsTheSameWindowAgainAtItsNewSize) {
  platform::SetAllocationGranularity(kSmallGranularity);
  auto h = MakePrnHeader(4000, 40, 3);
  PrnFileWriter writer(1, h);
  const std::string job = PathOf("grow.prn");
  writer.WriteLines(job, 3);  // 9064 bytes: the first view ends inside line 3's first row
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 0), 1);
  reader_->SetGrowingFile(1);
  ASSERT_TRUE(RowMatches(h, 2, 2));
  writer.AppendLines(job, 3, 40);
  ASSERT_TRUE(RowMatches(h, 5, 1));  // bytes 15064..16064: past the old view and over the window edge
  ASSERT_TRUE(RowMatches(h, 3, 0));
  ASSERT_TRUE(RowMatches(h, 39, 2));
}

// A row a growing file does not hold yet is waited for, a bounded number of times; a file that grows
// in the meantime is read, a cancel ends the wait at once.
TEST_F(ReaderTest, ViewRetryIsBoundedGrowsAndCancels) {
  platform::SetAllocationGranularity(kSmallGranularity);
  auto h = MakePrnHeader(4000, 40, 1);
  PrnFileWriter writer(1, h);
  const std::string job = PathOf("late.prn");
  writer.WriteLines(job, 10);
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 0), 1);
  reader_->SetGrowingFile(1);
  std::vector<std::uint8_t> row(h.dwBytesPerLine);

  platform::clock::SetScale(1000.0);  // the 5 s bound passes in milliseconds
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(reader_->ReadColorRow(30, row.data(), 0), 0);
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(ENODATA));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  platform::clock::SetScale(1.0);

  // The writer delivers while the reader waits.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    writer.AppendLines(job, 10, 40);
  });
  EXPECT_TRUE(RowMatches(h, 30, 0));
  late.join();

  auto set = library_.Function<SetReadCancel_GARNOCKVIRTUAL_Fn>("SetReadCancel_GARNOCKVIRTUAL");
  ASSERT_NE(set, nullptr);
  std::atomic<int> cancel{0};
  ASSERT_EQ(set(
                reader_.get(), [](void* c) { return static_cast<std::atomic<int>*>(c)->load(); }, &cancel),
            1);
  writer.WriteLines(PathOf("late2.prn"), 10);
  ASSERT_EQ(reader_->OpenPrintFile(PathOf("late2.prn").c_str(), 0), 1);
  reader_->SetGrowingFile(1);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    cancel = 1;
  });
  const auto waited = std::chrono::steady_clock::now();
  EXPECT_EQ(reader_->ReadColorRow(30, row.data(), 0), 0);
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(ECANCELED));
  EXPECT_LT(std::chrono::steady_clock::now() - waited, std::chrono::seconds(30));
  canceller.join();
  EXPECT_EQ(set(reader_.get(), nullptr, nullptr), 1);
  EXPECT_TRUE(RowMatches(h, 9, 0));
}

// A whole file cut short that is not growing: a row past its end fails at once with the read error,
// without a single pause (the cancel hook, asked before every pause, is never asked).
TEST_F(ReaderTest, ARowPastTheEndOfAFileThatIsNotGrowingFailsAtOnce) {
  platform::SetAllocationGranularity(kSmallGranularity);
  auto h = MakePrnHeader(4000, 40, 1);
  PrnFileWriter writer(1, h);
  writer.WriteLines(PathOf("cut.prn"), 10);
  auto set = library_.Function<SetReadCancel_GARNOCKVIRTUAL_Fn>("SetReadCancel_GARNOCKVIRTUAL");
  ASSERT_NE(set, nullptr);
  std::atomic<int> asked{0};
  ASSERT_EQ(reader_->OpenPrintFile(PathOf("cut.prn").c_str(), 0), 1);
  ASSERT_EQ(
      set(
          reader_.get(), [](void* c) { return static_cast<std::atomic<int>*>(c)->fetch_add(1), 0; }, &asked),
      1);
  std::vector<std::uint8_t> row(h.dwBytesPerLine);
  for (int line : {10, 25, 39}) {
    EXPECT_EQ(reader_->ReadColorRow(line, row.data(), 0), 0);
    EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(ENODATA));
  }
  EXPECT_EQ(asked.load(), 0);
  EXPECT_TRUE(RowMatches(h, 9, 0));
  // The same file flagged as growing is waited for.
  reader_->SetGrowingFile(1);
  platform::clock::SetScale(1000.0);
  EXPECT_EQ(reader_->ReadColorRow(25, row.data(), 0), 0);
  platform::clock::SetScale(1.0);
  EXPECT_GT(asked.load(), 0);
  EXPECT_EQ(set(reader_.get(), nullptr, nullptr), 1);
}

// A file cut short under the current view gives a failed read, not a dead process.
TEST_F(ReaderTest, FileCutShortUnderTheViewFailsTheRead) {
  auto h = MakePrnHeader(40000, 20, 1);  // 200064 bytes: one view holds the whole file
  PrnFileWriter writer(1, h);
  const std::string job = PathOf("cut.prn");
  writer.WriteWhole(job);
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 0), 1);
  ASSERT_TRUE(RowMatches(h, 1, 0));
  ASSERT_EQ(::truncate(job.c_str(), 4096), 0);
  std::vector<std::uint8_t> row(h.dwBytesPerLine);
  platform::clock::SetScale(1000.0);
  EXPECT_EQ(reader_->ReadColorRow(15, row.data(), 0), 0);
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(EIO));
  writer.WriteWhole(job);  // the file back in full is read again
  EXPECT_TRUE(RowMatches(h, 15, 0));
}

TEST(CopyFromView, FaultOnLostPagesIsAnError) {
  testsupport::TempProgramFolder folder;
  const auto path = folder / "bytes.bin";
  folder.Write("bytes.bin", std::string(3 * 4096, 'a'));
  auto file = platform::ReadOnlyFile::Open(path);
  ASSERT_TRUE(file);
  auto mapping = platform::FileMapping::Create(*file, 3 * 4096);
  ASSERT_TRUE(mapping);
  auto view = platform::MappedView::Map(*mapping, 0, 3 * 4096);
  ASSERT_TRUE(view);
  std::vector<std::uint8_t> out(3 * 4096);
  EXPECT_TRUE(platform::CopyFromView(out.data(), view->Data(), out.size()));
  ASSERT_EQ(::truncate(path.c_str(), 100), 0);
  EXPECT_FALSE(platform::CopyFromView(out.data(), view->Data() + 4096, 4096));
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(EIO));
  EXPECT_TRUE(platform::CopyFromView(out.data(), view->Data(), 100));  // the bytes that are left
}

// Offsets and sizes are 64-bit: a row behind the 4 GiB mark of a sparse job.
TEST_F(ReaderTest, RowBeyondFourGigabytes) {
  auto h = MakePrnHeader(4096, 5u << 20, 1);  // 5 Mi lines of 1 KiB: a 5 GiB image
  PrnFileWriter writer(1, h);
  const std::string job = PathOf("huge.prn");
  writer.WriteLines(job, 1);
  const std::uint64_t size = writer.FileSize();
  if (::truncate(job.c_str(), static_cast<off_t>(size)) != 0) GTEST_SKIP() << "no 5 GiB file here";
  struct stat st {};
  ASSERT_EQ(::stat(job.c_str(), &st), 0);
  if (static_cast<std::uint64_t>(st.st_blocks) * 512 > (64u << 20)) GTEST_SKIP() << "no sparse files here";

  const std::uint32_t line = (4u << 20) + 12345;  // offset 64 + line * 1024 > 4 GiB
  const auto expected = testsupport::ExpectedRow(h, line, 0);
  {
    const int fd = ::open(job.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const off_t at = static_cast<off_t>(64 + static_cast<std::uint64_t>(line) * 1024);
    ASSERT_EQ(::pwrite(fd, expected.data(), expected.size(), at), static_cast<ssize_t>(expected.size()));
    ::close(fd);
  }
  ASSERT_EQ(reader_->OpenPrintFile(job.c_str(), 0), 1);
  EXPECT_TRUE(RowMatches(h, static_cast<int>(line), 0));
  EXPECT_TRUE(RowMatches(h, 0, 0));
  std::uint64_t stored = 0;
  ASSERT_EQ(reader_->GetStoredByteCount(&stored), 1);
  EXPECT_EQ(stored, size);
}
