// The user's trash (see trash.h).
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/last_error.h"
#include "platform/local_time.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Trash info files keep paths as URLs do: every byte but the unreserved ones and '/' escaped.
std::string EscapePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string DeletionDate() {
  const LocalTime t = LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// A trash folder with files/ and info/, made owner-only where it is new; it must be a real folder of
// ours, never a link someone placed there.
bool PrepareTrash(const fs::path& trash) {
  std::error_code ec;
  fs::create_directories(trash.parent_path(), ec);
  for (const fs::path& dir : {trash, trash / "files", trash / "info"}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  }
  return true;
}

bool OnDevice(const fs::path& dir, dev_t device) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && st.st_dev == device;
}

// The topmost folder above file that is still on its file system.
fs::path MountPointOf(const fs::path& file, dev_t device) {
  fs::path top = file.parent_path();
  while (top.has_parent_path() && top.parent_path() != top && OnDevice(top.parent_path(), device))
    top = top.parent_path();
  return top;
}

// Claims a name in the trash by creating its info file exclusively, then moves the file under it.
bool MoveInto(const fs::path& trash, const fs::path& file) {
  const std::string base = file.filename().string();
  for (int k = 1; k < 10000; ++k) {
    const std::string name = k == 1 ? base : base + "." + std::to_string(k);
    const fs::path info = trash / "info" / (name + ".trashinfo");
    const fs::path target = trash / "files" / name;
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {  // a file left without its info: never overwrite it
      ::close(fd);
      ::unlink(info.c_str());
      continue;
    }
    const std::string text =
        "[Trash Info]\nPath=" + EscapePath(file.string()) + "\nDeletionDate=" + DeletionDate() + "\n";
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (written && ::rename(file.c_str(), target.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(info.c_str());
    errno = error;
    return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

fs::path HomeTrashFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
    return fs::path(data) / "Trash";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return fs::path(home) / ".local" / "share" / "Trash";
  return {};
}

bool MoveToTrash(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    SetLastError(static_cast<std::uint32_t>(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(EISDIR);
    return false;
  }
  std::error_code ec;
  const fs::path path = fs::absolute(file, ec).lexically_normal();
  if (ec) {
    SetLastError(static_cast<std::uint32_t>(ec.value()));
    return false;
  }
  // A rename never crosses file systems: the trash on the file's own one takes it.
  const fs::path home = HomeTrashFolder();
  fs::path trash;
  if (!home.empty() && PrepareTrash(home) && OnDevice(home / "files", st.st_dev)) {
    trash = home;
  } else {
    trash = MountPointOf(path, st.st_dev) / (".Trash-" + std::to_string(::getuid()));
    if (!PrepareTrash(trash)) {
      SetLastError(static_cast<std::uint32_t>(errno != 0 ? errno : EACCES));
      return false;
    }
  }
  if (!MoveInto(trash, path)) {
    SetLastError(static_cast<std::uint32_t>(errno));
    return false;
  }
  return true;
}

}  // namespace platform
