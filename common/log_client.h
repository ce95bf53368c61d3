// The logger of a process, CLogClient, and what it needs: the log record, the shared-memory client
// CSFMClient and the logger's own fallback file Log/logItSelf.txt.
//
// Every library of the process writes through one logger. A write queues a record only while the log
// server runs (its mutex "Sablet" exists); a sender thread moves the queue once a second into the
// shared memory that the server drains (log_memory.h). Writers never wait for the channel: the sender
// takes the queue out under the lock and sends without it, and its waits for a full or stuck channel
// are bounded, so a dead or hung server costs records, never a hung program. Every record lost that
// way is noted in logItSelf.txt.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/log_memory.h"
#include "platform/shared_memory.h"

// Channel masks of this software's own lines (one bit per channel).
inline constexpr int LOG_LEVEL_ERROR = 0x1;
inline constexpr int LOG_LEVEL_PRINT_DATA = 0x40;
inline constexpr int LOG_LEVEL_PROGRESS = 0x4000;

// The value the board command facade gives the enable word.
inline constexpr int LOG_ENABLE_ALL = 0xFFFFF;

struct LOG_RECORD {
  char szLog[LOG_TEXT_SIZE];  // zero-terminated, at most 1023 bytes of text
  std::int32_t nLevel;
};

// Copies text into a record's text: at most 1023 bytes, cut back to the start of a UTF-8 character when
// it has to be cut, stopping at an embedded zero, always terminated.
void CopyLogText(char (&dst)[LOG_TEXT_SIZE], std::string_view text);

// An open view of a named shared memory.
class CSFMClient {
 public:
  CSFMClient() = default;
  ~CSFMClient() { Close(); }
  CSFMClient(const CSFMClient&) = delete;
  CSFMClient& operator=(const CSFMClient&) = delete;

  // Closes an earlier view, then opens the named mapping (null: "_SFM_OBJ_") and maps all of it.
  // True when a view is mapped.
  bool Open(const char* name, platform::SharedMemory::Access access);
  void Close();

  void* View() const { return m_pView; }
  std::size_t ViewSize() const { return m_hMapping ? m_hMapping->Size() : 0; }
  bool IsOpen() const { return m_bOpen; }
  const std::string& Name() const { return m_strName; }

 private:
  std::optional<platform::SharedMemory> m_hMapping;
  void* m_pView = nullptr;
  std::string m_strName;
  bool m_bOpen = false;
};

class CLogClient {
 public:
  // How long the sender waits for a full or locked channel before it drops a record, how often it
  // looks whether the server still runs meanwhile, and how long destruction waits for the sender
  // (process-clock milliseconds).
  static constexpr std::uint32_t kChannelWaitMs = 3000;
  static constexpr std::uint32_t kServerProbeMs = 100;
  static constexpr std::uint32_t kStopWaitMs = 5000;
  // Records waiting beyond this many (a sender that is not running or far behind) are dropped.
  static constexpr std::size_t kQueueLimit = 4 * LOG_MEM_SLOT_COUNT;

  // Starts the log server when it is absent; never waits for it.
  CLogClient();
  // Stops the sender after it has sent what is queued; waits at most kStopWaitMs.
  ~CLogClient();
  CLogClient(const CLogClient&) = delete;
  CLogClient& operator=(const CLogClient&) = delete;

  // Queues one record when the enable word is non-zero and the log server runs. Any thread.
  void WriteLog(int nLevel, std::string_view text);

  // Starts the sender thread (once; the facade does so after setting the enable word).
  bool StartSender();

  void SetEnable(int nEnable) { m_state->m_nEnable.store(nEnable, std::memory_order_relaxed); }
  int GetEnable() const { return m_state->m_nEnable.load(std::memory_order_relaxed); }

  // Records waiting for the sender.
  std::size_t QueuedCount() const;

 private:
  // What the sender thread uses; shared with it, so that a sender that outlives the destructor's
  // bound still works on live memory.
  struct State {
    std::atomic<int> m_bStop{0};   // set by the destructor, polled by the sender
    std::atomic<int> m_bEnded{0};  // set by the sender as it ends, polled by the destructor
    mutable std::mutex m_csLock;   // protects m_LogQueue and m_nQueueDropped
    CSFMClient m_SFMClient;        // the sender's alone
    std::deque<std::unique_ptr<LOG_RECORD>> m_LogQueue;
    std::size_t m_nQueueDropped = 0;
    std::atomic<int> m_nEnable{0};  // set by the facade, read by every writer
  };

  static void ThreadAutoSendLog(std::shared_ptr<State> state);
  static void AutoSendLog(State& state);
  static void SendQueued(State& state);
  enum class SendResult { Sent, ServerGone, TimedOut, BadChannel };
  static SendResult _WriteToMem(_LOG_MEMSHARE_PARAM& mem, int nLevel, const LOG_RECORD& record,
                                std::uint32_t waitMs, const std::atomic<int>& stopping);
  static void _CreateListWindow();

  std::shared_ptr<State> m_state;
  std::thread m_sender;
};

// The write operation of every library: null loggers and texts are ignored.
void WriteLog(CLogClient* pLog, int nLevel, const char* szText);
// The same with printf formatting (cut at 1023 bytes like any text).
void WriteLogF(CLogClient* pLog, int nLevel, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

// Appends "\r\n<local time> <message>" to Log/logItSelf.txt of the program folder, deleting the file
// first when it was last modified ten or more whole days ago. Any thread and process; never fails
// the caller.
void WriteLogItSelf(std::string_view message);
