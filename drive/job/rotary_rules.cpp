// The rotary arrangement's placement and the board ring's free space (rules in rotary_rules.h).
#include "drive/job/rotary_rules.h"

#include <algorithm>

namespace corvane::job {

// Works in runs that stop at the end of a half, so one pass can finish a half, go on into the
// other and wrap back. The write position then moves by advance, not by the number of pixels
// placed. With 8 positions per half, position 4, 8 columns, combine 1 and advance 8, four pixels
// end the first half and mark it full, four open the second, and the position becomes 12.
void PlaceRotaryPass(const RotaryLayout& layout, const RotarySource& source, std::uint32_t combine,
                     std::uint32_t phase, std::uint32_t advance, std::uint32_t channel, RotaryChannel& state,
                     std::uint8_t* half1, std::uint8_t* half2) {
  const std::uint32_t H = layout.positions;
  if (H == 0 || combine == 0) return;
  const std::uint32_t R = layout.LineBytes();
  const std::uint32_t n = source.width / combine;
  std::uint8_t* halves[2] = {half1, half2};
  const std::uint64_t channelBase = std::uint64_t{channel} * layout.ChannelBytes();
  std::uint32_t p = state.position % (2 * H);
  std::uint32_t j = 0;
  while (j < n) {
    const int h = p >= H ? 1 : 0;
    const std::uint32_t end = static_cast<std::uint32_t>(h + 1) * H;
    const std::uint32_t take = std::min(n - j, end - p);
    std::uint8_t* part = halves[h] + channelBase;
    const std::uint32_t pos0 = p - static_cast<std::uint32_t>(h) * H;
    std::uint32_t k = 0;
    // Every column in order, groups of four on both sides: a destination byte is a source byte.
    if (combine == 1 && phase % 4 == 0 && pos0 % 4 == 0) {
      const std::uint32_t first = phase + j;
      // Zero when the source starts off a byte boundary; the loop below then places the pixels
      // singly. The inner min keeps the subtraction from wrapping once first lies beyond the
      // width.
      const std::uint32_t whole =
          first % 4 == 0 ? std::min(take, source.width - std::min(first, source.width)) / 4 : 0;
      for (std::uint32_t g = 0; g < whole; ++g) {
        std::uint8_t* dst = part + std::uint64_t{pos0 + 4 * g} * R;
        const std::uint8_t* src = source.rows + first / 4 + g;
        for (std::uint32_t l = 0; l < layout.lines; ++l) dst[l] = src[std::uint64_t{l} * source.rowBytes];
      }
      k = 4 * whole;
    }
    for (; k < take; ++k) {
      const std::uint32_t pos = p + k - static_cast<std::uint32_t>(h) * H;
      const std::uint32_t column = phase + (j + k) * combine;
      // A phase can push the last columns past the row: width 10, combine 1 and phase 1 ask for
      // columns 1 to 10, and the position meant for column 10 keeps what it held.
      if (column >= source.width) continue;
      const int dstShift = 6 - 2 * static_cast<int>(pos % 4);
      const int srcShift = 6 - 2 * static_cast<int>(column % 4);
      std::uint8_t* dst = part + std::uint64_t{pos - pos % 4} * R;
      const std::uint8_t* src = source.rows + column / 4;
      for (std::uint32_t l = 0; l < layout.lines; ++l) {
        const auto v = static_cast<std::uint8_t>((src[std::uint64_t{l} * source.rowBytes] >> srcShift) & 3u);
        // Replaces the two bits instead of ORing them, so where passes overlap the later one wins.
        dst[l] = static_cast<std::uint8_t>((dst[l] & ~(3u << dstShift)) | (v << dstShift));
      }
    }
    j += take;
    if (p + take == end) {
      state.full[h] = true;
      p = end == 2 * H ? 0 : end;
    } else {
      // The run ended inside this half, so it is not full unless the advance below carries the
      // position past its end.
      state.full[h] = false;
      p += take;
    }
  }
  // The advance, which may pass the end of a half beyond the data placed.
  const std::uint64_t start = state.position % (2 * H);
  const std::uint64_t moved = start + advance;
  if (start < H && moved >= H) state.full[0] = true;
  if (moved >= 2 * H) state.full[1] = true;
  state.position = static_cast<std::uint32_t>(moved % (2 * std::uint64_t{H}));
}

std::uint8_t RotaryValue(const RotaryLayout& layout, const std::uint8_t* half, std::uint32_t channel,
                         std::uint32_t p, std::uint32_t l) {
  const std::uint8_t b =
      half[channel * layout.ChannelBytes() + std::uint64_t{p - p % 4} * layout.LineBytes() + l];
  return static_cast<std::uint8_t>((b >> (6 - 2 * (p % 4))) & 3u);
}

// In a ring of 100, write 30 and read 80 leave 50 free, and so do write 80 and read 30. Equal
// pointers can mean empty only because POCWriteBulkWithRoom holds back its reserve and never
// catches up with the read pointer. A ring size of zero gives no room.
std::uint64_t BoardRingFree(std::uint32_t write, std::uint32_t read, std::uint64_t ringSize) {
  if (ringSize == 0) return 0;
  const std::uint64_t w = write % ringSize, r = read % ringSize;
  return w < r ? r - w : r + ringSize - w;
}

}  // namespace corvane::job

namespace corvane::job {

void LayType18Chunk(const RotaryLayout& layout, const RotarySource& source, std::uint64_t first,
                    std::uint32_t count, std::uint32_t copies, std::uint32_t channel, Type18Channel& state,
                    std::uint8_t* chunk) {
  const std::uint32_t R = layout.LineBytes();
  // Channels lie count positions apart here, not layout.positions, so a short chunk is packed
  // without gaps.
  std::uint8_t* part = chunk + std::uint64_t{channel} * count * R;
  if (source.width == 0) return;
  for (std::uint32_t k = 0; k < count; ++k) {
    // A position before the start uses up no source column, so state stays as it was.
    if (first + k < state.start) continue;
    if (state.turn > copies) return;
    // Four positions and four columns in step, none wrapping: a destination byte is a source byte.
    if (k % 4 == 0 && state.column % 4 == 0 && k + 4 <= count && state.column + 4 <= source.width) {
      std::uint8_t* dst = part + std::uint64_t{k} * R;
      const std::uint8_t* src = source.rows + state.column / 4;
      for (std::uint32_t l = 0; l < layout.lines; ++l) dst[l] |= src[std::uint64_t{l} * source.rowBytes];
      state.column += 4;
      if (state.column == source.width) {
        state.column = 0;
        ++state.turn;
      }
      k += 3;
      continue;
    }
    const std::uint32_t column = state.column;
    const int dstShift = 6 - 2 * static_cast<int>(k % 4);
    const int srcShift = 6 - 2 * static_cast<int>(column % 4);
    std::uint8_t* dst = part + std::uint64_t{k - k % 4} * R;
    const std::uint8_t* src = source.rows + column / 4;
    for (std::uint32_t l = 0; l < layout.lines; ++l)
      dst[l] |=
          static_cast<std::uint8_t>(((src[std::uint64_t{l} * source.rowBytes] >> srcShift) & 3u) << dstShift);
    if (++state.column == source.width) {
      state.column = 0;
      ++state.turn;
    }
  }
}

// With 100 lines a position takes 231 / 8 = 28 bytes, already a multiple of 4; 4 positions of 2
// channels make 224, raised to 512, or to 16384 when usbVersion is 1.
std::uint64_t Type18ChunkLength(std::uint32_t lines, std::uint32_t positions, std::uint32_t channels,
                                std::int32_t usbVersion) {
  const std::uint64_t perPosition = (std::uint64_t{lines} * 2 + 31) / 8 / 4 * 4;
  const std::uint64_t unit = usbVersion == 1 ? 0x4000 : 0x200;
  const std::uint64_t bytes = perPosition * positions * channels;
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace corvane::job
