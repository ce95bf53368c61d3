// Lock files as named mutexes.
//
// The lock is an open-file-description lock on the whole file: like flock it belongs to the open file
// and goes with the holder's process however that ends, and unlike flock it can be tested without
// being taken (F_OFD_GETLK), so that the frequent probes never make a concurrent Create believe the
// mutex exists.
//
// A holder removes its lock file only while it still holds the lock; a creator that locked a file
// which is no longer the one at the path (fstat differs from stat) lost a race and tries again.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/ipc_names.h"
#include "platform/last_error.h"

namespace platform {
namespace {

std::optional<std::string> LockPath(std::string_view name) {
  if (name.empty()) {
    SetLastError(EINVAL);
    return std::nullopt;
  }
  auto folder = RuntimeFolder();
  if (!folder) return std::nullopt;
  return (*folder / (EncodeObjectName(name) + ".lock")).string();
}

struct flock WholeFile(short type) {
  struct flock lk {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;
  return lk;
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
  while (true) {
    const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      SetLastError(static_cast<std::uint32_t>(errno));
      return std::nullopt;
    }
    struct flock lk = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lk) == 0) {
      if (SameFile(fd, *path)) return NamedMutex(fd, *path);
      ::close(fd);  // the holder we met removed this file; the path names a new one
      continue;
    }
    const int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EACCES) {
      if (alreadyExists != nullptr) *alreadyExists = true;
      SetLastError(EEXIST);
    } else {
      SetLastError(static_cast<std::uint32_t>(err));
    }
    return std::nullopt;
  }
}

bool NamedMutex::Exists(std::string_view name) {
  const auto path = LockPath(name);
  if (!path) return false;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) SetLastError(static_cast<std::uint32_t>(errno));
    return false;
  }
  struct flock lk = WholeFile(F_WRLCK);
  const bool tested = ::fcntl(fd, F_OFD_GETLK, &lk) == 0;
  const int err = errno;
  ::close(fd);
  if (!tested) {
    SetLastError(static_cast<std::uint32_t>(err));
    return false;
  }
  return lk.l_type != F_UNLCK;
}

void NamedMutex::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());  // while still locked: see the protocol above
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
