// Word-wise bit placement. Source words are gathered big-endian so that bit 7 of the first byte is the
// first pixel; the destination is brought to a byte boundary first and then written 8 bytes at a time.
#include "dataproc/bit_ops.h"

#include <array>
#include <cstring>

namespace dataproc {
namespace {

std::uint64_t LoadBE64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

void OrBE64(std::uint8_t* p, std::uint64_t bits) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  v |= __builtin_bswap64(bits);
  std::memcpy(p, &v, 8);
}

// The 64 bits of src from bit s on; reads only the bytes those bits lie in.
std::uint64_t Gather64(const std::uint8_t* src, std::int64_t s) {
  const std::uint8_t* p = src + (s >> 3);
  const int sh = static_cast<int>(s & 7);
  std::uint64_t v = LoadBE64(p);
  if (sh != 0) v = (v << sh) | (p[8] >> (8 - sh));
  return v;
}

// k (1 to 8) bits of src from bit s on, right-aligned.
unsigned Gather8(const std::uint8_t* src, std::int64_t s, int k) {
  const std::uint8_t* p = src + (s >> 3);
  const int sh = static_cast<int>(s & 7);
  unsigned w = static_cast<unsigned>(p[0]) << 8;
  if (sh + k > 8) w |= p[1];
  return (w >> (16 - sh - k)) & ((1u << k) - 1u);
}

bool Refused(const void* a, const void* b, std::int64_t o1, std::int64_t count, std::int64_t o2) {
  return o1 < 0 || o2 < 0 || count < 0 || (count > 0 && (a == nullptr || b == nullptr));
}

}  // namespace

bool FillBits(std::uint8_t* dst, std::int64_t d, std::int64_t n, const std::uint8_t* src, std::int64_t s) {
  if (Refused(dst, src, d, n, s)) return false;
  // Head: up to the next destination byte boundary.
  if ((d & 7) != 0 && n > 0) {
    const int room = 8 - static_cast<int>(d & 7);
    const int k = n < room ? static_cast<int>(n) : room;
    dst[d >> 3] |= static_cast<std::uint8_t>(Gather8(src, s, k) << (room - k));
    d += k;
    s += k;
    n -= k;
  }
  for (; n >= 64; d += 64, s += 64, n -= 64) OrBE64(dst + (d >> 3), Gather64(src, s));
  for (; n >= 8; d += 8, s += 8, n -= 8) dst[d >> 3] |= static_cast<std::uint8_t>(Gather8(src, s, 8));
  if (n > 0) {
    const int k = static_cast<int>(n);
    dst[d >> 3] |= static_cast<std::uint8_t>(Gather8(src, s, k) << (8 - k));
  }
  return true;
}

bool ClearBits(std::uint8_t* dst, std::int64_t d, std::int64_t n) {
  if (Refused(dst, dst, d, n, 0)) return false;
  if ((d & 7) != 0 && n > 0) {
    const int room = 8 - static_cast<int>(d & 7);
    const int k = n < room ? static_cast<int>(n) : room;
    const unsigned mask = ((1u << k) - 1u) << (room - k);
    dst[d >> 3] &= static_cast<std::uint8_t>(~mask);
    d += k;
    n -= k;
  }
  if (n >= 8) {
    std::memset(dst + (d >> 3), 0, static_cast<std::size_t>(n >> 3));
    d += n & ~std::int64_t{7};
    n &= 7;
  }
  if (n > 0) dst[d >> 3] &= static_cast<std::uint8_t>(0xFFu >> n);
  return true;
}

namespace {

// For each value 1 to 3: a 1-bit byte's 8 pixels spread to 16 bits of 2-bit pixels of that value.
using SpreadTable = std::array<std::uint16_t, 256>;

constexpr SpreadTable MakeSpread(unsigned value) {
  SpreadTable t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned out = 0;
    for (int i = 0; i < 8; ++i)
      if (b & (0x80u >> i)) out |= value << (14 - 2 * i);
    t[b] = static_cast<std::uint16_t>(out);
  }
  return t;
}

constexpr std::array<SpreadTable, 4> kSpread = {MakeSpread(1), MakeSpread(1), MakeSpread(2), MakeSpread(3)};

}  // namespace

void WidenOneBitRows(const std::uint8_t* oneBit, std::uint8_t* twoBit, std::int64_t rows, std::int64_t pixels,
                     int mode) {
  if (mode < 0 || mode > 3 || oneBit == nullptr || twoBit == nullptr || rows <= 0 || pixels <= 0) return;
  const SpreadTable& spread = kSpread[static_cast<std::size_t>(mode)];
  const std::int64_t stride1 = OneBitStride(pixels), stride2 = TwoBitStride(pixels);
  const std::int64_t fullBytes = pixels / 8;
  const int restPixels = static_cast<int>(pixels % 8);
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = oneBit + r * stride1;
    std::uint8_t* out = twoBit + r * stride2;
    for (std::int64_t j = 0; j < fullBytes; ++j) {
      const std::uint16_t w = spread[in[j]];
      out[2 * j] |= static_cast<std::uint8_t>(w >> 8);
      out[2 * j + 1] |= static_cast<std::uint8_t>(w);
    }
    if (restPixels != 0) {
      const std::uint16_t w = spread[in[fullBytes] & (0xFF00u >> restPixels) & 0xFFu];
      out[2 * fullBytes] |= static_cast<std::uint8_t>(w >> 8);
      if (restPixels > 4) out[2 * fullBytes + 1] |= static_cast<std::uint8_t>(w);
    }
  }
}

}  // namespace dataproc
