// Word-wise row operations.
#include "dataproc/row_ops.h"

#include <algorithm>
#include <array>

namespace dataproc {
namespace {

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// Mirror of the pixels of eight bytes read as one little-endian word.
std::uint64_t MirrorWord(std::uint64_t x, int bits) {
  x = __builtin_bswap64(x);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  if (bits == 1) x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  return x;
}

}  // namespace

void AndRepeating(std::uint8_t* row, std::size_t n, const std::uint8_t* pattern, std::size_t period) {
  if (row == nullptr || pattern == nullptr || period == 0) return;
  // Short patterns are laid out several times over so that the inner loop runs long and vectorises.
  std::array<std::uint8_t, 512> wide;
  const std::uint8_t* chunk = pattern;
  std::size_t chunkBytes = period;
  if (period < 256) {
    chunkBytes = period * (256 / period);
    for (std::size_t i = 0; i < chunkBytes; ++i) wide[i] = pattern[i % period];
    chunk = wide.data();
  }
  std::size_t off = 0;
  if (chunkBytes % 8 == 0) {
    // Whole words of the chunk line up with whole words of the row.
    std::size_t c = 0;
    for (; off + 8 <= n; off += 8) {
      Store64(row + off, Load64(row + off) & Load64(chunk + c));
      c += 8;
      if (c == chunkBytes) c = 0;
    }
    for (; off < n; ++off, ++c) row[off] &= chunk[c];
    return;
  }
  for (; off < n; off += chunkBytes) {
    const std::size_t m = std::min(chunkBytes, n - off);
    std::uint8_t* p = row + off;
    for (std::size_t j = 0; j < m; ++j) p[j] &= chunk[j];
  }
}

std::uint8_t MirrorByte(std::uint8_t v, int bits) {
  return static_cast<std::uint8_t>(MirrorWord(static_cast<std::uint64_t>(v) << 56, bits));
}

void MirrorRowInPlace(std::uint8_t* row, std::size_t n, const std::uint8_t* table, int bits, bool fast) {
  std::size_t i = 0, j = n;  // [i, j) still to do
  if (fast) {
    while (j - i >= 16) {
      const std::uint64_t lo = Load64(row + i), hi = Load64(row + j - 8);
      Store64(row + i, MirrorWord(hi, bits));
      Store64(row + j - 8, MirrorWord(lo, bits));
      i += 8;
      j -= 8;
    }
  }
  while (j - i >= 2) {
    const std::uint8_t a = row[i], b = row[j - 1];
    row[i++] = table[b];
    row[--j] = table[a];
  }
  if (j - i == 1) row[i] = table[row[i]];
}

void ShiftLeftBitsInPlace(std::uint8_t* row, std::size_t n, std::uint64_t bits) {
  if (bits == 0 || n == 0) return;
  if (bits >= 8ull * n) {
    std::memset(row, 0, n);
    return;
  }
  const std::size_t q = static_cast<std::size_t>(bits / 8);
  const int r = static_cast<int>(bits % 8);
  const std::size_t keep = n - q;  // destination bytes that receive source bits
  std::size_t i = 0;
  if (r == 0) {
    std::memmove(row, row + q, keep);
  } else {
    // Each destination word reads source bytes at or after its own position: forward order is safe.
    for (; i + 9 + q <= n; i += 8) {
      const std::uint64_t a = __builtin_bswap64(Load64(row + i + q));
      const std::uint64_t b = row[i + q + 8];
      Store64(row + i, __builtin_bswap64((a << r) | (b >> (8 - r))));
    }
    for (; i < keep; ++i) {
      const unsigned next = i + q + 1 < n ? row[i + q + 1] : 0u;
      row[i] = static_cast<std::uint8_t>((row[i + q] << r) | (next >> (8 - r)));
    }
  }
  std::memset(row + keep, 0, q);
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  std::uint64_t acc = 0;
  for (; i + 32 <= n; i += 32) {
    acc |= Load64(p + i) | Load64(p + i + 8) | Load64(p + i + 16) | Load64(p + i + 24);
    if (acc != 0) return false;
  }
  for (; i < n; ++i) acc |= p[i];
  return acc == 0;
}

}  // namespace dataproc
