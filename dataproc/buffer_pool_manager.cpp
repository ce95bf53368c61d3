// The pass ring. A side reserves under the lock, copies outside it, and commits under it; the
// copying flags keep Restart, Init and a second caller of the same side away from storage in use.
#include "dataproc/buffer_pool_manager.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/huge_pages.h"
#include "dataproc/stream_copy.h"
#include "platform/clock.h"

namespace {

// Copies n bytes of the ring starting at pos out to dst, in at most two pieces.
void CopyOut(const std::uint8_t* ring, std::uint64_t size, std::uint64_t pos, std::uint8_t* dst,
             std::uint64_t n) {
  // In a ring of 100 bytes, 25 bytes from position 90 are 10 up to the end and 15 from the start.
  // Callers keep pos below size and n at most size.
  const std::uint64_t first = std::min(n, size - pos);
  std::memcpy(dst, ring + pos, first);
  if (first < n) std::memcpy(dst + first, ring, n - first);
}

// A pass-sized block goes into the ring with streaming stores: the reader takes it long after the
// caches have dropped it. They are fenced before the block is published to the reader's thread.
void CopyIn(std::uint8_t* ring, std::uint64_t size, std::uint64_t pos, const std::uint8_t* src,
            std::uint64_t n) {
  // Decided on the whole length, so both pieces of a wrapped block are stored the same way and one
  // fence covers them.
  const bool stream = n >= dataproc::kStreamBytes;
  const std::uint64_t first = std::min(n, size - pos);
  dataproc::CopyBytes(ring + pos, src, first, stream);
  if (first < n) dataproc::CopyBytes(ring, src + first, n - first, stream);
  if (stream) dataproc::StreamFence();
}

// The sum is taken in 64 bits because position plus length can pass 32 bits: in a ring of
// 4,000,000,000 bytes, 3,000,000,000 + 2,000,000,000 must give 1,000,000,000. The size must not be
// 0.
std::uint32_t Advance(std::uint32_t pos, std::uint32_t n, std::uint32_t size) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(pos) + n) % size);
}

}  // namespace

CBufferPoolManager::CBufferPoolManager() = default;

CBufferPoolManager::~CBufferPoolManager() { UnInit(); }

// Reads dwPoolSize, so it is called with csPool held.
void CBufferPoolManager::Refuse(const char* what, std::uint64_t length) const {
  dataproc::Log(m_pLogger.load(), "CBufferPoolManager: %s refused (%llu bytes, ring of %u bytes)", what,
                static_cast<unsigned long long>(length), dwPoolSize);
}

// Dividing by the clock scale turns process time into real time: at scale 10 the step is 5 ms. It
// may return early and tests nothing itself, so callers loop around it and re-check their
// condition.
void CBufferPoolManager::WaitStep(std::unique_lock<std::mutex>& lock) {
  const double realMs = 50.0 / platform::clock::Scale();
  cvPool.wait_for(lock, std::chrono::duration<double, std::milli>(realMs));
}

// This wait has no timeout and ignores cancel. A DataPeek or DataReserve keeps its flag set after
// returning, so a thread that holds one must release or commit it before calling Init, Restart,
// Retire or UnInit, or it waits for itself.
void CBufferPoolManager::WaitNoCopy(std::unique_lock<std::mutex>& lock) {
  cvPool.wait(lock, [this] { return !bWriteCopying && !bReadCopying; });
}

int CBufferPoolManager::Init(std::uint64_t size) {
  std::unique_lock lock(csPool);
  WaitNoCopy(lock);
  pbyPool.reset();  // before the new allocation: two rings of hundreds of MiB may not fit
  dwPoolSize = 0;
  // Held in a local from here on, so every exit that does not reuse the retired storage frees it.
  std::unique_ptr<std::uint8_t, FreeDeleter> retired(pbyRetired.release());
  const std::uint32_t retiredSize = dwRetiredSize;
  dwRetiredSize = 0;
  dwWritePos = dwReadPos = dwDataLen = 0;
  ullReadDataCount = 0;
  ullWriteDataCount = 0;
  // Cleared before the size is checked: after a refused Init the ring is not cancelled but has no
  // storage, and DataWrite answers 0 rather than 1.
  bCancel = false;
  cvPool.notify_all();
  if (size == 0 || size > kMaxPoolSize) {
    Refuse("Init", size);
    return 0;
  }
  // The old bytes need no clearing: dwDataLen is 0, so a reader waits until new ones are written
  // over them.
  if (retired && retiredSize == size) {
    pbyPool = std::move(retired);
    dwPoolSize = retiredSize;
    return 1;
  }
  retired.reset();
  // calloc: the zero pages come from the system on first touch, not from a pass over the storage.
  auto* storage = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
  if (storage == nullptr) {
    Refuse("Init (out of memory)", size);
    return 0;
  }
  hugepages::Advise(storage, static_cast<std::size_t>(size));
  pbyPool.reset(storage);
  dwPoolSize = static_cast<std::uint32_t>(size);
  return 1;
}

int CBufferPoolManager::DataWrite(const void* data, std::uint32_t length) {
  std::unique_lock lock(csPool);
  // Tested before the arguments, so a cancelled ring answers 1 even for a call it would otherwise
  // refuse.
  if (bCancel) return 1;
  if (!pbyPool || length > dwPoolSize || (data == nullptr && length != 0)) {
    Refuse(!pbyPool ? "DataWrite on a ring without storage" : "DataWrite", length);
    return 0;
  }
  // Cancel waits for this count to reach 0, so every path from here on must pass the decrement
  // below.
  ++nWritersInside;
  while (true) {
    if (bCancel) break;
    if (!bWriteCopying && static_cast<std::uint64_t>(dwPoolSize) - dwDataLen >= length) {
      // Set before the lock is dropped: it pins the storage against Init, Restart, Retire and
      // UnInit, and keeps a second writer off the same position.
      bWriteCopying = true;
      const std::uint32_t pos = dwWritePos, size = dwPoolSize;
      std::uint8_t* ring = pbyPool.get();
      lock.unlock();
      CopyIn(ring, size, pos, static_cast<const std::uint8_t*>(data), length);
      lock.lock();
      bWriteCopying = false;
      dwWritePos = Advance(pos, length, size);
      // Counted only after the copy, under the lock, so the reader cannot take bytes that are not
      // there yet. A cancel during the copy does not undo the block.
      dwDataLen += length;
      ullWriteDataCount.fetch_add(length, std::memory_order_release);
      break;
    }
    WaitStep(lock);
  }
  --nWritersInside;
  cvPool.notify_all();
  return 1;
}

CBufferPoolManager::Reservation CBufferPoolManager::DataReserve(std::uint32_t length, std::uint8_t*& where) {
  where = nullptr;
  std::unique_lock lock(csPool);
  if (bCancel) return Reservation::kCancelled;
  // A length of 0 must be refused because dwReserved == 0 stands for no reservation.
  if (!pbyPool || length == 0 || length > dwPoolSize || dwReserved != 0) {
    Refuse(!pbyPool ? "DataReserve on a ring without storage" : "DataReserve", length);
    return Reservation::kRefused;
  }
  ++nWritersInside;
  Reservation result = Reservation::kCancelled;
  while (!bCancel) {
    // Only the writer moves the write position: a reservation that wraps would wrap after any wait.
    if (static_cast<std::uint64_t>(dwWritePos) + length > dwPoolSize) {
      result = Reservation::kWraps;
      break;
    }
    if (!bWriteCopying && dwPoolSize - dwDataLen >= length) {
      // Stays set after the return, until DataCommit. nWritersInside does not, so Cancel can
      // return while the reservation is still held.
      bWriteCopying = true;
      dwReserved = length;
      where = pbyPool.get() + dwWritePos;
      result = Reservation::kHeld;
      break;
    }
    WaitStep(lock);
  }
  --nWritersInside;
  cvPool.notify_all();
  return result;
}

// Works on a cancelled ring too, which UnInit and Retire rely on to get past a held reservation.
// With length 0 the position stays put and the room is free again.
void CBufferPoolManager::DataCommit(std::uint32_t length) {
  dataproc::StreamFence();
  std::lock_guard lock(csPool);
  if (dwReserved == 0) return;
  length = std::min(length, dwReserved);
  dwReserved = 0;
  bWriteCopying = false;
  dwWritePos = Advance(dwWritePos, length, dwPoolSize);
  dwDataLen += length;
  ullWriteDataCount.fetch_add(length, std::memory_order_release);
  cvPool.notify_all();
}

// Cancel is tested first, so a cancelled ring gives false even when enough bytes are waiting.
bool CBufferPoolManager::WaitToRead(std::unique_lock<std::mutex>& lock, std::uint32_t length) {
  while (!bCancel) {
    if (!bReadCopying && dwDataLen >= length) return true;
    WaitStep(lock);
  }
  return false;
}

// length must not exceed dwDataLen, or the unsigned subtraction would wrap; DataRead has waited
// for that many and DataRelease clamps.
void CBufferPoolManager::CommitRead(std::uint32_t length) {
  dwReadPos = Advance(dwReadPos, length, dwPoolSize);
  dwDataLen -= length;
  ullReadDataCount.fetch_add(length, std::memory_order_release);
}

int CBufferPoolManager::DataRead(void* dest, std::uint32_t length) {
  std::unique_lock lock(csPool);
  if (bCancel) return 0;
  if (!pbyPool || length > dwPoolSize || (dest == nullptr && length != 0)) {
    Refuse(!pbyPool ? "DataRead on a ring without storage" : "DataRead", length);
    return 0;
  }
  ++nReadersInside;
  int result = 0;
  if (WaitToRead(lock, length)) {
    bReadCopying = true;
    const std::uint32_t pos = dwReadPos, size = dwPoolSize;
    const std::uint8_t* ring = pbyPool.get();
    lock.unlock();
    CopyOut(ring, size, pos, static_cast<std::uint8_t*>(dest), length);
    lock.lock();
    bReadCopying = false;
    CommitRead(length);
    result = 1;
  }
  --nReadersInside;
  cvPool.notify_all();
  return result;
}

int CBufferPoolManager::DataPeek(std::uint32_t length, InPlace& view) {
  std::unique_lock lock(csPool);
  // Reset before the checks, so a failed peek leaves null pointers instead of those of an earlier
  // one.
  view = InPlace{};
  if (bCancel) return 0;
  if (!pbyPool || length > dwPoolSize || bPeekHeld) {
    Refuse(!pbyPool ? "DataPeek on a ring without storage" : "DataPeek", length);
    return 0;
  }
  ++nReadersInside;
  int result = 0;
  if (WaitToRead(lock, length)) {
    // bReadCopying keeps other reads and the storage changes out; bPeekHeld tells DataRelease that
    // the flag belongs to a peek and not to a DataRead under way.
    bReadCopying = bPeekHeld = true;
    const std::uint32_t first = std::min(length, dwPoolSize - dwReadPos);
    view.first = pbyPool.get() + dwReadPos;
    view.firstLength = first;
    // In a ring of 100, 30 bytes from position 80 give 20 in first and the other 10 at the ring's
    // start.
    view.second = first < length ? pbyPool.get() : nullptr;
    result = 1;
  }
  --nReadersInside;
  cvPool.notify_all();
  return result;
}

// Pass the length that was peeked. A smaller one leaves the remainder to be read again; a larger
// one would skip bytes not yet seen.
void CBufferPoolManager::DataRelease(std::uint32_t length) {
  std::lock_guard lock(csPool);
  if (!bPeekHeld) return;
  bPeekHeld = bReadCopying = false;
  CommitRead(std::min(length, dwDataLen));
  cvPool.notify_all();
}

// Waiting calls wake and leave, while a copy under way is finished first. Must not be called from
// inside a read or write.
void CBufferPoolManager::Cancel() {
  std::unique_lock lock(csPool);
  bCancel = true;
  cvPool.notify_all();
  while (nWritersInside != 0 || nReadersInside != 0) WaitStep(lock);
}

// bCancel stays set, so later calls answer as on a cancelled ring until Init or Restart clears it.
void CBufferPoolManager::UnInit() {
  Cancel();
  std::unique_lock lock(csPool);
  WaitNoCopy(lock);  // a peek or a reservation still held
  pbyPool.reset();
  pbyRetired.reset();
  dwPoolSize = dwRetiredSize = 0;
  dwWritePos = dwReadPos = dwDataLen = 0;
}

void CBufferPoolManager::Retire() {
  Cancel();
  std::unique_lock lock(csPool);
  WaitNoCopy(lock);
  pbyRetired = std::move(pbyPool);
  // Must be read before dwPoolSize is zeroed; Init compares it with the size it is asked for.
  dwRetiredSize = pbyRetired ? dwPoolSize : 0;
  dwPoolSize = 0;
  dwWritePos = dwReadPos = dwDataLen = 0;
}

// The storage is cleared under the lock, so both sides stand still meanwhile. It does not bring
// back retired storage: after Retire, only Init makes the ring usable.
void CBufferPoolManager::Restart() {
  std::unique_lock lock(csPool);
  WaitNoCopy(lock);
  if (pbyPool) std::memset(pbyPool.get(), 0, dwPoolSize);
  dwWritePos = dwReadPos = dwDataLen = 0;
  ullReadDataCount = 0;
  ullWriteDataCount = 0;
  bCancel = false;
  cvPool.notify_all();
}

// The observers give a value that was true under the lock and may have changed by the time the
// caller uses it.
std::uint32_t CBufferPoolManager::GetPoolSize() const {
  std::lock_guard lock(csPool);
  return dwPoolSize;
}
std::uint32_t CBufferPoolManager::GetDataLen() const {
  std::lock_guard lock(csPool);
  return dwDataLen;
}
std::uint32_t CBufferPoolManager::GetWritePos() const {
  std::lock_guard lock(csPool);
  return dwWritePos;
}
std::uint32_t CBufferPoolManager::GetReadPos() const {
  std::lock_guard lock(csPool);
  return dwReadPos;
}
