// The log server as a real process: started by the logger of a stand-in main program, alone, twice,
// crashed, and ended with records left behind a dead writer's lock word.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sablet_fixture.h"

namespace {

using namespace sablettest;

// The records of one channel, as the helper writes them with --levels (record i of one thread goes to
// levels[i % n]).
std::vector<std::string> Expected(const std::string& tag, int count, int n, int slot) {
  std::vector<std::string> out;
  char text[32];
  for (int i = slot; i < count; i += n) {
    std::snprintf(text, sizeof text, "%s-%05d", tag.c_str(), i);
    out.push_back(text);
  }
  return out;
}

std::vector<std::string> Texts(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) out.push_back(TextOfLine(l).value_or("<bad prefix> " + l));
  return out;
}

// Places records in the channel the way a writer does, and leaves the lock word as given.
void PlaceRecords(_LOG_MEMSHARE_PARAM& mem, const std::vector<std::string>& texts, std::int32_t lock) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::snprintf(mem.szLog[i], LOG_TEXT_SIZE, "%s", texts[i].c_str());
    mem.nLevel[i] = 0x1;
  }
  mem.nCount = static_cast<std::int32_t>(texts.size());
  mem.nLock = lock;
}

using ServerProcessTest = ServerTest;

TEST_F(ServerProcessTest, TheMainProgramsLoggerStartsItAndItsRecordsLandDecoded) {
  // Seven channels: five written, 0x400 masked off, 0x100 without a file.
  const int kCount = 70;
  const pid_t standIn = StartWriter(
      "R", kCount, {"--levels", "0x1,0x1000,0x40,0x4000,0x8000,0x400,0x100", "--main", "--wait-server"});
  ASSERT_EQ(WaitExit(standIn), 0);
  // Its server, handed to this process as the stand-in ended, follows it: the rest written, exit 0.
  EXPECT_EQ(ReapAll(), std::vector<int>{0});
  EXPECT_TRUE(ServerGone());

  const std::vector<std::pair<std::string, int>> files = {{"log.txt", 0},
                                                          {"logReadData.txt", 1},
                                                          {"datalog.txt", 2},
                                                          {"logOther.txt", 3},
                                                          {"historySablet.txt", 4}};
  for (const auto& [file, slot] : files) {
    EXPECT_EQ(Texts(Lines(file)), Expected("R", kCount, 7, slot)) << file;
    EXPECT_EQ(ReadBytes(folder_ / "Log" / file).substr(0, 2), "\r\n") << file;
  }
  std::vector<std::string> present;
  for (const auto& e : fs::directory_iterator(folder_ / "Log"))
    present.push_back(e.path().filename().string());
  std::sort(present.begin(), present.end());
  // No RegChkLog.txt, nothing for 0x100, and no note of the logger's own.
  EXPECT_EQ(present, (std::vector<std::string>{"datalog.txt", "historySablet.txt", "log.txt", "logOther.txt",
                                               "logReadData.txt"}));
}

TEST_F(ServerProcessTest, WithoutTheMainProgramItEndsAlone) {
  const pid_t server = StartServer();
  EXPECT_EQ(WaitExit(server), 0);
  EXPECT_TRUE(ServerGone());
  EXPECT_TRUE(fs::is_directory(folder_ / "Log"));
}

TEST_F(ServerProcessTest, ASecondCopyEndsAndLeavesTheFirstsChannelAlone) {
  HoldMain();
  const pid_t first = StartServer();
  ASSERT_TRUE(WaitUntil(ServerUp));
  EXPECT_EQ(WaitExit(StartServer()), 0);

  // The name still leads to the channel the first server drains.
  auto shm = platform::SharedMemory::Open(LOG_MEMSHARE_NAME, platform::SharedMemory::Access::ReadWrite);
  ASSERT_TRUE(shm);
  auto* mem = logmem::FromMapping(shm->Data(), shm->Size());
  ASSERT_NE(mem, nullptr);
  ASSERT_EQ(logmem::TryAppend(*mem, 0x1, "after the second copy"), logmem::AppendResult::Appended);
  EXPECT_TRUE(WaitUntil(
      [&] { return Texts(Lines("log.txt")) == std::vector<std::string>{"after the second copy"}; }));

  DropMain();
  EXPECT_EQ(WaitExit(first), 0);
  EXPECT_TRUE(ServerGone());
}

TEST_F(ServerProcessTest, ACrashLeavesAReportAndANewServerStartsCleanly) {
  HoldMain();
  const pid_t crashed = StartServer("crash-stderr.txt");
  ASSERT_TRUE(WaitUntil(ServerUp));
  ASSERT_EQ(::kill(crashed, SIGSEGV), 0);
  EXPECT_EQ(WaitExit(crashed), 0);

  std::vector<fs::path> dumps;
  for (const auto& e : fs::directory_iterator(folder_.Path()))
    if (e.path().extension() == ".dmp") dumps.push_back(e.path());
  ASSERT_EQ(dumps.size(), 1u);
  // "<yyyymmddhhmmss><ms>_<nn>.dmp"
  EXPECT_TRUE(std::regex_match(dumps[0].filename().string(), std::regex("[0-9]{16,17}_[0-9]{2}\\.dmp")))
      << dumps[0];
  const std::string report = ReadBytes(dumps[0]);
  const std::string message = "未知的Lumvex软件异常:0x0000000b\n出错地址在0x";
  EXPECT_EQ(report.rfind("Lumvex出错信息\n" + message, 0), 0u) << report;
  EXPECT_NE(report.find("请与软件提供商联系!"), std::string::npos);
  EXPECT_NE(report.find("signal 11 (SIGSEGV)"), std::string::npos) << report;
  EXPECT_NE(report.find("\nthread "), std::string::npos);
  EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
  EXPECT_NE(ReadBytes(folder_ / "crash-stderr.txt").find("Lumvex出错信息: " + message), std::string::npos);

  // Its channel is left with whatever it held; the next server makes a fresh one.
  {
    auto left = platform::SharedMemory::Open(LOG_MEMSHARE_NAME, platform::SharedMemory::Access::ReadWrite);
    ASSERT_TRUE(left);
    PlaceRecords(*logmem::FromMapping(left->Data(), left->Size()), {"left over"}, 1);
    logmem::FromMapping(left->Data(), left->Size())->nCount = 5000;
  }
  const pid_t next = StartServer();
  ASSERT_TRUE(WaitUntil(ServerUp));
  EXPECT_EQ(WaitExit(StartWriter("N", 20, {"--wait-server"})), 0);
  EXPECT_TRUE(WaitUntil([&] { return Lines("log.txt").size() == 20; }));
  EXPECT_EQ(Texts(Lines("log.txt")), Expected("N", 20, 1, 0));
  DropMain();
  EXPECT_EQ(WaitExit(next), 0);
  EXPECT_EQ(LogItSelf(), "");  // no stale lock, no bad count: the channel was new
}

TEST_F(ServerProcessTest, AChannelThatCannotBeMadeIsNotedAndEndsTheServerWithOne) {
  // A folder of the segment's name stands in its way: it can be neither removed nor opened.
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm)) GTEST_SKIP() << "shared memory is not kept in /dev/shm here";
  const fs::path blocker = shm / platform::SharedMemoryName(LOG_MEMSHARE_NAME).substr(1);
  ASSERT_TRUE(fs::create_directory(blocker)) << blocker;
  const int code = WaitExit(StartServer("stderr.txt"));
  std::error_code ec;
  fs::remove(blocker, ec);
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(platform::NamedMutex::Exists(LOG_SERVER_MUTEX_NAME));
  const std::string note = "Sablet: cannot create the log channel LOG_MEMSHARE_PARAM: ";
  EXPECT_NE(LogItSelf().find(note), std::string::npos) << LogItSelf();
  EXPECT_NE(ReadBytes(folder_ / "stderr.txt").find(note), std::string::npos);
}

TEST_F(ServerProcessTest, BothEndingsDrainWhatWritersLeftEvenBehindADeadWritersLock) {
  struct Ending {
    const char* what;
    bool closeRequest;  // SIGTERM; otherwise the main program goes
  };
  for (const Ending e : {Ending{"close request", true}, Ending{"main program gone", false}}) {
    SCOPED_TRACE(e.what);
    fs::remove_all(folder_ / "Log");
    HoldMain();
    const pid_t server = StartServer();
    ASSERT_TRUE(WaitUntil(ServerUp));
    {
      auto shm = platform::SharedMemory::Open(LOG_MEMSHARE_NAME, platform::SharedMemory::Access::ReadWrite);
      ASSERT_TRUE(shm);
      // A writer placed three records and died before it freed the lock word.
      PlaceRecords(*logmem::FromMapping(shm->Data(), shm->Size()), {"one", "two", "three"}, 1);
    }
    if (e.closeRequest) {
      ASSERT_EQ(::kill(server, SIGTERM), 0);
    } else {
      DropMain();
    }
    EXPECT_EQ(WaitExit(server), 0);
    DropMain();
    EXPECT_TRUE(ServerGone());
    EXPECT_EQ(Texts(Lines("log.txt")), (std::vector<std::string>{"one", "two", "three"}));
    const std::string note = LogItSelf();
    EXPECT_NE(note.find("lock word was held for 3 s in a row"), std::string::npos) << note;
  }
}

}  // namespace
