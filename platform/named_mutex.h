// Named mutexes between processes of one user: the single-instance guards of the programs and the
// "server runs" signal of the log server.
//
// A named mutex is a lock file "<name>.lock" in the runtime folder on which its holder keeps an
// exclusive lock (flock-like, see the source). The kernel drops the lock when the holder's process ends in
// any way, so a crashed holder never leaves a mutex behind. A mutex exists while somebody holds it, in this
// process or another; a second Create of a held name, in the same process too, reports that it exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex and holds it. nullopt when it already exists (*alreadyExists set, LastError
  // EEXIST) or cannot be made (*alreadyExists false, LastError says why).
  static std::optional<NamedMutex> Create(std::string_view name, bool* alreadyExists = nullptr);

  // Whether somebody holds the mutex now. Never creates it and never disturbs a holder; false also
  // when the runtime folder is unusable (LastError set).
  static bool Exists(std::string_view name);

  bool IsHeld() const { return fd_ >= 0; }
  void Release();

 private:
  explicit NamedMutex(int fd, std::string path);

  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
