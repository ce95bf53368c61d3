// The board layout of a pass as pure functions: the direction stage's slot regions (byte columns of
// G = 4 × K bytes) are interleaved into the stream the head board takes, one group of four pixel
// columns at a time, all slots side by side. Heads of type 260 take each pair of slots in 100-byte
// pieces; the four-head select mode lets a board slot carry another region's data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dataproc {

inline constexpr int kHead260 = 260;
inline constexpr std::int64_t kHead260Piece = 100;
inline constexpr std::int64_t kHead260Group = 4 * kHead260Piece;

struct BoardLayoutGeometry {
  int slots = 0;
  std::int64_t columnBytes = 0;    // K
  std::int64_t regionColumns = 0;  // R, pixel columns of one slot region
  std::int64_t firstColumn = 0;    // taken from the start of its byte column
  std::int64_t endColumn = 0;      // exclusive

  std::int64_t GroupBytes() const { return 4 * columnBytes; }
  std::int64_t Groups() const {
    return endColumn / 4 > firstColumn / 4 ? endColumn / 4 - firstColumn / 4 : 0;
  }
  std::int64_t LayoutBytes() const { return Groups() * GroupBytes() * slots; }
  // The first byte of slot i's data in the source.
  std::int64_t SlotSourceOffset(int i) const {
    return (i * regionColumns + firstColumn / 4 * 4) * columnBytes;
  }
};

// Board slot i takes the data of region order[i]: the identity, with the first `count` slots taken
// from nozzleChannel (entries outside the slots keep their own region). Returns false when an entry
// was outside.
bool BoardSlotOrder(int slots, int count, const std::int32_t* nozzleChannel, int* order);

// Writes groups × slots × G bytes to dst: group after group, slot source[i] at i × G (general), or
// pairs of slots in alternating 100-byte pieces (interleave260, which needs G = 400).
void LayoutGroups(const std::uint8_t* const* source, int slots, std::int64_t groupBytes, std::int64_t groups,
                  bool interleave260, std::uint8_t* dst);

}  // namespace dataproc
