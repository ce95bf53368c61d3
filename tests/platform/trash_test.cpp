// The user's trash: a file moves under files/ with its info file, names already there get a number,
// and what cannot be trashed stays where it was.
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Trash, AFileMovesIntoTheHomeTrashWithItsOriginalPath) {
  const testsupport::ScratchDir dir("trash");
  ASSERT_EQ(::setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1), 0);
  const fs::path trash = platform::HomeTrashFolder();
  EXPECT_EQ(trash, dir.Path() / "data" / "Trash");
  const fs::path file = dir.Path() / "jobs" / "a b%.prn";
  fs::create_directories(file.parent_path());
  for (const char* text : {"first", "second"}) {
    std::ofstream(file) << text;
    ASSERT_TRUE(platform::MoveToTrash(file));
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ(Read(trash / "files" / "a b%.prn"), "first");
  EXPECT_EQ(Read(trash / "files" / "a b%.prn.2"), "second");
  const std::string info = Read(trash / "info" / "a b%.prn.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  EXPECT_NE(info.find("/jobs/a%20b%25.prn\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
  EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);

  EXPECT_FALSE(platform::MoveToTrash(dir.Path() / "missing.prn"));
  EXPECT_FALSE(platform::MoveToTrash(file.parent_path()));  // folders are not trashed
  EXPECT_TRUE(fs::exists(file.parent_path()));
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
