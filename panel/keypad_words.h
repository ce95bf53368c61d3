// The keypad's word layout as pure rules: the fields of word 1 with the host's encoding of each record
// value, the parts of word 0 by printer status, and the statuses that gate the settings, the
// calibration words and the progress byte. The panel object reads the record, applies these and acts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "common/poc_print_param.h"
#include "drive/printer_codes.h"

namespace fenwold {

inline constexpr std::uint16_t kKeyWord = 3;
inline constexpr std::uint16_t kBiDirectionWord = 6;
inline constexpr std::uint16_t kPassStepWord = 7;
inline constexpr std::uint8_t kOnceKeys = 0x20;  // codes from here act once per press
// Bounds of the record's correction tables, which the adjust keys and words 6 and 7 index.
inline constexpr int kBiDirectionRows = std::extent_v<decltype(__POC_PRINT_PARAM::nBiDirection), 0>;
inline constexpr int kSpeeds = std::extent_v<decltype(__POC_PRINT_PARAM::nBiDirection), 1>;
inline constexpr int kPassModes = std::extent_v<decltype(__POC_PRINT_PARAM::nPassStepOffset)>;
inline constexpr double kMarginStep = 10.0;  // raster units of one step of word 2

constexpr std::uint8_t KeyCode(std::uint16_t wKeyWord) { return static_cast<std::uint8_t>(wKeyWord >> 8); }

// A bit field of word 1.
struct Field {
  int shift;
  std::uint16_t mask;
  constexpr std::uint16_t Get(std::uint16_t word) const { return (word >> shift) & mask; }
  constexpr std::uint16_t Put(std::uint16_t word, std::uint16_t value) const {
    return static_cast<std::uint16_t>((word & ~(mask << shift)) | ((value & mask) << shift));
  }
};
inline constexpr Field kDirection{0, 0x3};
inline constexpr Field kSpeed{2, 0x3};
inline constexpr Field kColorBar{4, 0x3};
inline constexpr Field kFlash{6, 0x1};
inline constexpr Field kEclosion{8, 0x7F};

// What the host shows of a record value; the panel can show values the record field cannot mean.
constexpr std::uint16_t EncodeDirection(std::int32_t v) {
  return v == 1 || v == 2 ? static_cast<std::uint16_t>(v) : 0;
}
constexpr std::uint16_t EncodeSpeed(std::uint16_t v) { return v <= 1 ? v : 2; }
constexpr std::uint16_t EncodeColorBar(std::int32_t v) {
  return v >= 0 && v <= 2 ? static_cast<std::uint16_t>(v) : 3;
}
constexpr std::uint16_t EncodeFlash(std::int32_t v) { return v != 0 ? 1 : 0; }
constexpr std::uint16_t EncodeEclosion(std::uint16_t v) { return v & kEclosion.mask; }

constexpr bool In(std::uint32_t status, std::initializer_list<std::uint32_t> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}

// Word 0, bits 0..3.
constexpr std::uint16_t StateNibble(std::uint32_t status) {
  if (In(status, {PRINTER_STATUS_PRINTING, PRINTER_STATUS_PAUSED})) return 2;
  if (In(status, {PRINTER_STATUS_CLEANING_PAUSED, PRINTER_STATUS_AUTO_CLEANING, PRINTER_STATUS_CLEANING}))
    return 3;
  return 0;
}
// Word 0, bits 8..14 show the progress byte.
constexpr bool ShowsProgress(std::uint32_t status) {
  return In(status, {PRINTER_STATUS_PRINTING, PRINTER_STATUS_PAUSED, PRINTER_STATUS_X_REPOSITION,
                     PRINTER_STATUS_CLEANING_PAUSED, PRINTER_STATUS_CLEANING});
}
// Outside these the progress byte is reset to 0.
constexpr bool KeepsProgress(std::uint32_t status) {
  return In(status, {PRINTER_STATUS_PRINTING, PRINTER_STATUS_PAUSED, PRINTER_STATUS_CLEANING_PAUSED,
                     PRINTER_STATUS_AUTO_CLEANING, PRINTER_STATUS_CLEANING});
}
// The operator's setting changes are undone in these (a job uses the settings).
constexpr bool RefusesSettings(std::uint32_t status) {
  return In(status, {PRINTER_STATUS_PRINTING, PRINTER_STATUS_PAUSED, PRINTER_STATUS_COPY_DONE,
                     PRINTER_STATUS_CLEANING_PAUSED, PRINTER_STATUS_PAGE_DONE});
}
// Words 6 and 7, and the adjust-mode keys, belong to a running job.
constexpr bool JobRuns(std::uint32_t status) {
  return In(status, {PRINTER_STATUS_PRINTING, PRINTER_STATUS_PAUSED, PRINTER_STATUS_CLEANING_PAUSED,
                     PRINTER_STATUS_AUTO_CLEANING});
}

}  // namespace fenwold
