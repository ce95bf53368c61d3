// FileExists (see file_exists.h).
#include "common/file_exists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int FileExists(const std::string& path) {
  if (path.empty()) return 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  // fstat asks about the open descriptor, so the answer holds even if the path is replaced after
  // the open.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? 1 : 0;
}
