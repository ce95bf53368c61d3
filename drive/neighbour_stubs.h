// What the stand-ins of the print-drive object's neighbour operations share: a call trace and scripted
// answers. The operations themselves (motion, job slots and thread bodies that the
// core calls but that are built elsewhere) are members of CCorvanePoc defined in neighbour_stubs.cpp.
// Each answers as its own operation does while the board is not connected, logs once that it is a
// stand-in, and records its name and arguments here. A thread body stand-in runs on the thread its
// launcher started and leaves the flags as that thread leaves them when it ends, so that the
// shutdown's waits hold; the job's action stand-in waits for the other job threads and then sets
// status 1, so a started job always ends.
//
// Tests script an answer per operation: the result, the values written through its pointer
// arguments, and an action run before it answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct StubCall {
  std::string name;
  std::vector<double> args;  // every argument as a number (32-bit values are exact)
  bool operator==(const StubCall&) const = default;
};

struct StubScript {
  int result = 0;
  std::vector<std::int32_t> outs;  // stored through the pointer arguments, in order
  std::function<void()> action;    // runs first, outside the trace's lock
};

class StubTrace {
 public:
  // Records the call, runs the scripted action and gives the scripted result (and out values), or
  // fallback with the pointer arguments untouched when nothing is scripted for name.
  int Answer(const char* name, std::initializer_list<double> args, int fallback,
             std::initializer_list<std::int32_t*> outs = {});
  // True for the first call of name only (the stand-in then logs).
  bool FirstCall(const char* name);

  // Scripts stay until replaced or cleared.
  void Script(const std::string& name, StubScript script);
  bool Scripted(std::string_view name) const;
  void ClearScripts();

  std::vector<StubCall> Calls() const;
  std::vector<StubCall> CallsOf(std::string_view name) const;
  std::vector<std::string> Names() const;
  void ClearCalls();

 private:
  mutable std::mutex m_mutex;  // protects the three members below
  std::vector<StubCall> m_calls;
  std::map<std::string, StubScript, std::less<>> m_scripts;
  std::set<std::string, std::less<>> m_logged;
};

}  // namespace corvane
