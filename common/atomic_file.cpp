// Temporary file, fsync, rename (see atomic_file.h).
#include "common/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace fs = std::filesystem;

namespace atomicfile {

namespace {

// Set by tests only; read by every writer.
std::atomic<BeforeRenameHook> g_hook{nullptr};

// Sets errno as well as ec, so a caller that passed no ec can still read the reason. It returns
// false so that a failing path can end in one return statement.
bool Fail(std::error_code* ec, int err) {
  if (ec != nullptr) *ec = std::error_code(err, std::generic_category());
  errno = err;
  return false;
}

// Loops because write() may take only part of the bytes. A call broken by a signal is repeated;
// any other error returns false with errno still set for WriteFile to pick up. Empty input
// succeeds without a write.
bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

void SetBeforeRenameHookForTests(BeforeRenameHook hook) { g_hook.store(hook); }

bool WriteFile(const fs::path& requested, std::string_view bytes, std::error_code* ec) {
  if (ec != nullptr) ec->clear();
  fs::path target = requested;
  std::error_code ignore;
  // rename() would replace the link itself with a plain file, so the link is resolved first.
  if (fs::is_symlink(target, ignore)) {
    fs::path resolved = fs::weakly_canonical(target, ignore);
    if (!ignore) target = resolved;
  }
  mode_t mode = 0644;
  struct stat st {};
  // mkostemp creates the file for its owner only, so the mode must be set explicitly: the old
  // file's bits, or 0644 for a new one.
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  const fs::path folder = target.parent_path();
  std::string tmpl = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Fail(ec, errno);
  const fs::path temporary = tmpl;

  int err = 0;
  if (!WriteAll(fd, bytes)) err = errno;
  if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The descriptor is closed even after an earlier failure, but the first error is the one
  // reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    BeforeRenameHook hook = g_hook.load();
    if (hook != nullptr && !hook(temporary, target)) err = EIO;
  }
  if (err == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    return Fail(ec, err);
  }
  SyncFolder(folder);
  return true;
}

}  // namespace atomicfile
