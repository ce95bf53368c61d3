// CBufferPoolManager: the blocking byte ring between the job threads (processing thread -> board-write
// thread for pass data, processing thread -> action thread for pass records). The ring carries bytes
// only; block headers and records are laid out by the code that writes them.
//
// One writer and one reader copy at the same time, each into its own part of the storage: the lock is
// held only to test for room or data and to move the positions, so a large block does not stall the
// other side. A side that must wait sleeps on a condition the other side signals, and re-checks at
// least every 50 ms of process-clock time, so a cancel is noticed within one step in any case.
//
// A call copies in at most two pieces (the wrap); the writer may also write in place (DataReserve).
// Sizes of 0 or of 4 GiB and more, calls longer than the ring and calls on a ring without storage are
// refused (0, logged); after Cancel, writes answer 1 and reads 0 at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "dataproc/halbeck_log.h"

class CBufferPoolManager {
 public:
  // Largest ring: positions and lengths stay 32-bit values.
  static constexpr std::uint64_t kMaxPoolSize = 0xFFFFFFFFull;

  CBufferPoolManager();
  ~CBufferPoolManager();  // cancels, waits for the sides to leave, frees the storage
  CBufferPoolManager(const CBufferPoolManager&) = delete;
  CBufferPoolManager& operator=(const CBufferPoolManager&) = delete;

  // Frees earlier storage and allocates size zero-filled bytes; empties the ring and clears the
  // cancel. Returns 1, or 0 (ring unusable, logged) for a size of 0 or 4 GiB and more, or when the
  // storage cannot be had.
  int Init(std::uint64_t size);

  // Appends length bytes, waiting for room. 1 when stored; 1 without storing on a cancelled ring;
  // 0 (logged) on a ring without storage, a length above the capacity or a null source.
  int DataWrite(const void* data, std::uint32_t length);

  // Takes exactly length bytes, waiting for them. 1 when taken; 0 on a cancelled ring (the
  // destination untouched), and 0 (logged) on a ring without storage, a length above the capacity or
  // a null destination.
  int DataRead(void* dest, std::uint32_t length);

  // The next length bytes where they lie in the ring, without a copy: first holds firstLength of
  // them, second the rest after the wrap. Waits as DataRead. The bytes stay the reader's, and are not
  // counted read, until DataRelease; reads wait until then, a second peek is refused. 1 when there, 0
  // as DataRead.
  struct InPlace {
    const std::uint8_t* first = nullptr;
    std::uint32_t firstLength = 0;
    const std::uint8_t* second = nullptr;
    // The length bytes of the peek, joined at dst.
    void CopyTo(std::uint8_t* dst, std::uint32_t length) const {
      std::memcpy(dst, first, std::min(firstLength, length));
      if (firstLength < length) std::memcpy(dst + firstLength, second, length - firstLength);
    }
  };
  int DataPeek(std::uint32_t length, InPlace& view);
  // Ends a DataPeek of length bytes: they count as read and their room goes back to the writer.
  void DataRelease(std::uint32_t length);

  // The write side's twin of DataPeek: room for length bytes where they lie, for the caller to write
  // and then make readable with DataCommit. Waits for room as DataWrite. Only room that does not wrap
  // is given out: kWraps, at once, when the bytes would cross the ring's end. Until DataCommit, writes
  // wait and a second reservation is refused. kCancelled and kRefused (logged) where DataWrite would
  // answer 1 without storing and 0; a length of 0 is refused.
  enum class Reservation { kHeld, kWraps, kCancelled, kRefused };
  Reservation DataReserve(std::uint32_t length, std::uint8_t*& where);
  // Ends a DataReserve: the first length bytes of it (at most the reserved length; 0 gives it up)
  // follow the earlier writes as readable bytes. Fences streaming stores into them first.
  void DataCommit(std::uint32_t length);

  // Ends every waiting and new read and write, and returns once no side is inside the ring.
  void Cancel();
  // Cancel, then free the storage.
  void UnInit();
  // UnInit that keeps the storage for the next Init of the same size, which takes it as it is (the
  // bytes of the job before, never read before they are written again) instead of fresh pages.
  void Retire();
  // Makes a used or cancelled ring usable again with the same storage: discards what it holds,
  // zero-fills the storage, puts both positions and both totals back to 0 and clears the cancel.
  void Restart();

  // Totals since the last Init or Restart; read without waiting for a copy in progress.
  std::uint64_t GetWriteDataCount() const { return ullWriteDataCount.load(std::memory_order_acquire); }
  std::uint64_t GetReadDataCount() const { return ullReadDataCount.load(std::memory_order_acquire); }

  // Observers (diagnostics and tests).
  std::uint32_t GetPoolSize() const;
  std::uint32_t GetDataLen() const;
  std::uint32_t GetWritePos() const;
  std::uint32_t GetReadPos() const;
  bool IsCancelled() const { return bCancel.load(); }

  // Where refusals are logged; not owned, may be null.
  void SetLogger(dataproc::LogSink* logger) { m_pLogger.store(logger); }

 private:
  struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  // Waits on cvPool for at most one 50 ms step of the process clock.
  void WaitStep(std::unique_lock<std::mutex>& lock);
  // Waits until neither side is copying (lock held).
  void WaitNoCopy(std::unique_lock<std::mutex>& lock);
  // Waits until length bytes are there and no read is under way (lock held); false on a cancel.
  bool WaitToRead(std::unique_lock<std::mutex>& lock, std::uint32_t length);
  // Moves the read side past length bytes (lock held).
  void CommitRead(std::uint32_t length);
  void Refuse(const char* what, std::uint64_t length) const;

  mutable std::mutex csPool;  // protects every field below up to cvPool (the totals are also
                              // readable without it)
  std::uint32_t dwPoolSize = 0;
  std::unique_ptr<std::uint8_t, FreeDeleter> pbyPool;
  std::unique_ptr<std::uint8_t, FreeDeleter> pbyRetired;  // Retire's storage, of dwRetiredSize bytes
  std::uint32_t dwRetiredSize = 0;
  std::uint32_t dwWritePos = 0;
  std::uint32_t dwReadPos = 0;
  std::uint32_t dwDataLen = 0;
  bool bWriteCopying = false;    // a writer copies into the storage outside the lock
  bool bReadCopying = false;     // a reader copies out of the storage outside the lock, or holds a peek
  bool bPeekHeld = false;        // the reader holds a DataPeek
  std::uint32_t dwReserved = 0;  // bytes of the writer's DataReserve (bWriteCopying set while held)
  int nWritersInside = 0;        // DataWrite and DataReserve calls under way (0: the write side is idle)
  int nReadersInside = 0;
  std::condition_variable cvPool;  // signalled on every change of the fields above and on cancel

  // Written under csPool; polled lock-free by the job threads for their own flow control.
  std::atomic<std::uint64_t> ullReadDataCount{0};
  std::atomic<std::uint64_t> ullWriteDataCount{0};
  // Set by Cancel/UnInit (owner thread), cleared by Init/Restart; read by both sides.
  std::atomic<bool> bCancel{false};
  std::atomic<dataproc::LogSink*> m_pLogger{nullptr};
};
