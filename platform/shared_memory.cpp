// shm_open + mmap. The descriptor is closed once the segment is mapped: the mapping keeps it alive.
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/ipc_names.h"
#include "platform/last_error.h"

namespace platform {
namespace {

// Opens, creates and maps named segments. Open and Create both end in MapDescriptor, which takes
// over the descriptor, checks owner and size, and closes it on success and failure alike. A
// returned SharedMemory therefore holds a nonempty mapping and no descriptor. Closing an object
// unmaps its view but leaves the name, which Remove takes away.
std::optional<SharedMemory> Fail(int code) {
  SetLastError(static_cast<std::uint32_t>(code));
  return std::nullopt;
}

std::optional<std::string> SegmentName(std::string_view name) {
  if (name.empty()) {
    SetLastError(EINVAL);
    return std::nullopt;
  }
  return SharedMemoryName(name);
}

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      writable_(std::exchange(other.writable_, false)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  // Without this test a self-move would unmap the segment and leave the object empty.
  if (this != &other) {
    Close();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    writable_ = std::exchange(other.writable_, false);
  }
  return *this;
}

std::optional<SharedMemory> SharedMemory::MapDescriptor(int fd, bool writable, std::size_t sizeIfEmpty) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, since close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return Fail(err);
  }
  // Segment names are shared by all users of the system, so the name may belong to a segment
  // somebody else made.
  if (st.st_uid != ::getuid()) {
    ::close(fd);
    return Fail(EACCES);
  }
  auto length = static_cast<std::size_t>(st.st_size);
  // Only a new segment is sized. If Create asks for 4096 bytes and finds a segment of 1024,
  // sizeIfEmpty is 0 and the result reports 1024.
  if (length == 0 && sizeIfEmpty != 0) {
    if (::ftruncate(fd, static_cast<off_t>(sizeIfEmpty)) != 0) {
      const int err = errno;
      ::close(fd);
      return Fail(err);
    }
    length = sizeIfEmpty;
  }
  // mmap refuses a length of zero; EAGAIN tells the caller that a later try may succeed.
  if (length == 0) {
    ::close(fd);
    return Fail(EAGAIN);
  }
  void* p = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  const int err = errno;
  ::close(fd);
  if (p == MAP_FAILED) return Fail(err);
  SharedMemory shm;
  shm.data_ = p;
  shm.size_ = length;
  shm.writable_ = writable;
  return shm;
}

std::optional<SharedMemory> SharedMemory::Open(std::string_view name, Access access) {
  const auto segment = SegmentName(name);
  if (!segment) return std::nullopt;
  const bool writable = access == Access::ReadWrite;
  const int fd = ::shm_open(segment->c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (fd < 0) return Fail(errno);
  return MapDescriptor(fd, writable, 0);
}

std::optional<SharedMemory> SharedMemory::Create(std::string_view name, std::size_t size, bool* created) {
  if (created != nullptr) *created = false;
  const auto segment = SegmentName(name);
  if (!segment) return std::nullopt;
  if (size == 0) return Fail(EINVAL);
  bool isNew = true;
  // O_EXCL lets exactly one of several racing creators see the segment as new, and that one sizes
  // it. If the name is removed before the second open, that open fails and its error is reported.
  int fd = ::shm_open(segment->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    isNew = false;
    fd = ::shm_open(segment->c_str(), O_RDWR | O_CLOEXEC, 0);
  }
  if (fd < 0) return Fail(errno);
  // An opener racing our ftruncate sees size 0 and backs off (EAGAIN) rather than mapping nothing.
  auto result = MapDescriptor(fd, true, isNew ? size : 0);
  // Set only after a successful mapping, so *created stays false on failure even if the segment
  // was made.
  if (result && created != nullptr) *created = isNew;
  return result;
}

bool SharedMemory::Remove(std::string_view name) {
  const auto segment = SegmentName(name);
  if (!segment) return false;
  if (::shm_unlink(segment->c_str()) != 0) {
    SetLastError(static_cast<std::uint32_t>(errno));
    return false;
  }
  return true;
}

void SharedMemory::Close() {
  // The null test makes a repeated Close, or one on a moved-from object, do nothing.
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  writable_ = false;
}

}  // namespace platform
