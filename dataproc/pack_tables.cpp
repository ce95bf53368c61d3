// Row packing with lookup tables and vector kernels, and the transposition of packed rows into byte
// columns.
#include "dataproc/pack_tables.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// AVX2 kernels are compiled per function and chosen at run time, so the library still runs on a
// processor without them.
#include <immintrin.h>
#define PC_PACK_AVX2 1
#define PC_AVX2 __attribute__((target("avx2")))
#define PC_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

#include "dataproc/row_ops.h"

namespace dataproc {

namespace {

// Written by tests only (before packing starts), read by every packing call.
std::atomic<int> g_widestKernels{static_cast<int>(PackKernels::kAvx2)};

bool ProcessorHasAvx2() {
#if defined(PC_PACK_AVX2)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

[[maybe_unused]] bool UseAvx2() {
  return g_widestKernels.load(std::memory_order_relaxed) >= static_cast<int>(PackKernels::kAvx2) &&
         ProcessorHasAvx2();
}

// kPick2[m][pos][byte]: 2-bit pixel pos of byte, placed as pixel m of a unit.
constexpr auto kPick2 = [] {
  std::array<std::array<std::array<std::uint8_t, 256>, 4>, 4> t{};
  for (int m = 0; m < 4; ++m)
    for (int pos = 0; pos < 4; ++pos)
      for (int b = 0; b < 256; ++b)
        t[m][pos][b] = static_cast<std::uint8_t>(((b >> (6 - 2 * pos)) & 3) << (6 - 2 * m));
  return t;
}();

// kPair2[half][pos][byte], pos 0 or 1: pixels pos and pos + 2 of byte as two unit pixels, in the top
// (half 0) or bottom (half 1) four bits: decimation 2 in one lookup per source byte.
constexpr auto kPair2 = [] {
  std::array<std::array<std::array<std::uint8_t, 256>, 2>, 2> t{};
  for (int half = 0; half < 2; ++half)
    for (int pos = 0; pos < 2; ++pos)
      for (int b = 0; b < 256; ++b) {
        const int v = (((b >> (6 - 2 * pos)) & 3) << 2) | ((b >> (2 - 2 * pos)) & 3);
        t[half][pos][b] = static_cast<std::uint8_t>(half == 0 ? v << 4 : v);
      }
  return t;
}();

// kPick1[m][pos][byte]: bit pos of byte as pixel m of a 1-bit unit.
constexpr auto kPick1 = [] {
  std::array<std::array<std::array<std::uint8_t, 256>, 8>, 4> t{};
  for (int m = 0; m < 4; ++m)
    for (int pos = 0; pos < 8; ++pos)
      for (int b = 0; b < 256; ++b)
        t[m][pos][b] = static_cast<std::uint8_t>(((b >> (7 - pos)) & 1) << (3 - m));
  return t;
}();

// kEven1[pos][byte], pos 0 or 1: bits pos, pos + 2, pos + 4, pos + 6 of byte as one 1-bit unit.
constexpr auto kEven1 = [] {
  std::array<std::array<std::uint8_t, 256>, 2> t{};
  for (int pos = 0; pos < 2; ++pos)
    for (int b = 0; b < 256; ++b) {
      int v = 0;
      for (int m = 0; m < 4; ++m) v |= ((b >> (7 - pos - 2 * m)) & 1) << (3 - m);
      t[pos][b] = static_cast<std::uint8_t>(v);
    }
  return t;
}();

int Pixel(const std::uint8_t* row, std::int64_t pixels, int bits, std::int64_t p) {
  if (p < 0 || p >= pixels) return 0;
  if (bits == 2) return (row[p >> 2] >> (6 - 2 * (p & 3))) & 3;
  return (row[p >> 3] >> (7 - (p & 7))) & 1;
}

std::uint8_t UnitReference(const std::uint8_t* row, std::int64_t pixels, int bits, std::int64_t start, int d,
                           std::int64_t u) {
  int v = 0;
  for (int m = 0; m < 4; ++m) {
    const int px = Pixel(row, pixels, bits, start + (4 * u + m) * d);
    v |= bits == 2 ? px << (6 - 2 * m) : px << (3 - m);
  }
  return static_cast<std::uint8_t>(v);
}

#if defined(__SSE2__)
// Decimation 2 from pixel R (0 … 3) of byte 0 on: each source byte i gives a nibble of the pixels
// 4i + R and 4i + R + 2 (for R ≥ 2 the second lies in byte i + 1, read as y, the bytes one on), and
// the nibbles of byte pairs join in 16-bit lanes, which pack into the units. The 16-bit shifts move
// bits across the bytes of a lane only where the masks drop them.
template <int R>
inline __m128i Decimate2Nibbles(__m128i x, __m128i y) {
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0)), next = _mm_set1_epi8(0x30);
  __m128i a, b;
  if constexpr (R == 0) {
    a = x, b = _mm_slli_epi16(x, 2);
  } else if constexpr (R == 1) {
    a = _mm_slli_epi16(x, 2), b = _mm_slli_epi16(x, 4);
  } else if constexpr (R == 2) {
    a = _mm_slli_epi16(x, 4), b = _mm_srli_epi16(y, 2);
  } else {
    a = _mm_slli_epi16(x, 6), b = y;
  }
  const __m128i n = _mm_or_si128(_mm_and_si128(a, top), _mm_and_si128(b, next));
  return _mm_or_si128(_mm_and_si128(n, _mm_set1_epi16(0x00F0)), _mm_srli_epi16(n, 12));
}

// Units 0 … count − 1 (a multiple of 16); reads the source bytes up to s[2 × count] for R ≥ 2,
// which the last unit needs. Returns count.
template <int R>
std::int64_t Decimate2Sse2(const std::uint8_t* s, std::int64_t count, std::uint8_t* out) {
  auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (std::int64_t i = 0; i < count; i += 16, s += 32) {
    const __m128i x0 = load(s), x1 = load(s + 16);
    const __m128i y0 = R >= 2 ? load(s + 1) : x0, y1 = R >= 2 ? load(s + 17) : x1;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(Decimate2Nibbles<R>(x0, y0), Decimate2Nibbles<R>(x1, y1)));
  }
  return count;
}

#if defined(PC_PACK_AVX2)
template <int R>
PC_AVX2_INLINE __m256i Decimate2Nibbles256(__m256i x, __m256i y) {
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0xC0)), next = _mm256_set1_epi8(0x30);
  __m256i a, b;
  if constexpr (R == 0) {
    a = x, b = _mm256_slli_epi16(x, 2);
  } else if constexpr (R == 1) {
    a = _mm256_slli_epi16(x, 2), b = _mm256_slli_epi16(x, 4);
  } else if constexpr (R == 2) {
    a = _mm256_slli_epi16(x, 4), b = _mm256_srli_epi16(y, 2);
  } else {
    a = _mm256_slli_epi16(x, 6), b = y;
  }
  const __m256i n = _mm256_or_si256(_mm256_and_si256(a, top), _mm256_and_si256(b, next));
  return _mm256_or_si256(_mm256_and_si256(n, _mm256_set1_epi16(0x00F0)), _mm256_srli_epi16(n, 12));
}

// The same, 32 units at a time (count a multiple of 32). The pack works per 128-bit lane, so its
// 8-byte quarters come out as units 0, 16, 8, 24 and are put back in order.
template <int R>
PC_AVX2 std::int64_t Decimate2Avx2(const std::uint8_t* s, std::int64_t count, std::uint8_t* out) {
  for (std::int64_t i = 0; i < count; i += 32, s += 64) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
    __m256i y0 = x0, y1 = x1;
    if constexpr (R >= 2) {
      y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
      y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 33));
    }
    const __m256i packed =
        _mm256_packus_epi16(Decimate2Nibbles256<R>(x0, y0), Decimate2Nibbles256<R>(x1, y1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return count;
}
#endif

template <int R>
std::int64_t Decimate2Blocks(const std::uint8_t* s, std::int64_t count, std::uint8_t* out) {
  std::int64_t i = 0;
#if defined(PC_PACK_AVX2)
  if (UseAvx2()) i = Decimate2Avx2<R>(s, count / 32 * 32, out);
#endif
  return i + Decimate2Sse2<R>(s + 2 * i, (count - i) / 16 * 16, out + i);
}

// Units 0 … count − 1 of decimation 2 from pixel r of byte 0 on, as many as the vector blocks take;
// returns the units done.
std::int64_t Decimate2Vector(const std::uint8_t* s, int r, std::int64_t count, std::uint8_t* out) {
  switch (r) {
    case 0:
      return Decimate2Blocks<0>(s, count, out);
    case 1:
      return Decimate2Blocks<1>(s, count, out);
    case 2:
      return Decimate2Blocks<2>(s, count, out);
    default:
      return Decimate2Blocks<3>(s, count, out);
  }
}

// Sixteen pairs of 1-bit units at a time: the eight pixels of each row from bit r of byte k on, row
// A's four on top of row B's in each output byte. Returns count (a multiple of 16).
std::int64_t JoinNibblePairsSse2(const std::uint8_t* a, const std::uint8_t* b, int r, std::int64_t count,
                                 std::uint8_t* out) {
  const __m128i left = _mm_cvtsi32_si128(r), right = _mm_cvtsi32_si128(8 - r);
  const __m128i keepLeft = _mm_set1_epi8(static_cast<char>((0xFF << r) & 0xFF));
  const __m128i keepRight = _mm_set1_epi8(static_cast<char>(0xFF >> (8 - r)));
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xF0)), bottom = _mm_set1_epi8(0x0F);
  auto window = [&](const std::uint8_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (r == 0) return x;
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    return _mm_or_si128(_mm_and_si128(_mm_sll_epi16(x, left), keepLeft),
                        _mm_and_si128(_mm_srl_epi16(y, right), keepRight));
  };
  for (std::int64_t k = 0; k < count; k += 16) {
    const __m128i wa = window(a + k), wb = window(b + k);
    const __m128i hi = _mm_or_si128(_mm_and_si128(wa, top), _mm_and_si128(_mm_srli_epi16(wb, 4), bottom));
    const __m128i lo = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(wa, 4), top), _mm_and_si128(wb, bottom));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi8(hi, lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 16), _mm_unpackhi_epi8(hi, lo));
  }
  return count;
}

#endif

// Units [ua, ub) lie wholly inside the row: 2-bit pixels.
void PackFast2(const std::uint8_t* row, std::int64_t start, int d, std::int64_t ua, std::int64_t ub,
               std::uint8_t* out) {
  const std::int64_t p0 = start + 4 * ua * d;
  const std::uint8_t* s = row + (p0 >> 2);
  const int r = static_cast<int>(p0 & 3);
  const std::int64_t n = ub - ua;
  if (d == 1) {
    if (r == 0) {
      std::memcpy(out, s, static_cast<std::size_t>(n));
      return;
    }
    const int sh = 2 * r;
    for (std::int64_t i = 0; i < n; ++i)
      out[i] = static_cast<std::uint8_t>((s[i] << sh) | (s[i + 1] >> (8 - sh)));
    return;
  }
  if (d == 2) {
    // Four units from eight source bytes at a time: keep one pixel of each pair and close the gaps
    // in four mask-and-shift steps. A start in the second half of a byte takes its window from the
    // next nibble (the ninth byte holds the last pixel of the fourth unit).
    const int rr = r & 1;
    const std::uint64_t keep = rr == 0 ? 0xCCCCCCCCCCCCCCCCull : 0x3333333333333333ull;
    std::int64_t i = 0;
#if defined(__SSE2__)
    i = Decimate2Vector(s, r, n, out);
    s += 2 * i;
#endif
    for (; i + 4 <= n; i += 4, s += 8) {
      std::uint64_t x;
      std::memcpy(&x, s, 8);
      x = __builtin_bswap64(x);
      if (r >= 2) x = (x << 4) | (s[8] >> 4);
      x &= keep;
      if (rr != 0) x <<= 2;
      x = (x | (x << 2)) & 0xF0F0F0F0F0F0F0F0ull;
      x = (x | (x << 4)) & 0xFF00FF00FF00FF00ull;
      x = (x | (x << 8)) & 0xFFFF0000FFFF0000ull;
      x = (x | (x << 16)) & 0xFFFFFFFF00000000ull;
      const std::uint32_t v = __builtin_bswap32(static_cast<std::uint32_t>(x >> 32));
      std::memcpy(out + i, &v, 4);
    }
    if (r < 2) {
      const auto& hi = kPair2[0][r];
      const auto& lo = kPair2[1][r];
      for (; i < n; ++i, s += 2) out[i] = static_cast<std::uint8_t>(hi[s[0]] | lo[s[1]]);
      return;
    }
    const auto &t0 = kPick2[0][r], &t1 = kPair2[1][r - 2], &t3 = kPick2[3][r - 2];
    for (; i < n; ++i, s += 2) out[i] = static_cast<std::uint8_t>(t0[s[0]] | (t1[s[1]] << 2) | t3[s[2]]);
    return;
  }
  // Any decimation: the four pixels of a unit sit at fixed byte offsets and positions.
  int o[4];
  const std::uint8_t* t[4];
  for (int m = 0; m < 4; ++m) {
    const int rel = r + m * d;
    o[m] = rel >> 2;
    t[m] = kPick2[m][rel & 3].data();
  }
  for (std::int64_t i = 0; i < n; ++i, s += d)
    out[i] = static_cast<std::uint8_t>(t[0][s[o[0]]] | t[1][s[o[1]]] | t[2][s[o[2]]] | t[3][s[o[3]]]);
}

// Units [ua, ub) inside the row, 1-bit pixels; ub − ua is even (units are taken in pairs, which
// always start at the same bit position).
void PackFast1(const std::uint8_t* row, std::int64_t start, int d, std::int64_t ua, std::int64_t ub,
               std::uint8_t* out) {
  const std::int64_t p0 = start + 4 * ua * d;
  const std::uint8_t* s = row + (p0 >> 3);
  const int r = static_cast<int>(p0 & 7);
  const std::int64_t pairs = (ub - ua) / 2;
  if (d == 1) {
    if (r == 0) {
      for (std::int64_t i = 0; i < pairs; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(s[i] >> 4);
        out[2 * i + 1] = static_cast<std::uint8_t>(s[i] & 15);
      }
      return;
    }
    for (std::int64_t i = 0; i < pairs; ++i) {
      const unsigned w = ((unsigned{s[i]} << 8) | s[i + 1]) << r;
      out[2 * i] = static_cast<std::uint8_t>((w >> 12) & 15);
      out[2 * i + 1] = static_cast<std::uint8_t>((w >> 8) & 15);
    }
    return;
  }
  if (d == 2 && r < 2) {
    const auto& e = kEven1[r];
    for (std::int64_t i = 0; i < 2 * pairs; ++i) out[i] = e[s[i]];
    return;
  }
  int o[8];
  const std::uint8_t* t[8];
  for (int k = 0; k < 8; ++k) {
    const int rel = r + (k / 4) * 4 * d + (k % 4) * d;
    o[k] = rel >> 3;
    t[k] = kPick1[k % 4][rel & 7].data();
  }
  for (std::int64_t i = 0; i < pairs; ++i, s += d) {
    out[2 * i] = static_cast<std::uint8_t>(t[0][s[o[0]]] | t[1][s[o[1]]] | t[2][s[o[2]]] | t[3][s[o[3]]]);
    out[2 * i + 1] = static_cast<std::uint8_t>(t[4][s[o[4]]] | t[5][s[o[5]]] | t[6][s[o[6]]] | t[7][s[o[7]]]);
  }
}

}  // namespace

void PackUnitsReference(const std::uint8_t* row, std::int64_t pixels, int bits, std::int64_t start, int d,
                        std::int64_t u0, std::int64_t count, std::uint8_t* out) {
  for (std::int64_t i = 0; i < count; ++i) out[i] = UnitReference(row, pixels, bits, start, d, u0 + i);
}

void PackUnits(const std::uint8_t* row, std::int64_t pixels, int bits, std::int64_t start, int d,
               std::int64_t u0, std::int64_t count, std::uint8_t* out) {
  if (count <= 0) return;
  const std::int64_t step = 4 * std::int64_t{d};
  // Units whose four pixels all lie in [0, pixels).
  std::int64_t ua = -FloorDiv(start, step);  // ceil(−start / step)
  std::int64_t ub = FloorDiv(pixels - 1 - 3 * std::int64_t{d} - start, step) + 1;
  const std::int64_t u1 = u0 + count;
  ua = ua < u0 ? u0 : ua;
  ub = ub > u1 ? u1 : ub;
  if (ub <= ua) {
    PackUnitsReference(row, pixels, bits, start, d, u0, count, out);
    return;
  }
  if (bits == 1 && (ub - ua) % 2 != 0) --ub;
  PackUnitsReference(row, pixels, bits, start, d, u0, ua - u0, out);
  if (bits == 2)
    PackFast2(row, start, d, ua, ub, out + (ua - u0));
  else
    PackFast1(row, start, d, ua, ub, out + (ua - u0));
  PackUnitsReference(row, pixels, bits, start, d, ub, u1 - ub, out + (ub - u0));
}

// Each row on its own, then the nibbles joined.
void PackUnitPairs1Slow(const std::uint8_t* rowA, const std::uint8_t* rowB, std::int64_t pixels,
                        std::int64_t start, int d, std::int64_t u0, std::int64_t count, std::uint8_t* out,
                        std::uint8_t* scratch) {
  if (count <= 0) return;
  PackUnits(rowA, pixels, 1, start, d, u0, count, out);
  PackUnits(rowB, pixels, 1, start, d, u0, count, scratch);
  for (std::int64_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((out[i] << 4) | scratch[i]);
}

void PackUnitPairs1(const std::uint8_t* rowA, const std::uint8_t* rowB, std::int64_t pixels,
                    std::int64_t start, int d, std::int64_t u0, std::int64_t count, std::uint8_t* out,
                    std::uint8_t* scratch) {
  if (count <= 0) return;
  std::int64_t done = 0;
  if (d == 1) {
    // Undecimated: eight pixels of each row (two units) from a 16-bit window, for the unit pairs
    // whose pixels and window bytes all lie inside the row.
    const std::int64_t firstInside = -FloorDiv(start, 4);  // the first unit that starts at pixel 0 or later
    const std::int64_t ua = u0 > firstInside ? u0 : firstInside;
    const std::int64_t p0 = start + 4 * ua;
    const int r = static_cast<int>(p0 & 7);
    // The window of pair k reads bytes (p0 >> 3) + k and the one after it (when r > 0).
    std::int64_t pairs = (u0 + count - ua) / 2;
    const std::int64_t lastPixel = pixels - 1 - (r > 0 ? 8 : 0);
    if (pairs > 0 && p0 + 8 * pairs - 1 > lastPixel)
      pairs = lastPixel >= p0 + 7 ? (lastPixel - p0 - 7) / 8 + 1 : 0;
    if (pairs > 0) {
      PackUnitPairs1Slow(rowA, rowB, pixels, start, 1, u0, ua - u0, out, scratch);
      const std::uint8_t* a = rowA + (p0 >> 3);
      const std::uint8_t* b = rowB + (p0 >> 3);
      std::uint8_t* o = out + (ua - u0);
      std::int64_t k = 0;
#if defined(__SSE2__)
      k = JoinNibblePairsSse2(a, b, r, pairs / 16 * 16, o);
#endif
      for (; k < pairs; ++k) {
        const unsigned wa = r == 0 ? a[k] : static_cast<std::uint8_t>((a[k] << r) | (a[k + 1] >> (8 - r)));
        const unsigned wb = r == 0 ? b[k] : static_cast<std::uint8_t>((b[k] << r) | (b[k + 1] >> (8 - r)));
        o[2 * k] = static_cast<std::uint8_t>((wa & 0xF0) | (wb >> 4));
        o[2 * k + 1] = static_cast<std::uint8_t>(((wa << 4) & 0xF0) | (wb & 0x0F));
      }
      done = ua - u0 + 2 * pairs;
    }
  }
  PackUnitPairs1Slow(rowA, rowB, pixels, start, d, u0 + done, count - done, out + done, scratch);
}

namespace {

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Transposes an 8 x 8 byte matrix held as eight little-endian words (word r = row r): words r and
// r + 4 swap 32-bit halves, then r and r + 2 16-bit quarters, then r and r + 1 bytes.
inline void SwapBlocks(std::uint64_t& a, std::uint64_t& b, int shift, std::uint64_t low) {
  const std::uint64_t x = a, y = b;
  a = (x & low) | ((y & low) << shift);
  b = ((x >> shift) & low) | (y & ~low);
}

inline void Transpose8x8(std::uint64_t& w0, std::uint64_t& w1, std::uint64_t& w2, std::uint64_t& w3,
                         std::uint64_t& w4, std::uint64_t& w5, std::uint64_t& w6, std::uint64_t& w7) {
  constexpr std::uint64_t k32 = 0x00000000FFFFFFFFull, k16 = 0x0000FFFF0000FFFFull,
                          k8 = 0x00FF00FF00FF00FFull;
  SwapBlocks(w0, w4, 32, k32);
  SwapBlocks(w1, w5, 32, k32);
  SwapBlocks(w2, w6, 32, k32);
  SwapBlocks(w3, w7, 32, k32);
  SwapBlocks(w0, w2, 16, k16);
  SwapBlocks(w1, w3, 16, k16);
  SwapBlocks(w4, w6, 16, k16);
  SwapBlocks(w5, w7, 16, k16);
  SwapBlocks(w0, w1, 8, k8);
  SwapBlocks(w2, w3, 8, k8);
  SwapBlocks(w4, w5, 8, k8);
  SwapBlocks(w6, w7, 8, k8);
}

#if defined(__SSE2__)
// One perfect-shuffle round over N vectors: vectors i and i + N/2 interleave bytewise into 2i and
// 2i + 1. Each round rotates the (vector, byte) index bits by one, so log2(N) rounds turn N rows of 16
// units into 16 columns of N bytes, 16 / N columns to a vector.
template <int N>
inline void ShuffleRound(__m128i (&x)[N]) {
  __m128i y[N];
#pragma GCC unroll 16
  for (int i = 0; i < N / 2; ++i) {
    y[2 * i] = _mm_unpacklo_epi8(x[i], x[i + N / 2]);
    y[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + N / 2]);
  }
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) x[i] = y[i];
}

// Column m of the 16 / N columns a transposed vector holds: N bytes.
template <int N>
inline void StoreColumn(__m128i v, int m, std::uint8_t* c) {
  if constexpr (N == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c), v);
  } else if constexpr (N == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(c), m == 0 ? v : _mm_unpackhi_epi64(v, v));
  } else {
    static_assert(N == 4);
    alignas(16) std::uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
    std::memcpy(c, b + 4 * m, 4);
  }
}

// Units 0 … 15 of N tile rows into 16 columns.
template <int N>
inline void TransposeBlock(const std::uint8_t* tile, std::size_t tileStride, std::uint8_t* first,
                           std::ptrdiff_t columnStep) {
  // Unrolled whole, so that the vectors stay in registers.
  __m128i x[N];
#pragma GCC unroll 16
  for (int r = 0; r < N; ++r) x[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile + r * tileStride));
#pragma GCC unroll 4
  for (int k = N; k > 1; k /= 2) ShuffleRound(x);
  constexpr int kPerVector = 16 / N;
#pragma GCC unroll 16
  for (int c = 0; c < 16; ++c, first += columnStep) StoreColumn<N>(x[c / kPerVector], c % kPerVector, first);
}

// Units 0 … 15 of every row: blocks of 16, 8 and 4 rows, then single bytes.
void TransposeUnits16(const std::uint8_t* tile, std::size_t tileStride, int rows, std::uint8_t* first,
                      std::ptrdiff_t columnStep) {
  int r = 0;
  for (; r + 16 <= rows; r += 16)
    TransposeBlock<16>(tile + r * tileStride, tileStride, first + r, columnStep);
  if (r + 8 <= rows) {
    TransposeBlock<8>(tile + r * tileStride, tileStride, first + r, columnStep);
    r += 8;
  }
  if (r + 4 <= rows) {
    TransposeBlock<4>(tile + r * tileStride, tileStride, first + r, columnStep);
    r += 4;
  }
  for (; r < rows; ++r)
    for (int k = 0; k < 16; ++k) first[k * columnStep + r] = tile[r * tileStride + k];
}

#if defined(PC_PACK_AVX2)
template <int N>
PC_AVX2_INLINE void ShuffleRound256(__m256i (&x)[N]) {
  __m256i y[N];
#pragma GCC unroll 16
  for (int i = 0; i < N / 2; ++i) {
    y[2 * i] = _mm256_unpacklo_epi8(x[i], x[i + N / 2]);
    y[2 * i + 1] = _mm256_unpackhi_epi8(x[i], x[i + N / 2]);
  }
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) x[i] = y[i];
}

// Units 0 … 31 of N tile rows (16 or 8): the byte interleave works inside each 128-bit lane, so
// lane 0 transposes units 0 … 15 and lane 1 units 16 … 31.
template <int N>
PC_AVX2 void TransposeBlock256(const std::uint8_t* tile, std::size_t tileStride, std::uint8_t* first,
                               std::ptrdiff_t columnStep) {
  __m256i x[N];
#pragma GCC unroll 16
  for (int r = 0; r < N; ++r)
    x[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tile + r * tileStride));
#pragma GCC unroll 4
  for (int k = N; k > 1; k /= 2) ShuffleRound256(x);
  constexpr int kPerVector = 16 / N;
  std::uint8_t* second = first + 16 * columnStep;
#pragma GCC unroll 16
  for (int c = 0; c < 16; ++c, first += columnStep, second += columnStep) {
    StoreColumn<N>(_mm256_castsi256_si128(x[c / kPerVector]), c % kPerVector, first);
    StoreColumn<N>(_mm256_extracti128_si256(x[c / kPerVector], 1), c % kPerVector, second);
  }
}

// Units 0 … 31 of every row: blocks of 16 and 8 rows, the last few rows per half.
PC_AVX2 void TransposeUnits32(const std::uint8_t* tile, std::size_t tileStride, int rows, std::uint8_t* first,
                              std::ptrdiff_t columnStep) {
  int r = 0;
  for (; r + 16 <= rows; r += 16)
    TransposeBlock256<16>(tile + r * tileStride, tileStride, first + r, columnStep);
  if (r + 8 <= rows) {
    TransposeBlock256<8>(tile + r * tileStride, tileStride, first + r, columnStep);
    r += 8;
  }
  if (r < rows) {
    TransposeUnits16(tile + r * tileStride, tileStride, rows - r, first + r, columnStep);
    TransposeUnits16(tile + r * tileStride + 16, tileStride, rows - r, first + 16 * columnStep + r,
                     columnStep);
  }
}
#endif
#endif

// 8 x 8 blocks in general registers: the units the vector blocks leave, or all of them without SSE2.
void TransposeUnitsScalar(const std::uint8_t* tile, std::size_t tileStride, int rows, int units,
                          std::uint8_t* first, std::ptrdiff_t columnStep) {
  const int rows8 = rows / 8 * 8, units8 = units / 8 * 8;
  for (int j = 0; j < units8; j += 8) {
    for (int r = 0; r < rows8; r += 8) {
      const std::uint8_t* t = tile + r * tileStride + j;
      std::uint64_t w0 = Load64(t), w1 = Load64(t + tileStride), w2 = Load64(t + 2 * tileStride),
                    w3 = Load64(t + 3 * tileStride), w4 = Load64(t + 4 * tileStride),
                    w5 = Load64(t + 5 * tileStride), w6 = Load64(t + 6 * tileStride),
                    w7 = Load64(t + 7 * tileStride);
      Transpose8x8(w0, w1, w2, w3, w4, w5, w6, w7);
      std::uint8_t* c = first + j * columnStep + r;
      std::memcpy(c, &w0, 8);
      std::memcpy(c + columnStep, &w1, 8);
      std::memcpy(c + 2 * columnStep, &w2, 8);
      std::memcpy(c + 3 * columnStep, &w3, 8);
      std::memcpy(c + 4 * columnStep, &w4, 8);
      std::memcpy(c + 5 * columnStep, &w5, 8);
      std::memcpy(c + 6 * columnStep, &w6, 8);
      std::memcpy(c + 7 * columnStep, &w7, 8);
    }
    for (int r = rows8; r < rows; ++r)
      for (int k = 0; k < 8; ++k) first[(j + k) * columnStep + r] = tile[r * tileStride + j + k];
  }
  for (int j = units8; j < units; ++j)
    for (int r = 0; r < rows; ++r) first[j * columnStep + r] = tile[r * tileStride + j];
}

}  // namespace

void TransposeUnits(const std::uint8_t* tile, std::size_t tileStride, int rows, int units,
                    std::uint8_t* first, std::ptrdiff_t columnStep) {
  if (rows <= 0 || units <= 0) return;
  // Units [0, wide) go in blocks of 32, [wide, narrow) in blocks of 16, the rest by the scalar path.
  int wide = 0, narrow = 0;
#if defined(__SSE2__)
#if defined(PC_PACK_AVX2)
  if (UseAvx2()) wide = units / 32 * 32;
#endif
  narrow = wide + (units - wide) / 16 * 16;
#endif
  auto rest = [&] {
    TransposeUnitsScalar(tile + narrow, tileStride, rows, units - narrow, first + narrow * columnStep,
                         columnStep);
  };
  auto block = [&](int j, int width) {
#if defined(__SSE2__)
#if defined(PC_PACK_AVX2)
    if (width == 32) {
      TransposeUnits32(tile + j, tileStride, rows, first + j * columnStep, columnStep);
      return;
    }
#endif
    TransposeUnits16(tile + j, tileStride, rows, first + j * columnStep, columnStep);
#else
    (void)j, (void)width;
#endif
  };
  // Columns that run down are written from their lowest address up as well.
  if (columnStep > 0) {
    for (int j = 0; j < wide; j += 32) block(j, 32);
    for (int j = wide; j < narrow; j += 16) block(j, 16);
    rest();
  } else {
    rest();
    for (int j = narrow - 16; j >= wide; j -= 16) block(j, 16);
    for (int j = wide - 32; j >= 0; j -= 32) block(j, 32);
  }
}

PackKernels ActivePackKernels() { return UseAvx2() ? PackKernels::kAvx2 : PackKernels::kBaseline; }

void LimitPackKernels(PackKernels widest) {
  g_widestKernels.store(static_cast<int>(widest), std::memory_order_relaxed);
}

}  // namespace dataproc
