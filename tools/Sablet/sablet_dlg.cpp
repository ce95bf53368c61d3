// CSabletDlg (see sablet_dlg.h).
#include "tools/Sablet/sablet_dlg.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "common/log_client.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/named_mutex.h"
#include "tools/Sablet/crash_filter.h"

namespace {

sigset_t CloseRequests() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// The next tick of a timer; ticks missed while a handler ran are skipped, as a window timer does.
std::uint64_t NextTick(std::uint64_t due, std::uint32_t period, std::uint64_t now) {
  due += period;
  return due > now ? due : now + period;
}

void Note(const std::string& text) {
  WriteLogItSelf(text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

int FindProcessByName(const char* szExeName) {
  if (szExeName == nullptr) return 0;
  std::string_view name = szExeName;
  if (name.size() > 4) {
    std::string ext(name.substr(name.size() - 4));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".exe") name.remove_suffix(4);
  }
  return platform::NamedMutex::Exists(name) ? 1 : 0;
}

CSabletDlg::CSabletDlg() = default;

CSabletDlg::~CSabletDlg() { Shutdown(); }

int CSabletDlg::DoModal() {
  if (!OnInitDialog()) {
    Shutdown();
    return 1;
  }
  RunTimers();
  Shutdown();
  return 0;
}

bool CSabletDlg::OnInitDialog() {
  m_LogWriter.SetMask(kLogServerChannelMask);
  m_LogWriter.SetFlushInterval(kFlushIntervalMs);
  m_LogWriter.SetEnabled(1);

  // The loop takes close requests with sigtimedwait; blocked before the flush thread starts, they
  // stay blocked there too and always reach the loop.
  const sigset_t closeRequests = CloseRequests();
  pthread_sigmask(SIG_BLOCK, &closeRequests, nullptr);
  // stderr is the starter's: once it has gone, a note must not end the server before its last drain.
  ::signal(SIGPIPE, SIG_IGN);
  InstallSabletCrashFilter();
  try {
    m_flushThread = std::thread(&CSabletDlg::FlushThread, this);
  } catch (const std::system_error& e) {
    // Every record is written as it is drained: without the flush pass nothing is lost.
    Note(std::string("Sablet: the flush thread cannot start: ") + e.what());
  }

  if (!m_SFMServer.Create(LOG_MEMSHARE_NAME, sizeof(_LOG_MEMSHARE_PARAM))) {
    Note(std::string("Sablet: cannot create the log channel ") + LOG_MEMSHARE_NAME + ": " +
         std::strerror(static_cast<int>(platform::LastError())));
    return false;
  }
  m_pMem = logmem::FromMapping(m_SFMServer.View(), m_SFMServer.Size());
  return m_pMem != nullptr;
}

void CSabletDlg::RunTimers() {
  const std::uint64_t start = platform::clock::TickCount64();
  std::uint64_t nextDrain = start + kDrainPeriodMs;
  std::uint64_t nextWatch = start + kWatchPeriodMs;
  while (true) {
    std::uint64_t now = platform::clock::TickCount64();
    if (now >= nextDrain) {
      OnTimer(IDT_DRAIN);
      nextDrain = NextTick(nextDrain, kDrainPeriodMs, now);
    }
    if (now >= nextWatch) {
      OnTimer(IDT_WATCH);
      if (m_bWatchEnded) return;
      nextWatch = NextTick(nextWatch, kWatchPeriodMs, now);
    }
    now = platform::clock::TickCount64();
    const std::uint64_t due = std::min(nextDrain, nextWatch);
    if (due > now && WaitForCloseRequest(static_cast<std::uint32_t>(due - now))) return;
  }
}

bool CSabletDlg::WaitForCloseRequest(std::uint32_t ms) {
  const sigset_t closeRequests = CloseRequests();
  const double realMs = static_cast<double>(ms) / platform::clock::Scale();
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(realMs / 1000.0);
  ts.tv_nsec = static_cast<long>(std::fmod(realMs, 1000.0) * 1e6);
  const int s = ::sigtimedwait(&closeRequests, nullptr, &ts);
  return s == SIGTERM || s == SIGINT;
}

void CSabletDlg::OnTimer(int nIDEvent) {
  InstallSabletCrashFilter();
  if (nIDEvent == IDT_DRAIN) {
    Drain();
  } else if (nIDEvent == IDT_WATCH) {
    Watch();
  }
}

void CSabletDlg::Report(const DrainReport& report) {
  if (report.bStaleReset) {
    Note(
        "Sablet: the log channel's lock word was held for 3 s in a row, left by a writer that ended; "
        "it was reset");
  }
  if (report.bBadCount) {
    Note("Sablet: the log channel's record count " + std::to_string(report.nCount) +
         " is out of range; the count was reset and no record read");
  }
}

void CSabletDlg::Drain() {
  if (m_pMem == nullptr) return;
  const DrainReport report = DrainLogChannel(
      *m_pMem,
      [this](std::uint32_t channel, std::string_view text) { m_LogWriter.WriteRecord(channel, text); },
      m_staleLock, platform::clock::TickCount());
  Report(report);
}

void CSabletDlg::DrainBounded() {
  if (m_pMem == nullptr) return;
  while (true) {
    const DrainReport report = DrainLogChannel(
        *m_pMem,
        [this](std::uint32_t channel, std::string_view text) { m_LogWriter.WriteRecord(channel, text); },
        m_staleLock, platform::clock::TickCount());
    Report(report);
    if (!report.bBusy) return;
    // Another process's logger may be in the middle of an append: a moment, never longer than the
    // stale-lock rule allows.
    platform::clock::Sleep(1);
  }
}

void CSabletDlg::Watch() {
  if (FindProcessByName(kMainProgram) != 0) return;
  m_bWatchEnded = true;
}

void CSabletDlg::Shutdown() {
  if (m_bShutDown) return;
  m_bShutDown = true;
  {
    std::lock_guard lock(m_flushLock);
    m_bStopFlush = true;
  }
  m_flushWake.notify_all();
  if (m_flushThread.joinable()) m_flushThread.join();

  m_SFMServer.RemoveName();
  DrainBounded();
  m_LogWriter.FlushAll();
  m_pMem = nullptr;
  m_SFMServer.Close();
}

bool CSabletDlg::SleepFlushInterval() {
  std::unique_lock lock(m_flushLock);
  const std::uint32_t start = platform::clock::TickCount();
  while (!m_bStopFlush) {
    const auto interval = static_cast<std::uint32_t>(std::max(0, m_LogWriter.FlushInterval()));
    const std::uint32_t elapsed = platform::clock::Since(start);
    if (elapsed >= interval) return true;
    // In steps of the process clock, so that a scaled or advanced clock is followed.
    const double stepMs =
        static_cast<double>(std::min<std::uint32_t>(interval - elapsed, 100)) / platform::clock::Scale();
    m_flushWake.wait_for(lock, std::chrono::duration<double, std::milli>(stepMs));
  }
  return false;
}

void CSabletDlg::FlushThread() {
  InstallSabletCrashFilter();
  try {
    while (SleepFlushInterval()) m_LogWriter.FlushAll();
  } catch (...) {
    // The drain writes every record at once, so it goes on without this thread.
    Note("ThreadLogCtrlRefresh Exception!");
  }
}
