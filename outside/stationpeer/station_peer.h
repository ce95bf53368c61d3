// The outside station of machine type 16, as the print-drive library's TCP server meets it: a client
// on loopback that reads "EW,%d" followed by "TA" and answers each such message from a script, or on
// request short, long, in two segments, wrong, not at all, with a close, and can send bytes unasked.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stationpeer {

// Splits the library's byte stream into position codes: a code is complete when "EW," and its digits
// are followed by "TA". Anything else is skipped; a number of more than nine digits is dropped.
class MessageReader {
 public:
  std::vector<int> Feed(const char* data, std::size_t n);

 private:
  enum class State { kE, kW, kComma, kDigits, kA } state_ = State::kE;
  std::string digits_;
};

enum class Reply {
  kAnswer,       // the step's bytes at once
  kTwoSegments,  // its first two bytes, then after the gap the rest
  kSilent,       // nothing
  kClose,        // the connection closed hard instead of an answer
};

struct Step {
  Reply reply = Reply::kAnswer;
  std::string bytes = "1OK";  // "1" is short, "1OKX" long, "0NG" wrong
  int times = 1;              // answers sent for the message, the gap apart
  int gapMs = 20;             // real milliseconds between segments and repeated answers
};

class Peer {
 public:
  Peer() = default;
  ~Peer();  // closes the connection and joins the reader
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Connects from the local address `from` (any loopback address) to host:port; true when connected.
  bool Connect(const std::string& host, std::uint16_t port, const std::string& from = "127.0.0.1");
  // The answers to the next messages, in order; beyond the script each message gets "1OK".
  void Script(std::vector<Step> steps);
  bool SendUnasked(const std::string& bytes);
  void Close();  // hard close (reset)
  // The codes received, and whether the server still holds the connection open.
  std::vector<int> Codes() const;
  bool Open() const { return open_.load(); }

 private:
  void ReadLoop();
  void Answer(const Step& step);

  int socket_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false}, open_{false};
  mutable std::mutex mutex_;  // protects script_, next_ and codes_
  std::vector<Step> script_;
  std::size_t next_ = 0;
  std::vector<int> codes_;
};

}  // namespace stationpeer
