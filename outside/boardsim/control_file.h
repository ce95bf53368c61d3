// The control file of a running simulated board: another process (a soak test, a person at a shell)
// appends lines to it and the board acts on each whole new line once, at the next host request. This
// is how faults, cable pulls and keypad presses reach a board that lives inside another program.
//
//   BulkFail 5            ; any [Faults] count of the selector file: arms that many more
//   StuckReadPointer 1    ; 0 frees it again
//   ClearFaults           ; disarms every fault still armed, the stuck read pointer too
//   PullCable [ms]        ; pulled until ReturnCable, or for ms of process time
//   ReturnCable
//   PressKey 0x20         ; the keypad's operator presses (held until ReleaseKey below 0x20)
//   ReleaseKey
//   AfterBulk 7 WrongSum 5  ; the line after the count acts once 7 more bulk OUT transfers have come
//
// A line that names nothing of these is skipped and said once on standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "outside/boardsim/board.h"

namespace boardsim {

inline constexpr const char* kControlFile = "config\\boardsim.control";

// Acts on one line; false when it names nothing known.
bool ApplyControlLine(Board& board, std::string_view line);

class ControlFile {
 public:
  explicit ControlFile(std::filesystem::path path);
  // Reads what was appended since the last look and acts on each whole line. Looks at most every few
  // milliseconds, so that the data path's requests pay almost nothing for it.
  void Poll(Board& board);
  // A bulk OUT transfer arrived: the lines waiting for it count down.
  void CountBulkOut(Board& board);

 private:
  struct Waiting {
    std::uint32_t transfers;
    std::string line;
  };
  void ActLocked(Board& board, std::string_view line);
  void CountBulkOutLocked(Board& board, std::uint32_t transfers);

  std::filesystem::path path_;
  std::atomic<std::int64_t> nextLook_{0};  // steady-clock nanoseconds
  std::mutex mutex_;                       // protects the members below
  std::uintmax_t consumed_ = 0;            // bytes of whole lines acted on
  std::vector<Waiting> waiting_;
  std::atomic<bool> anyWaiting_{false};
};

}  // namespace boardsim
