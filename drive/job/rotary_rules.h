// The rotary (turn-around) arrangement as pure functions: the two half-buffers each channel's passes
// are placed in, position by position around the object, the half that is full, and the free space
// of the board ring that the rotary and type-18 writers wait for.
#pragma once

#include <cstdint>
#include <vector>

namespace corvane::job {

// A half-buffer holds, per channel c, H positions of L lines at c x H x R, R = (L x bits + 7) / 8;
// position p of line l is the 2-bit value in byte (p - p mod 4) x R + l, the first of four positions
// in the top bits.
struct RotaryLayout {
  std::uint32_t positions = 0;  // H
  std::uint32_t lines = 0;      // L
  std::uint32_t channels = 0;
  std::uint32_t LineBytes() const { return (lines * 2 + 7) / 8; }  // R
  std::uint64_t ChannelBytes() const { return std::uint64_t{positions} * LineBytes(); }
  std::uint64_t HalfBytes() const { return ChannelBytes() * channels; }
  // A last group of four positions has L line bytes: past the end when positions is not a multiple of 4.
  std::uint64_t TailSlack() const { return lines; }
};

// Per channel: the write position in the circular space of both halves (0 .. 2H - 1) and whether each
// half is full.
struct RotaryChannel {
  std::uint32_t position = 0;
  bool full[2] = {false, false};
};

// A pass of one channel as the pass processor left it: L rows of 2-bit pixels, rowBytes apart.
struct RotarySource {
  const std::uint8_t* rows = nullptr;
  std::uint32_t rowBytes = 0;
  std::uint32_t width = 0;  // source columns
};

// Places one channel's pass: n = width / K positions from source columns phase + j x K into the
// halves from the channel's write position on, then moves the position on by the pass advance A
// (wrapping at 2H), marking the halves it filled or passed as full.
void PlaceRotaryPass(const RotaryLayout& layout, const RotarySource& source, std::uint32_t combine,
                     std::uint32_t phase, std::uint32_t advance, std::uint32_t channel, RotaryChannel& state,
                     std::uint8_t* half1, std::uint8_t* half2);

// The 2-bit value at position p, line l of a channel in a half (tests and tools).
std::uint8_t RotaryValue(const RotaryLayout& layout, const std::uint8_t* half, std::uint32_t channel,
                         std::uint32_t p, std::uint32_t l);

// Free bytes of the board ring for the host write pointer and the board's read pointer, both taken
// modulo the ring: an empty ring (equal pointers) is wholly free.
std::uint64_t BoardRingFree(std::uint32_t write, std::uint32_t read, std::uint64_t ringSize);

// The rotary writers send a piece only while more than this is free on the board ring.
inline constexpr std::uint64_t kBoardRingReserve = 0x1100000;
// Pieces of the rotary block writer and of type 18, and the attempts a piece gets.
inline constexpr std::uint32_t kRotaryPieceBytes = 0x160000;
inline constexpr std::uint32_t kType18PieceBytes = 0x80000;
inline constexpr int kBulkAttempts = 5;

}  // namespace corvane::job

namespace corvane::job {

// Type 18's endless run: per channel during one pass, the source column the next position takes, the
// turn of the image around the object (from 1) and the position from which the channel prints.
struct Type18Channel {
  std::uint32_t column = 0;
  std::uint32_t turn = 1;
  std::uint64_t start = 0;
};

// Lays positions [first, first + count) of one channel's pass (layout.positions >= count, the chunk's
// own positions in the half-buffer form) into chunk: blank below the channel's start and once its turn
// is beyond copies; each placed position takes the next source column, the image repeating at the
// source width. It ORs into a chunk the caller cleared: with count not a multiple of four the last
// group's lines reach into the next channel's bytes, and up to L bytes past the last channel.
void LayType18Chunk(const RotaryLayout& layout, const RotarySource& source, std::uint64_t first,
                    std::uint32_t count, std::uint32_t copies, std::uint32_t channel, Type18Channel& state,
                    std::uint8_t* chunk);

// Bytes of a short chunk: ((L x bits + 31) / 8, down to a multiple of 4) x positions x channels,
// raised to the transfer unit.
std::uint64_t Type18ChunkLength(std::uint32_t lines, std::uint32_t positions, std::uint32_t channels,
                                std::int32_t usbVersion);

}  // namespace corvane::job
