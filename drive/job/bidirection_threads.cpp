// The bidirectional test pair: the data thread reads one pass itself (the read thread's steps, no read
// thread), shares its lines out between two images by head type and sends image 1 and then image 2
// through the process thread's pass steps, with their PRINT records, into the two rings, for the normal
// write thread beside it; the action thread runs the normal commands and ends the run itself. No job
// start of the system chooses the pair: POCPrintImageBidirectionTest starts it for a test job.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/huge_pages.h"
#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/job/action_rules.h"
#include "drive/job/action_thread.h"
#include "drive/job/bidirection_rules.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/process_thread_state.h"
#include "drive/job/read_thread_state.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/printer_codes.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/process_priority.h"

using namespace corvane::motion;
namespace job = corvane::job;
namespace action = corvane::action;

namespace {

constexpr int kTestPasses = 2;
constexpr std::uint32_t kCarriageWaitSeconds = 20;
constexpr std::uint16_t kSuctionPump = 7;
constexpr char kActionName[] = "DoThreadBidirectionPrintActionProcess";

}  // namespace

struct CCorvanePoc::BidirectionThread {
  ProcessThread p;
  ReadThread read;
  std::unique_ptr<std::uint8_t[]> image[2];
  bool blank = false;
};

int CCorvanePoc::POCPrintImageBidirectionTest(void* pTask) {
  m_bBidirectionJobStart = true;
  const int started = POCPrintImage(pTask);
  m_bBidirectionJobStart = false;
  return started;
}

// ----- The data thread.

void CCorvanePoc::DoThreadBidirectionPrintDataProcess() {
  m_bIsEndDataProcessThread.store(0);
  PocLog(LOG_LEVEL_PROGRESS, "开始测试双向打印数据线程!");
  pthread_setname_np(pthread_self(), "job bidirection");
  BidirectionThread b;
  ProcessThread& t = b.p;
  t.endLine = "结束测试双向打印数据线程!";
  try {
    if (ProcessSetUp(t)) {
      // One block per pass, every pass printed.
      t.rule.layers.repeatMode = 0;
      t.jumpMode = 0;
      t.leading = false;
      // The direction reverses unless the mode is 2, so the carriage returns only between two passes
      // of one direction: a return before a reversed pass would leave it past that pass's start.
      t.oneDirection = t.directionMode == 2 ? 1 : 0;
      if (BidirectionRead(b)) {
        int pass = 0;
        for (; pass < kTestPasses; ++pass) {
          if (JobStopped()) {
            POCCallBackCancelPrinting();
            break;
          }
          BidirectionTakePass(b, pass);
          const int direction = t.direction;
          if (!ProcessPass(t) || !ProcessRecordAndData(t)) break;
          // Unlike the normal thread's, mode 2 keeps the start direction here.
          t.direction = t.directionMode != 2 ? direction ^ 1 : direction;
        }
        // END behind the second pass's block.
        if (pass == kTestPasses && t.writer.Wait() == 0) ProcessWriteEnd(t);
      } else if (t.code == 0 && JobStopped()) {
        POCCallBackCancelPrinting();
      }
    }
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "bidirectional data thread: unexpected fault");
    t.code = pocerror::kDataThreadFault;
  }
  pMirrorLineBuf.reset();
  if (CGarnockVirtual* reader = m_pGarnock.get()) reader->FreeLineBuffers();
  ProcessEnd(t);
}

// The pass, read as the read thread reads one (seven attempts, then 10036), and its two images.
bool CCorvanePoc::BidirectionRead(BidirectionThread& b) {
  ProcessThread& t = b.p;
  ReadThread& r = b.read;
  if (!ReadSetUp(r)) {
    t.code = r.code;
    return false;
  }
  // The image's first lines fill the whole pass: the normal job's blank lead-in would leave the part
  // of the heads that prints first without a line to compare.
  r.leadIn = 0;
  for (std::int64_t& lead : r.partLeadIn) lead = 0;
  if (!ReadPass(r)) {
    t.code = r.code;
    return false;
  }
  b.blank = job::PassBlank(r.parts, r.blank);
  const dataproc::PassGeometry& g = r.g;
  const auto lines = static_cast<std::uint32_t>(std::max(r.rows, 0));
  const auto planes = static_cast<std::uint32_t>(g.planeBytes != 0 ? g.readPassBytes / g.planeBytes : 0);
  for (auto& image : b.image) {
    image = hugepages::NewUncleared(static_cast<std::size_t>(t.passBytes));
    if (!image) {
      t.code = pocerror::kRingMemory;
      return false;
    }
    std::memset(image.get(), 0, static_cast<std::size_t>(t.passBytes));
  }
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  job::BidirectionHeads heads;
  heads.headType = c.stVersionManagerParam.wHeadType;
  heads.lines = lines;
  heads.colours = c.wColorNumber;
  heads.headResolution = c.stVersionManagerParam.wHeadResolution;
  heads.headGroups = c.wHeadGroupNums;
  const job::BidirectionSplit split = job::SplitOfHeads(heads);
  if (split.evenOdd)
    PocLog(LOG_LEVEL_ERROR, "bidirectional test: %u lines per plane, even and odd", lines);
  else
    PocLog(LOG_LEVEL_ERROR, "bidirectional test: %u lines per plane, the first %u moved down %u", lines,
           split.firstLines, split.shift);
  job::SplitPass(r.pass.get(), planes, lines, g.lineBytes, split, b.image[0].get(), b.image[1].get());
  return true;
}

// The pass of pass count n: image 1 first, image 2 after, in the process thread's pass buffer.
void CCorvanePoc::BidirectionTakePass(BidirectionThread& b, int nPass) {
  ProcessThread& t = b.p;
  const int band = std::max(nBandPassCount, 1);
  t.yLine = t.interpolation;
  POCReadDataYOffset(&t.yLine, t.interpolation % band, &t.phase);
  if (t.firstPass) POCGetVorCombinOffsetPluse(&t.yOffset, &t.lastA, &t.lastB, &t.yLine);
  std::memcpy(t.pass.get(), b.image[nPass == 0 ? 0 : 1].get(), static_cast<std::size_t>(t.passBytes));
  t.processed = true;
  t.complete = true;
  t.readBlank = b.blank;
  t.imagesDone = nPrintedCopies.load();
  nProcessedPasses.fetch_add(1, std::memory_order_release);
  PocLog(LOG_LEVEL_ERROR, "已经读取了%dPass数据", nPass + 1);
}

// ----- The action thread.

void CCorvanePoc::DoThreadBidirectionPrintActionProcess() {
  // As for the normal action thread: a test that consumes the ring itself scripts a stand-in.
  if (m_StubTrace.Scripted(kActionName)) {
    ActionBodyStub(kActionName);
    return;
  }
  m_bIsEndActionProcessThread.store(0);
  PocLog(kLogThread, "开始测试双向打印运动线程!");
  ActionThread t;
  RunActionGuarded(
      "bidirectional action thread", t, [&] { return ActionStart(t); }, [&] { BidirectionActionLoop(t); },
      [&] { BidirectionActionExit(t); });
}

void CCorvanePoc::BidirectionActionLoop(ActionThread& t) {
  while (!t.finished) {
    if (ActionStopped()) return;
    if (!ActionNextRecord(t)) return;
    ActionStep step = ActionStep::kAgain;
    while (step == ActionStep::kAgain) {
      if (!ActionWaitShortBreak(t)) return;
      m_bIsUSBBreak.store(0);
      step = t.record.nCommand == COMMAND_END ? BidirectionActionEnd(t) : ActionCommand(t);
    }
    if (step == ActionStep::kLeave) return;
  }
}

// END: the next repeat copy is due while fewer copies are in progress than are to print.
CCorvanePoc::ActionStep CCorvanePoc::BidirectionActionEnd(ActionThread& t) {
  __TASK_PARAM_TO_PRINT& job = stTaskParam;
  if (job.nReCurPrintTimes < job.nRePrintCopys) {
    std::atomic_ref<std::int32_t>(job.nPrintDoneNum).store(t.record.nDoneCopies);
    t.repeatDue = true;
    POCSetPrinterStatus(PRINTER_STATUS_COPY_DONE);
  } else {
    POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE);
  }
  t.finished = true;
  return ActionStep::kNext;
}

void CCorvanePoc::BidirectionActionExit(ActionThread& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  ActionExitVerdict(t);
  ActionReleaseRing();
  POCStartPrintSignal(0, 0);
  POCWaitMotoStop(kMotorX, kCarriageWaitSeconds);
  if (c.bUVLightEnalbe != 0 || c.stSignalParam.nLeftUVLightSignal != 0 ||
      c.stSignalParam.nRightUVLightSignal != 0)
    POCSetUVLightEnable(0, 0, 0);
  POCSetFlashSwitch(c.bShowflashSwitchEnable != 0 ? m_bFlashSwitch.load() : 0, c.wflashFrequency);
  t.channels.reset();
  t.record.nChannelShift = nullptr;
  // A repeat copy due leaves 22 for the scheduler: it starts that copy only once this thread has ended.
  if (!t.repeatDue) POCSetPrinterStatus(PRINTER_STATUS_READY);
  m_bJobActive.store(0);
  m_bIsEndActionProcessThread.store(1);
  if (!platform::SetProcessPriority(platform::ProcessPriority::kNormal))
    PocLog(LOG_LEVEL_ERROR, "normal priority refused (error %u)", platform::LastError());
  if (c.nSuckWindMode == 1) POCSetSuckWindSignal(0);
  if (c.nSpecialPrinterType == kSpecialActionMachine && Connected()) POCSetInkPumpSwitch(kSuctionPump, 0);
  PocLog(kLogThread, "结束测试双向打印运动线程!");
}
