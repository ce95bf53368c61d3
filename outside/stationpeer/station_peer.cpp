// The station stand-in: one reader thread per connection parses the library's messages and sends the
// scripted answer of each. Real-time sleeps: the peer is outside the process clock, as a station is.
#include "outside/stationpeer/station_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace stationpeer {

namespace {
// Nine digits reach at most 999999999, which fits a 32-bit int, so the std::stoi in Feed cannot
// overflow.
constexpr std::size_t kMaxDigits = 9;
// An idle reader looks at stop_ again after this wait, which bounds how long Close waits for it.
constexpr int kPollMs = 20;

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a connection the server
// has dropped into a false result instead of a SIGPIPE that would end the process.
bool SendAll(int s, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t sent = ::send(s, data, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    n -= static_cast<std::size_t>(sent);
  }
  return true;
}
}  // namespace

// The state and digits outlive the call, so a message cut across reads is still found: "EW,12" and
// then "0TA" yield 120.
std::vector<int> MessageReader::Feed(const char* data, std::size_t n) {
  std::vector<int> codes;
  for (std::size_t i = 0; data != nullptr && i < n; ++i) {
    const char c = data[i];
    switch (state_) {
      case State::kE:
        if (c == 'E') state_ = State::kW;
        break;
      case State::kW:
        // An 'E' that breaks a match may start the next message, so it leads to kW: "EEW,5TA"
        // still yields 5.
        state_ = c == 'W' ? State::kComma : c == 'E' ? State::kW : State::kE;
        break;
      case State::kComma:
        state_ = c == ',' ? State::kDigits : c == 'E' ? State::kW : State::kE;
        digits_.clear();
        break;
      case State::kDigits:
        // A tenth digit falls through to the last branch, which abandons the number; its remaining
        // digits are then skipped in kE.
        if (c >= '0' && c <= '9' && digits_.size() < kMaxDigits) {
          digits_ += c;
        } else if (c == 'T' && !digits_.empty()) {
          state_ = State::kA;
        } else {
          state_ = c == 'E' ? State::kW : State::kE;
        }
        break;
      case State::kA:
        if (c == 'A') codes.push_back(std::stoi(digits_));
        state_ = c == 'E' ? State::kW : State::kE;
        break;
    }
  }
  return codes;
}

Peer::~Peer() { Close(); }

// Both addresses must be numeric IPv4. The local port stays 0, so the system picks one. Codes and
// script carry over from an earlier connection.
bool Peer::Connect(const std::string& host, std::uint16_t port, const std::string& from) {
  Close();
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
      ::inet_pton(AF_INET, host.c_str(), &remote.sin_addr) != 1 ||
      ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(s);
    return false;
  }
  // Each segment goes out when sent: the answers in two segments must stay two.
  const int on = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The reader uses these three, so they are set before it starts; stop_ is still true from the
  // Close above and would end it at once.
  socket_ = s;
  stop_.store(false);
  open_.store(true);
  reader_ = std::thread([this] { ReadLoop(); });
  return true;
}

// Starts again at the first step. A message already being answered keeps its own copy of its step.
void Peer::Script(std::vector<Step> steps) {
  std::lock_guard lock(mutex_);
  script_ = std::move(steps);
  next_ = 0;
}

bool Peer::SendUnasked(const std::string& bytes) {
  return socket_ >= 0 && SendAll(socket_, bytes.data(), bytes.size());
}

void Peer::Close() {
  stop_.store(true);
  // The reader must be gone before the descriptor is closed, or it could poll a number the system
  // has given to something else. The join also waits for an answer in progress, its gaps included.
  if (reader_.joinable()) reader_.join();
  if (socket_ >= 0) {
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    linger l{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(socket_);
  }
  socket_ = -1;
  open_.store(false);
}

std::vector<int> Peer::Codes() const {
  std::lock_guard lock(mutex_);
  return codes_;
}

// Runs on the reader thread, so no further message is read while it sleeps. With times 3 and a gap
// of 20 ms, the last answer starts about 40 ms after the first.
void Peer::Answer(const Step& step) {
  const auto gap = std::chrono::milliseconds(step.gapMs);
  for (int i = 0; i < step.times; ++i) {
    if (i > 0) std::this_thread::sleep_for(gap);
    if (step.reply == Reply::kAnswer) {
      SendAll(socket_, step.bytes.data(), step.bytes.size());
    } else if (step.reply == Reply::kTwoSegments) {
      // "1OK" goes out as "1O" and "K". A single byte goes out whole, and the second send then has
      // nothing to do.
      const std::size_t first = step.bytes.size() < 2 ? step.bytes.size() : 2;
      SendAll(socket_, step.bytes.data(), first);
      std::this_thread::sleep_for(gap);
      SendAll(socket_, step.bytes.data() + first, step.bytes.size() - first);
    }
  }
}

void Peer::ReadLoop() {
  MessageReader reader;
  char buffer[256];
  while (!stop_.load()) {
    pollfd p{socket_, POLLIN, 0};
    // A timeout or a failed poll only leads back to the stop test.
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
    // Zero is the server's orderly close, a negative value an error. The descriptor stays open
    // until Close releases it.
    if (n <= 0) {
      open_.store(false);
      return;
    }
    for (const int code : reader.Feed(buffer, static_cast<std::size_t>(n))) {
      // Left as it is when the script has run out, which gives the default answer.
      Step step;
      {
        // The lock ends before the answer's sleeps, so Codes and Script do not wait for them.
        std::lock_guard lock(mutex_);
        codes_.push_back(code);
        if (next_ < script_.size()) step = script_[next_++];
      }
      if (step.reply == Reply::kClose) {
        // Codes read after this one in the same buffer are dropped. The descriptor itself is left
        // to Close, which joins this thread first.
        linger l{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::shutdown(socket_, SHUT_RDWR);
        open_.store(false);
        return;
      }
      Answer(step);
    }
  }
}

}  // namespace stationpeer
