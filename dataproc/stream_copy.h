// Copies into buffers far larger than the caches. A pass's buffers (tens of MiB) are written whole
// and read next by another stage, long after any cache would have dropped them, so their lines need
// not be read in before they are overwritten: streaming stores skip that read and save a third of
// the memory traffic of each copy. Small buffers keep plain copies, whose lines stay cached.
//
// The head split, its copy back into the pass, the slot regions of the direction stage and the board
// layout stream once a buffer passes 4 MiB; the direction stage and the layout build their output in
// a small stage first, since their stores are too scattered to stream directly. A slot that takes its
// own split block finds it in its buffer and is not copied again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dataproc {

// Writes of a stage at least this large go around the caches.
inline constexpr std::size_t kStreamBytes = std::size_t{4} << 20;

// memcpy with streaming stores where the processor has them. Call StreamFence before the data is
// handed to another thread.
void StreamCopy(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes);
void StreamFence();

// StreamCopy when streaming, else memcpy.
inline void CopyBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes, bool streaming) {
  if (streaming)
    StreamCopy(dst, src, bytes);
  else
    std::memcpy(dst, src, bytes);
}

}  // namespace dataproc
