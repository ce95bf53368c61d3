// One drain of the log channel, as the log server's timers run it, and the same over plain bytes for
// the fuzz harness.
//
// The drain never waits for the lock word: it tries once per tick. A writer that died while it held
// the word would otherwise stop every drain and every other writer for good, so a word seen held for
// kStaleLockMs in a row is taken to be such a leftover: it is reset and the drain goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/log_memory.h"

inline constexpr std::uint32_t kStaleLockMs = 3000;

// Handed each waiting record, in order: its channel word and its text (at most 1023 bytes).
using LogRecordSink = std::function<void(std::uint32_t channel, std::string_view text)>;

// How long the lock word has been seen held, tick after tick.
struct StaleLockWatch {
  bool bHeld = false;
  std::uint32_t dwSince = 0;  // process-clock tick of the first tick that found it held
};

struct DrainReport {
  int nRecords = 0;          // records handed to the sink
  bool bBusy = false;        // the lock word was held and nothing was drained
  bool bStaleReset = false;  // a lock word held kStaleLockMs in a row was reset
  bool bBadCount = false;    // the count was outside 0..4096 and was reset unread
  std::int32_t nCount = 0;   // the count found, for a note about a bad one
};

// One attempt at tick `now`: takes the lock word, hands every waiting record to sink, clears the
// slots, resets the count and frees the word.
DrainReport DrainLogChannel(_LOG_MEMSHARE_PARAM& mem, const LogRecordSink& sink, StaleLockWatch& watch,
                            std::uint32_t now);

// The channel given as bytes (the segment's layout, shorter input zero-filled, longer cut): the
// records a drain of it hands to sink. Returns their number. For fuzz targets.
int DrainLogMemoryBytes(const std::uint8_t* data, std::size_t size, const LogRecordSink& sink);
