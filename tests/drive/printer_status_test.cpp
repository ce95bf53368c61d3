// Printer status, last error and error history, and the status predicates of the printer object.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "corvane_fixture.h"

namespace corvanetest {
namespace {

TEST_F(CorvaneTest, StatusTakesEveryValueAndLogsEachCancel) {
  Connect();
  CCorvanePoc& poc = Poc();
  poc.POCSetPrinterStatus(PRINTER_STATUS_CLEANING_PAUSED);
  poc.m_bIsStatusChanged.store(0);
  EXPECT_EQ(poc.POCSetPrinterStatus(PRINTER_STATUS_PAUSED), 1);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_PAUSED);
  EXPECT_EQ(poc.m_bIsStatusChanged.load(), 1);
  EXPECT_EQ(poc.stPocPrintParam.dwPrinterStatus, PRINTER_STATUS_PAUSED);  // the word the board library reads
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "设置取消打印!", 2));
  EXPECT_EQ(CountLog(LOG_LEVEL_ERROR, "设置取消打印!"), 2u);
}

TEST_F(CorvaneTest, LastErrorIsTakenOnceAndEveryCodeGoesIntoTheHistory) {
  Connect();
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.POCSetLastError(pocerror::kHeadWave), 0u);
  EXPECT_EQ(poc.POCSetLastError(pocerror::kHeadWave), pocerror::kHeadWave);
  EXPECT_EQ(poc.POCGetErrorHistorySize(), 2u);
  for (std::uint32_t key : {0u, 1u}) {
    std::uint32_t code = 0;
    EXPECT_EQ(poc.POCGetErrorHistoryEntry(key, &code), 1);
    EXPECT_EQ(code, pocerror::kHeadWave);
  }
  EXPECT_EQ(poc.POCGetLastError(), pocerror::kHeadWave);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "错误代码 = 10042", 2));

  EXPECT_EQ(poc.POCSetLastError(pocerror::kDataTransfer), 0u);
  EXPECT_EQ(poc.POCSetLastError(pocerror::kYResolution), pocerror::kDataTransfer);
  // Posting 0 clears the last error and nothing else.
  EXPECT_EQ(poc.POCSetLastError(0), pocerror::kYResolution);
  EXPECT_EQ(poc.POCGetLastError(), 0u);
  EXPECT_EQ(poc.POCGetErrorHistorySize(), 4u);
  EXPECT_EQ(Board().Read16(boardsim::reg::kOutputs), 0);

  // Machine type 19 also switches its error output on: signal 7 is board output 6.
  poc.stPocPrintParam.nSpecialPrinterType = kSignalMachine;
  poc.stPocPrintParam.stSignalPrintParam19.nErrorSignal = 7;
  poc.POCSetLastError(pocerror::kLimitSwitch);
  int on = 0;
  ASSERT_EQ(poc.m_pDrumlin->GetOutputSwitch(6, &on), 1);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(Board().Read16(boardsim::reg::kOutputs), 1u << 4);
}

// Many threads post while the main program's timer takes the last error and reads the history: the
// keys stay dense, each thread's codes keep their order, and every posted code is accounted for once,
// either replaced (returned to the next poster), taken, or still the last error.
TEST_F(CorvaneTest, ConcurrentPostersLoseNoCodeAndKeepTheHistoryDense) {
  CCorvanePoc& poc = Poc();
  constexpr int kThreads = 8, kPerThread = 400;
  std::multiset<std::uint32_t> accounted;
  std::mutex accountedMutex;  // protects accounted
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::uint32_t shown = 0;
    while (!stop.load()) {
      if (const std::uint32_t code = poc.POCGetLastError(); code != 0) {
        std::lock_guard lock(accountedMutex);
        accounted.insert(code);
      }
      for (std::uint32_t code = 0; shown < poc.POCGetErrorHistorySize(); ++shown)
        EXPECT_EQ(poc.POCGetErrorHistoryEntry(shown, &code), 1);
    }
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::uint32_t previous =
            poc.POCSetLastError(static_cast<std::uint32_t>(100000 + t * 10000 + i));
        if (previous != 0) {
          std::lock_guard lock(accountedMutex);
          accounted.insert(previous);
        }
      }
    });
  for (std::thread& p : posters) p.join();
  stop.store(true);
  reader.join();
  if (const std::uint32_t last = poc.POCGetLastError(); last != 0) accounted.insert(last);

  std::multiset<std::uint32_t> posted;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i) posted.insert(static_cast<std::uint32_t>(100000 + t * 10000 + i));
  EXPECT_EQ(accounted, posted);

  ASSERT_EQ(poc.POCGetErrorHistorySize(), static_cast<std::uint32_t>(kThreads * kPerThread));
  std::map<int, int> nextOfThread;
  for (std::uint32_t key = 0; key < kThreads * kPerThread; ++key) {
    std::uint32_t code = 0;
    ASSERT_EQ(poc.POCGetErrorHistoryEntry(key, &code), 1) << key;
    const int t = static_cast<int>((code - 100000) / 10000), i = static_cast<int>((code - 100000) % 10000);
    EXPECT_EQ(i, nextOfThread[t]++) << "thread " << t;
  }
}

struct PredicateCase {
  const char* name;
  int (CCorvanePoc::*predicate)();
  std::set<std::uint32_t> readyIn;
  bool needsConnection = false;
};

TEST_F(CorvaneTest, EveryPredicateOverEveryStatus) {
  using P = CCorvanePoc;
  const std::set<std::uint32_t> running = {2, 3}, idle = {1, 15};
  const std::vector<PredicateCase> cases = {
      {"print", &P::POCIsPrintStatusReady, {1}, true},
      {"pause", &P::POCIsPauseStatusReady, running},
      {"stop print", &P::POCIsStopPrintStatusReady, running},
      {"step micro adjust", &P::POCIsStepMicroAdjustStatusReady, running},
      {"wash", &P::POCIsWashStatusReady, {1, 3}},
      {"flash jet", &P::POCIsFlashJetStatusReady, {1, 3}},
      {"Z reposition", &P::POCIsZRepositionStatusReady, {1}},
      {"Y reposition", &P::POCIsYRepositionStatusReady, idle},
      {"reposition", &P::POCIsRepositionStatusReady, idle},
      {"write margin width", &P::POCIsGetWriteMarginWidth, idle},
      {"move left", &P::POCIsMoveLeftStatusReady, {1, 11, 15}},
      {"move right", &P::POCIsMoveRightStatusReady, {1, 12, 15}},
      {"move back", &P::POCIsMoveBackStatusReady, {1, 10, 15}},
      {"move ahead", &P::POCIsMoveAheadStatusReady, {1, 9, 15}},
      {"move up", &P::POCIsMoveUpStatusReady, {1, 13, 15, 2, 3}},
      {"move down", &P::POCIsMoveDownStatusReady, {1, 14, 15, 2, 3}},
      {"bidirection micro adjust", &P::POCIsBidirectionMicroAdjustStatusReady, running},
      {"change parameters", &P::POCIsChangeParamReady, {0,  1,  8,  9,  10, 11, 12, 13, 14, 15,
                                                        16, 17, 18, 20, 21, 23, 24, 25, 27, 28}},
  };
  CCorvanePoc& poc = Poc();
  poc.stPocPrintParam.nDirectionMode = 2;
  auto check = [&](const PredicateCase& c, int connected, const std::set<std::uint32_t>& readyIn) {
    poc.POCSetInitPrinterStatus(connected);
    for (std::uint32_t status = 0; status < kPrinterStatusCount; ++status) {
      poc.POCSetPrinterStatus(status);
      const bool expected = readyIn.count(status) != 0 && (connected || !c.needsConnection);
      EXPECT_EQ((poc.*c.predicate)(), expected ? 1 : 0)
          << c.name << ", status " << status << ", connected " << connected;
    }
  };
  for (const PredicateCase& c : cases)
    for (int connected : {0, 1}) check(c, connected, c.readyIn);

  // The variants that configuration or a running Z positioning select.
  poc.stPocPrintParam.stVersionManagerParam.wViewLayout = 2;
  check({"wash, layout 2", &P::POCIsWashStatusReady, {}}, 1, {1});
  poc.stPocPrintParam.nDirectionMode = 1;
  check({"bidirection, one way", &P::POCIsBidirectionMicroAdjustStatusReady, {}}, 1, {});
  poc.m_bIsZPositioning.store(1);
  check({"move up, Z positioning", &P::POCIsMoveUpStatusReady, {}}, 1, {});
  check({"move down, Z positioning", &P::POCIsMoveDownStatusReady, {}}, 1, {});
}

TEST_F(CorvaneTest, CarriageAtItsReadyPosition) {
  ReadConfiguration();
  Connect();
  CCorvanePoc& poc = Poc();
  poc.stPocPrintParam.dwXUseGratingPrecision = 2540;  // 100 raster units per mm: exact positions
  poc.stPocPrintParam.uiFlashPoPosition = 50;
  struct Case {
    double mm;
    int flashOn;
    int ready;
  };
  // The carriage stands where the case puts it: the board's raster is its pulses over the gear rate.
  Board().SetLimits(boardsim::MotorId::kX, {-100000, 1000000, 0, true});
  const double gear = Board().Config().xGearRate;
  const auto carriageAt = [&](std::int32_t raster) {
    std::int32_t now = 0;
    ASSERT_EQ(poc.POCGetCurXPositionPulse(&now), 1);
    const auto target = static_cast<std::int32_t>(std::llround(raster * gear));
    if (target == now) return;
    ASSERT_EQ(poc.m_pDrumlin->MotorXRun(target < now ? 1 : 0,
                                        static_cast<std::uint32_t>(std::abs(target - now)), 1000, 10000, 0),
              1);
  };
  for (const Case& c : std::vector<Case>{{54.9, 1, 1},
                                         {55.0, 1, 0},
                                         {45.0, 1, 0},
                                         {46.0, 1, 1},
                                         {54.9, 0, 0},
                                         {0.99, 0, 1},
                                         {-0.99, 0, 1},
                                         {1.0, 0, 0},
                                         {-1.0, 0, 0}}) {
    ASSERT_EQ(poc.m_pDrumlin->SetFlashSwitch(c.flashOn, 0), 1);
    carriageAt(static_cast<std::int32_t>(std::lround(c.mm * 100)));
    EXPECT_EQ(poc.POCIsCarPositionAtReady(), c.ready) << c.mm << " mm, flash " << c.flashOn;
  }
  // A carriage position that cannot be read is never the ready position.
  carriageAt(0);
  ASSERT_EQ(poc.m_pDrumlin->SetFlashSwitch(0, 0), 1);
  ASSERT_EQ(poc.POCIsCarPositionAtReady(), 1);
  Board().InjectFault(boardsim::Fault::kControlFail, 1000);
  EXPECT_EQ(poc.POCIsCarPositionAtReady(), 0);
  while (Board().ConsumeFault(boardsim::Fault::kControlFail)) {
  }

  // With an ink stack, only a connected board with the ink-stack motor at rest.
  poc.stPocPrintParam.nInkStackType = 1;
  EXPECT_EQ(poc.POCIsCarPositionAtReady(), 1);
  Board().SetMotorTimeScale(100.0);  // the run lasts far longer than the test
  ASSERT_EQ(poc.m_pDrumlin->MotorInkStackRun(1, 90000, 1000, 100), 1);
  EXPECT_EQ(poc.POCIsCarPositionAtReady(), 0);
  ASSERT_EQ(poc.m_pDrumlin->MotorInkStackStop(), 1);
  EXPECT_TRUE(Eventually([&] { return poc.POCIsCarPositionAtReady() == 1; }));
  poc.POCSetInitPrinterStatus(0);
  EXPECT_EQ(poc.POCIsCarPositionAtReady(), 0);
}

TEST_F(CorvaneTest, JobCountersAndPassModesFollowTheStatus) {
  CCorvanePoc& poc = Poc();
  poc.stTaskParam.nPassMode = 6;
  poc.stTaskParam.nPrintDoneNum = 3;
  poc.m_nPrintDoneNumAtStart.store(2);
  EXPECT_EQ(poc.POCGetPrintDoneNum(), 5);
  poc.POCSetIsGetPrintDoneNum(1);
  EXPECT_EQ(poc.m_bIsGetPrintDoneNum.load(), 1);
  poc.POCSetInitPrinterStatus(1);
  for (std::uint32_t status = 0; status < kPrinterStatusCount; ++status) {
    poc.POCSetPrinterStatus(status);
    const bool job = status == 2 || status == 3 || status == 19 || status == 20;
    EXPECT_EQ(poc.POCGetJobPassMode(), job ? 6 : 0) << status;
    EXPECT_EQ(poc.POCGetPrintPassMode(), status == 2 || status == 3 ? 6 : 0) << status;
  }
  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  poc.POCSetInitPrinterStatus(0);
  EXPECT_EQ(poc.POCGetPrintPassMode(), 0);
  EXPECT_EQ(poc.POCGetJobPassMode(), 6);

  // POCIsExitPrint holds until the action, process and write threads have all ended.
  poc.m_bIsEndWriteDataThread.store(0);
  std::atomic<bool> returned{false};
  std::thread waiter([&] { returned.store(poc.POCIsExitPrint() == 1); });
  platform::clock::Sleep(500);
  EXPECT_FALSE(returned.load());
  poc.m_bIsEndWriteDataThread.store(1);
  waiter.join();
  EXPECT_TRUE(returned.load());
}

}  // namespace
}  // namespace corvanetest
