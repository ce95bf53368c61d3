// The state of a process thread over a job, shared by the normal process thread and the variants
// that take its pass steps (decrypt mode, rotary): the pass geometry, buffers, line model, counters
// and skip-blank books.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/huge_pages.h"
#include "drive/corvane_poc.h"
#include "drive/job/job_thread_rules.h"
#include "platform/clock.h"

namespace corvane::job {

inline constexpr double kHelperWaitStepMs = 5;

// A wait step of the process clock in real time.
inline std::chrono::duration<double, std::milli> HelperWaitStep() {
  return std::chrono::duration<double, std::milli>(kHelperWaitStepMs / platform::clock::Scale());
}

// A helper thread of the process thread: runs one task at a time, handed over by the process thread,
// which waits for the task before it hands over the next or uses what the task wrote. A task answers
// 0 or its failure code. Without a thread, a task runs on the caller's.
class Helper {
 public:
  using Task = std::function<int()>;

  Helper() = default;
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  ~Helper() { Stop(); }

  // False when no thread could be had.
  bool Start(const char* szName) {
    try {
      thread_ = std::thread([this, szName] { Loop(szName); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  bool Running() const { return thread_.joinable(); }
  // After Wait.
  void Submit(Task task) {
    if (!thread_.joinable()) {
      result_ = Run(task);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      task_ = std::move(task);
      pending_ = true;
    }
    cv_.notify_all();
  }
  // Waits until the task handed over last has run: its answer (0 before any).
  int Wait() {
    std::unique_lock lock(mutex_);
    while (pending_) cv_.wait_for(lock, HelperWaitStep());
    return result_;
  }
  // The task handed over last runs first.
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  static int Run(const Task& task) {
    try {
      return task();
    } catch (...) {
      return static_cast<int>(pocerror::kDataThreadFault);
    }
  }
  void Loop(const char* szName) {
    pthread_setname_np(pthread_self(), szName);
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!pending_ && !quit_) cv_.wait_for(lock, HelperWaitStep());
      if (!pending_) return;
      const Task task = std::move(task_);
      lock.unlock();
      const int result = Run(task);
      lock.lock();
      result_ = result;
      pending_ = false;
      cv_.notify_all();
    }
  }

  std::mutex mutex_;  // protects the four fields below
  std::condition_variable cv_;
  Task task_;
  bool pending_ = false;  // a task handed over and not yet run
  bool quit_ = false;
  int result_ = 0;
  std::thread thread_;
};

}  // namespace corvane::job

struct CCorvanePoc::ProcessThread : PassShape {
  bool offNozzle = false;
  std::uint32_t code = 0;
  double stepPulses = 0;
  double printWidthMM = 0, startMM = 0, end = 0;
  std::uint32_t dataStart = 0, dataEnd = 0;
  // Buffers: the pass (swapped with the hand-over), its kept copy for later blocks, the slots, the
  // direction output and the board layout. The direction output is kept twice: the block writer lays
  // out one side while the next pass's direction fills the other.
  std::unique_ptr<std::uint8_t[]> pass, kept;
  hugepages::Buffer scratch, slotData, barOut, dirOut[2], board;
  int dirSide = 0;
  std::uint8_t* DirOut() { return dirOut[dirSide].data(); }
  std::vector<std::uint8_t*> slots;
  std::uint8_t* bitBuffer = nullptr;
  std::int64_t regionColumns = 0;
  __PARAMS_PASS_INFO* record = nullptr;
  __PARAMS_PASS_INFO* deferred = nullptr;
  __PARAMS_PASS_INFO lastPrinted;
  std::vector<std::int32_t> lastPrintedShift;
  std::int32_t beginOrigin = 0, beginEnd = 0;
  int oneDirection = 0;
  // The line model of this side.
  std::uint32_t leadIn = 0, readLine = 0;
  std::int64_t partLeadIn[4] = {};
  std::uint32_t partReadLine[4] = {};
  int interpolation = 0;
  // The pass.
  int yLine = 0, phase = 0;
  double yOffset = 0, lastA = 0, lastB = 0;
  bool firstPass = true;
  bool processed = true, readBlank = false, complete = true, previousComplete = true;
  int blank = 0, skip = 0;
  std::uint32_t left = 0, right = 0;
  int dataOffset = 0, imagesDone = 0;
  int direction = 0, directionMode = 0;
  std::uint32_t length = 0;
  bool taken = false;  // the pass of the current block is in `pass` (or `kept`)
  // Blocks and layers.
  corvane::job::LayerValues layers;
  corvane::job::BlockRuleJob rule;
  corvane::job::BlockCounters counters;
  int layerRun = 0;
  bool leading = false;
  int jumpMode = 0;
  // Skip-blank books.
  int runPending = 0, skipped = 0, deferredFlag = 0, passHeld = 0, yMoveState = 0;
  double ySum1 = 0, ySum2 = 0;
  PassWork work;
  // The head split's shares: the second on the direction helper.
  ShareRunner shareRunner;
  const char* endLine = "结束正常打印数据处理线程!";  // a variant's own end line
  // Last, so that they end before the buffers they use go: the block writer lays each uncropped block
  // out and writes it to the ring beside the next pass; the direction helper packs every second slot.
  corvane::job::Helper writer, dirHelper;
};

template <typename SetUp, typename Step>
void CCorvanePoc::RunProcessLoop(ProcessThread& t, const char* szThread, SetUp ownSetUp, Step ownStep) {
  try {
    if (ProcessSetUp(t) && ownSetUp()) {
      bool done = false;
      while (!done) {
        if (JobStopped()) {
          POCCallBackCancelPrinting();
          break;
        }
        if (!ProcessTakePass(t) || !ProcessPass(t) || !ownStep(done)) break;
      }
    }
  } catch (...) {
    PocLog(LOG_LEVEL_ERROR, "%s: unexpected fault", szThread);
    t.code = pocerror::kDataThreadFault;
  }
}
