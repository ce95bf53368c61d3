// The thread launchers: each starts its body on a thread of the object's owner, the job launchers
// clear their exit flag before the thread exists and set it back when no thread can be had.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "corvane_fixture.h"

namespace {

class JobThreadsTest : public corvanetest::CorvaneTest {};

using Launcher = void (CCorvanePoc::*)();

struct Launch {
  Launcher start;
  const char* body;
};

// The stand-in bodies (the read, process and write threads are real: below).
const Launch kLaunchers[] = {
    {&CCorvanePoc::CreateThreadNormalPrintActionProcess, "DoThreadNormalPrintActionProcess"},
    {&CCorvanePoc::CreateThreadTestPrintActionProcess, "DoThreadTestPrintActionProcess"},
    {&CCorvanePoc::CreateThreadBidirectionPrintActionProcess, "DoThreadBidirectionPrintActionProcess"},
};

// The hand-move and homing bodies are built: each says on the thread channel that it began.
const Launch kMotionLaunchers[] = {
    {&CCorvanePoc::CreateThreadMovetoLeft, "开始左移线程!"},
    {&CCorvanePoc::CreateThreadMovetoRight, "开始右移线程!"},
    {&CCorvanePoc::CreateThreadMovetoAhead, "开始进纸线程!"},
    {&CCorvanePoc::CreateThreadMovetoBackwards, "开始退纸线程!"},
    {&CCorvanePoc::CreateThreadYMovetoAhead, "开始前一码线程!"},
    {&CCorvanePoc::CreateThreadYMovetoBackwards, "开始后一码线程!"},
    {&CCorvanePoc::CreateThreadXReposition, "开始X复位线程!"},
    {&CCorvanePoc::CreateThreadYReposition, "开始Y复位线程!"},
    {&CCorvanePoc::CreateThreadZReposition, "开始Z轴复位线程!"},
};

TEST_F(JobThreadsTest, TheMotionLaunchersRunTheirBodies) {
  CCorvanePoc& poc = Poc();
  ASSERT_EQ(poc.InitDrumlin(), 1);  // its logger; no board is connected, so nothing moves
  for (const Launch& l : kMotionLaunchers) {
    (poc.*l.start)();
    EXPECT_TRUE(WaitForLog(0x4000, l.body)) << l.body;
  }
  EXPECT_TRUE(Eventually([&] { return poc.m_ThreadOwner.Running().empty(); }));
}

TEST_F(JobThreadsTest, EveryLauncherRunsItsBodyOnAThreadOfItsOwn) {
  CCorvanePoc& poc = Poc();
  std::mutex m;
  std::map<std::string, std::thread::id> ranOn;
  for (const Launch& l : kLaunchers) {
    const std::string name = l.body;
    poc.m_StubTrace.Script(name, {0, {}, [&m, &ranOn, name] {
                                    std::lock_guard lock(m);
                                    ranOn[name] = std::this_thread::get_id();
                                  }});
  }
  for (const Launch& l : kLaunchers) (poc.*l.start)();
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(m);
    return ranOn.size() == std::size(kLaunchers);
  }));
  for (const auto& [name, id] : ranOn) EXPECT_NE(id, std::this_thread::get_id()) << name;
  poc.CreateThreadSocketCommunication();  // the socket's accept loop, which ends at once here
  EXPECT_TRUE(Eventually([&] { return poc.m_ThreadOwner.Running().empty(); }));
  // The job threads' action stand-ins end the job they think runs.
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
}

// Without a job the real bodies end at their first step; each ran on a thread of its own and set
// its flag last.
TEST_F(JobThreadsTest, TheDataThreadLaunchersRunTheirBodies) {
  CCorvanePoc& poc = Poc();
  ASSERT_EQ(poc.InitDrumlin(), 1);
  struct Real {
    Launcher start;
    std::atomic<std::int32_t>* flag;
    const char* startLine;
    std::size_t timesLogged;  // the twins log the same line
  };
  const Real reals[] = {
      {&CCorvanePoc::CreateThreadNormalPrintReadDataProcess, &poc.m_bIsEndReadDataProcessThread,
       "开始正常打印预读数据线程!", 1},
      {&CCorvanePoc::CreateThreadNormalPrintReadDataProcess_OffNozzle, &poc.m_bIsEndReadDataProcessThread,
       "开始正常打印预读数据线程!", 2},
      {&CCorvanePoc::CreateThreadNormalPrintDataProcess, &poc.m_bIsEndDataProcessThread,
       "开始正常打印数据处理线程!", 1},
      {&CCorvanePoc::CreateThreadNormalPrintDataProcess_OffNozzle, &poc.m_bIsEndDataProcessThread,
       "开始正常打印数据处理线程!", 2},
      {&CCorvanePoc::CreateThreadNormalPrintWriteData, &poc.m_bIsEndWriteDataThread, "开始写数据线程!", 1},
      {&CCorvanePoc::CreateThreadNormalDecryptPrintDataProcess, &poc.m_bIsEndDataProcessThread,
       "开始正常打印解密数据处理线程!", 1},
      {&CCorvanePoc::CreateThreadNormalPrintDataProcess_17, &poc.m_bIsEndDataProcessThread,
       "开始正常打印数据处理线程!", 3},
      {&CCorvanePoc::CreateThreadNormalPrintWriteData_17, &poc.m_bIsEndWriteDataThread, "开始写数据线程17!",
       1},
      // No print file: the rotation ends at its first step with the copy's flag set.
      {&CCorvanePoc::CreateThreadNormalPrintDataProcess_18, &poc.m_bIsEndDataProcessThread,
       "开始正常打印数据处理线程!", 4},
      {&CCorvanePoc::CreateThreadRotatePRNData_17, &poc.bPrintFileOpened, "开始旋转数据17!", 1},
      {&CCorvanePoc::CreateThreadTestPrintDataProcess, &poc.m_bIsEndDataProcessThread,
       "开始测试打印数据处理线程!", 1},
      {&CCorvanePoc::CreateThreadBidirectionPrintDataProcess, &poc.m_bIsEndDataProcessThread,
       "开始测试双向打印数据线程!", 1},
  };
  for (const Real& r : reals) {
    // The process and write threads end once the thread before them has.
    poc.m_bIsEndReadDataProcessThread.store(1);
    poc.m_bIsEndDataProcessThread.store(1);
    poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
    (poc.*r.start)();
    EXPECT_TRUE(Eventually([&] { return r.flag->load() == 1 && poc.m_ThreadOwner.Running().empty(); }));
    EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, r.startLine, r.timesLogged));
  }
}

TEST_F(JobThreadsTest, WithoutAThreadTheFlagsAreSetBack) {
  CCorvanePoc& poc = Poc();
  ASSERT_EQ(poc.InitDrumlin(), 1);  // its logger
  poc.m_ThreadOwner.CloseAndJoin();
  poc.CreateThreadNormalPrintWriteData();
  EXPECT_EQ(poc.m_bIsEndWriteDataThread.load(), 1);
  // The busy and running marks their starters set: no Z run waits for a monitor that never started,
  // and a new initialisation starts the watchers again.
  const std::pair<Launcher, std::atomic<std::int32_t>*> marked[] = {
      {&CCorvanePoc::CreateThreadYRepositionBeforePrint, &poc.m_bYRepositionBeforePrintBusy},
      {&CCorvanePoc::CreateYLimitSwitchCheck, &poc.m_bIsYLimitSwitchCheck},
      {&CCorvanePoc::CreateThreadLimitMovingYMotor, &poc.m_bIsLimitMovingYMotor},
      {&CCorvanePoc::CreateThreadZAxisMoveMent, &poc.m_bIsZAxisMoveMent},
      {&CCorvanePoc::CreateThreadZMotoMonitor, &poc.m_bZMonitorRunning},
  };
  for (const auto& [start, mark] : marked) {
    mark->store(1);
    (poc.*start)();
    EXPECT_EQ(mark->load(), 0);
  }
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "DoThreadNormalPrintWriteData: no thread started"));
  EXPECT_TRUE(poc.m_StubTrace.Calls().empty());
}

TEST_F(JobThreadsTest, TheRepositionBeforePrintIsNoLongerBusyOnceItsBodyEnded) {
  CCorvanePoc& poc = Poc();
  poc.m_bYRepositionBeforePrintBusy.store(1);
  poc.CreateThreadYRepositionBeforePrint();
  EXPECT_TRUE(Eventually([&] { return poc.m_bYRepositionBeforePrintBusy.load() == 0; }));
  EXPECT_TRUE(Eventually([&] { return poc.m_ThreadOwner.Running().empty(); }));
}

}  // namespace
