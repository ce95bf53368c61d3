// The logger: queue, sender thread, log-server start and the fallback file.
#include "common/log_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/local_time.h"
#include "platform/named_mutex.h"
#include "platform/process_start.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLogFolder[] = "Log";
constexpr char kLogItSelfFile[] = "Log\\logItSelf.txt";
constexpr char kServerProgram[] = "Sablet.exe";
constexpr std::int64_t kLogItSelfMaxDays = 9;
constexpr std::uint32_t kSendPeriodMs = 1000;
constexpr std::uint32_t kStopPollMs = 100;
// The channel wait once the logger is being destroyed: with the wait under way when the stop came and
// the last pass, it keeps the sender well inside kStopWaitMs.
constexpr std::uint32_t kStoppingWaitMs = 1000;
static_assert(CLogClient::kChannelWaitMs < CLogClient::kStopWaitMs);

bool LogServerRuns() { return platform::NamedMutex::Exists(LOG_SERVER_MUTEX_NAME); }

void EnsureLogFolder() {
  std::error_code ec;
  fs::create_directories(platform::ProgramPath(kLogFolder), ec);
}

}  // namespace

void CopyLogText(char (&dst)[LOG_TEXT_SIZE], std::string_view text) {
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  std::size_t n = text.size();
  if (n > LOG_TEXT_SIZE - 1) {
    n = LOG_TEXT_SIZE - 1;
    // Back up over continuation bytes so the cut never splits a character.
    std::size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 && n - cut < 3) --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) n = cut;
  }
  std::memcpy(dst, text.data(), n);
  std::memset(dst + n, 0, LOG_TEXT_SIZE - n);
}

// ---- CSFMClient ----

bool CSFMClient::Open(const char* name, platform::SharedMemory::Access access) {
  Close();
  m_strName = name != nullptr ? name : "_SFM_OBJ_";
  m_hMapping = platform::SharedMemory::Open(m_strName, access);
  if (!m_hMapping) return false;
  m_bOpen = true;
  m_pView = m_hMapping->Data();
  return m_pView != nullptr;
}

void CSFMClient::Close() {
  m_pView = nullptr;
  m_hMapping.reset();
  m_strName.clear();
  m_bOpen = false;
}

// ---- CLogClient ----

CLogClient::CLogClient() : m_state(std::make_shared<State>()) { _CreateListWindow(); }

CLogClient::~CLogClient() {
  m_state->m_bStop.store(1, std::memory_order_relaxed);
  if (m_sender.joinable()) {
    const std::uint32_t start = platform::clock::TickCount();
    while (m_state->m_bEnded.load(std::memory_order_acquire) == 0 &&
           platform::clock::Since(start) < kStopWaitMs) {
      platform::clock::Sleep(10);
    }
    if (m_state->m_bEnded.load(std::memory_order_acquire) != 0) {
      m_sender.join();
    } else {
      // It holds its own reference to the state, so letting it go is safe; it ends on its own.
      WriteLogItSelf("~CLogClient: the sender thread did not end in time and was left to finish");
      m_sender.detach();
    }
  }
}

bool CLogClient::StartSender() {
  if (m_sender.joinable()) return false;
  try {
    m_sender = std::thread(&CLogClient::ThreadAutoSendLog, m_state);
    return true;
  } catch (const std::system_error&) {
    WriteLogItSelf("StartSender Error! cannot start the sender thread");
    return false;
  }
}

std::size_t CLogClient::QueuedCount() const {
  std::lock_guard lock(m_state->m_csLock);
  return m_state->m_LogQueue.size();
}

void CLogClient::WriteLog(int nLevel, std::string_view text) {
  State& s = *m_state;
  if (s.m_nEnable.load(std::memory_order_relaxed) == 0) return;
  try {
    // Probed outside the lock: it is a system call, and the lock only guards the queue.
    if (!LogServerRuns()) return;
    auto record = std::make_unique<LOG_RECORD>();
    record->nLevel = nLevel;
    CopyLogText(record->szLog, text);
    std::lock_guard lock(s.m_csLock);
    if (s.m_LogQueue.size() >= kQueueLimit) {
      ++s.m_nQueueDropped;
      return;
    }
    s.m_LogQueue.push_back(std::move(record));
  } catch (...) {
    WriteLogItSelf("WriteLog Error!");
  }
}

void CLogClient::ThreadAutoSendLog(std::shared_ptr<State> state) {
  try {
    AutoSendLog(*state);
  } catch (...) {
    // No window layer below the board library: the fallback file and stderr take the message.
    WriteLogItSelf("ThreadAutoSendLog Exception!");
    std::fputs("ThreadAutoSendLog Exception!\n", stderr);
    state->m_bEnded.store(1, std::memory_order_release);
  }
}

void CLogClient::AutoSendLog(State& s) {
  try {
    while (s.m_bStop.load(std::memory_order_relaxed) == 0) {
      EnsureLogFolder();
      SendQueued(s);
      // In steps, so that a stop is seen soon rather than after a whole period.
      for (std::uint32_t slept = 0; slept < kSendPeriodMs && s.m_bStop.load(std::memory_order_relaxed) == 0;
           slept += kStopPollMs) {
        platform::clock::Sleep(kStopPollMs);
      }
    }
    // What was queued before the stop still goes out.
    EnsureLogFolder();
    SendQueued(s);
  } catch (...) {
    WriteLogItSelf("AutoSendLog Error!");
  }
  s.m_bEnded.store(1, std::memory_order_release);
}

void CLogClient::SendQueued(State& s) {
  std::deque<std::unique_ptr<LOG_RECORD>> batch;
  std::size_t queueDropped = 0;
  {
    std::lock_guard lock(s.m_csLock);
    batch.swap(s.m_LogQueue);
    queueDropped = std::exchange(s.m_nQueueDropped, 0);
  }
  char line[160];
  if (queueDropped != 0) {
    std::snprintf(line, sizeof line, "WriteLog: %zu log records dropped: more than %zu were waiting",
                  queueDropped, kQueueLimit);
    WriteLogItSelf(line);
  }
  if (batch.empty()) return;

  // No mapping: the server is not running, and its records go as they would at the write.
  if (!s.m_SFMClient.Open(LOG_MEMSHARE_NAME, platform::SharedMemory::Access::ReadWrite)) return;
  _LOG_MEMSHARE_PARAM* mem = logmem::FromMapping(s.m_SFMClient.View(), s.m_SFMClient.ViewSize());
  if (mem == nullptr) {
    std::snprintf(line, sizeof line,
                  "_WriteToMem Error! the log memory has %zu bytes; %zu log records dropped",
                  s.m_SFMClient.ViewSize(), batch.size());
    WriteLogItSelf(line);
    s.m_SFMClient.Close();
    return;
  }

  std::size_t timedOut = 0;
  std::size_t serverGone = 0;
  std::size_t badChannel = 0;
  std::uint32_t waitMs = kChannelWaitMs;
  for (const auto& record : batch) {
    if (serverGone != 0) {
      ++serverGone;
      continue;
    }
    if (badChannel != 0) {
      ++badChannel;
      continue;
    }
    switch (_WriteToMem(*mem, record->nLevel, *record, waitMs, s.m_bStop)) {
      case SendResult::Sent:
        break;
      case SendResult::TimedOut:
        ++timedOut;
        waitMs = 0;  // the channel is stuck: the rest of this batch gets one try each, not a wait each
        break;
      case SendResult::ServerGone:
        ++serverGone;
        break;
      case SendResult::BadChannel:
        ++badChannel;
        break;
    }
  }
  s.m_SFMClient.Close();

  if (timedOut != 0) {
    std::snprintf(line, sizeof line,
                  "_WriteToMem: %zu log records dropped: the log channel stayed full or locked", timedOut);
    WriteLogItSelf(line);
  }
  if (serverGone != 0) {
    std::snprintf(line, sizeof line, "_WriteToMem: %zu log records dropped: the log server ended",
                  serverGone);
    WriteLogItSelf(line);
  }
  if (badChannel != 0) {
    std::snprintf(line, sizeof line,
                  "_WriteToMem: %zu log records dropped: the log memory's count is out of range", badChannel);
    WriteLogItSelf(line);
  }
}

CLogClient::SendResult CLogClient::_WriteToMem(_LOG_MEMSHARE_PARAM& mem, int nLevel, const LOG_RECORD& record,
                                               std::uint32_t waitMs, const std::atomic<int>& stopping) {
  const std::string_view text(record.szLog, ::strnlen(record.szLog, LOG_TEXT_SIZE));
  const std::uint32_t start = platform::clock::TickCount();
  std::uint32_t lastProbe = start;
  while (true) {
    switch (logmem::TryAppend(mem, nLevel, text)) {
      case logmem::AppendResult::Appended:
        return SendResult::Sent;
      case logmem::AppendResult::BadCount:
        return SendResult::BadChannel;
      case logmem::AppendResult::Busy:
      case logmem::AppendResult::Full:
        break;
    }
    // Once a stop is asked, the destructor's bound must hold: the wait shrinks.
    const std::uint32_t bound =
        stopping.load(std::memory_order_relaxed) != 0 ? std::min(waitMs, kStoppingWaitMs) : waitMs;
    if (platform::clock::Since(start) >= bound) return SendResult::TimedOut;
    // A server that died holding the lock, or full, never frees the channel: stop waiting for it.
    if (platform::clock::Since(lastProbe) >= kServerProbeMs) {
      lastProbe = platform::clock::TickCount();
      if (!LogServerRuns()) return SendResult::ServerGone;
    }
    platform::clock::Sleep(1);
  }
}

void CLogClient::_CreateListWindow() {
  try {
    if (LogServerRuns()) return;
    if (platform::StartProgram(kServerProgram)) return;
    const int err = static_cast<int>(platform::LastError());
    // Once per logItSelf file: every logger of a process without the server would say the same.
    static std::mutex reportedLock;  // protects reported
    static std::set<std::string> reported;
    const fs::path program = platform::ProgramFile(kServerProgram);
    {
      std::lock_guard lock(reportedLock);
      if (!reported.insert(program.string()).second) return;
    }
    WriteLogItSelf("_CreateListWindow Error! cannot start " + program.string() + ": " + std::strerror(err));
  } catch (...) {
    WriteLogItSelf("_CreateListWindow Error!");
  }
}

// ---- free functions ----

void WriteLog(CLogClient* pLog, int nLevel, const char* szText) {
  if (pLog == nullptr || szText == nullptr) return;
  pLog->WriteLog(nLevel, szText);
}

void WriteLogF(CLogClient* pLog, int nLevel, const char* szFormat, ...) {
  if (pLog == nullptr || szFormat == nullptr || pLog->GetEnable() == 0) return;
  char text[LOG_TEXT_SIZE * 2];
  va_list args;
  va_start(args, szFormat);
  const int n = std::vsnprintf(text, sizeof text, szFormat, args);
  va_end(args);
  if (n < 0) return;
  pLog->WriteLog(nLevel,
                 std::string_view(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1)));
}

void WriteLogItSelf(std::string_view message) {
  // Serialises this process's appends and day-rule deletions; other processes append with O_APPEND.
  static std::mutex fileLock;
  try {
    const platform::LocalTime t = platform::LocalNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "\r\n%d年%.2d月%.2d日%.2d:%.2d:%.2d ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string line = stamp;
    line.append(message);

    const fs::path path = platform::ProgramPath(kLogItSelfFile);
    std::lock_guard lock(fileLock);
    if (const auto modified = platform::FileModificationTime(path)) {
      const auto age = std::chrono::duration_cast<std::chrono::seconds>(platform::WallClockNow() - *modified);
      if (age.count() / 86400 > kLogItSelfMaxDays) {
        std::error_code ec;
        fs::remove(path, ec);
      }
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // The file's texts are UTF-8 beyond ASCII: a new (or emptied) file starts with the mark that says
    // so to every reader. One write per line keeps lines of several processes whole.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size == 0) line.insert(0, "\xEF\xBB\xBF");
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
  } catch (...) {
    // The fallback of the fallback: nothing is left to report to.
  }
}
