// POSIX implementation of read-only files, mappings and views.
#include "platform/file_mapping.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/last_error.h"

namespace platform {
namespace {

// Opens files read-only and exposes bounded windows of them through mmap. A FileMapping borrows
// the descriptor of a ReadOnlyFile and fixes a size limit; MappedView checks each window against
// that limit and owns the mapped pages. The file must stay open while views are being made, but a
// view already mapped survives its closing. CopyFromView reads a view under a process-wide SIGBUS
// handler, which finds its way back through a per-thread jump buffer.
constexpr std::uint32_t kDefaultGranularity = 64 * 1024;
std::atomic<std::uint32_t> gGranularity{kDefaultGranularity};

std::uint64_t PageSize() {
  static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// The false result lets a bool function report and return in one step; functions returning an
// optional ignore it and return nullopt themselves.
bool Fail(int code) {
  SetLastError(static_cast<std::uint32_t>(code));
  return false;
}

// The copy in progress on this thread, if any. Initial-exec TLS: the handler must not allocate.
__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* tCopyGuard = nullptr;
struct sigaction gPreviousBusAction {};

void OnBusError(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = tCopyGuard) {
    // Disarmed before the jump, so a later fault on this thread outside a copy goes to the
    // previous action, not to a dead stack frame.
    tCopyGuard = nullptr;
    siglongjmp(*guard, 1);
  }
  // Not a guarded copy: behave as if this handler was never installed.
  const struct sigaction& prev = gPreviousBusAction;
  // The two handler fields may share storage, so SA_SIGINFO decides which one is valid to read.
  if ((prev.sa_flags & SA_SIGINFO) != 0 && prev.sa_sigaction != nullptr) {
    prev.sa_sigaction(sig, info, context);
  } else if (prev.sa_handler != SIG_IGN && prev.sa_handler != SIG_DFL && prev.sa_handler != nullptr) {
    prev.sa_handler(sig);
  } else {
    // Returning re-runs the faulting access, which now meets the default action.
    ::signal(SIGBUS, SIG_DFL);
  }
}

void InstallBusHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  // NODEFER: the handler leaves by siglongjmp without restoring the mask.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &gPreviousBusAction);
}

}  // namespace

std::uint32_t AllocationGranularity() { return gGranularity.load(std::memory_order_relaxed); }

void SetAllocationGranularity(std::uint32_t bytes) {
  // Affects only later Map calls; existing views keep their addresses and offsets.
  gGranularity.store(bytes == 0 ? kDefaultGranularity : bytes, std::memory_order_relaxed);
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Opening a directory read-only succeeds, so it has to be refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // Saved before close, which may overwrite errno. When fstat failed, st is still zeroed and the
    // test falls through to errno.
    const int code = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    Fail(code);
    return std::nullopt;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  ReadOnlyFile file;
  file.fd_ = fd;
  return file;
}

std::optional<std::uint64_t> ReadOnlyFile::Size() const {
  struct stat st {};
  if (fd_ < 0) {
    Fail(EBADF);
    return std::nullopt;
  }
  if (::fstat(fd_, &st) != 0) {
    Fail(errno);
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::size_t> ReadOnlyFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n) const {
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t done = 0;
  while (done < n) {
    // pread may return fewer bytes than asked, hence the loop. It leaves the shared file position
    // alone. With a 100-byte file, offset 90 and n 20, the first pass gets 10, the next gets 0,
    // and the result is 10.
    const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::optional<FileMapping> FileMapping::Create(const ReadOnlyFile& file, std::uint64_t size) {
  if (!file.IsOpen()) {
    Fail(EBADF);
    return std::nullopt;
  }
  if (size == 0) {
    Fail(EINVAL);
    return std::nullopt;
  }
  auto current = file.Size();
  if (!current) return std::nullopt;
  // Checked only at creation: later growth does not widen the mapping, and later truncation is not
  // noticed here.
  if (*current < size) {
    Fail(EINVAL);
    return std::nullopt;
  }
  FileMapping m;
  m.fd_ = file.Descriptor();
  m.size_ = size;
  return m;
}

MappedView::~MappedView() { Unmap(); }

// The members start out empty, so the Unmap inside the assignment does nothing.
MappedView::MappedView(MappedView&& other) noexcept { *this = std::move(other); }

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  if (this != &other) {
    Unmap();
    base_ = std::exchange(other.base_, nullptr);
    baseLength_ = std::exchange(other.baseLength_, 0);
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    offset_ = std::exchange(other.offset_, 0);
  }
  return *this;
}

std::optional<MappedView> MappedView::Map(const FileMapping& mapping, std::uint64_t offset,
                                          std::size_t length) {
  if (!mapping.IsValid()) {
    Fail(EBADF);
    return std::nullopt;
  }
  // Testing offset against the size first keeps the subtraction from wrapping, and subtracting
  // avoids an overflow in offset + length. For a size of 100000 and offset 65536, the longest
  // accepted length is 34464.
  if (length == 0 || offset % AllocationGranularity() != 0 || offset > mapping.Size() ||
      length > mapping.Size() - offset) {
    Fail(EINVAL);
    return std::nullopt;
  }
  // mmap needs a page-aligned file offset. With 4096-byte pages and a granularity of 512, offset
  // 5632 maps from 4096 with a lead of 1536, and data_ points 1536 bytes into the mapping.
  const std::uint64_t pageStart = offset - offset % PageSize();
  const std::size_t lead = static_cast<std::size_t>(offset - pageStart);
  void* base = ::mmap(nullptr, lead + length, PROT_READ, MAP_SHARED, mapping.Descriptor(),
                      static_cast<off_t>(pageStart));
  if (base == MAP_FAILED) {
    Fail(errno);
    return std::nullopt;
  }
  MappedView view;
  view.base_ = base;
  view.baseLength_ = lead + length;
  view.data_ = static_cast<const std::uint8_t*>(base) + lead;
  view.length_ = length;
  view.offset_ = offset;
  return view;
}

// Pointers obtained from Data() dangle after this. Clearing base_ makes a repeated call harmless.
void MappedView::Unmap() {
  if (base_ != nullptr) {
    ::munmap(base_, baseLength_);
    base_ = nullptr;
    baseLength_ = 0;
    data_ = nullptr;
    length_ = 0;
    offset_ = 0;
  }
}

bool CopyFromView(void* dst, const std::uint8_t* src, std::size_t n) {
  static std::once_flag installed;
  std::call_once(installed, InstallBusHandler);
  sigjmp_buf guard;
  // Returns 0 when arming and 1 when the handler jumps back. The signal mask is not saved, which
  // works because SA_NODEFER leaves SIGBUS unblocked in the handler.
  if (sigsetjmp(guard, 0) != 0) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return Fail(EIO);
  }
  // Set only once sigsetjmp has filled the buffer. The fences keep the compiler from moving the
  // copy outside the span in which the guard is armed.
  tCopyGuard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // The buffer lives in this frame, so the pointer must be cleared before returning.
  tCopyGuard = nullptr;
  return true;
}

}  // namespace platform
