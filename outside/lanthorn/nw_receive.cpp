// The receiver: one thread that owns the listening socket and the links, polls them with a wake-up
// descriptor for stops and shutdown, and feeds the sender's bytes to its LinkSession. What the main
// program polls (job announcements, errors) and what it asks (stops) pass through one lock.
//
// One sender at a time: a second connection is told kErrBusy and closed. A link that ended on an error
// is half-closed after the reply and drained for a moment, so the sender reads why before the
// connection goes. A connected sender that falls silent for kIdleMs of process time ends its job as a
// lost link, so a hung sender cannot hold the receiver for good.
#include "outside/lanthorn/nw_receive.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "outside/lanthorn/link_session.h"
#include "outside/lanthorn/settings.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

namespace {

using namespace lanthorn;

constexpr std::uint64_t kIdleMs = 10 * 60 * 1000;
constexpr std::uint64_t kDrainMs = 2000;      // how long an ended link is drained before it closes
constexpr std::size_t kMaxQueuedEvents = 64;  // beyond, the link is not read until the main program polls
constexpr std::size_t kMaxDraining = 8;
constexpr int kPollRealMs = 20;
constexpr std::size_t kReadChunk = 1u << 20;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Sends what it can without waiting; false when the link failed.
bool Flush(int fd, std::vector<std::uint8_t>& pending) {
  while (!pending.empty()) {
    const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    pending.erase(pending.begin(), pending.begin() + n);
  }
  return true;
}

int Listen(const ListenSettings& s, std::string& why) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(s.address.c_str(), std::to_string(s.port).c_str(), &hints, &found) != 0 || !found) {
    why = "cannot use " + s.address;
    return -1;
  }
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0 &&
                  ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 4) == 0;
  const int err = errno;
  ::freeaddrinfo(found);
  if (!ok) {
    why = "cannot listen on " + s.address + " port " + std::to_string(s.port) + ": " + std::strerror(err);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct CNWReceive::Impl {
  ~Impl() { Stop(); }

  bool Start(const std::filesystem::path& dir, int fd) {
    folder = dir;
    listenFd = fd;
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) return false;
    stop = false;
    thread = std::thread([this] { Run(); });
    return true;
  }

  void Stop() {
    if (thread.joinable()) {
      stop = true;
      Wake();
      thread.join();
    }
    CloseFd(linkFd);
    for (auto& d : draining) CloseFd(d.fd);
    draining.clear();
    CloseFd(listenFd);
    CloseFd(wakeFd);
    session.reset();
  }

  void Wake() const {
    const std::uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof(one));
  }

  // ---- the thread's steps

  void Run() {
    while (!stop) {
      std::vector<pollfd> fds{{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
      const bool readLink = linkFd >= 0 && QueuedEvents() < kMaxQueuedEvents;
      if (linkFd >= 0) {
        fds.push_back(
            {linkFd, static_cast<short>((readLink ? POLLIN : 0) | (outbound.empty() ? 0 : POLLOUT)), 0});
      }
      for (const auto& d : draining) fds.push_back({d.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), kPollRealMs) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) DrainWake();
      TakeStops();
      // The link first: a sender that just left must not make its successor look like a second one.
      if (linkFd >= 0 && fds.size() > 2 && fds[2].fd == linkFd) ServeLink(readLink ? fds[2].revents : 0);
      if (fds[1].revents & POLLIN) Accept();
      CheckIdle();
      ServeDraining();
    }
  }

  void DrainWake() {
    std::uint64_t n = 0;
    (void)!::read(wakeFd, &n, sizeof(n));
  }

  void Accept() {
    while (true) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      if (linkFd >= 0) {
        std::vector<std::uint8_t> busy = EncodeWord(kError, kErrBusy);
        (void)Flush(fd, busy);
        std::cerr << "Lanthorn: a second sender was refused while one is connected\n";
        EndLink(fd);
        continue;
      }
      linkFd = fd;
      session.emplace(folder);
      outbound.clear();
      lastActivity = platform::clock::TickCount64();
    }
  }

  void ServeLink(short revents) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      buffer.resize(kReadChunk);
      const ssize_t n = ::recv(linkFd, buffer.data(), buffer.size(), 0);
      if (n > 0) {
        lastActivity = platform::clock::TickCount64();
        SessionOutput out;
        session->Feed(std::span(buffer.data(), static_cast<std::size_t>(n)), out);
        Hand(out);
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        SessionOutput out;
        session->LinkEnded(out);
        Hand(out);
        CloseLink(false);
        return;
      }
    }
    if (linkFd >= 0 && !Flush(linkFd, outbound)) {
      SessionOutput out;
      session->LinkEnded(out);
      Hand(out);
      CloseLink(false);
    }
  }

  void CheckIdle() {
    if (linkFd < 0 || platform::clock::TickCount64() - lastActivity < kIdleMs) return;
    std::cerr << "Lanthorn: the sender fell silent\n";
    SessionOutput out;
    session->LinkEnded(out);
    Hand(out);
    CloseLink(false);
  }

  // Takes a session's output: events to the queue, replies to the sender, the link's end.
  void Hand(SessionOutput& out) {
    {
      // Under one lock: a job the main program can take is one it can stop at once.
      std::lock_guard lock(mutex);
      linkJobPath = session && !session->Ended() ? session->JobPath() : std::string();
      for (auto& e : out.events) events.push_back(std::move(e));
    }
    outbound.insert(outbound.end(), out.reply.begin(), out.reply.end());
    if (out.close) {
      (void)Flush(linkFd, outbound);
      CloseLink(true);
    }
  }

  void CloseLink(bool drain) {
    if (drain) {
      EndLink(linkFd);
      linkFd = -1;
    } else {
      CloseFd(linkFd);
    }
    session.reset();
    outbound.clear();
    std::lock_guard lock(mutex);
    linkJobPath.clear();
  }

  // Half-closes fd and keeps reading (and dropping) what the sender still sends, so that it sees the
  // reply before the connection goes.
  void EndLink(int fd) {
    ::shutdown(fd, SHUT_WR);
    if (draining.size() >= kMaxDraining) {
      ::close(fd);
      return;
    }
    draining.push_back({fd, platform::clock::TickCount64() + kDrainMs});
  }

  void ServeDraining() {
    const std::uint64_t now = platform::clock::TickCount64();
    std::erase_if(draining, [&](Draining& d) {
      char sink[4096];
      ssize_t n = 0;
      while ((n = ::recv(d.fd, sink, sizeof(sink), MSG_DONTWAIT)) > 0) {
      }
      const bool gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || now >= d.deadline;
      if (gone) ::close(d.fd);
      return gone;
    });
  }

  void TakeStops() {
    std::vector<std::string> paths;
    {
      std::lock_guard lock(mutex);
      paths.swap(stops);
    }
    for (const auto& path : paths) {
      if (!session) continue;
      SessionOutput out;
      if (session->Stop(path, out)) {
        std::cerr << "Lanthorn: stop sent for " << path << '\n';
        Hand(out);
      }
    }
  }

  std::size_t QueuedEvents() {
    std::lock_guard lock(mutex);
    return events.size();
  }

  // ---- owned by the thread while it runs (and by Start/Stop around it)
  std::filesystem::path folder;
  int listenFd = -1;
  int wakeFd = -1;
  int linkFd = -1;
  std::optional<LinkSession> session;
  std::vector<std::uint8_t> outbound;
  std::vector<std::uint8_t> buffer;
  std::uint64_t lastActivity = 0;
  struct Draining {
    int fd;
    std::uint64_t deadline;
  };
  std::vector<Draining> draining;
  std::thread thread;
  std::atomic<bool> stop{false};  // set by Stop, read by the thread

  std::mutex mutex;  // protects events, stops, linkJobPath, and takenSerial/takenPath
  std::deque<JobEvent> events;
  std::vector<std::string> stops;
  std::string linkJobPath;  // the connected sender's job, "" when none
  std::uint32_t takenSerial = 0;
  std::string takenPath;
  int port = 0;
};

CNWReceive::CNWReceive() : impl_(std::make_unique<Impl>()) {}

CNWReceive::~CNWReceive() = default;

int CNWReceive::Init(const char* szFolder) {
  impl_->Stop();
  impl_->port = 0;
  if (szFolder == nullptr || *szFolder == '\0') return 0;
  const std::filesystem::path folder = platform::ToNativeSeparators(szFolder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "Lanthorn: " << folder.string() << " is not a folder: not listening\n";
    return 0;
  }
  std::string why;
  const auto settings = ReadListenSettings(why);
  if (!settings) {
    std::cerr << "Lanthorn: " << why << ": not listening\n";
    return 0;
  }
  const int fd = Listen(*settings, why);
  if (fd < 0) {
    std::cerr << "Lanthorn: " << why << '\n';
    return 0;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof(bound);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) {
    impl_->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                    : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }
  if (!impl_->Start(folder, fd)) {
    ::close(fd);
    impl_->port = 0;
    return 0;
  }
  return 1;
}

int CNWReceive::IsDataRecived(int& ready) {
  ready = 0;
  std::lock_guard lock(impl_->mutex);
  if (impl_->events.empty()) return 0;
  JobEvent e = std::move(impl_->events.front());
  impl_->events.pop_front();
  if (!e.newJob) return e.error;
  impl_->takenSerial = e.serial;
  impl_->takenPath = std::move(e.path);
  ready = 1;
  return 0;
}

std::uint32_t CNWReceive::GetJobSn() {
  std::lock_guard lock(impl_->mutex);
  return impl_->takenSerial;
}

const char* CNWReceive::GetPathName() {
  std::lock_guard lock(impl_->mutex);
  return impl_->takenPath.c_str();
}

int CNWReceive::SetSotpRip(int bStop, const std::string& path) {
  if (bStop == 0 || path.empty()) return 0;
  {
    std::lock_guard lock(impl_->mutex);
    if (path != impl_->linkJobPath) return 0;
    impl_->stops.push_back(path);
  }
  impl_->Wake();
  return 1;
}

int CNWReceive::ListeningPort() const { return impl_->port; }
