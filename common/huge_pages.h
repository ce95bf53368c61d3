// Large buffers of the data path (the pass rings, a job's pass buffers): asks the kernel to back them
// by huge pages, where it allows, so that their first touch costs one fault per 2 MiB instead of one per
// 4 KiB and the head split's strided rows stay within a few TLB entries. A hint only: memory the kernel
// will not back so stays as it is.
#pragma once

#include <sys/mman.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace hugepages {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The hint over the whole huge pages inside [p, p + bytes); call it before the memory is first touched.
inline void Advise(void* p, std::size_t bytes) {
  if (p == nullptr || bytes < 2 * kHugePage) return;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (at + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (at + bytes) & ~(kHugePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// A buffer of bytes with the hint, not cleared, or null when there is no memory: for a buffer that
// every user writes before it reads, whose pages are then first touched by that write.
inline std::unique_ptr<std::uint8_t[]> NewUncleared(std::size_t bytes) {
  std::unique_ptr<std::uint8_t[]> p(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
  if (p) Advise(p.get(), bytes);
  return p;
}

// A zeroed buffer of bytes with the hint, or null when there is no memory.
inline std::unique_ptr<std::uint8_t[]> NewZeroed(std::size_t bytes) {
  std::unique_ptr<std::uint8_t[]> p(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
  if (!p) return p;
  Advise(p.get(), bytes);
  std::memset(p.get(), 0, bytes == 0 ? 1 : bytes);
  return p;
}

// A zeroed byte buffer mapped for itself: its pages are the kernel's zero pages until written, so a
// buffer larger than what a job touches costs only what is touched. Resize keeps the bytes; false when
// there is no memory (the buffer is then as it was).
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { Unmap(); }

  bool Resize(std::size_t bytes) {
    void* p = nullptr;
    if (bytes != 0) {
      p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return false;
      Advise(p, bytes);
      if (size_ != 0) std::memcpy(p, p_, size_ < bytes ? size_ : bytes);
    }
    Unmap();
    p_ = static_cast<std::uint8_t*>(p);
    size_ = bytes;
    return true;
  }
  std::uint8_t* data() { return p_; }
  const std::uint8_t* data() const { return p_; }
  std::size_t size() const { return size_; }
  void Swap(Buffer& other) noexcept {
    std::swap(p_, other.p_);
    std::swap(size_, other.size_);
  }

 private:
  void Unmap() {
    if (p_ != nullptr) ::munmap(p_, size_);
    p_ = nullptr;
    size_ = 0;
  }
  std::uint8_t* p_ = nullptr;
  std::size_t size_ = 0;
};

// Large buffers one job hands back at its end for the next to take again: their pages stay mapped, so
// a job of the same shape starts without faulting in (and compacting into huge pages) fresh memory.
// At most kKept of each kind are held; the oldest go first.
class Kept {
 public:
  static constexpr std::size_t kKept = 8;

  // A buffer of exactly bytes handed back before, its bytes as left, else a new uncleared one (null
  // when there is no memory).
  std::unique_ptr<std::uint8_t[]> Take(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      for (auto it = arrays_.begin(); it != arrays_.end(); ++it) {
        if (it->first != bytes) continue;
        std::unique_ptr<std::uint8_t[]> p = std::move(it->second);
        arrays_.erase(it);
        return p;
      }
    }
    return NewUncleared(bytes);
  }
  void Give(std::unique_ptr<std::uint8_t[]> p, std::size_t bytes) {
    if (!p) return;
    std::lock_guard lock(mutex_);
    if (arrays_.size() >= kKept) arrays_.erase(arrays_.begin());
    arrays_.emplace_back(bytes, std::move(p));
  }

  // b becomes a buffer of bytes: one handed back before, its bytes as left (true in *kept), else a new
  // zeroed one. False when there is no memory (b is then as it was).
  // While a hand-back is under way, waits for it before it makes a new buffer.
  bool Take(Buffer& b, std::size_t bytes, bool* kept) {
    *kept = false;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        for (auto it = buffers_.begin(); it != buffers_.end(); ++it) {
          if ((*it)->size() != bytes) continue;
          b.Swap(**it);
          buffers_.erase(it);  // with what b held before
          *kept = true;
          return true;
        }
        if (handingBack_ == 0) break;
        handedBack_.wait(lock);
      }
    }
    return b.Resize(bytes);
  }
  void Give(Buffer& b) {
    if (b.size() == 0) return;
    auto held = std::make_unique<Buffer>();
    held->Swap(b);
    {
      std::lock_guard lock(mutex_);
      if (buffers_.size() >= kKept) buffers_.erase(buffers_.begin());
      buffers_.push_back(std::move(held));
    }
    handedBack_.notify_all();
  }
  // A job that ends before its buffers are ready to give (they are still being cleared) announces
  // them, so that the next job waits for them instead of mapping new ones; every Begin has its End,
  // after the Gives.
  void BeginHandBack() {
    std::lock_guard lock(mutex_);
    ++handingBack_;
  }
  void EndHandBack() {
    {
      std::lock_guard lock(mutex_);
      --handingBack_;
    }
    handedBack_.notify_all();
  }

 private:
  std::mutex mutex_;  // guards both lists and the count of hand-backs
  std::condition_variable handedBack_;
  int handingBack_ = 0;
  std::vector<std::pair<std::size_t, std::unique_ptr<std::uint8_t[]>>> arrays_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace hugepages
