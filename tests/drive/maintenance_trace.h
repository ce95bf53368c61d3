// What a maintenance sequence did to the simulated board, in one order: spitting, outputs, carriage
// moves (as the position each ends at), ink-stack, media, scraper and Z runs, as short texts a test
// compares.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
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
  // Notes where the carriage stands, so that its runs read as the positions they end at.
  MaintenanceTrace(CCorvanePoc& poc, boardsim::Board& board) : poc_(poc), board_(board) { MarkCarriage(); }

  // Forgets everything seen so far.
  void Clear() {
    board_.ClearRecord();
    poc_.m_StubTrace.ClearCalls();
    MarkCarriage();
  }

  Trace Events() {
    const std::vector<boardsim::HostAction> record = board_.Record();
    std::vector<BoardEvent> events = MaintenanceEvents(record);
    for (const BoardEvent& e : CarriageMoves(record)) events.push_back(e);
    for (const auto& [base, label] :
         {std::pair{simreg::kMotorY, "y"}, std::pair{simreg::kMotorScraper, "scraper"},
          std::pair{simreg::kMotorZMain, "z"}, std::pair{simreg::kMotorZHead, "z"}})
      for (const BoardEvent& e : RunEvents(record, base, label)) events.push_back(e);
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    Trace out;
    for (const BoardEvent& e : events) out.push_back(e.text);
    return out;
  }

  // The carriage's runs as the positions they end at and their speeds, "x(mm,mm/s)", in order.
  Trace Moves() {
    Trace out;
    for (const BoardEvent& e : CarriageMoves(board_.Record())) out.push_back(e.text);
    return out;
  }
  // The process clock's ticks the carriage's runs started at.
  std::vector<std::uint64_t> MoveTicks() {
    const std::vector<boardsim::HostAction> record = board_.Record();
    std::vector<std::uint64_t> ticks;
    for (const BoardEvent& e : CarriageMoves(record)) ticks.push_back(record[e.at].tick);
    return ticks;
  }

 private:
  void MarkCarriage() {
    std::int32_t raster = 0;
    poc_.POCGetXRasterPosition(&raster);
    startMM_ = poc_.POCXOptictoMM(raster);
  }

  // Each started carriage run, "x(mm,mm/s)": the whole mm it ends at (a run carries the board's two
  // extra pulses; an endless run toward home ends there) and its speed.
  std::vector<BoardEvent> CarriageMoves(const std::vector<boardsim::HostAction>& record) {
    std::vector<BoardEvent> out;
    double mm = startMM_;
    for (const BoardRun& r : StartedRuns(record, simreg::kMotorX)) {
      if (r.length == 0xFFFFFFFF)
        mm = r.towardMin ? 0 : mm;
      else
        mm += (r.towardMin ? -1 : 1) * poc_.POCXPulsetoMM(static_cast<std::int32_t>(r.length) - 2);
      // The speed back from the ramp word (RampOf), in whole mm/s.
      const double speed = r.ramp == 0 ? 0 : std::sqrt(r.acc * 65536.0) * 50000000.0 / r.ramp;
      char text[48];
      std::snprintf(text, sizeof text, "x(%ld,%ld)", std::lround(mm),
                    std::lround(poc_.POCXPulsetoMM(static_cast<std::int32_t>(std::lround(speed)))));
      out.push_back({r.at, text});
    }
    return out;
  }

  CCorvanePoc& poc_;
  boardsim::Board& board_;
  double startMM_ = 0;
};

}  // namespace corvanetest
