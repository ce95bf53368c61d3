// Dot counts of print data, counted word by word: the statistics plug-in counts every channel block of
// every pass (tens of megabytes per pass) and the ink page counts whole print files, so the counting
// has to keep up with memory, not walk bits.
//
// 2-bit data holds four pixels per byte, bits 0-1 first. Two words are counted at once: the even-bit
// masks of the first word and the second word shifted to the odd bits share one popcount, so a
// 16-byte step costs three popcounts. The machine's popcount instruction is chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dotcount {

// Pixels of one block by their two bits; a pixel of value 3 counts in all three.
struct TwoBitCounts {
  std::uint64_t full = 0;  // both bits set (value 3)
  std::uint64_t high = 0;  // high bit set (values 2 and 3)
  std::uint64_t low = 0;   // low bit set (values 1 and 3)

  // Pixels of exactly one value.
  std::uint64_t Large() const { return full; }
  std::uint64_t Middle() const { return high - full; }
  std::uint64_t Small() const { return low - full; }
};

namespace detail {

inline constexpr std::uint64_t kEven = 0x5555555555555555ull;

[[gnu::always_inline]] inline std::uint64_t Load(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;  // the masks treat every byte alike, so the byte order does not matter
}

// The bodies are inlined into each variant below, so that the popcount builtin becomes the machine's
// instruction where the variant is compiled for it.
[[gnu::always_inline]] inline TwoBitCounts TwoBitBody(const std::uint8_t* p, std::size_t n) {
  TwoBitCounts c;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const std::uint64_t a = Load(p + i), b = Load(p + i + 8);
    const std::uint64_t loA = a & kEven, hiA = (a >> 1) & kEven;
    const std::uint64_t loB = b & kEven, hiB = (b >> 1) & kEven;
    c.full += static_cast<std::uint64_t>(__builtin_popcountll((loA & hiA) | ((loB & hiB) << 1)));
    c.high += static_cast<std::uint64_t>(__builtin_popcountll(hiA | (hiB << 1)));
    c.low += static_cast<std::uint64_t>(__builtin_popcountll(loA | (loB << 1)));
  }
  for (; i < n; ++i) {
    const unsigned v = p[i];
    const unsigned lo = v & 0x55u, hi = (v >> 1) & 0x55u;
    c.full += static_cast<std::uint64_t>(__builtin_popcount(lo & hi));
    c.high += static_cast<std::uint64_t>(__builtin_popcount(hi));
    c.low += static_cast<std::uint64_t>(__builtin_popcount(lo));
  }
  return c;
}

[[gnu::always_inline]] inline std::uint64_t SetBitsBody(const std::uint8_t* p, std::size_t n) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) bits += static_cast<std::uint64_t>(__builtin_popcountll(Load(p + i)));
  for (; i < n; ++i) bits += static_cast<std::uint64_t>(__builtin_popcount(p[i]));
  return bits;
}

inline TwoBitCounts CountTwoBitPortable(const std::uint8_t* p, std::size_t n) { return TwoBitBody(p, n); }
inline std::uint64_t CountSetBitsPortable(const std::uint8_t* p, std::size_t n) { return SetBitsBody(p, n); }

#if defined(__x86_64__) && defined(__GNUC__)
#define PC_DOTCOUNT_POPCNT 1
__attribute__((target("popcnt"))) inline TwoBitCounts CountTwoBitPopcnt(const std::uint8_t* p,
                                                                        std::size_t n) {
  return TwoBitBody(p, n);
}
__attribute__((target("popcnt"))) inline std::uint64_t CountSetBitsPopcnt(const std::uint8_t* p,
                                                                          std::size_t n) {
  return SetBitsBody(p, n);
}
inline bool HasPopcnt() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") != 0;
  }();
  return has;
}
#endif

}  // namespace detail

// The pixels of n bytes of 2-bit data by their bits.
inline TwoBitCounts CountTwoBit(const std::uint8_t* p, std::size_t n) {
#if defined(PC_DOTCOUNT_POPCNT)
  if (detail::HasPopcnt()) return detail::CountTwoBitPopcnt(p, n);
#endif
  return detail::CountTwoBitPortable(p, n);
}

// The set bits of n bytes (1-bit data: one dot per set bit).
inline std::uint64_t CountSetBits(const std::uint8_t* p, std::size_t n) {
#if defined(PC_DOTCOUNT_POPCNT)
  if (detail::HasPopcnt()) return detail::CountSetBitsPopcnt(p, n);
#endif
  return detail::CountSetBitsPortable(p, n);
}

}  // namespace dotcount
