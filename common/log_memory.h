// The log channel between every logger of the machine and the log server: the shared memory
// "LOG_MEMSHARE_PARAM", which the server creates and drains, and the lock word protocol on it.
//
// Layout (4210696 bytes, little-endian): a lock word (0 free, 1 held by a writer or the server), the
// count of waiting records (0..4096), 4096 zero-terminated texts of 1024 bytes, 4096 levels. Slot i
// of the texts and of the levels is the i-th waiting record.
//
// Both sides take the lock word with a compare-and-exchange from 0 to 1 and release it by storing 0;
// the count is polled without the lock, so it is read and written atomically too. The segment may be
// left over from a crashed server, so nothing read from it is trusted: a count outside 0..4096 is
// refused and a text is read at most up to its slot's end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr char LOG_MEMSHARE_NAME[] = "LOG_MEMSHARE_PARAM";
// Held by the log server for as long as it runs.
inline constexpr char LOG_SERVER_MUTEX_NAME[] = "Sablet";
inline constexpr std::int32_t LOG_MEM_SLOT_COUNT = 4096;
inline constexpr std::size_t LOG_TEXT_SIZE = 1024;

struct _LOG_MEMSHARE_PARAM {
  std::int32_t nLock;
  std::int32_t nCount;
  char szLog[LOG_MEM_SLOT_COUNT][LOG_TEXT_SIZE];
  std::int32_t nLevel[LOG_MEM_SLOT_COUNT];
};
static_assert(sizeof(_LOG_MEMSHARE_PARAM) == 4210696);
static_assert(offsetof(_LOG_MEMSHARE_PARAM, nLock) == 0);
static_assert(offsetof(_LOG_MEMSHARE_PARAM, nCount) == 4);
static_assert(offsetof(_LOG_MEMSHARE_PARAM, szLog) == 8);
static_assert(offsetof(_LOG_MEMSHARE_PARAM, nLevel) == 8 + 4096 * 1024);
static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free,
              "the lock word is shared between processes");

namespace logmem {

// The channel inside a mapping, or null when the mapping is too small to hold it.
inline _LOG_MEMSHARE_PARAM* FromMapping(void* data, std::size_t size) {
  return data != nullptr && size >= sizeof(_LOG_MEMSHARE_PARAM) ? static_cast<_LOG_MEMSHARE_PARAM*>(data)
                                                                : nullptr;
}

inline std::atomic_ref<std::int32_t> LockWord(_LOG_MEMSHARE_PARAM& mem) { return std::atomic_ref(mem.nLock); }
inline std::atomic_ref<std::int32_t> Count(_LOG_MEMSHARE_PARAM& mem) { return std::atomic_ref(mem.nCount); }

inline bool TryLock(_LOG_MEMSHARE_PARAM& mem) {
  std::int32_t expected = 0;
  return LockWord(mem).compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                               std::memory_order_relaxed);
}
inline void Unlock(_LOG_MEMSHARE_PARAM& mem) { LockWord(mem).store(0, std::memory_order_release); }

enum class AppendResult {
  Appended,
  Busy,      // the lock word is held
  Full,      // 4096 records wait
  BadCount,  // the count is outside 0..4096: a stale or foreign segment
};

// The writer's side: one attempt to append one record; never waits. text is cut to 1023 bytes.
inline AppendResult TryAppend(_LOG_MEMSHARE_PARAM& mem, std::int32_t level, std::string_view text) {
  if (LockWord(mem).load(std::memory_order_relaxed) != 0) return AppendResult::Busy;
  const std::int32_t polled = Count(mem).load(std::memory_order_relaxed);
  if (polled < 0 || polled > LOG_MEM_SLOT_COUNT) return AppendResult::BadCount;
  if (polled == LOG_MEM_SLOT_COUNT) return AppendResult::Full;
  if (!TryLock(mem)) return AppendResult::Busy;
  // Only the value under the lock counts: the one polled above may have changed since.
  const std::int32_t count = Count(mem).load(std::memory_order_relaxed);
  if (count < 0 || count > LOG_MEM_SLOT_COUNT) {
    Unlock(mem);
    return AppendResult::BadCount;
  }
  if (count == LOG_MEM_SLOT_COUNT) {
    Unlock(mem);
    return AppendResult::Full;
  }
  const std::size_t n = text.size() < LOG_TEXT_SIZE ? text.size() : LOG_TEXT_SIZE - 1;
  char* slot = mem.szLog[count];
  std::memcpy(slot, text.data(), n);
  std::memset(slot + n, 0, LOG_TEXT_SIZE - n);
  mem.nLevel[count] = level;
  Count(mem).store(count + 1, std::memory_order_relaxed);
  Unlock(mem);
  return AppendResult::Appended;
}

// The server's side: one attempt to take every waiting record, in order, handing each to
// handle(level, text) and then clearing its text slot. Returns the number handled, or -1 when the
// lock word is held. A count outside 0..4096 is reset with nothing handled.
template <typename Handler>
int TryDrain(_LOG_MEMSHARE_PARAM& mem, Handler&& handle) {
  if (!TryLock(mem)) return -1;
  struct Release {
    _LOG_MEMSHARE_PARAM& mem;
    ~Release() {
      Count(mem).store(0, std::memory_order_relaxed);
      Unlock(mem);
    }
  } release{mem};
  const std::int32_t count = Count(mem).load(std::memory_order_relaxed);
  if (count <= 0 || count > LOG_MEM_SLOT_COUNT) return 0;
  for (std::int32_t i = 0; i < count; ++i) {
    char* slot = mem.szLog[i];
    handle(mem.nLevel[i], std::string_view(slot, ::strnlen(slot, LOG_TEXT_SIZE)));
    std::memset(slot, 0, LOG_TEXT_SIZE);
  }
  return count;
}

}  // namespace logmem
