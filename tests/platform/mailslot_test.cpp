// Mailslots: one holder at a time, a dead holder's socket replaced, messages whole and cut to the
// reader's size, and datagrams that are not this user's dropped.
#include "platform/mailslot.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <vector>

#include "platform/ipc_names.h"
#include "platform/last_error.h"

namespace fs = std::filesystem;
using platform::Mailslot;
using platform::MailslotSend;

namespace {

// Process id and test name together give every test a namespace of its own, so sockets of parallel
// runs do not collide although the tests share slot names.
class MailslotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetIpcNamespace("slot-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    // The folder is looked up while the namespace is still set; once that is cleared,
    // RuntimeFolder would no longer refer to this test's folder. The error_code overload keeps a
    // failed removal from throwing out of TearDown.
    if (auto folder = platform::RuntimeFolder()) {
      std::error_code ec;
      fs::remove_all(*folder, ec);
    }
    platform::ClearIpcNamespace();
  }

  // Path of the socket file behind a slot, for checks that go around the Mailslot class. It
  // dereferences RuntimeFolder unchecked, so the folder must be obtainable.
  static fs::path SlotFile(const std::string& name) {
    std::string file = name;
    file += ".slot";
    return *platform::RuntimeFolder() / file;
  }
};

// Values wrap at 256. A different start gives messages different contents, so a mix-up in their
// order shows even where sizes are cut alike.
std::vector<std::uint8_t> Counting(std::size_t n, std::uint8_t start = 0) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), start);
  return v;
}

// Runs body in a child process that ends without any clean-up of its own, as a killed holder does.
void InChild(const std::function<bool()>& body, bool* result) {
  // ASSERT macros can only return from a void function, which is why the outcome goes through a
  // pointer. If fork or waitpid fails, the result keeps the caller's initial false.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  *result = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(MailslotTest, OneLiveHolderAtATimeAndADeadHoldersSocketIsReplaced) {
  {
    auto slot = Mailslot::Create("Lumvex_Mailslot");
    ASSERT_TRUE(slot);
    EXPECT_FALSE(Mailslot::Create("Lumvex_Mailslot"));
    EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(EEXIST));
    bool childRefused = false;
    // The child inherits a copy of the parent's slot, but _exit runs no destructors, so the
    // parent's socket file survives the child.
    InChild([] { return !Mailslot::Create("Lumvex_Mailslot"); }, &childRefused);
    EXPECT_TRUE(childRefused) << "another process is refused too";
    EXPECT_TRUE(Mailslot::Create("Other_Mailslot")) << "names are apart";

    struct stat st {};
    ASSERT_EQ(::stat(SlotFile("Lumvex_Mailslot").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(fs::exists(SlotFile("Lumvex_Mailslot"))) << "the holder removes its socket";
  EXPECT_FALSE(MailslotSend("Lumvex_Mailslot", "x", 1)) << "nobody holds it";

  // A holder that dies leaves its socket file behind; nothing reaches it, and a new holder takes over.
  bool created = false;
  // release() gives up ownership so that the slot is not destroyed when the lambda returns. The
  // kernel closes the socket at exit while its file stays in the folder.
  InChild([] { return Mailslot::Create("Lumvex_Mailslot").release() != nullptr; }, &created);
  ASSERT_TRUE(created);
  ASSERT_TRUE(fs::exists(SlotFile("Lumvex_Mailslot")));
  // The file exists but no socket is bound behind it any more, so sending must fail instead of
  // appearing to succeed.
  EXPECT_FALSE(MailslotSend("Lumvex_Mailslot", "x", 1));
  auto slot = Mailslot::Create("Lumvex_Mailslot");
  ASSERT_TRUE(slot);
  ASSERT_TRUE(MailslotSend("Lumvex_Mailslot", "job", 3));
  EXPECT_EQ(slot->NextSize(), 3);
}

TEST_F(MailslotTest, MessagesArriveWholeInOrderAndAreCutToTheReadersSize) {
  auto slot = Mailslot::Create("Lumvex_Mailslot");
  ASSERT_TRUE(slot);
  // An empty slot reports 0 from NextSize but -1 from Read, so the two results must not be tested
  // the same way.
  EXPECT_EQ(slot->NextSize(), 0) << "none waiting";
  char none[4];
  EXPECT_EQ(slot->Read(none, sizeof(none)), -1);

  // Sizes around the job message's 296 bytes, and well beyond it.
  const std::vector<std::size_t> sizes = {1, 10, 295, 296, 300, 4096, 100000};
  // Everything is sent before anything is read, so the slot has to queue all seven messages and
  // keep their boundaries.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto msg = Counting(sizes[i], static_cast<std::uint8_t>(i));
    ASSERT_TRUE(MailslotSend("Lumvex_Mailslot", msg.data(), msg.size())) << sizes[i] << " bytes";
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    ASSERT_EQ(slot->NextSize(), static_cast<long>(sizes[i]));
    EXPECT_EQ(slot->NextSize(), static_cast<long>(sizes[i])) << "asking does not take it";
    // The 0xEE filling shows how far Read wrote: after the 10-byte message, got[10] must still
    // hold it.
    std::vector<std::uint8_t> got(296, 0xEE);
    const long n = slot->Read(got.data(), got.size());
    // The 300-byte message yields 296 bytes and its last 4 are lost; the next NextSize must then
    // report 4096, not a remainder of 4.
    const std::size_t kept = std::min<std::size_t>(sizes[i], 296);
    ASSERT_EQ(n, static_cast<long>(kept));
    const auto msg = Counting(sizes[i], static_cast<std::uint8_t>(i));
    EXPECT_TRUE(std::equal(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(kept), got.begin()));
    if (kept < got.size()) {
      EXPECT_EQ(got[kept], 0xEE) << "nothing past the message is touched";
    }
  }
  EXPECT_EQ(slot->NextSize(), 0) << "a cut message leaves nothing behind";
}

// A datagram with another user's credentials; only a privileged sender can claim them, which is what
// the check defends against when the folder's permissions are not the only guard.
bool SendAs(const fs::path& socket, uid_t uid, const void* data, std::size_t size) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof(addr.sun_path) - 1);
  iovec iov{const_cast<void*>(data), size};
  // CMSG_FIRSTHDR treats the buffer as a cmsghdr, hence the alignment. CMSG_SPACE includes the
  // trailing padding the buffer needs, while cmsg_len below takes CMSG_LEN, which leaves it out.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  msghdr msg{};
  msg.msg_name = &addr;
  msg.msg_namelen = sizeof(addr);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_CREDENTIALS;
  c->cmsg_len = CMSG_LEN(sizeof(ucred));
  const ucred cred{::getpid(), uid, ::getgid()};
  std::memcpy(CMSG_DATA(c), &cred, sizeof(cred));
  // The kernel refuses a foreign uid from an unprivileged process, so a false result also tells
  // the caller that this test cannot be played in full.
  const bool ok = ::sendmsg(fd, &msg, 0) == static_cast<ssize_t>(size);
  ::close(fd);
  return ok;
}

TEST_F(MailslotTest, OtherUsersAndEmptyDatagramsAreDropped) {
  auto slot = Mailslot::Create("Lumvex_Mailslot");
  ASSERT_TRUE(slot);
  const fs::path socket = SlotFile("Lumvex_Mailslot");
  // SendAs copies the path into sun_path and would cut a longer one, sending to the wrong address.
  ASSERT_LT(socket.string().size(), sizeof(sockaddr_un::sun_path));
  // Sending an empty message reports success; it is the reader that discards it.
  ASSERT_TRUE(MailslotSend("Lumvex_Mailslot", "", 0));
  const bool privileged = SendAs(socket, 65534, "stranger", 8);
  ASSERT_TRUE(MailslotSend("Lumvex_Mailslot", "mine", 4));
  // With privilege, foreign datagrams stand both before and after the valid one, so the reader has
  // to skip them in either place.
  if (privileged) {
    ASSERT_TRUE(SendAs(socket, 65534, "stranger", 8));
  }

  EXPECT_EQ(slot->NextSize(), 4) << "the empty and the foreign datagram never show";
  char got[16] = {};
  EXPECT_EQ(slot->Read(got, sizeof(got)), 4);
  EXPECT_STREQ(got, "mine");
  // After "mine" the queue can still hold the second foreign datagram; Read must drop it and
  // report an empty slot, not its 8 bytes.
  EXPECT_EQ(slot->Read(got, sizeof(got)), -1) << "nor are they read";
  // Skipping comes last, so the checks on the empty datagram have run even without the privilege.
  if (!privileged) GTEST_SKIP() << "no privilege to send with another user's credentials here";
}

TEST_F(MailslotTest, DeepRuntimeFoldersStillWork) {
  // A path longer than a socket address holds goes through the folder's descriptor.
  platform::SetIpcNamespace(std::string(90, 'n'));
  auto slot = Mailslot::Create("Lumvex_Mailslot");
  ASSERT_TRUE(slot) << platform::LastError();
  // Guards the test itself: with a shorter path the ordinary address would do and the detour would
  // go untested.
  ASSERT_GE(SlotFile("Lumvex_Mailslot").string().size(), sizeof(sockaddr_un::sun_path));
  EXPECT_TRUE(fs::exists(SlotFile("Lumvex_Mailslot")));
  EXPECT_FALSE(Mailslot::Create("Lumvex_Mailslot"));
  ASSERT_TRUE(MailslotSend("Lumvex_Mailslot", "deep", 4));
  char got[4];
  EXPECT_EQ(slot->Read(got, sizeof(got)), 4);
  // Removing the socket file has to cope with the long path as well, not just binding and sending.
  slot.reset();
  EXPECT_FALSE(fs::exists(SlotFile("Lumvex_Mailslot")));
  fs::remove_all(*platform::RuntimeFolder());
}

}  // namespace
