// CLogFileWriter (see log_file_writer.h).
#include "tools/Sablet/log_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<LogChannelEntry, 15> kChannels = {{
    {0x1, "log.txt", true},
    {0x2, "RegLog.txt", true},
    {0x4, "RegVolt.txt", true},
    {0x8, "RegADC.txt", true},
    {0x10, "XYMotorlog.txt", true},
    {0x20, "Motorlog.txt", true},
    {0x40, "datalog.txt", true},
    {0x80, "logPanel.txt", true},
    {0x200, "DeviceDriverLog.txt", false},
    {0x400, "RegChkLog.txt", false},
    {0x800, "LogRegOther.txt", false},
    {0x1000, "logReadData.txt", true},
    {0x2000, "usbreglog.txt", true},
    {0x4000, "logOther.txt", true},
    {0x8000, "historySablet.txt", true},
}};

constexpr int kChannelCount = 16;

int OpenForAppend(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// One write of the whole buffer; a short write (disk filling up) goes on with the rest.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

const std::array<LogChannelEntry, 15>& LogChannelTable() { return kChannels; }

CLogFileWriter::CLogFileWriter()
    : m_programFolder(platform::ProgramFolder()),
      m_freeSpace(&CLogFileWriter::StatvfsFreeBytes),
      m_clock([] { return platform::LocalNow(); }) {
  CreateLogFolder();
}

CLogFileWriter::~CLogFileWriter() { FlushAll(); }

void CLogFileWriter::SetFreeSpaceProbe(FreeSpaceProbe probe) {
  std::lock_guard lock(m_csLock);
  m_freeSpace = std::move(probe);
}

void CLogFileWriter::SetLocalClock(LocalClock clock) {
  std::lock_guard lock(m_csLock);
  m_clock = std::move(clock);
}

std::optional<std::uint64_t> CLogFileWriter::StatvfsFreeBytes(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // What this user may still write: blocks kept for the superuser are no room for log lines.
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

void CLogFileWriter::CreateLogFolder() {
  if (m_programFolder.empty()) return;
  std::error_code ec;
  fs::create_directories(m_programFolder / "Log", ec);
}

std::string CLogFileWriter::ChannelFileName(std::uint32_t nChannel) {
  for (const LogChannelEntry& c : kChannels) {
    if (c.nChannel == nChannel) return c.szFileName;
  }
  return {};
}

int CLogFileWriter::ChannelIndex(std::uint32_t nChannel) {
  for (int i = 0; i < kChannelCount; ++i) {
    if (nChannel == (1u << i)) return i;
  }
  return -1;
}

std::string CLogFileWriter::MakeTimePrefix(std::string_view text) const {
  platform::LocalTime t;
  {
    std::lock_guard lock(m_csLock);
    t = m_clock();
  }
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "\r\n%d年%.2d月%.2d日%.2d:%.2d:%.2d ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string line = prefix;
  line.append(text);
  return line;
}

void CLogFileWriter::WriteRecord(std::uint32_t nChannel, std::string_view text) {
  if (Enabled() == 0) return;
  const int index = ChannelIndex(nChannel);
  if ((nChannel & ~Mask()) != 0 || text.empty() || index < 0) return;
  // The prefix is made before the lock: MakeTimePrefix takes it for the clock.
  std::string line = MakeTimePrefix(text);
  std::lock_guard lock(m_csLock);
  std::string& buffer = m_strBuffers[static_cast<std::size_t>(index)];
  buffer += line;
  AppendLineLocked(index, buffer);
  buffer.clear();
}

void CLogFileWriter::FlushAll() {
  if (Enabled() == 0) return;
  std::lock_guard lock(m_csLock);
  for (int i = 0; i < kBufferCount; ++i) {
    std::string& buffer = m_strBuffers[static_cast<std::size_t>(i)];
    if (buffer.empty()) continue;
    AppendLineLocked(i, buffer);
    buffer.clear();
  }
}

void CLogFileWriter::AppendLine(int nIndex, std::string_view text) {
  std::lock_guard lock(m_csLock);
  AppendLineLocked(nIndex, text);
}

void CLogFileWriter::AppendLineLocked(int nIndex, std::string_view text) {
  if (nIndex < 0 || nIndex >= kChannelCount) return;
  const std::uint32_t channel = 1u << nIndex;
  if (m_programFolder.empty()) return;
  // Too little room: the line is lost rather than the disk filled by logs.
  const std::optional<std::uint64_t> free = m_freeSpace ? m_freeSpace(m_programFolder) : std::nullopt;
  if (!free || *free / 0x100000 <= kMinFreeMiB) return;
  const std::string name = ChannelFileName(channel);
  if (name.empty()) return;
  const fs::path path = m_programFolder / "Log" / name;

  std::string bytes(text);
  for (std::size_t i = 2; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(~static_cast<unsigned char>(bytes[i]));
  // Opened per line, so every line is in the file when the drain returns.
  int fd = OpenForAppend(path);
  if (fd < 0 && errno == ENOENT) {
    // Log/ was removed while the server ran: made again rather than every later line lost.
    CreateLogFolder();
    fd = OpenForAppend(path);
  }
  if (fd < 0) return;
  // The size of the file opened, not of whatever the name meant a moment before.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    ::unlink(path.c_str());
    fd = OpenForAppend(path);
    if (fd < 0) return;
  }
  WriteAll(fd, bytes);
  ::close(fd);
}
