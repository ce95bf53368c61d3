// The job's process priority reaches every thread, those running and those started later.
#include "platform/process_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

// On Linux PRIO_PROCESS with a thread id reads that one thread's nice value. An error gives -1,
// which matches neither the -10 nor the 0 expected below.
int NiceOf(long tid) {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

TEST(ProcessPriorityTest, RaiseAndLowerReachEveryThread) {
  // 0 means the thread has not yet stored its id; a real thread id is never 0.
  std::atomic<long> otherTid{0};
  std::atomic<bool> done{false};
  std::thread other([&] {
    otherTid.store(::syscall(SYS_gettid));
    while (!done.load()) std::this_thread::yield();
  });
  while (otherTid.load() == 0) std::this_thread::yield();

  if (!platform::SetProcessPriority(platform::ProcessPriority::kHigh)) {
    // The thread must be ended and joined before the skip returns, since destroying a joinable
    // std::thread terminates the program.
    done.store(true);
    other.join();
    GTEST_SKIP() << "raising the priority needs a privilege this user lacks";
  }
  EXPECT_EQ(NiceOf(::syscall(SYS_gettid)), -10);
  EXPECT_EQ(NiceOf(otherTid.load()), -10);
  int later = 0;
  // A new thread takes over its creator's nice value, so it starts at -10 without another call.
  std::thread([&] { later = NiceOf(::syscall(SYS_gettid)); }).join();
  EXPECT_EQ(later, -10);

  // Lowered from another thread, as the job's last thread does.
  bool lowered = false;
  std::thread([&] { lowered = platform::SetProcessPriority(platform::ProcessPriority::kNormal); }).join();
  EXPECT_TRUE(lowered);
  EXPECT_EQ(NiceOf(::syscall(SYS_gettid)), 0);
  EXPECT_EQ(NiceOf(otherTid.load()), 0);
  done.store(true);
  other.join();
}

}  // namespace
