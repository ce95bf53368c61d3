// The ring form of a pass record and the rules of the two pass rings. A record goes into the
// pass-record ring as every field of __PARAMS_PASS_INFO with its own width, in order, little-endian
// and without padding, then one 32-bit dot shift per channel (86 + 4 x channels bytes); the action
// thread reads it back field by field in the same form. The rules say when a writer may write and a
// reader may read, from the rings' 64-bit totals, so that no side ever waits inside a ring.
#pragma once

#include <cstdint>
#include <vector>

#include "common/params_pass_info.h"

namespace corvane::job {

// The record's ring bytes; a null channel array gives zeros.
std::vector<std::uint8_t> EncodePassInfo(const __PARAMS_PASS_INFO& record, std::uint32_t channels);
// Fills record from its ring bytes (at least PassInfoRingBytes(channels)); the channel array, when
// not null, holds channels entries.
void DecodePassInfo(const std::uint8_t* bytes, std::uint32_t channels, __PARAMS_PASS_INFO& record);
// Zeroes every field of a reused record and its channel array, keeping the array.
void ClearPassInfo(__PARAMS_PASS_INFO& record, std::uint32_t channels);

// ----- Ring rules (all totals as signed 64-bit, so a stale total only delays).
inline constexpr std::uint32_t kPassRecordRingBytes = 0x1900000;  // 25 MiB
inline constexpr std::uint32_t kRecordWaitStepMs = 20;
inline constexpr std::uint32_t kRingWaitStepMs = 50;

// A record block of recordBytes (plus its 8-byte header) may be written: the ring then holds fewer
// than limit unread bytes.
inline bool RecordBlockFits(std::uint64_t written, std::uint64_t read, std::uint32_t recordBytes,
                            std::uint32_t limit) {
  const auto after = static_cast<std::int64_t>(written + recordBytes + sizeof(__PASS_PARAM_HEADER));
  return after - static_cast<std::int64_t>(read) < static_cast<std::int64_t>(limit);
}

// A data block of length bytes (plus its 16-byte header) may be written: the ring then holds less
// than its size of data not yet printed.
inline bool DataBlockFits(std::uint64_t written, std::uint64_t printed, std::uint32_t length,
                          std::uint64_t ringSize) {
  const auto after = static_cast<std::int64_t>(written + length + sizeof(__PASS_DATA_HEADER));
  return after - static_cast<std::int64_t>(printed) < static_cast<std::int64_t>(ringSize);
}

// A reader may take a header of need bytes: something is unread, less than the ring holds, at least
// need.
inline bool HeaderPresent(std::uint64_t written, std::uint64_t read, std::uint64_t ringSize,
                          std::uint64_t need) {
  const std::int64_t held = static_cast<std::int64_t>(written) - static_cast<std::int64_t>(read);
  return held > 0 && held < static_cast<std::int64_t>(ringSize) && held >= static_cast<std::int64_t>(need);
}
inline bool BodyPresent(std::uint64_t written, std::uint64_t read, std::uint64_t need) {
  return static_cast<std::int64_t>(written) - static_cast<std::int64_t>(read) >=
         static_cast<std::int64_t>(need);
}

// What a reader got.
enum class RingRead {
  kRead,
  kStopped,   // the job ended (status 1, 4 or 5, the shutdown) or the writer ended with no whole block
  kBadBlock,  // a magic other than 0x1111, a record of another size, data longer than the buffer
};

// The BEGIN record's printed stretch in mm, by the job's flash-tank mode.
struct BeginStretch {
  double originMM = 0, endMM = 0;
};
BeginStretch BeginStretchOf(int flashTankMode, std::uint32_t fcbStartPos, std::uint32_t fcbEdgeBegin,
                            double printWidthMM, std::uint32_t fcbBackPrintEndPos, double xStartMM);

}  // namespace corvane::job
