// The job variants' data threads as whole jobs on the simulated board, the test playing the action
// side: the decrypt-mode data thread through the Epson-head arranger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job_data_fixture.h"

namespace {

using namespace datathreadstest;  // NOLINT: the fixture's own names

// A print file served from memory; onOpen runs as the job start opens it, after the job's set-up.
class MemoryReader : public dpfakes::FakeGarnock {
 public:
  std::function<void()> onOpen;
  int OpenPrintFile(const char* path, int kind) override {
    if (onOpen) onOpen();
    return FakeGarnock::OpenPrintFile(path, kind);
  }
};

class DecryptJobTest : public DataThreadsTest {
 protected:
  void SetUp() override {
    DataThreadsTest::SetUp();
    Config().nDecryptMode = 1;
  }
  // A job the decrypt mode takes: wider than the strip interval, two passes across.
  __PRINT_TASK_INFO DecryptTask() { return Task(7200, 480, 4); }
  std::size_t Started(const char* line) { return CountLog(LOG_LEVEL_PROGRESS, line); }
  // The task's image served from memory; onOpen runs after the job's set-up.
  void ServeFromMemory(std::function<void()> onOpen) {
    auto reader = std::make_unique<MemoryReader>();
    std::vector<std::uint8_t> image(std::uint64_t{header_.dwColorNum} * header_.dwBytesPerLine *
                                    header_.dwHeight);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 300 + 1);
    reader->SetImage(header_, std::move(image));
    reader->onOpen = std::move(onOpen);
    Poc().m_pGarnock = std::move(reader);
  }
};

// The job's pass count set one too high: the arranger would wait for a pass that never comes, and only
// the flush before END prints the passes it still holds.
TEST_F(DecryptJobTest, AJobGoesThroughTheArrangerAndEndsReadyWithEveryPassBeforeItsEnd) {
  CCorvanePoc& poc = Poc();
  __PRINT_TASK_INFO t = DecryptTask();
  ServeFromMemory([&poc] { poc.nTotalPasses.fetch_add(1); });
  RunJob(t);
  EXPECT_EQ(poc.nJobDecryptMode, 1);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_EQ(Started("开始正常打印解密数据处理线程!"), 1u);
  EXPECT_EQ(Started("结束正常打印解密数据处理线程!"), 1u);
  const std::vector<int> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), COMMAND_BEGIN);
  EXPECT_EQ(commands.back(), COMMAND_END);
  // Every pass handed to the arranger came out, as a block and a record, before the end.
  const std::vector<Record> prints = Prints();
  EXPECT_EQ(static_cast<std::int64_t>(prints.size()), poc.m_nPassesProduced.load());
  EXPECT_EQ(poc.m_nPassesWritten.load(), poc.m_nPassesProduced.load());
  EXPECT_EQ(poc.m_nPassesProduced.load(), poc.nProcessedPasses.load());
  EXPECT_EQ(std::count(commands.begin(), commands.end(), COMMAND_WHITEINK_YMOTOBACK), 0);
  for (std::size_t i = 0; i < prints.size(); ++i)
    EXPECT_EQ(prints[i].info.nPassIndex, static_cast<int>(i + 1));
  EXPECT_GT(BulkWrites(), 0);
}

// Three white-ink layers: the cache is flushed (with its media return) at the first pass of layers 2
// and 3, and once more before END, so every pass's record stands before the end.
TEST_F(DecryptJobTest, ThreeWhiteInkLayersFlushTheCacheAtEachLayerAndBeforeTheEnd) {
  CCorvanePoc& poc = Poc();
  __PRINT_TASK_INFO t = DecryptTask();
  ServeFromMemory([&poc] {
    poc.bWhiteInkJob = 1;
    poc.wJobWhiteRepeatPrintMode = 1;
    poc.nWhiteRepeat = 1;
    poc.nVarnishRepeat = 0;
    poc.nRepeatFactor = 3;
    poc.ppnLayerRoleFlags = {{0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
    poc.nTotalPasses.store(poc.nTotalPasses.load() * 3);
  });
  ConsumeRecords();
  ASSERT_EQ(poc.POCPrintImage(&t), 1);
  if (!Eventually([&] { return JobEnded(); })) {
    std::printf("r%d p%d w%d a%d delivered %d processed %d produced %d written %d done %d status %d\n",
                poc.m_bIsEndReadDataProcessThread.load(), poc.m_bIsEndDataProcessThread.load(),
                poc.m_bIsEndWriteDataThread.load(), poc.m_bIsEndActionProcessThread.load(),
                poc.m_nPassesDelivered.load(), poc.nProcessedPasses.load(), poc.m_nPassesProduced.load(),
                poc.m_nPassesWritten.load(), poc.m_bProcessDone.load(), (int)poc.POCGetPrinterStatus());
    for (int c : Commands()) std::printf("%d ", c);
    for (auto& l : LogTexts(LOG_LEVEL_ERROR))
      if (l.find("当前处理数据高度") != std::string::npos || l.find("decrypt") != std::string::npos)
        std::printf("%s\n", l.c_str());
    poc.POCSetPrinterStatus(5);
    FAIL();
  }
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  std::vector<int> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), COMMAND_END);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), COMMAND_WHITEINK_YMOTOBACK), 2);
  const std::vector<Record> prints = Prints();
  EXPECT_EQ(static_cast<int>(prints.size()), poc.nProcessedPasses.load());
  EXPECT_EQ(prints.size() % 3, 0u);
  // Each return follows a whole layer's passes.
  std::size_t printed = 0, returns = 0;
  for (int c : commands) {
    if (c == COMMAND_PRINT) ++printed;
    if (c == COMMAND_WHITEINK_YMOTOBACK) {
      EXPECT_EQ(printed, prints.size() / 3 * ++returns);
    }
  }
  EXPECT_EQ(poc.m_nPassesWritten.load(), static_cast<int>(prints.size()));
}

TEST_F(DecryptJobTest, TypeTwoGoesToTheBoardButRunsTheNormalThreads) {
  Config().nDecryptMode = 2;
  __PRINT_TASK_INFO t = DecryptTask();
  t.stTaskParam.nXPrintNum = 2;
  RunJob(t);
  EXPECT_EQ(Poc().nJobDecryptMode, 2);
  EXPECT_EQ(Poc().POCGetLastError(), 0u);
  EXPECT_EQ(Started("开始正常打印解密数据处理线程!"), 0u);
  EXPECT_EQ(Started("开始正常打印数据处理线程!"), 1u);
}

}  // namespace
