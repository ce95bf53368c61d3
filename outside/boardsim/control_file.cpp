/*
 * Turns text lines appended to a file into calls on the board. Poll reads the bytes past consumed_
 * and hands each complete line to ActLocked, which either applies it through ApplyControlLine or
 * parks it in waiting_. CountBulkOut counts parked lines down and passes those that reach zero
 * back to ActLocked, so a parked line may itself park another. The Locked methods expect mutex_ to
 * be held, and the board is called under it, so a board call that came back into this object could
 * deadlock.
 */
#include "outside/boardsim/control_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <utility>

namespace boardsim {
namespace {

constexpr std::pair<std::string_view, Fault> kFaultNames[] = {
    {"BulkFail", Fault::kBulkFail},
    {"BulkShort", Fault::kBulkShort},
    {"WrongLength", Fault::kWrongLength},
    {"WrongSum", Fault::kWrongSum},
    {"PointerReadFail", Fault::kPointerReadFail},
    {"ControlFail", Fault::kControlFail},
    {"NoColumns", Fault::kNoColumns},
    {"RegisterWriteFail", Fault::kRegisterWriteFail},
    {"InformationBlockFail", Fault::kInformationBlockFail},
    {"PanelReadFail", Fault::kPanelReadFail},
    {"ShortRun", Fault::kShortRun},
};
constexpr std::chrono::milliseconds kLookEvery{5};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal or 0x-hexadecimal number filling the whole text.
bool Number(std::string_view s, std::uint32_t& out) {
  int base = 10;
  // from_chars does not accept a 0x prefix itself, so it is cut off here; a bare "0x" then fails
  // as empty.
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2), base = 16;
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  // The end test rejects "12ab", although out already holds 12 by then; a value above 32 bits
  // fails through ec.
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

bool ApplyControlLine(Board& board, std::string_view line) {
  line = Trim(line);
  const std::size_t gap = line.find_first_of(" \t");
  const std::string_view name = line.substr(0, gap);
  const std::string_view arg = gap == std::string_view::npos ? std::string_view{} : Trim(line.substr(gap));
  std::uint32_t n = 0;
  const bool hasNumber = Number(arg, n);
  // An argument that is present must be a number. A missing one passes, and hasNumber tells it
  // apart from a given 0.
  if (!arg.empty() && !hasNumber) return false;
  for (const auto& [faultName, fault] : kFaultNames) {
    if (name == faultName) {
      if (!hasNumber) return false;
      board.InjectFault(fault, n);
      return true;
    }
  }
  if (name == "ClearFaults" && !hasNumber) {
    for (const auto& [faultName, fault] : kFaultNames)
      while (board.ConsumeFault(fault)) {
      }
    board.SetStuckReadPointer(false);
    return true;
  }
  if (name == "StuckReadPointer" && hasNumber && n <= 1) return board.SetStuckReadPointer(n == 1), true;
  // Without an argument n is still 0, so "PullCable" and "PullCable 0" make the same call.
  if (name == "PullCable") return board.PullCable(n), true;
  if (name == "ReturnCable" && !hasNumber) return board.ReturnCable(), true;
  if (name == "PressKey" && hasNumber && n <= 0xFF) return board.PressKey(static_cast<std::uint8_t>(n)), true;
  if (name == "ReleaseKey" && !hasNumber) return board.ReleaseKey(), true;
  return false;
}

ControlFile::ControlFile(std::filesystem::path path) : path_(std::move(path)) {}

void ControlFile::Poll(Board& board) {
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::int64_t next = nextLook_.load(std::memory_order_relaxed);
  // Of several threads arriving together one wins the exchange and looks; the others return at
  // once instead of queueing on the mutex.
  if (now < next || !nextLook_.compare_exchange_strong(
                        next, now + std::chrono::nanoseconds(kLookEvery).count(), std::memory_order_relaxed))
    return;
  std::lock_guard lock(mutex_);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path_, ec);
  // consumed_ only grows, so the file has to be appended to, not rewritten shorter.
  if (ec || size <= consumed_) return;
  std::ifstream in(path_, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(consumed_));
  std::string text(size - consumed_, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short read would otherwise leave zero bytes at the end that pass for text.
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t at = 0;
  // With "ReleaseKey\nPress" the loop acts on ReleaseKey and leaves at at 11, so "Press" stays
  // unconsumed.
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    ActLocked(board, Trim(std::string_view(text).substr(at, end - at)));
  consumed_ += at;  // a line still being written is read again whole next time
}

void ControlFile::ActLocked(Board& board, std::string_view line) {
  if (line.empty() || line.starts_with(';')) return;
  if (line.starts_with("AfterBulk ")) {
    line = Trim(line.substr(10));
    const std::size_t gap = line.find_first_of(" \t");
    std::uint32_t n = 0;
    if (gap != std::string_view::npos && Number(line.substr(0, gap), n)) {
      // "AfterBulk 7 WrongSum 5" is kept as count 7 and text "WrongSum 5"; the text is not checked
      // until it is due.
      waiting_.push_back({n, std::string(Trim(line.substr(gap)))});
      anyWaiting_ = true;
      // A count of 0 is due now. Passing 0 transfers leaves the other waiting counts as they are.
      if (n == 0) CountBulkOutLocked(board, 0);
      return;
    }
  } else if (ApplyControlLine(board, line)) {
    return;
  }
  std::cerr << "boardsim: " << path_.string() << ": not a control line: " << line << '\n';
}

void ControlFile::CountBulkOut(Board& board) {
  if (!anyWaiting_) return;
  std::lock_guard lock(mutex_);
  CountBulkOutLocked(board, 1);
}

void ControlFile::CountBulkOutLocked(Board& board, std::uint32_t transfers) {
  // Due lines are collected first because ActLocked may append to waiting_, which would invalidate
  // the iterator.
  std::vector<std::string> due;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    // The min keeps a count from wrapping below zero.
    it->transfers -= std::min(it->transfers, transfers);
    if (it->transfers > 0) {
      ++it;
    } else {
      due.push_back(std::move(it->line));
      it = waiting_.erase(it);
    }
  }
  for (const std::string& line : due) ActLocked(board, line);
  // Set after the due lines have run, since they may have parked new ones.
  anyWaiting_ = !waiting_.empty();
}

}  // namespace boardsim
