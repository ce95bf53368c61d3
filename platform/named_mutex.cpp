// flock-held lock files as named mutexes.
//
// The protocol between the three parties (holders, creators, probers):
// - a holder removes its lock file only while it still holds the lock, so a creator that locked a file
//   which is no longer the one at the path (fstat differs from stat) knows it lost and tries again;
// - a prober opens without creating and takes a shared lock for an instant: that never breaks a
//   holder, and a creator that happens to meet such an instant retries briefly before it believes the
//   mutex exists.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "platform/ipc_names.h"
#include "platform/last_error.h"

namespace platform {
namespace {

// Real time, not the process clock: this only outlasts a prober's microseconds-long shared lock.
constexpr int kCreateAttempts = 5;
constexpr auto kCreateRetryPause = std::chrono::microseconds(500);

std::optional<std::string> LockPath(std::string_view name) {
  if (name.empty()) {
    SetLastError(EINVAL);
    return std::nullopt;
  }
  auto folder = RuntimeFolder();
  if (!folder) return std::nullopt;
  return (*folder / (EncodeObjectName(name) + ".lock")).string();
}

bool SameFile(int fd, const std::string& path) {
  struct stat byFd {};
  struct stat byPath {};
  if (::fstat(fd, &byFd) != 0 || ::stat(path.c_str(), &byPath) != 0) return false;
  return byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

}  // namespace

NamedMutex::NamedMutex(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

NamedMutex::~NamedMutex() { Release(); }

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

std::optional<NamedMutex> NamedMutex::Create(std::string_view name, bool* alreadyExists) {
  if (alreadyExists != nullptr) *alreadyExists = false;
  const auto path = LockPath(name);
  if (!path) return std::nullopt;
  int busy = 0;
  while (true) {
    const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      SetLastError(static_cast<std::uint32_t>(errno));
      return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (SameFile(fd, *path)) return NamedMutex(fd, *path);
      ::close(fd);  // the holder we waited for removed this file; the path names a new one
      continue;
    }
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK) {
      SetLastError(static_cast<std::uint32_t>(err));
      return std::nullopt;
    }
    if (++busy >= kCreateAttempts) break;
    std::this_thread::sleep_for(kCreateRetryPause);
  }
  if (alreadyExists != nullptr) *alreadyExists = true;
  SetLastError(EEXIST);
  return std::nullopt;
}

bool NamedMutex::Exists(std::string_view name) {
  const auto path = LockPath(name);
  if (!path) return false;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) SetLastError(static_cast<std::uint32_t>(errno));
    return false;
  }
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also drops the shared lock when we got it
  return held;
}

void NamedMutex::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());  // while still locked: see the protocol above
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
