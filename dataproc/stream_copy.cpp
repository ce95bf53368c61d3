// Streaming copies with SSE2 non-temporal stores.
#include "dataproc/stream_copy.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dataproc {

// Only the destination gets aligned; the source may sit at any offset, hence the unaligned loads.
// No fence is issued here, so several copies can share one StreamFence.
void StreamCopy(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
#if defined(__SSE2__)
  // _mm_stream_si128 faults on an address not 16-byte aligned. With dst % 16 == 5, head is 11;
  // when aligned, the outer % 16 turns 16 into 0.
  const std::size_t head =
      std::min<std::size_t>((16 - reinterpret_cast<std::uintptr_t>(dst) % 16) % 16, bytes);
  std::memcpy(dst, src, head);
  std::size_t i = head;
  for (; i + 64 <= bytes; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), e);
  }
  // At most 63 bytes remain.
  std::memcpy(dst + i, src + i, bytes - i);
#else
  std::memcpy(dst, src, bytes);
#endif
}

// Streaming stores are weakly ordered: call this after copying, before signalling another thread
// that the data is ready.
void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace dataproc
