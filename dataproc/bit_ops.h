// The bit primitives every pass stage uses to place, clear and widen pixels. Pixels are packed most
// significant bit first. FillBits sits in the inner loop of every row, so it works a 64-bit word at a
// time; it never reads a source byte or writes a destination byte outside the bits it was given.
#pragma once

#include <cstdint>

namespace dataproc {

// ORs count bits of src, from bit srcBit on, into dst from bit dstBit on; other destination bits keep
// their values. Returns false (nothing touched) for a negative offset or count, or a null buffer with
// a non-zero count.
bool FillBits(std::uint8_t* dst, std::int64_t dstBit, std::int64_t count, const std::uint8_t* src,
              std::int64_t srcBit);

// Clears count bits of dst from bit bit on. Same refusals as FillBits.
bool ClearBits(std::uint8_t* dst, std::int64_t bit, std::int64_t count);

// Row strides of pass data: rows padded to 32-bit words.
inline std::int64_t OneBitStride(std::int64_t pixels) { return (pixels + 31) / 32 * 4; }
inline std::int64_t TwoBitStride(std::int64_t pixels) { return (2 * pixels + 31) / 32 * 4; }

// ORs, for every set pixel k of each 1-bit row, the 2-bit value of the mode (1 for modes 0 and 1,
// 2 for mode 2, 3 for mode 3) into pixel k of the matching 2-bit row. rows counts every row of every
// channel; padding pixels beyond pixels are ignored. Modes outside 0 to 3 leave the 2-bit rows as
// they are.
void WidenOneBitRows(const std::uint8_t* oneBit, std::uint8_t* twoBit, std::int64_t rows, std::int64_t pixels,
                     int mode);

}  // namespace dataproc
