// Named shared memory: create or open, access, removal, owner-only permissions.
#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipc_names.h"
#include "platform/last_error.h"

using platform::SharedMemory;

namespace {

class SharedMemoryTest : public ::testing::Test {
 protected:
  // The namespace holds just the process id, so tests run in one process share it. Removing the
  // segment in TearDown, before the namespace is cleared, is what gives the next test a new one.
  void SetUp() override { platform::SetIpcNamespace("shm-" + std::to_string(::getpid())); }
  void TearDown() override {
    SharedMemory::Remove("_CLEAN_PRINT_CONFIG_STRUCT");
    platform::ClearIpcNamespace();
  }
};

TEST_F(SharedMemoryTest, CreateThenOpenSeeTheSameBytes) {
  bool created = false;
  auto a = SharedMemory::Create("_CLEAN_PRINT_CONFIG_STRUCT", 10000, &created);
  ASSERT_TRUE(a);
  EXPECT_TRUE(created);
  ASSERT_EQ(a->Size(), 10000u);
  const auto* bytes = static_cast<const unsigned char*>(a->Data());
  // A new segment reads as zeros throughout, so users need not clear it first.
  for (std::size_t i = 0; i < a->Size(); ++i) ASSERT_EQ(bytes[i], 0) << i;

  // 10 bytes are the 9 characters and the terminating null that the string comparisons rely on.
  std::memcpy(a->Data(), "hand-over", 10);
  // Creating again opens the existing segment and keeps its size.
  auto b = SharedMemory::Create("_CLEAN_PRINT_CONFIG_STRUCT", 20000, &created);
  ASSERT_TRUE(b);
  EXPECT_FALSE(created);
  // The existing 10000 bytes win over the requested 20000, so callers must go by Size() and not by
  // what they asked for.
  EXPECT_EQ(b->Size(), 10000u);
  EXPECT_STREQ(static_cast<const char*>(b->Data()), "hand-over");

  auto reader = SharedMemory::Open("_CLEAN_PRINT_CONFIG_STRUCT", SharedMemory::Access::Read);
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->IsWritable());
  // Seen from another process too.
  const pid_t child = ::fork();
  // The child opens the segment by name instead of using the mappings it inherited, and leaves
  // with _exit so that no test clean-up runs twice.
  if (child == 0) {
    auto c = SharedMemory::Open("_CLEAN_PRINT_CONFIG_STRUCT", SharedMemory::Access::ReadWrite);
    if (c) std::memcpy(c->Data(), "from child", 11);
    ::_exit(c ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The read-only view was mapped before the child wrote, so it shows the live memory and not a
  // copy made at opening.
  EXPECT_STREQ(static_cast<const char*>(reader->Data()), "from child");

  struct stat st {};
  // On Linux a POSIX shared memory object appears as a file under /dev/shm, which is where its
  // permissions can be read.
  ASSERT_EQ(::stat(("/dev/shm" + platform::SharedMemoryName("_CLEAN_PRINT_CONFIG_STRUCT")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SharedMemoryTest, RemovedSegmentStaysMappedButCannotBeOpened) {
  auto a = SharedMemory::Create("_CLEAN_PRINT_CONFIG_STRUCT", 4096);
  ASSERT_TRUE(a);
  std::memcpy(a->Data(), "old", 4);
  // Removal takes away just the name: a second removal finds nothing, while the mapping held by a
  // keeps the memory alive.
  EXPECT_TRUE(SharedMemory::Remove("_CLEAN_PRINT_CONFIG_STRUCT"));
  EXPECT_FALSE(SharedMemory::Remove("_CLEAN_PRINT_CONFIG_STRUCT"));
  EXPECT_FALSE(SharedMemory::Open("_CLEAN_PRINT_CONFIG_STRUCT", SharedMemory::Access::Read));
  EXPECT_EQ(platform::LastError(), static_cast<std::uint32_t>(ENOENT));
  EXPECT_STREQ(static_cast<const char*>(a->Data()), "old");

  // A new session's segment starts clean.
  bool created = false;
  // The old segment is still mapped here, so the same name now stands for a second, separate
  // segment.
  auto fresh = SharedMemory::Create("_CLEAN_PRINT_CONFIG_STRUCT", 4096, &created);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(created);
  EXPECT_EQ(static_cast<const char*>(fresh->Data())[0], '\0');
}

TEST_F(SharedMemoryTest, RefusedInputs) {
  EXPECT_FALSE(SharedMemory::Open("", SharedMemory::Access::Read));
  EXPECT_FALSE(SharedMemory::Create("_CLEAN_PRINT_CONFIG_STRUCT", 0));
  // The refused create of size 0 must not leave an empty segment behind under its name.
  EXPECT_FALSE(SharedMemory::Open("_CLEAN_PRINT_CONFIG_STRUCT", SharedMemory::Access::Read));
  // Names with slashes are one segment, not a path.
  auto m = SharedMemory::Create("a/b\\c", 64);
  ASSERT_TRUE(m);
  // TearDown removes just the fixed name, so this segment has to be removed here or it would
  // outlive the process.
  EXPECT_TRUE(SharedMemory::Remove("a/b\\c"));
}

}  // namespace
