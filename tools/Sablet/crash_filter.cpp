// SabletCrashFilter (see crash_filter.h).
#include "tools/Sablet/crash_filter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/program_folder.h"

namespace {

// Turns a fatal signal into a text report in the program folder and a short message on stderr,
// then ends the process. Whatever is unsuitable inside a signal handler is done beforehand by
// InstallSabletCrashFilter: finding the folder, working out the time zone, loading the unwinder
// and giving the calling thread its own signal stack. The handler then reads gFolder and
// gUtcOffsetSeconds and builds its texts in fixed buffers on the stack. Each thread has to call
// the install function to get a signal stack, while the handlers are set once for the process.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Has to hold the handler's path, message, detail and frame buffers, about 6 KB together, plus
// what the backtrace calls use.
constexpr std::size_t kAltStackBytes = 256 * 1024;
constexpr char kTitle[] = "Lumvex出错信息";

// Written by InstallSabletCrashFilter on the server's threads, read by the handler. The folder is set
// once before the handler is installed; the offset is a single word.
char gFolder[4096];
// Seconds east of UTC, for example 28800 for UTC+8. Atomic because threads may refresh it while
// the handler reads it.
std::atomic<long> gUtcOffsetSeconds{0};
std::once_flag gInstallOnce;

// Appends to a fixed buffer without allocating or formatting through the C library.
struct Text {
  // The rule is len < cap with p[len] the terminator, so cap must be at least 1. Text that does
  // not fit is cut off silently.
  char* p;
  std::size_t cap;
  std::size_t len = 0;

  void Str(const char* s) {
    while (*s != '\0' && len + 1 < cap) p[len++] = *s++;
    p[len] = '\0';
  }
  // Digits are produced last one first and then copied in reverse. Dec(7, 2) stores '7', pads with
  // '0' and appends "07"; a number longer than width is written in full. 24 places are enough for
  // the 20 digits of the largest 64-bit value.
  void Dec(unsigned long long v, int width = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n < width) digits[n++] = '0';
    while (n > 0 && len + 1 < cap) p[len++] = digits[--n];
    p[len] = '\0';
  }
  // minDigits does not count the "0x": Hex(11, 8) appends 0x0000000b, and a longer address is
  // written with all its digits.
  void Hex(unsigned long long v, int minDigits) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 0xf];
      v >>= 4;
    } while (v != 0);
    while (n < minDigits) digits[n++] = '0';
    Str("0x");
    while (n > 0 && len + 1 < cap) p[len++] = digits[--n];
    p[len] = '\0';
  }
};

// write may take only part of the data, so the loop goes on from where it stopped. An interrupted
// call is repeated; any other error, or a result of 0, drops the rest, since the handler has
// nobody to report it to.
void WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The local calendar from seconds since the epoch, by arithmetic alone (days to civil date).
struct Civil {
  long long year;
  unsigned month, day, hour, minute, second;
};
Civil CivilFromSeconds(long long t) {
  long long days = t / 86400;
  long long rest = t % 86400;
  // Division rounds towards zero, so times before 1970 need a correction: t = -1 gives day 0 and
  // rest -1, which becomes day -1 and second 86399.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days are counted from 1 March of year 0, which puts the leap day at the end of the counted
  // year, and are split into 400-year eras of 146097 days. For t = 0, z is 719468, era 4, doe
  // 135080, yoe 369, doy 306 and mp 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0),
          m,
          d,
          static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest % 3600 / 60),
          static_cast<unsigned>(rest % 60)};
}

const char* SignalName(int signo) {
  switch (signo) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// Each thread's alternate stack, released when the thread ends.
struct AltStack {
  // Null means that no alternate stack was set for this thread; the handler then runs on the
  // thread's normal stack.
  void* base = nullptr;
  AltStack() {
    base = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
      base = nullptr;
      return;
    }
    stack_t ss{};
    ss.ss_sp = base;
    ss.ss_size = kAltStackBytes;
    if (::sigaltstack(&ss, nullptr) != 0) {
      ::munmap(base, kAltStackBytes);
      base = nullptr;
    }
  }
  ~AltStack() {
    if (base == nullptr) return;
    stack_t ss{};
    // The stack is switched off before it is unmapped, so that a signal arriving in between is not
    // delivered onto memory that is gone.
    ss.ss_flags = SS_DISABLE;
    ::sigaltstack(&ss, nullptr);
    ::munmap(base, kAltStackBytes);
  }
  AltStack(const AltStack&) = delete;
  AltStack& operator=(const AltStack&) = delete;
};

// Runs outside the handler because localtime_r may take locks and read time zone data. If it
// fails, the previous offset stays.
void RefreshUtcOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (::localtime_r(&now, &tm) != nullptr) gUtcOffsetSeconds.store(tm.tm_gmtoff, std::memory_order_relaxed);
}

void InstallOnce() {
  std::string folder = platform::ProgramFolder().string();
  // The trailing slash lets the handler append the file name directly.
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (folder.size() < sizeof gFolder) std::memcpy(gFolder, folder.c_str(), folder.size() + 1);
  // The first backtrace loads the unwinder, which allocates: never let that happen in the handler.
  void* frames[4];
  (void)::backtrace(frames, 4);
  struct sigaction sa {};
  sa.sa_sigaction = &SabletCrashFilter;
  // SA_ONSTACK lets the handler run even when the thread's own stack has overflowed. SA_RESETHAND
  // restores the default action on entry, so the same signal raised again does not start the
  // handler a second time.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int s : kFatalSignals) ::sigaction(s, &sa, nullptr);
}

}  // namespace

void InstallSabletCrashFilter() {
  // A signal stack belongs to one thread, so it is created on a thread's first call and released
  // when that thread ends.
  thread_local AltStack altStack;
  RefreshUtcOffset();
  std::call_once(gInstallOnce, InstallOnce);
}

// Returns the length without the terminator. Only SIGSEGV and SIGBUS show the address; the other
// signals get the short form. The handler calls this too, so it must not allocate.
std::size_t SabletCrashMessage(int signo, const void* address, char* out, std::size_t size) {
  if (size == 0) return 0;
  Text t{out, size};
  if (signo == SIGSEGV || signo == SIGBUS) {
    // The access-violation form, with the signal number in place of the exception code.
    t.Str("未知的Lumvex软件异常:");
    t.Hex(static_cast<unsigned long long>(signo), 8);
    t.Str("\n出错地址在");
    t.Hex(reinterpret_cast<std::uintptr_t>(address), 8);
    t.Str("\n请与软件提供商联系!");
  } else {
    t.Str("未知的Lumvex软件异常,请与软件提供商联系!");
  }
  return t.len;
}

void SabletCrashFilter(int signo, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  const void* address = info != nullptr ? info->si_addr : nullptr;

  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const Civil c = CivilFromSeconds(static_cast<long long>(ts.tv_sec) + gUtcOffsetSeconds.load());
  const unsigned millis = static_cast<unsigned>(ts.tv_nsec / 1000000);
  // Microseconds mixed with the process id give 0 to 99, which makes it unlikely that two
  // processes failing at the same moment pick the same name.
  const unsigned random = static_cast<unsigned>((ts.tv_nsec / 1000) ^ ::getpid()) % 100;

  // The 64 extra bytes cover the name added to the folder: with a four-digit year it takes at most
  // 24 characters.
  char path[sizeof gFolder + 64];
  Text p{path, sizeof path};
  p.Str(gFolder);
  p.Dec(static_cast<unsigned long long>(c.year), 4);
  p.Dec(c.month, 2);
  p.Dec(c.day, 2);
  p.Dec(c.hour, 2);
  p.Dec(c.minute, 2);
  p.Dec(c.second, 2);
  p.Dec(millis, 2);
  p.Str("_");
  p.Dec(random, 2);
  p.Str(".dmp");

  char message[512];
  const std::size_t messageLen = SabletCrashMessage(signo, address, message, sizeof message);

  char details[512];
  Text d{details, sizeof details};
  d.Str("\n\nsignal ");
  d.Dec(static_cast<unsigned long long>(signo));
  d.Str(" (");
  d.Str(SignalName(signo));
  d.Str("), code ");
  // Negative codes, such as SI_TKILL on Linux, are printed as 0 because Dec takes unsigned values
  // only.
  d.Dec(static_cast<unsigned long long>(info != nullptr && info->si_code >= 0 ? info->si_code : 0));
  d.Str("\naddress ");
  d.Hex(reinterpret_cast<std::uintptr_t>(address), 8);
  // Sent by another process rather than raised by a fault: the address means nothing, the sender does.
  if (info != nullptr && (info->si_code == SI_USER || info->si_code == SI_TKILL)) {
    // abort() arrives this way too, and the sender shown is then this process's own id.
    d.Str(" (sent by process ");
    d.Dec(static_cast<unsigned long long>(info->si_pid));
    d.Str(")");
  }
  d.Str("\nthread ");
  d.Dec(static_cast<unsigned long long>(::syscall(SYS_gettid)));
  d.Str("\nprocess ");
  d.Dec(static_cast<unsigned long long>(::getpid()));
  d.Str("\nbacktrace:\n");

  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // If the file cannot be opened, the report is skipped but the message still goes to stderr.
  if (fd >= 0) {
    WriteAll(fd, kTitle, sizeof kTitle - 1);
    WriteAll(fd, "\n", 1);
    WriteAll(fd, message, messageLen);
    WriteAll(fd, details, d.len);
    void* frames[64];
    // Takes at most 64 frames, the handler's own among them. The symbols go straight to the
    // descriptor, because backtrace_symbols would allocate its result with malloc.
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
  }
  // Nobody may be there to read a window: the operator's message goes to stderr.
  WriteAll(STDERR_FILENO, kTitle, sizeof kTitle - 1);
  WriteAll(STDERR_FILENO, ": ", 2);
  WriteAll(STDERR_FILENO, message, messageLen);
  WriteAll(STDERR_FILENO, "\n", 1);
  errno = savedErrno;
  ::_exit(0);
}
