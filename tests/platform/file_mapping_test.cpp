/*
 * These tests write a file of known bytes, map part of it through a file, a mapping and a view,
 * and compare what the view shows with the bytes written. Each layer is built from the one before:
 * Map takes a mapping that Create made from an open file. The allocation granularity is
 * process-wide state that the tests set to 100 and then put back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <numeric>
#include <vector>

#include "platform/file_mapping.h"
#include "platform/last_error.h"
#include "support/temp_program_folder.h"

namespace {

// Passing 0 in the destructor ends the override even when an ASSERT leaves the test early, so the
// next test does not inherit it.
struct GranularityGuard {
  explicit GranularityGuard(std::uint32_t g) { platform::SetAllocationGranularity(g); }
  ~GranularityGuard() { platform::SetAllocationGranularity(0); }
};

// The values wrap at 256, so the byte at offset k is k % 256; offset 300 holds 44.
std::filesystem::path WriteCounting(const testsupport::TempProgramFolder& folder, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), 0);
  folder.Write("data.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
  return folder / "data.bin";
}

}  // namespace

TEST(FileMapping, ViewsAtSmallGranularityNotPageAligned) {
  testsupport::TempProgramFolder folder;
  GranularityGuard g(100);
  auto file = platform::ReadOnlyFile::Open(WriteCounting(folder, 1000));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size().value(), 1000u);
  auto mapping = platform::FileMapping::Create(*file, 1000);
  ASSERT_TRUE(mapping);
  // 300 is a multiple of the granularity of 100 but not of a 4096-byte page, so the view's Data
  // must point at byte 300 and not at the start of a page.
  auto view = platform::MappedView::Map(*mapping, 300, 200);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->Data()[0], 300 % 256);
  EXPECT_EQ(view->Data()[199], 499 % 256);
}

TEST(FileMapping, RefusesViewsPastTheMappingAndUnalignedOffsets) {
  testsupport::TempProgramFolder folder;
  GranularityGuard g(100);
  auto file = platform::ReadOnlyFile::Open(WriteCounting(folder, 1000));
  ASSERT_TRUE(file);
  auto mapping = platform::FileMapping::Create(*file, 800);  // remembers 800
  ASSERT_TRUE(mapping);
  // The limit is the mapping's 800 bytes, not the file's 1000: 700 + 100 just fits and 700 + 101
  // does not. {50, 10} lies inside but 50 is no multiple of 100, and the last offset plus 200
  // wraps around to 100 in 64 bits.
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    bool ok;
  } cases[] = {{0, 800, true}, {700, 100, true}, {700, 101, false}, {800, 1, false},
               {50, 10, false}, {0, 0, false}, {~0ull - 99, 200, false}};
  for (const Case& c : cases) {
    // Cleared for each case, so that an EINVAL left by the case before cannot satisfy the check.
    platform::SetLastError(0);
    auto view = platform::MappedView::Map(*mapping, c.offset, c.length);
    EXPECT_EQ(view.has_value(), c.ok) << c.offset << "+" << c.length;
    if (!c.ok) {
      EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(EINVAL));
    }
  }
  EXPECT_FALSE(platform::FileMapping::Create(*file, 1001));  // longer than the file
}

TEST(FileMapping, MissingFileSetsLastError) {
  testsupport::TempProgramFolder folder;
  EXPECT_FALSE(platform::ReadOnlyFile::Open(folder / "absent.bin"));
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(ENOENT));
}
