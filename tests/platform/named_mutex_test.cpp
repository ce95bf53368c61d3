// Named mutexes: holding, probing, isolation between namespaces and release by a killed holder.
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/ipc_names.h"
#include "platform/last_error.h"

namespace fs = std::filesystem;
using platform::NamedMutex;

namespace {

// Each test in a namespace of its own, so that parallel runs and leftovers never meet.
class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetIpcNamespace("nm-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    // The folder depends on the namespace, so it is removed before the namespace is cleared.
    if (auto folder = platform::RuntimeFolder()) {
      std::error_code ec;
      fs::remove_all(*folder, ec);
    }
    platform::ClearIpcNamespace();
  }
};

TEST_F(NamedMutexTest, ExistsExactlyWhileHeld) {
  EXPECT_FALSE(NamedMutex::Exists("Lumvex"));
  {
    // Starts as true, so the check below proves that Create writes false on success; the refused
    // create then has to turn it back to true.
    bool exists = true;
    auto held = NamedMutex::Create("Lumvex", &exists);
    ASSERT_TRUE(held);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(held->IsHeld());
    EXPECT_TRUE(NamedMutex::Exists("Lumvex"));
    EXPECT_FALSE(NamedMutex::Exists("Varnick"));

    // A second create, from this very process, is refused as "already exists".
    auto again = NamedMutex::Create("Lumvex", &exists);
    EXPECT_FALSE(again);
    EXPECT_TRUE(exists);
    EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(EEXIST));

    // Probing many times never takes the holder's place.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(NamedMutex::Exists("Lumvex"));
    // The probes must not have disturbed the lock either: had one released it by closing its own
    // descriptor, this create would succeed.
    EXPECT_FALSE(NamedMutex::Create("Lumvex"));

    // Moving keeps holding.
    NamedMutex moved = std::move(*held);
    EXPECT_TRUE(NamedMutex::Exists("Lumvex"));
  }
  // The moved-from object is destroyed in the same scope as the new owner, and afterwards the
  // mutex is free exactly as if it had never moved.
  EXPECT_FALSE(NamedMutex::Exists("Lumvex"));
  EXPECT_TRUE(NamedMutex::Create("Lumvex"));
}

TEST_F(NamedMutexTest, ProbesNeverMakeCreateSeeAHolder) {
  std::atomic<bool> stop{false};
  // Probes run without pause while the main thread creates and releases. A probe that held the
  // lock even for an instant would sooner or later make one of the 2000 creates fail.
  std::thread prober([&] {
    while (!stop.load()) (void)NamedMutex::Exists("Sablet");
  });
  for (int i = 0; i < 2000; ++i) {
    // Destroyed at the end of each round, so the next create finds the mutex free unless a probe
    // is in the way.
    auto m = NamedMutex::Create("Sablet");
    ASSERT_TRUE(m) << "attempt " << i << " errno " << platform::LastError();
  }
  stop = true;
  prober.join();
}

TEST_F(NamedMutexTest, OneWinnerAmongRacingCreators) {
  // Creators racing with a holder that keeps releasing: never two holders at once.
  std::atomic<int> holders{0};
  std::atomic<bool> overlap{false};
  auto run = [&] {
    for (int i = 0; i < 2000; ++i) {
      if (auto m = NamedMutex::Create("Varnick")) {
        // fetch_add returns the count before the addition, so anything but 0 means another thread
        // is holding at this moment. The count goes down again before m is destroyed; the other
        // order would let the next holder see a stale 1 and report a false overlap.
        if (holders.fetch_add(1) != 0) overlap = true;
        holders.fetch_sub(1);
      }
    }
  };
  std::thread a(run), b(run), c(run);
  a.join();
  b.join();
  c.join();
  EXPECT_FALSE(overlap.load());
}

TEST_F(NamedMutexTest, FilesArePrivateAndNamesStayInsideTheFolder) {
  // Backslashes, a slash and ".." in one name: it has to end up as a single file directly in the
  // runtime folder, which the count of 1 below confirms.
  auto m = NamedMutex::Create("Global\\..\\a/b");
  ASSERT_TRUE(m);
  auto folder = platform::RuntimeFolder();
  ASSERT_TRUE(folder);
  struct stat st {};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  int files = 0;
  for (const auto& entry : fs::directory_iterator(*folder)) {
    ++files;
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
  }
  EXPECT_EQ(files, 1);
  EXPECT_TRUE(NamedMutex::Exists("Global\\..\\a/b"));
  // Differs from the held name by "_" in place of "/". Merely replacing separators with
  // underscores would make the two names one mutex.
  EXPECT_FALSE(NamedMutex::Exists("Global\\..\\a_b"));
  EXPECT_FALSE(NamedMutex::Create(""));
}

TEST_F(NamedMutexTest, NamespacesDoNotSeeEachOther) {
  auto m = NamedMutex::Create("Sablet");
  ASSERT_TRUE(m);
  const std::string mine = platform::IpcNamespace();
  platform::SetIpcNamespace(mine + "-other");
  EXPECT_FALSE(NamedMutex::Exists("Sablet"));
  // TearDown removes the folder of the namespace set at that time, so the second one is cleaned up
  // here.
  if (auto other = platform::RuntimeFolder()) fs::remove_all(*other);
  platform::SetIpcNamespace(mine);
  EXPECT_TRUE(NamedMutex::Exists("Sablet"));
}

TEST_F(NamedMutexTest, AKilledHolderLeavesTheMutexFree) {
  // The child reports over this pipe once it has tried to create the mutex, so the parent never
  // probes too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto m = NamedMutex::Create("Lumvex");
    const char ok = m ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char ok = 0;
  // The parent has closed its own write end, so a child that dies before reporting ends this read
  // with 0 instead of blocking it forever.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, '1');
  EXPECT_TRUE(NamedMutex::Exists("Lumvex"));
  EXPECT_FALSE(NamedMutex::Create("Lumvex"));

  // SIGKILL cannot be caught, so no destructor runs in the child and the release is left to the
  // kernel.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  // Waiting comes before the probes, because the child's descriptors are sure to be closed only
  // once it has ended.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_FALSE(NamedMutex::Exists("Lumvex"));
  EXPECT_TRUE(NamedMutex::Create("Lumvex"));
}

}  // namespace
