// The per-pass records between the job threads: __PARAMS_PASS_INFO (one pass's parameters, from the
// processing thread to the action thread), and the headers of the blocks in the two job rings. The
// ring blocks are bytes (little-endian, no padding); the in-memory pass record keeps natural alignment
// and a pointer to its per-channel array, and is written into the ring field by field.
#pragma once

#include <cstddef>
#include <cstdint>

// Pass commands (nCommand).
enum : std::int32_t {
  COMMAND_BEGIN = 1,
  COMMAND_PRINT = 2,
  COMMAND_END = 4,
  COMMAND_SMALL_JUMPWHITE = 8,
  COMMAND_WHITEINK_YMOTOBACK = 32,
  COMMAND_IN_JUMPWHITE = 64,
  COMMAND_OUT_JUMPWHITE = 128,
};

inline constexpr std::uint32_t kPassBlockMagic = 0x1111;

struct __PARAMS_PASS_INFO {
  std::int32_t nPassIndex = 0;
  std::int32_t nSubBlock = 0;
  std::int32_t nCommand = 0;
  std::int32_t nDataStartOptic = 0;
  std::uint32_t nFireLen = 0;
  std::int32_t nPrintOriginPulse = 0;
  std::int32_t nPrintEndPulse = 0;
  std::int32_t nRunOriginPulse = 0;
  std::int32_t nRunEndPulse = 0;
  std::int32_t bStartAtZero = 0;
  double dbYOffsetPulse = 0;
  std::int16_t wDirection = 0;
  std::int32_t nJobDirectionMode = 0;
  std::int32_t bOneDirection = 0;
  std::int32_t bYMove = 0;
  std::int32_t nDataLength = 0;
  std::int32_t nDoneCopies = 0;
  std::int32_t nYMovePulse = 0;
  std::int32_t dwBoardAddress = 0;
  std::int32_t bContinuePass = 0;
  std::int32_t nPrintColor = 0;
  std::int32_t* nChannelShift = nullptr;  // one per channel; owned by whoever allocated the record
};
static_assert(offsetof(__PARAMS_PASS_INFO, dbYOffsetPulse) == 40);
static_assert(offsetof(__PARAMS_PASS_INFO, wDirection) == 48);
static_assert(offsetof(__PARAMS_PASS_INFO, nJobDirectionMode) == 52);
static_assert(offsetof(__PARAMS_PASS_INFO, nPrintColor) == 84);
static_assert(sizeof(__PARAMS_PASS_INFO) == 96);

// Ring form of a pass record: the fields packed with their own widths, then 4 bytes per channel.
inline constexpr std::uint32_t kPassInfoRingFixedBytes = 86;
inline constexpr std::uint32_t PassInfoRingBytes(std::uint32_t channels) {
  return kPassInfoRingFixedBytes + 4 * channels;
}

// Header of a pool A block in the pass-data ring; length bytes of pass data follow.
struct __PASS_DATA_HEADER {
  std::uint32_t dwMagic = kPassBlockMagic;
  std::uint32_t dwPassNumber = 0;
  std::uint32_t dwBoardAddress = 0;
  std::uint32_t dwLength = 0;
};
static_assert(sizeof(__PASS_DATA_HEADER) == 16);

// Header of a pool B entry in the pass-record ring; one pass record in ring form follows.
struct __PASS_PARAM_HEADER {
  std::uint32_t dwMagic = kPassBlockMagic;
  std::uint32_t dwSize = 0;
};
static_assert(sizeof(__PASS_PARAM_HEADER) == 8);
