// The job variants' data threads as whole jobs on the simulated board, the test playing the action
// side: the decrypt-mode data thread through the Epson-head arranger; the rotary arrangement and the
// rotary process and write threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/job/rotary_rules.h"
#include "job_data_fixture.h"
#include "outside/boardsim/registers.h"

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

// Statistics whose opening, the job start's last step before the threads, runs a hook.
class HookedStatistics : public dpfakes::FakeThornby {
 public:
  std::function<void()> onInit;
  int InitStatistics(__PRINT_TASK_INFO* task, int dropVolumeSwitch, std::uint16_t pointMode) override {
    if (onInit) onInit();
    return FakeThornby::InitStatistics(task, dropVolumeSwitch, pointMode);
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
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "结束正常打印解密数据处理线程!"));
  EXPECT_EQ(Started("开始正常打印解密数据处理线程!"), 1u);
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
  // The direction reverses unless the mode is 2, and the carriage returns only when it does not.
  for (std::size_t i = 1; i < prints.size(); ++i) {
    const bool mode2 = prints[i].info.nJobDirectionMode == 2;
    EXPECT_EQ(prints[i].info.wDirection == prints[i - 1].info.wDirection, mode2);
    EXPECT_EQ(prints[i - 1].info.bOneDirection, mode2 ? 1 : 0);
  }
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
  ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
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
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "开始正常打印数据处理线程!"));
  EXPECT_EQ(Started("开始正常打印解密数据处理线程!"), 0u);
}

// ----- The rotary arrangement.

// A channel's pass of `lines` rows of `width` 2-bit pixels: pixel x of row l is (x + l) mod 4.
struct PassRows {
  std::uint32_t width, lines, rowBytes;
  std::vector<std::uint8_t> bytes;
  PassRows(std::uint32_t w, std::uint32_t l)
      : width(w), lines(l), rowBytes((w + 3) / 4), bytes(rowBytes * l, 0) {
    for (std::uint32_t y = 0; y < l; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        bytes[y * rowBytes + x / 4] |= static_cast<std::uint8_t>(((x + y) % 4) << (6 - 2 * (x % 4)));
  }
  std::uint8_t At(std::uint32_t x, std::uint32_t l) const { return (x + l) % 4; }
};

TEST(RotaryArrangement, PassesFillTheHalvesAroundTheObject) {
  struct Row {
    const char* what;
    std::uint32_t start, width, combine, phase, advance;
    std::uint32_t end;
    bool full1, full2;
    std::vector<std::uint32_t> columns;  // source column of each position written, from start on
  };
  // H = 8 positions per half.
  const Row rows[] = {
      {"ends exactly at the end of half 1", 0, 8, 1, 0, 8, 8, true, false, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"inside half 2", 8, 4, 1, 0, 4, 12, false, false, {0, 1, 2, 3}},
      {"past the end of half 2 wraps to half 1", 12, 8, 1, 0, 8, 4, false, true, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"K = 2, phase 1: columns 1, 3, 5, 7", 0, 8, 2, 1, 4, 4, false, false, {1, 3, 5, 7}},
      {"K = 4, phase 2", 0, 16, 4, 2, 4, 4, false, false, {2, 6, 10, 14}},
      {"the advance passes half 1 beyond the data", 4, 2, 1, 0, 6, 10, true, false, {0, 1}},
  };
  const corvane::job::RotaryLayout layout{8, 5, 2};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const PassRows pass(r.width, layout.lines);
    std::vector<std::uint8_t> h1(layout.HalfBytes(), 0), h2(layout.HalfBytes(), 0);
    corvane::job::RotaryChannel state;
    state.position = r.start;
    corvane::job::PlaceRotaryPass(layout, {pass.bytes.data(), pass.rowBytes, pass.width}, r.combine, r.phase,
                                  r.advance, 1, state, h1.data(), h2.data());
    EXPECT_EQ(state.position, r.end);
    EXPECT_EQ(state.full[0], r.full1);
    EXPECT_EQ(state.full[1], r.full2);
    for (std::uint32_t j = 0; j < r.columns.size(); ++j) {
      const std::uint32_t d = (r.start + j) % 16;
      const std::vector<std::uint8_t>& half = d < 8 ? h1 : h2;
      for (std::uint32_t l = 0; l < layout.lines; ++l)
        EXPECT_EQ(corvane::job::RotaryValue(layout, half.data(), 1, d % 8, l), pass.At(r.columns[j], l))
            << "position " << d << " line " << l;
    }
    // Channel 0 is untouched.
    for (std::uint64_t i = 0; i < layout.ChannelBytes(); ++i) ASSERT_EQ(h1[i] | h2[i], 0) << i;
  }
}

TEST(RotaryArrangement, TheBoardRingIsFreeBetweenItsPointers) {
  EXPECT_EQ(corvane::job::BoardRingFree(100, 100, 1000), 1000u);  // empty
  EXPECT_EQ(corvane::job::BoardRingFree(100, 400, 1000), 300u);
  EXPECT_EQ(corvane::job::BoardRingFree(400, 100, 1000), 700u);
  EXPECT_EQ(corvane::job::BoardRingFree(1400, 1100, 1000), 700u);  // both taken modulo the ring
}

// ----- Rotary jobs.

class RotaryJobTest : public DataThreadsTest {
 protected:
  void SetUp() override {
    DataThreadsTest::SetUp();
    __POC_PRINT_PARAM& c = Config();
    c.nSpecialPrinterType = kRotaryMachine;
    c.stSignalPrintParam17.nPrintMode = 1;  // rotated copy, rotary threads
    c.stSignalPrintParam17.dbObjectDiameter = 20;
    c.stSignalPrintParam17.nShapeTypePrintMode = 0;
  }
  // The action side of a rotary layer: it prints while the write thread sends the layer's positions,
  // then starts the next.
  void PlayRotaryAction() {
    beforeEach_ = [this](const __PARAMS_PASS_INFO& r) {
      CCorvanePoc& poc = Poc();
      if (r.nCommand != COMMAND_PRINT) return;
      if (holdLayer_) {
        held_.store(true);
        return;
      }
      // The layer prints from its record's address on, without end (the print command's data address).
      poc.POCSetPrintDataAddress(static_cast<std::uint32_t>(r.dwBoardAddress), 0xFFFFFFFF);
      const auto layer = static_cast<std::uint64_t>(poc.m_nTurnAroundLayer.load());
      while (poc.m_dwRotatePositionsSent.load() < layer * poc.m_dwAllPassPrintColumn.load() &&
             poc.POCGetPrinterStatus() == PRINTER_STATUS_PRINTING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // What went out of the layer while the next was not started.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      sentBeforeNext_.push_back(poc.m_dwRotatePositionsSent.load());
      poc.m_nTurnAroundLayer.fetch_add(1);
    };
  }
  std::vector<boardsim::HostAction> Bulks() {
    std::vector<boardsim::HostAction> out;
    for (const boardsim::HostAction& a : Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kBulkOut) out.push_back(a);
    return out;
  }
  std::uint16_t TurnAroundMode() { return Board().Read16(boardsim::reg::kTurnAroundMode) & 7; }

  bool holdLayer_ = false;
  std::atomic<bool> held_{false};
  std::vector<std::uint32_t> sentBeforeNext_;  // consumer thread; read after the job
};

TEST_F(RotaryJobTest, ALayerGoesToTheBoardAsRawBlocksPaddedToTheLayer) {
  PlayRotaryAction();
  RunJob(Task(1200, 480, 1));
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(TurnAroundMode(), 0);  // the rotary switch
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "结束正常打印数据处理线程17!"));
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "结束写数据线程17!"));
  // One PRINT record for the layer, then END.
  EXPECT_EQ(Commands(), (std::vector<int>{COMMAND_BEGIN, COMMAND_PRINT, COMMAND_END}));
  const std::uint32_t H = poc.dwRotateDataWidth, rows = poc.m_dwAllPassPrintColumn.load();
  const std::uint64_t block = static_cast<std::uint64_t>(poc.dwPassDataBytes);
  ASSERT_GT(H, 0u);
  ASSERT_GT(rows, 0u);
  // Padded: the blocks cover the layer's positions, and no block more.
  const int blocks = poc.m_nRotateBlockCount.load();
  EXPECT_GE(std::uint64_t{static_cast<std::uint32_t>(blocks)} * H, rows);
  EXPECT_LT(std::uint64_t{static_cast<std::uint32_t>(blocks - 1)} * H, rows);
  EXPECT_EQ(poc.m_nPassesWritten.load(), blocks);
  EXPECT_EQ(poc.m_qwRotateBytesSent.load(), block * static_cast<std::uint64_t>(blocks));
  // Raw blocks one after another from address 0, no block header between them, in pieces of at most
  // 0x160000 bytes.
  std::uint64_t at = 0;
  for (const boardsim::HostAction& b : Bulks()) {
    EXPECT_EQ(b.ringOffset, at);
    EXPECT_LE(b.length, corvane::job::kRotaryPieceBytes);
    at += b.length;
  }
  EXPECT_EQ(at, block * static_cast<std::uint64_t>(blocks));
  std::uint32_t magic = 0;
  const std::vector<std::uint8_t> head = Board().RingBytes(0, 4);
  std::memcpy(&magic, head.data(), 4);
  EXPECT_NE(magic, 0x1111u);
}

TEST_F(RotaryJobTest, WithoutABoardTheJobRunsToItsEnd) {
  Poc().POCSetInitPrinterStatus(0);
  PlayRotaryAction();
  RunJob(Task(1200, 480, 1));
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(Commands().back(), COMMAND_END);
  EXPECT_GT(poc.m_nRotateBlockCount.load(), 0);
  EXPECT_EQ(poc.m_nPassesWritten.load(), poc.m_nRotateBlockCount.load());
  EXPECT_EQ(Bulks().size(), 0u);
}

// Two layers: the second layer's blocks wait until the action side has started it; each layer is
// padded to its positions.
TEST_F(RotaryJobTest, TheNextLayerGoesOutOnlyOnceTheActionSideStartedIt) {
  CCorvanePoc& poc = Poc();
  __PRINT_TASK_INFO t = Task(1200, 480, 1);
  auto reader = std::make_unique<MemoryReader>();
  MemoryReader* served = reader.get();
  std::atomic<int> deliveredBeforeCopy{-1};
  reader->onOpen = [&poc, served, &deliveredBeforeCopy] {  // the rotation opens its copy: the copy's sizes
    // The read thread waits for the copy: nothing read while the rotation has not ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    deliveredBeforeCopy.store(poc.m_nPassesDelivered.load());
    const _VUNT_Prn_Image_Info& h = poc.stPrnImageInfo;
    std::vector<std::uint8_t> image(std::uint64_t{h.dwColorNum} * h.dwBytesPerLine * h.dwHeight);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 5 + 3);
    served->SetImage(h, std::move(image));
  };
  poc.m_pGarnock = std::move(reader);
  auto stats = std::make_unique<HookedStatistics>();
  stats->onInit = [&poc] {
    poc.bWhiteInkJob = 1;
    poc.wJobWhiteRepeatPrintMode = 1;
    poc.nWhiteRepeat = 1;
    poc.nVarnishRepeat = 0;
    poc.nRepeatFactor = 2;
    poc.ppnLayerRoleFlags = {{0, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
    poc.nTotalPasses.store(poc.nTotalPasses.load() * 2);
  };
  poc.m_pThornby = std::move(stats);
  PlayRotaryAction();
  ConsumeRecords();
  ASSERT_EQ(poc.POCPrintImage(&t), 1);
  ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(Commands(), (std::vector<int>{COMMAND_BEGIN, COMMAND_PRINT, COMMAND_WHITEINK_YMOTOBACK,
                                          COMMAND_PRINT, COMMAND_END}));
  EXPECT_EQ(deliveredBeforeCopy.load(), 0);
  const std::uint32_t H = poc.dwRotateDataWidth, rows = poc.m_dwAllPassPrintColumn.load();
  ASSERT_EQ(sentBeforeNext_.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const std::uint64_t layer = k + 1;
    EXPECT_GE(sentBeforeNext_[k], layer * rows);
    EXPECT_LT(sentBeforeNext_[k], layer * rows + H);
  }
  EXPECT_GE(std::uint64_t{static_cast<std::uint32_t>(poc.m_nRotateBlockCount.load())} * H, 2ull * rows);
  EXPECT_EQ(poc.m_nPassesWritten.load(), poc.m_nRotateBlockCount.load());
}

// The mode of the turn-around the job start gives the head board.
TEST_F(RotaryJobTest, TheJobStartSetsTheTurnAroundModeOfTheJob) {
  struct Row {
    const char* what;
    int printType, rotate;
    double diameter;
    std::uint16_t mode;
  };
  const Row rows[] = {
      {"circumference calibration", 17, 0, 20, 2},
      {"rotary switch", 0, 1, 20, 0},
      {"print narrower than the circumference", 0, 0, 20, 1},
      {"print wider than the circumference", 0, 0, 10, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CCorvanePoc& poc = Poc();
    poc.stPocPrintParam.stSignalPrintParam17.nPrintMode = r.rotate;
    poc.stPocPrintParam.stSignalPrintParam17.dbObjectDiameter = r.diameter;
    poc.POCSetTurnAroundMode17(7 - r.mode);  // something else first
    __PRINT_TASK_INFO t = Task(1200, 480, 1);
    t.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(r.printType);
    ConsumeRecords();
    ASSERT_EQ(poc.POCPrintImage(&t), 1) << poc.POCGetLastError();
    EXPECT_EQ(TurnAroundMode(), r.mode);
    poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
    poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
  }
}

// The action side never starts the layer: the write thread holds the layer's blocks back; a cancel
// then ends every thread.
TEST_F(RotaryJobTest, ACancelMidLayerEndsEveryThreadAndTheJobReady) {
  CCorvanePoc& poc = Poc();
  PlayRotaryAction();
  holdLayer_ = true;
  poc.m_StubTrace.Script("DoThreadNormalPrintActionProcess",
                         {0, {}, [this] {
                            Consume();
                            // The layer was never started.
                            while (Poc().POCGetPrinterStatus() == PRINTER_STATUS_PRINTING)
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }});
  __PRINT_TASK_INFO t = Task(1200, 4800, 1);
  ASSERT_EQ(poc.POCPrintImage(&t), 1);
  ASSERT_TRUE(Eventually([&] { return held_.load(); }));
  poc.m_nTurnAroundLayer.store(0);  // nothing of the layer may go out yet
  EXPECT_TRUE(Eventually([&] { return poc.m_nRotateBlockCount.load() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(poc.m_nPassesWritten.load(), 0);
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.m_PassDataPool.GetPoolSize(), 0u);
}

// A failed piece goes again; the fifth failure in a row stops the job with the transfer code.
TEST_F(RotaryJobTest, FourFailedPiecesAreSentAgain) {
  PlayRotaryAction();
  Board().InjectFault(boardsim::Fault::kBulkFail, 4);
  RunJob(Task(1200, 480, 1));
  EXPECT_EQ(Poc().POCGetLastError(), 0u);
  EXPECT_EQ(Board().PendingFaults(boardsim::Fault::kBulkFail), 0u);
  EXPECT_EQ(Poc().m_nPassesWritten.load(), Poc().m_nRotateBlockCount.load());
}

TEST_F(RotaryJobTest, FiveFailedPiecesInARowStopTheJobWithTheTransferCode) {
  PlayRotaryAction();
  Board().InjectFault(boardsim::Fault::kBulkFail, 5);
  RunJob(Task(1200, 480, 1));
  EXPECT_EQ(Poc().POCGetLastError(), pocerror::kDataTransfer);
  EXPECT_EQ(CountInHistory(pocerror::kDataTransfer), 1u);
  EXPECT_EQ(Poc().m_nPassesWritten.load(), 0);
}

TEST_F(RotaryJobTest, TheTurnAroundOperationsReachTheHeadBoard) {
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCSetTurnAroundMode17(5), 1);
  EXPECT_EQ(TurnAroundMode(), 2);  // any mode beyond 1 is 2
  EXPECT_EQ(poc.POCSetTurnAroundMode17(1), 1);
  EXPECT_EQ(TurnAroundMode(), 1);
  EXPECT_EQ(poc.POCSetTurnAroundPrintStartPosition17(0x12345), 1);
  EXPECT_EQ(Board().Read32(4131), 0x12345u);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCMotoYUseXRasterStart17(), 1);
  EXPECT_FALSE(Board().Record().empty());
  poc.POCSetInitPrinterStatus(0);
  EXPECT_EQ(poc.POCSetTurnAroundMode17(1), 0);
  EXPECT_EQ(poc.POCSetTurnAroundPrintStartPosition17(1), 0);
  EXPECT_EQ(poc.POCMotoYUseXRasterStart17(), 0);
}

// ----- Machine type 18.

TEST(Type18Chunks, ChannelsRunAroundTheObjectUpToTheCopies) {
  struct Row {
    const char* what;
    std::uint32_t count, copies, startAt, turn;
    std::vector<int> columns;  // source column per position, -1 blank
  };
  // A source of 3 columns; chunk of up to 8 positions.
  const Row rows[] = {
      {"3 copies, then blank", 8, 3, 0, 1, {0, 1, 2, 0, 1, 2, 0, 1}},
      {"a short chunk of its own positions", 5, 3, 0, 1, {0, 1, 2, 0, 1}},
      {"blank below the channel's start", 8, 3, 2, 1, {-1, -1, 0, 1, 2, 0, 1, 2}},
      {"one copy", 8, 1, 0, 1, {0, 1, 2, -1, -1, -1, -1, -1}},
      {"a channel without a head", 8, 3, 0, 4, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  const PassRows pass(3, 5);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const corvane::job::RotaryLayout layout{r.count, 5, 2};
    std::vector<std::uint8_t> chunk(layout.HalfBytes() + layout.TailSlack(), 0);
    corvane::job::Type18Channel state;
    state.start = r.startAt;
    state.turn = r.turn;
    corvane::job::LayType18Chunk(layout, {pass.bytes.data(), pass.rowBytes, pass.width}, 0, r.count, r.copies,
                                 1, state, chunk.data());
    for (std::uint32_t k = 0; k < r.count; ++k)
      for (std::uint32_t l = 0; l < layout.lines; ++l)
        EXPECT_EQ(corvane::job::RotaryValue(layout, chunk.data(), 1, k, l),
                  r.columns[k] < 0 ? 0 : pass.At(static_cast<std::uint32_t>(r.columns[k]), l))
            << "position " << k << " line " << l;
  }
  // A source of whole bytes goes over four positions at a time: the same values, start and turns.
  {
    const PassRows wide(8, 5);
    const corvane::job::RotaryLayout layout{22, 5, 1};
    std::vector<std::uint8_t> chunk(layout.HalfBytes() + layout.TailSlack(), 0);
    corvane::job::Type18Channel state;
    state.start = 4;
    corvane::job::LayType18Chunk(layout, {wide.bytes.data(), wide.rowBytes, wide.width}, 0, 22, 2, 0, state,
                                 chunk.data());
    for (std::uint32_t k = 0; k < 22; ++k)
      for (std::uint32_t l = 0; l < layout.lines; ++l)
        EXPECT_EQ(corvane::job::RotaryValue(layout, chunk.data(), 0, k, l),
                  k < 4 || k >= 20 ? 0 : wide.At((k - 4) % 8, l))
            << "position " << k << " line " << l;
    EXPECT_EQ(state.turn, 3u);
  }
  // Chunks continue where the last one stopped.
  const corvane::job::RotaryLayout layout{4, 5, 1};
  std::vector<std::uint8_t> chunk(layout.HalfBytes() + layout.TailSlack());
  corvane::job::Type18Channel state;
  corvane::job::LayType18Chunk(layout, {pass.bytes.data(), pass.rowBytes, pass.width}, 0, 4, 3, 0, state,
                               chunk.data());
  std::fill(chunk.begin(), chunk.end(), std::uint8_t{0});
  corvane::job::LayType18Chunk(layout, {pass.bytes.data(), pass.rowBytes, pass.width}, 4, 4, 3, 0, state,
                               chunk.data());
  EXPECT_EQ(corvane::job::RotaryValue(layout, chunk.data(), 0, 0, 0), pass.At(1, 0));
  EXPECT_EQ(state.turn, 3u);
  // A short chunk's length: 5 lines of 2 bits = 4 bytes a position, raised to 0x200 or 0x4000.
  EXPECT_EQ(corvane::job::Type18ChunkLength(5, 100, 2, 0), 1024u);
  EXPECT_EQ(corvane::job::Type18ChunkLength(5, 100, 2, 1), 0x4000u);
}

class Type18JobTest : public DataThreadsTest {
 protected:
  void SetUp() override {
    DataThreadsTest::SetUp();
    Config().nSpecialPrinterType = kDirectionMachine;
  }
};

TEST_F(Type18JobTest, EachPassGoesToTheBoardInPiecesAfterItsRecord) {
  __PRINT_TASK_INFO t = Task(1200, 480, 1);
  t.stTaskParam.nRePrintCopys = 3;
  // Each pass prints from its record's address, as the print command sets the board's read pointer.
  beforeEach_ = [this](const __PARAMS_PASS_INFO& r) {
    if (r.nCommand == COMMAND_PRINT)
      Poc().POCSetPrintDataAddress(static_cast<std::uint32_t>(r.dwBoardAddress), 0xFFFFFFFF);
  };
  RunJob(t);
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "结束正常打印数据处理线程18!"));
  const std::vector<int> commands = Commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands.front(), COMMAND_BEGIN);
  EXPECT_EQ(commands.back(), COMMAND_END);
  const std::vector<Record> prints = Prints();
  EXPECT_EQ(poc.m_nPassesWritten.load(), static_cast<int>(prints.size()));
  for (const Record& r : prints) EXPECT_EQ(r.info.dwBoardAddress, 0);
  int bulks = 0;
  for (const boardsim::HostAction& a : Board().Record())
    if (a.kind == boardsim::HostAction::Kind::kBulkOut) {
      ++bulks;
      EXPECT_LE(a.length, corvane::job::kType18PieceBytes);
    }
  EXPECT_GE(bulks, static_cast<int>(prints.size()));
}

TEST_F(Type18JobTest, WithoutABoardOnlyTheRecordsAreWritten) {
  Poc().POCSetInitPrinterStatus(0);
  RunJob(Task(1200, 480, 1));
  EXPECT_EQ(Poc().POCGetLastError(), 0u);
  EXPECT_EQ(Commands().back(), COMMAND_END);
  EXPECT_EQ(Poc().m_nPassesWritten.load(), static_cast<int>(Prints().size()));
  EXPECT_EQ(BulkWrites(), 0);
}

// The piece writer waits while the board ring has no more than its reserve free.
TEST_F(Type18JobTest, APieceWaitsForRoomOnTheBoardRing) {
  CCorvanePoc& poc = Poc();
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  const std::vector<std::uint8_t> data(0x100000, 0x3C);
  // 16 MiB free of the ring: below the reserve.
  poc.m_pDrumlin->SetWriteDataAddress(0);
  poc.POCSetPrintDataAddress(0x1000000, 0xFFFFFFFF);
  Board().ClearRecord();
  std::atomic<int> result{-1};
  std::thread writer([&] {
    result.store(static_cast<int>(
        poc.POCWriteBulkWithRoom(data.data(), data.size(), corvane::job::kType18PieceBytes, 300, 10)));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(BulkWrites(), 0);
  poc.POCSetPrintDataAddress(0, 0xFFFFFFFF);  // the ring is empty again
  writer.join();
  EXPECT_EQ(result.load(), static_cast<int>(CCorvanePoc::BulkResult::kSent));
  EXPECT_EQ(BulkWrites(), 2);  // two pieces of 0x80000
}

}  // namespace
