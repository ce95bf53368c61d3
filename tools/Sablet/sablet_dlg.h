// CSabletDlg: the log server's main object. It has no window (it never showed one): it owns the log
// channel's segment and the file writer, runs the two timers on its own loop on the process clock
// (drain every 100 ms, watch every second), runs the flush thread, and ends when the main program is
// gone or a close request (SIGTERM, SIGINT) comes.
//
// Both ends share one shutdown: the timers stop, the flush thread is woken and joined, the channel's
// name is removed (no logger finds it any more), what writers placed in it is drained a last time,
// the buffers are flushed and the segment is unmapped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/log_memory.h"
#include "tools/Sablet/log_drain.h"
#include "tools/Sablet/log_file_writer.h"
#include "tools/Sablet/sfm_server.h"

// Non-zero while a program of that executable name ("Lumvex.exe") runs, told by its single-instance
// mutex (the name without ".exe"), which it holds for its life. 0 when it does not run or the
// runtime folder holding the mutexes cannot be used.
int FindProcessByName(const char* szExeName);

class CSabletDlg {
 public:
  enum { IDD = 102 };
  static constexpr int IDT_DRAIN = 0x3898;
  static constexpr int IDT_WATCH = 0x3899;
  static constexpr std::uint32_t kDrainPeriodMs = 100;
  static constexpr std::uint32_t kWatchPeriodMs = 1000;
  static constexpr int kFlushIntervalMs = 30000;
  static constexpr const char* kMainProgram = "Lumvex.exe";

  // The writer is made (and Log/ with it), disabled; nothing is shared yet.
  CSabletDlg();
  ~CSabletDlg();
  CSabletDlg(const CSabletDlg&) = delete;
  CSabletDlg& operator=(const CSabletDlg&) = delete;

  // Sets up, runs the timers until the main program is gone or a close request comes, shuts down.
  // 0, or 1 when the log channel could not be made.
  int DoModal();

  // Enables the writer, starts the flush thread and makes the channel; false when the channel cannot
  // be made (the reason is in Log/logItSelf.txt).
  bool OnInitDialog();
  void OnTimer(int nIDEvent);
  // The watch found no main program.
  bool WatchEnded() const { return m_bWatchEnded; }
  void Shutdown();

  CLogFileWriter& Writer() { return m_LogWriter; }
  CSFMServer& Server() { return m_SFMServer; }

 private:
  void Drain();
  void Watch();
  // Drains once, waiting for the lock word the bounded way of the stale-lock rule.
  void DrainBounded();
  void Report(const DrainReport& report);
  void RunTimers();
  // Waits ms of the process clock for a close request; true when one came.
  static bool WaitForCloseRequest(std::uint32_t ms);
  void FlushThread();
  // Sleeps the writer's flush interval; false when woken to stop.
  bool SleepFlushInterval();

  CSFMServer m_SFMServer;
  CLogFileWriter m_LogWriter;
  _LOG_MEMSHARE_PARAM* m_pMem = nullptr;  // the segment's view while it is mapped
  StaleLockWatch m_staleLock;
  bool m_bWatchEnded = false;
  bool m_bShutDown = false;

  std::mutex m_flushLock;  // protects m_bStopFlush
  std::condition_variable m_flushWake;
  bool m_bStopFlush = false;
  std::thread m_flushThread;
};
