// Inline part of stream_copy.h.
#pragma once

#include <cstring>

namespace dataproc {

inline void CopyShort(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (n < 16) {
    std::memcpy(dst, src, n);
    return;
  }
  // 16 bytes at a time, the last 16 overlapping the copy before them.
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
  if (i < n) std::memcpy(dst + n - 16, src + n - 16, 16);
}

inline void CopyBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, bool streaming) {
  if (streaming)
    StreamCopy(dst, src, bytes);
  else
    std::memcpy(dst, src, bytes);
}

}  // namespace dataproc
