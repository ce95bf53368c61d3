// Paged ring storage and the streaming word sum.
#include "outside/boardsim/data_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PC_BOARDSIM_AVX2 1
#endif

namespace boardsim {

namespace {

// Pieces at least this large go around the caches: nothing reads the ring soon after.
constexpr std::size_t kStreamBytes = std::size_t{256} << 10;

// Reads a little-endian word at any alignment: the bytes 01 02 00 00 give 0x201 on either kind of
// host. The memcpy avoids a misaligned pointer access.
std::uint32_t LoadWord(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  } else {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
}

// Copies and sums whole words: bytes is a multiple of 4.
std::uint32_t CopySumWords(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
  std::memcpy(dst, src, bytes);
  std::uint32_t acc = 0;
  for (std::size_t i = 0; i < bytes; i += 4) acc += LoadWord(src + i);
  return acc;
}

#if defined(PC_BOARDSIM_AVX2)
// CopySumBody is compiled for AVX2 even when the rest of the program is not, so it may run only
// after this check. The static keeps the answer from the first call.
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// Handles whole 64-byte blocks and reports the bytes covered in done, leaving up to 63 to the
// caller. With kStream set, dst must lie on a 32-byte boundary, because the streaming store faults
// otherwise.
template <bool kStream>
__attribute__((target("avx2"))) std::uint32_t CopySumBody(std::uint8_t* dst, const std::uint8_t* src,
                                                          std::size_t bytes, std::size_t& done) {
  // Each register holds eight separate 32-bit sums. Addition that wraps at 32 bits gives the same
  // total in any order, so the result equals that of the word-by-word loop.
  __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
    if constexpr (kStream) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), a);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
    }
    s0 = _mm256_add_epi32(s0, a);
    s1 = _mm256_add_epi32(s1, b);
  }
  // Streaming stores are weakly ordered; the fence puts them before any later store, such as one
  // telling another thread that the data is there.
  if constexpr (kStream) _mm_sfence();
  done = i;
  const __m256i s = _mm256_add_epi32(s0, s1);
  // Folds eight lanes to four, then two, then one: 0x4E swaps the 64-bit halves and 0xB1 swaps the
  // neighbours within each half.
  __m128i h = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  h = _mm_add_epi32(h, _mm_shuffle_epi32(h, 0x4E));
  h = _mm_add_epi32(h, _mm_shuffle_epi32(h, 0xB1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(h));
}
#endif

// bytes must be a multiple of 4, as CopySumWords steps by whole words; AddCopy rounds down before
// it calls.
std::uint32_t CopySum(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
#if defined(PC_BOARDSIM_AVX2)
  if (HasAvx2() && bytes >= 64) {
    std::uint32_t acc = 0;
    std::size_t i = 0;
    // Words up to a 32-byte boundary of the destination, so that large pieces can stream.
    while (i < bytes && (reinterpret_cast<std::uintptr_t>(dst + i) & 31) != 0 &&
           (reinterpret_cast<std::uintptr_t>(dst + i) & 3) == 0) {
      // A destination ending in 0x14 takes three words to reach 0x20. One that is not a multiple
      // of 4 could never get there in steps of 4, so the loop ends at once for it.
      acc += CopySumWords(dst + i, src + i, 4);
      i += 4;
    }
    std::size_t done = 0;
    // Alignment is tested again because the loop above may have stopped short of a boundary; such
    // a destination takes the unaligned stores whatever its size.
    if (bytes - i >= kStreamBytes && (reinterpret_cast<std::uintptr_t>(dst + i) & 31) == 0)
      acc += CopySumBody<true>(dst + i, src + i, bytes - i, done);
    else
      acc += CopySumBody<false>(dst + i, src + i, bytes - i, done);
    i += done;
    return acc + CopySumWords(dst + i, src + i, bytes - i);
  }
#endif
  return CopySumWords(dst, src, bytes);
}

}  // namespace

// Bytes first complete the carried word, then whole words are added, then the rest is carried.
// Feeding 01 00 00 00 02 00 leaves sum_ at 1 and a carried 2; feeding 00 00 next completes that
// word and makes sum_ 3.
void WordSum::Add(const std::uint8_t* data, std::size_t n) {
  std::size_t i = 0;
  while (partialBytes_ != 0 && i < n) {
    partial_ |= static_cast<std::uint32_t>(data[i++]) << (8 * partialBytes_);
    if (++partialBytes_ == 4) {
      sum_ += partial_;
      partial_ = 0;
      partialBytes_ = 0;
    }
  }
  // Whole words: native loads on a little-endian host, which the compiler turns into vector adds.
  std::uint32_t acc = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= n; i += 4) {
      std::uint32_t w;
      std::memcpy(&w, data + i, 4);
      acc += w;
    }
  } else {
    for (; i + 4 <= n; i += 4) {
      acc += static_cast<std::uint32_t>(data[i]) | static_cast<std::uint32_t>(data[i + 1]) << 8 |
             static_cast<std::uint32_t>(data[i + 2]) << 16 | static_cast<std::uint32_t>(data[i + 3]) << 24;
    }
  }
  sum_ += acc;
  // Bytes are left here only if no word was being carried, so at most three are stored and
  // partialBytes_ stays below 4.
  for (; i < n; ++i) {
    partial_ |= static_cast<std::uint32_t>(data[i]) << (8 * partialBytes_);
    ++partialBytes_;
  }
}

void WordSum::AddCopy(std::uint8_t* dst, const std::uint8_t* data, std::size_t n) {
  std::size_t i = 0;
  // A carried partial word and the bytes after the last whole word go through Add.
  while (partialBytes_ != 0 && i < n) {
    dst[i] = data[i];
    Add(data + i, 1);
    ++i;
  }
  // Either the carry is now empty or no bytes remain, so these words line up with those of the
  // stream. With 11 bytes left, 8 go through CopySum and 3 through Add.
  const std::size_t words = (n - i) / 4 * 4;
  sum_ += CopySum(dst + i, data + i, words);
  i += words;
  std::memcpy(dst + i, data + i, n - i);
  Add(data + i, n - i);
}

// Changes nothing, so it can be asked in the middle of a word and feeding can go on.
std::uint32_t WordSum::Value() const { return sum_ + partial_; }

// The size is at least 1 because offsets are taken modulo it. The page count is rounded up: a ring
// of 2.5 MiB has three page slots, all null until written.
DataRing::DataRing(std::uint64_t size) : size_(std::max<std::uint64_t>(size, 1)) {
  pages_.resize(static_cast<std::size_t>((size_ + kPageBytes - 1) / kPageBytes));
}

std::uint8_t* DataRing::Page(std::uint64_t pageIndex) {
  auto& page = pages_[static_cast<std::size_t>(pageIndex)];
  if (!page) page = std::make_unique<std::uint8_t[]>(kPageBytes);  // value-initialised: zeros
  return page.get();
}

// Cuts the range at page ends and at the ring end, calling copy in stream order, which a running
// WordSum depends on. In a ring of 10 bytes, 5 bytes at offset 8 go as 2 at 8 and 3 at 0. Data
// longer than the ring overwrites its own beginning.
template <typename Copy>
void DataRing::WritePieces(std::uint64_t offset, const std::uint8_t* data, std::size_t n, Copy copy) {
  offset %= size_;
  while (n > 0) {
    const std::uint64_t page = offset / kPageBytes;
    const std::uint64_t inPage = offset % kPageBytes;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>({n, kPageBytes - inPage, size_ - offset}));
    copy(Page(page) + inPage, data, piece);
    data += piece;
    n -= piece;
    offset = (offset + piece) % size_;
  }
}

void DataRing::Write(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
  WritePieces(offset, data, n,
              [](std::uint8_t* dst, const std::uint8_t* src, std::size_t k) { std::memcpy(dst, src, k); });
}

void DataRing::WriteSummed(std::uint64_t offset, const std::uint8_t* data, std::size_t n, WordSum& sum) {
  // Pieces may end inside a word; sum carries the split word on to the next piece.
  WritePieces(offset, data, n, [&sum](std::uint8_t* dst, const std::uint8_t* src, std::size_t k) {
    sum.AddCopy(dst, src, k);
  });
}

void DataRing::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  offset %= size_;
  while (n > 0) {
    const std::uint64_t page = offset / kPageBytes;
    const std::uint64_t inPage = offset % kPageBytes;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>({n, kPageBytes - inPage, size_ - offset}));
    // A page that was never written is answered with zeros and not allocated, so reading costs no
    // storage.
    const auto& p = pages_[static_cast<std::size_t>(page)];
    if (p) {
      std::memcpy(out, p.get() + inPage, piece);
    } else {
      std::memset(out, 0, piece);
    }
    out += piece;
    n -= piece;
    offset = (offset + piece) % size_;
  }
}

std::uint32_t DataRing::Sum(std::uint64_t offset, std::uint64_t n) const {
  WordSum sum;
  // For n of 0 the buffer is empty, but the loop below does not run either.
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(n, kPageBytes));
  while (n > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
    Read(offset, buffer.data(), piece);
    sum.Add(buffer.data(), piece);
    // The offset may run past the ring size here; Read reduces it.
    offset += piece;
    n -= piece;
  }
  return sum.Value();
}

}  // namespace boardsim
