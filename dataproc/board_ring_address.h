// Where the board must place a pass-data block: the board keeps its own ring of
// nHardWareMemorySizeMultiple x 128 MiB and fills it in the same order, with the same 16-byte gaps,
// as the pass-data ring. Every writer of pool A blocks and of PRINT records takes the address here,
// so the block header and the record of one pass always agree.
#pragma once

#include <cstdint>

namespace dataproc {

inline constexpr std::uint64_t kBoardRingUnit = 128ull << 20;

// The multiples a board ring can have: its size must fit the board command library's 32-bit size
// (DrumlinBoardRingBytes takes the same range). The job start refuses any other.
inline constexpr std::int32_t kBoardRingMultipleMax = 31;
inline bool BoardRingMultipleFits(std::int32_t hardwareMemorySizeMultiple) {
  return hardwareMemorySizeMultiple >= 1 && hardwareMemorySizeMultiple <= kBoardRingMultipleMax;
}

// Board ring size in bytes; a multiple outside 1 to 31 (never a running job's) is held within it.
inline std::uint64_t BoardRingSize(std::int32_t hardwareMemorySizeMultiple) {
  std::int64_t m = hardwareMemorySizeMultiple;
  if (m < 1) m = 1;
  if (m > kBoardRingMultipleMax) m = kBoardRingMultipleMax;
  return static_cast<std::uint64_t>(m) * kBoardRingUnit;
}

// The board ring address of a block whose header is written when the pass-data ring has taken
// writeCount bytes in all (earlier headers included).
inline std::uint32_t BoardRingAddress(std::uint64_t writeCount, std::int32_t hardwareMemorySizeMultiple) {
  return static_cast<std::uint32_t>(writeCount % BoardRingSize(hardwareMemorySizeMultiple));
}

// A pass-data block's length: raised to the transfer unit of the USB link (16384 bytes on
// nUSBVersion 1, else 512).
inline std::uint64_t TransferAlignment(std::int32_t usbVersion) { return usbVersion == 1 ? 0x4000 : 0x200; }
inline std::uint64_t AlignedBlockLength(std::uint64_t bytes, std::int32_t usbVersion) {
  const std::uint64_t a = TransferAlignment(usbVersion);
  return (bytes + a - 1) / a * a;
}

}  // namespace dataproc
