// What a maintenance sequence did, in one order: the calls of the motion stand-ins it made (scripted
// here to note how far the board's record had come) merged with what reached the board (spitting,
// outputs, ink-stack, media, scraper and Z runs), as short texts a test compares.
#pragma once

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "board_record.h"
#include "drive/corvane_poc.h"
#include "outside/boardsim/board.h"
#include "platform/clock.h"

namespace corvanetest {

using Trace = std::vector<std::string>;

inline std::string ShowCall(const corvane::StubCall& c) {
  std::string s = c.name + "(";
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "%g", c.args[i]);
    s += (i ? "," : "") + std::string(n);
  }
  return s + ")";
}

inline std::string Show(const Trace& t) {
  std::string s;
  for (const std::string& e : t) s += e + " ";
  return s;
}

class MaintenanceTrace {
 public:
  static constexpr const char* kMoves[] = {"POCXMoveToPosition", "POCZMoveToPosition"};

  // Scripts the motion stand-ins of poc (answer 1) to note each call with the board's record size and
  // the process clock's tick.
  MaintenanceTrace(CCorvanePoc& poc, boardsim::Board& board) : poc_(poc), board_(board) {
    for (const char* name : kMoves) {
      corvane::StubScript s;
      s.result = 1;
      s.action = [this] {
        const std::size_t at = board_.Record().size();
        std::lock_guard lock(m_);
        marks_.push_back(at);
        ticks_.push_back(platform::clock::TickCount64());
      };
      poc_.m_StubTrace.Script(name, s);
    }
  }

  // Forgets everything seen so far.
  void Clear() {
    {
      std::lock_guard lock(m_);
      marks_.clear();
      ticks_.clear();
    }
    board_.ClearRecord();
    poc_.m_StubTrace.ClearCalls();
  }

  Trace Events() {
    std::vector<corvane::StubCall> calls = Moves();
    const std::vector<boardsim::HostAction> record = board_.Record();
    std::vector<BoardEvent> events = MaintenanceEvents(record);
    for (const auto& [base, label] :
         {std::pair{simreg::kMotorY, "y"}, std::pair{simreg::kMotorScraper, "scraper"},
          std::pair{simreg::kMotorZMain, "z"}, std::pair{simreg::kMotorZHead, "z"}})
      for (const BoardEvent& e : RunEvents(record, base, label)) events.push_back(e);
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    std::lock_guard lock(m_);
    Trace out;
    std::size_t e = 0;
    for (std::size_t i = 0; i < calls.size() && i < marks_.size(); ++i) {
      for (; e < events.size() && events[e].at < marks_[i]; ++e) out.push_back(events[e].text);
      out.push_back(ShowCall(calls[i]));
    }
    for (; e < events.size(); ++e) out.push_back(events[e].text);
    return out;
  }

  // The stand-ins' calls, and the ticks they were made at, in order.
  std::vector<corvane::StubCall> Moves() {
    std::vector<corvane::StubCall> calls;
    for (const corvane::StubCall& c : poc_.m_StubTrace.Calls())
      for (const char* name : kMoves)
        if (c.name == name) calls.push_back(c);
    return calls;
  }
  std::vector<std::uint64_t> MoveTicks() {
    std::lock_guard lock(m_);
    return ticks_;
  }

 private:
  CCorvanePoc& poc_;
  boardsim::Board& board_;
  std::mutex m_;  // protects marks_ and ticks_ (the stand-ins run on the maintenance threads)
  std::vector<std::size_t> marks_;
  std::vector<std::uint64_t> ticks_;
};

}  // namespace corvanetest
