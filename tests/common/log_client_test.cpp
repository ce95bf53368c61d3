// The logger against a log server played by the test: it holds the "Sablet" mutex, owns the shared
// memory and drains it the way the server does.
#include "common/log_client.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/log_memory.h"
#include "platform/clock.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "support/temp_program_folder.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Received {
  int level;
  std::string text;
};

// The log server's part.
class FakeServer {
 public:
  ~FakeServer() { StopDraining(); }

  void HoldMutex() {
    if (!mutex_) mutex_ = platform::NamedMutex::Create(LOG_SERVER_MUTEX_NAME);
    ASSERT_TRUE(mutex_);
  }
  void DropMutex() { mutex_.reset(); }
  _LOG_MEMSHARE_PARAM& CreateMemory() {
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    shm_ = platform::SharedMemory::Create(LOG_MEMSHARE_NAME, sizeof(_LOG_MEMSHARE_PARAM));
    return *static_cast<_LOG_MEMSHARE_PARAM*>(shm_->Data());
  }
  _LOG_MEMSHARE_PARAM& Memory() { return *static_cast<_LOG_MEMSHARE_PARAM*>(shm_->Data()); }

  void StartDraining() {
    drainer_ = std::thread([this] {
      while (!stop_) {
        DrainOnce();
        std::this_thread::sleep_for(2ms);
      }
      DrainOnce();
    });
  }
  void StopDraining() {
    stop_ = true;
    if (drainer_.joinable()) drainer_.join();
  }
  void DrainOnce() {
    logmem::TryDrain(Memory(), [this](int level, std::string_view text) {
      std::lock_guard lock(mutex);
      received.push_back({level, std::string(text)});
    });
  }
  std::size_t ReceivedCount() {
    std::lock_guard lock(mutex);
    return received.size();
  }

  std::mutex mutex;  // protects received
  std::vector<Received> received;

 private:
  std::optional<platform::NamedMutex> mutex_;
  std::optional<platform::SharedMemory> shm_;
  std::atomic<bool> stop_{false};
  std::thread drainer_;
};

template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class LogClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetIpcNamespace("log-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A second of the sender is 10 ms; its 3 s channel wait 30 ms.
    platform::clock::SetScale(kScale);
  }
  void TearDown() override {
    platform::clock::SetScale(1.0);
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    if (auto folder = platform::RuntimeFolder()) fs::remove_all(*folder);
    platform::ClearIpcNamespace();
  }

  std::string LogItSelf() const {
    std::ifstream in(folder_ / "Log/logItSelf.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::size_t Occurrences(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  }

#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer runs the sender many times slower: its bounded waits need more real time.
  static constexpr double kScale = 10.0;
#else
  static constexpr double kScale = 100.0;
#endif
  testsupport::TempProgramFolder folder_;
  FakeServer server_;
};

TEST_F(LogClientTest, WritesAreQueuedOnlyWhileEnabledAndTheServerRuns) {
  CLogClient log;
  log.SetEnable(LOG_ENABLE_ALL);
  WriteLog(&log, 0x40, "no server");
  EXPECT_EQ(log.QueuedCount(), 0u);

  server_.HoldMutex();
  log.SetEnable(0);
  WriteLog(&log, 0x40, "disabled");
  EXPECT_EQ(log.QueuedCount(), 0u);

  log.SetEnable(LOG_ENABLE_ALL);
  WriteLog(&log, 0x40, "queued");
  WriteLogF(&log, 0x4000, "reg %d = 0x%04X", 4100, 0xC0);
  WriteLog(nullptr, 0x40, "ignored");
  WriteLog(&log, 0x40, nullptr);
  EXPECT_EQ(log.QueuedCount(), 2u);
}

TEST_F(LogClientTest, QueuedRecordsAreDroppedWhenTheMemoryIsMissing) {
  server_.HoldMutex();
  CLogClient log;
  log.SetEnable(LOG_ENABLE_ALL);
  for (int i = 0; i < 3; ++i) WriteLog(&log, 0x40, "early");
  ASSERT_EQ(log.QueuedCount(), 3u);
  log.StartSender();
  ASSERT_TRUE(WaitUntil([&] { return log.QueuedCount() == 0; }));
  std::this_thread::sleep_for(200ms);  // the sender's pass has ended: many periods of the scaled clock

  // A server that comes up later does not get them: they are gone, not kept.
  server_.CreateMemory();
  platform::clock::Sleep(3000);
  EXPECT_EQ(server_.Memory().nCount, 0);
}

TEST_F(LogClientTest, RecordsReachTheServerInOrderWithTheirChannels) {
  // Real time: the destructor's bounded wait for the queue must not run out on a loaded machine.
  platform::clock::SetScale(1.0);
  server_.HoldMutex();
  server_.CreateMemory();
  server_.StartDraining();
  std::vector<Received> sent;
  {
    CLogClient log;
    log.SetEnable(LOG_ENABLE_ALL);
    log.StartSender();
    for (int i = 0; i < 300; ++i) sent.push_back({1 << (i % 16), "line " + std::to_string(i)});
    sent.push_back({0x40, std::string(1023, 'L')});
    sent.push_back({0x40, "打印数据 " + std::string(1100, 'M')});
    for (const Received& r : sent) log.WriteLog(r.level, r.text);
    // Destroyed at once: what is still queued goes out before the sender ends.
  }
  sent.back().text.resize(1023);
  server_.StopDraining();
  ASSERT_EQ(server_.received.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(server_.received[i].level, sent[i].level) << i;
    EXPECT_EQ(server_.received[i].text, sent[i].text) << i;
  }
  EXPECT_EQ(LogItSelf().find("dropped"), std::string::npos);
}

TEST_F(LogClientTest, AStuckChannelCostsRecordsNotAHangingProgram) {
  struct Case {
    const char* what;
    std::int32_t lock;
    std::int32_t count;
    bool serverDies;
    const char* note;
  };
  const Case cases[] = {
      {"full, server alive but not draining", 0, 4096, false,
       "3 log records dropped: the log channel stayed full"},
      {"server died holding the lock word", 1, 7, true, "3 log records dropped: the log server ended"},
      {"stale count of a crashed server", 0, 5000, false, "3 log records dropped: the log memory's count"},
      {"negative count", 0, -2, false, "3 log records dropped: the log memory's count"},
  };
  // Slower than the other tests, so that a bound of the scaled clock outlasts scheduling noise.
  platform::clock::SetScale(20.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ / "Log");
    server_.HoldMutex();
    _LOG_MEMSHARE_PARAM& mem = server_.CreateMemory();
    mem.nLock = c.lock;
    mem.nCount = c.count;
    auto log = std::make_unique<CLogClient>();
    log->SetEnable(LOG_ENABLE_ALL);
    for (int i = 0; i < 3; ++i) WriteLog(log.get(), 0x40, "stuck");
    if (c.serverDies) server_.DropMutex();
    const std::uint64_t started = platform::clock::TickCount64();
    log->StartSender();
    ASSERT_TRUE(WaitUntil([&] { return LogItSelf().find("dropped") != std::string::npos; }));
    EXPECT_NE(LogItSelf().find(c.note), std::string::npos) << LogItSelf();
    // A live server gets the whole bound to make room (a dead one is noticed by its mutex: the note).
    if (c.count == 4096) {
      EXPECT_GE(platform::clock::TickCount64() - started, CLogClient::kChannelWaitMs);
    }

    // Writers meanwhile never wait for the sender. The bound only tells a hang from slowness: a writer
    // held for the channel's wait would need minutes for these writes, sanitizers or not.
    server_.HoldMutex();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) WriteLog(log.get(), 0x40, "more");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);

    // Destruction ends, although the channel stays stuck (seconds of the scaled clock: milliseconds).
    const auto t1 = std::chrono::steady_clock::now();
    log.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 30s);
    EXPECT_EQ(mem.nCount, c.count);
    EXPECT_EQ(mem.szLog[0][0], '\0');
    EXPECT_EQ(mem.szLog[7][0], '\0');
  }
}

TEST_F(LogClientTest, WritersInThreadsAndProcessesNeverLoseOrMixSlots) {
  server_.HoldMutex();
  server_.CreateMemory();
  server_.StartDraining();
  constexpr int kPerThread = 3000;
  constexpr int kPerProcess = 5000;
  // Slower than the other tests: the channel's 3 s bound must stay far above scheduling noise here.
  constexpr double kSlowScale = 5.0;
  platform::clock::SetScale(kSlowScale);

  std::vector<pid_t> children;
  const std::string helper = LOG_WRITER_HELPER;
  for (const char* tag : {"P0", "P1"}) {
    const std::string level = tag[1] == '0' ? "256" : "512";
    const std::string count = std::to_string(kPerProcess);
    const std::string scale = std::to_string(kSlowScale);
    std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(tag),
                               const_cast<char*>(level.c_str()),  const_cast<char*>(count.c_str()),
                               const_cast<char*>(scale.c_str()),  nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    children.push_back(pid);
  }
  {
    CLogClient log;
    log.SetEnable(LOG_ENABLE_ALL);
    log.StartSender();
    auto writer = [&](const char* tag, int level) {
      for (int i = 0; i < kPerThread; ++i) WriteLogF(&log, level, "%s-%05d", tag, i);
    };
    std::thread t0(writer, "T0", 1), t1(writer, "T1", 2);
    t0.join();
    t1.join();
    ASSERT_TRUE(WaitUntil([&] { return log.QueuedCount() == 0; }));
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  server_.StopDraining();

  const std::map<std::string, std::pair<int, int>> writers = {{"T0", {1, kPerThread}},
                                                              {"T1", {2, kPerThread}},
                                                              {"P0", {256, kPerProcess}},
                                                              {"P1", {512, kPerProcess}}};
  std::map<std::string, int> next;
  for (const Received& r : server_.received) {
    const std::string tag = r.text.substr(0, 2);
    auto w = writers.find(tag);
    ASSERT_NE(w, writers.end()) << r.text;
    ASSERT_EQ(r.level, w->second.first) << r.text;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%s-%05d", tag.c_str(), next[tag]++);
    ASSERT_EQ(r.text, expected) << LogItSelf();
  }
  for (const auto& [tag, w] : writers) EXPECT_EQ(next[tag], w.second) << tag;
  EXPECT_EQ(LogItSelf().find("dropped"), std::string::npos) << LogItSelf();
}

TEST_F(LogClientTest, LogItSelfIsStartedAfreshAfterTenWholeDays) {
  WriteLogItSelf("first");
  const std::string first = LogItSelf();
  // "\r\n2024年03月01日07:59:58 first", in a new file after the UTF-8 mark
  ASSERT_EQ(first.substr(0, 5), "\xEF\xBB\xBF\r\n");
  EXPECT_NE(first.find("年"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 6), " first");

  platform::clock::Advance((9 * 24 + 23) * 3600 * 1000ULL);  // 9 days 23 hours later: kept
  WriteLogItSelf("second");
  EXPECT_EQ(Occurrences(LogItSelf(), " first"), 1u);
  EXPECT_EQ(Occurrences(LogItSelf(), " second"), 1u);

  platform::clock::Advance((10 * 24) * 3600 * 1000ULL);  // ten days after the last line: deleted
  WriteLogItSelf("third");
  EXPECT_EQ(Occurrences(LogItSelf(), " first"), 0u);
  EXPECT_EQ(Occurrences(LogItSelf(), " second"), 0u);
  EXPECT_EQ(Occurrences(LogItSelf(), " third"), 1u);
}

TEST_F(LogClientTest, TheServerIsStartedWhenAbsentAndAMissingOneIsReportedOnce) {
  const auto t0 = std::chrono::steady_clock::now();
  {
    CLogClient a;
    CLogClient b;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0,
            30s);  // a hang guard: a start that blocked would never return
  EXPECT_EQ(Occurrences(LogItSelf(), "_CreateListWindow Error!"), 1u) << LogItSelf();

  folder_.Write("Sablet", "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n");
  fs::permissions(folder_ / "Sablet", fs::perms::owner_all);
  { CLogClient c; }
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(folder_ / "started.txt"); }));

  // A running server is not started again.
  fs::remove(folder_ / "started.txt");
  server_.HoldMutex();
  { CLogClient d; }
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(folder_ / "started.txt"));
}

}  // namespace
