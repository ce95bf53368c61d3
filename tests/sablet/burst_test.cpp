// Bursts through the real log server: four writer threads of the main program with more records than
// the channel holds (but fewer than the logger's queue bound), then two logging processes at once.
// Every record must land once, in its thread's order, with no drop noted anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log_client.h"
#include "sablet_fixture.h"

namespace {

using namespace sablettest;

constexpr int kThreads = 4;
constexpr int kPerThread = 4000;
static_assert(kThreads * kPerThread > LOG_MEM_SLOT_COUNT && kThreads * kPerThread < CLogClient::kQueueLimit);

const std::vector<std::string> kFiles = {"log.txt", "datalog.txt", "logReadData.txt", "logOther.txt"};
const std::vector<std::string> kSpread = {"--threads", std::to_string(kThreads), "--levels",
                                          "0x1,0x40,0x1000,0x4000"};

std::vector<std::string> With(std::vector<std::string> options, std::initializer_list<const char*> more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

using BurstTest = ServerTest;

TEST_F(BurstTest, EveryRecordOfThreadsAndProcessesLandsOnceInOrder) {
  // The stand-in main program's threads; its logger starts the server.
  ASSERT_EQ(WaitExit(StartWriter("B", kPerThread, With(kSpread, {"--main", "--wait-server"}))), 0);
  EXPECT_EQ(ReapAll(), std::vector<int>{0});

  // Two processes at once while the test holds the main program's place: both loggers try to start
  // a server; the second copy ends at once.
  HoldMain();
  const pid_t c = StartWriter("C", kPerThread, With(kSpread, {"--wait-server"}));
  const pid_t d = StartWriter("D", kPerThread, With(kSpread, {"--wait-server"}));
  EXPECT_EQ(WaitExit(c), 0);
  EXPECT_EQ(WaitExit(d), 0);
  DropMain();
  for (int code : ReapAll()) EXPECT_EQ(code, 0);
  EXPECT_TRUE(ServerGone());

  const auto records = RecordsByTag(kFiles);
  std::size_t tags = 0;
  for (const char* process : {"B", "C", "D"}) {
    for (int k = 0; k < kThreads; ++k) {
      const std::string tag = process + std::to_string(k);
      const auto it = records.find(tag);
      ASSERT_NE(it, records.end()) << tag;
      ExpectEachOnceInOrder(tag, it->second, kPerThread);
      ++tags;
    }
  }
  EXPECT_EQ(records.size(), tags);
  EXPECT_EQ(LogItSelf().find("dropped"), std::string::npos) << LogItSelf();
}

}  // namespace
