// jobsend writes the main program's 296-byte job message: type at byte 0, the zero-terminated path
// from byte 1, the kind at byte 261, zeros elsewhere; short and long messages on request; it refuses
// paths that do not fit and says when nobody holds the slot.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ipc_names.h"
#include "platform/mailslot.h"
#include "support/temp_program_folder.h"

namespace {

// Runs the tool through the shell and returns its exit code, or -1 if it did not exit normally.
// args is not quoted, so the shell splits it into separate options.
int JobSend(const std::string& args) {
  const std::string cmd =
      (testsupport::DefaultProgramFolder() / "jobsend").string() + " " + args + " 2>/dev/null";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class JobSendTest : public ::testing::Test {
 protected:
  // The process id in the namespace keeps test runs that go on at the same time out of each
  // other's slots.
  void SetUp() override { platform::SetIpcNamespace("jobsend-" + std::to_string(::getpid())); }
  void TearDown() override {
    // The slot is closed before its folder goes, and the folder is looked up while the namespace
    // is still set.
    slot_.reset();
    if (auto folder = platform::RuntimeFolder()) std::filesystem::remove_all(*folder);
    platform::ClearIpcNamespace();
  }
  // Takes one waiting message, or returns an empty vector if there is none.
  std::vector<std::uint8_t> Take() {
    const long size = slot_->NextSize();
    std::vector<std::uint8_t> got(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size > 0) {
      EXPECT_EQ(slot_->Read(got.data(), got.size()), size);
    }
    return got;
  }
  std::unique_ptr<platform::Mailslot> slot_;
};

TEST_F(JobSendTest, WritesTheJobMessageLayout) {
  EXPECT_EQ(JobSend("/jobs/a.prn"), 2) << "nobody holds the slot";
  slot_ = platform::Mailslot::Create("Lumvex_Mailslot");
  ASSERT_TRUE(slot_);

  ASSERT_EQ(JobSend("--kind 3 /jobs/poster.prn"), 0);
  const auto add = Take();
  ASSERT_EQ(add.size(), 296u);
  std::vector<std::uint8_t> want(296, 0);
  const std::string path = "/jobs/poster.prn";
  std::copy(path.begin(), path.end(), want.begin() + 1);
  want[261] = 3;
  EXPECT_EQ(add, want);

  // A message with a type needs no path, while the empty command line below is refused.
  ASSERT_EQ(JobSend("--type 1"), 0);
  const auto cancel = Take();
  ASSERT_EQ(cancel.size(), 296u);
  EXPECT_EQ(cancel[0], 1);
  EXPECT_EQ(cancel[1], 0) << "no path";

  // Ten bytes are the type and the path's first nine characters. The missing kind makes no
  // difference, as byte 261 is cut off.
  ASSERT_EQ(JobSend("--size 10 /jobs/poster.prn"), 0);
  const auto shortOne = Take();
  EXPECT_EQ(shortOne, std::vector<std::uint8_t>(want.begin(), want.begin() + 10));
  ASSERT_EQ(JobSend("--size 300 --kind 3 /jobs/poster.prn"), 0);
  auto longOne = Take();
  ASSERT_EQ(longOne.size(), 300u);
  EXPECT_EQ(std::vector<std::uint8_t>(longOne.begin(), longOne.begin() + 296), want);

  // Bytes 1 to 260 hold the path. These 260 characters would fill them all, so 259 is the longest
  // path that fits.
  EXPECT_EQ(JobSend("/" + std::string(259, 'p')), 1) << "a path that leaves no room for its terminator";
  EXPECT_EQ(JobSend(""), 1);
  EXPECT_EQ(JobSend("--type 300 /a"), 1);
  EXPECT_EQ(slot_->NextSize(), 0) << "refused messages are not sent";
}

}  // namespace
