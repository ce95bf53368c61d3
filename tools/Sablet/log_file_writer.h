// CLogFileWriter: the log server's per-channel file writer, and the channel table it follows. Each
// record becomes one line "\r\n<local time> <text>" appended at once to its channel's file under Log/;
// in the file every byte of a write after its first two is stored inverted.
//
// Both outside facts a line depends on, the free space of the program folder's file system and the
// local time, come through replaceable functions, so that tests can set them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.h"

// One channel of the table: its bit, the file under Log/, and whether the server writes it.
struct LogChannelEntry {
  std::uint32_t nChannel;
  const char* szFileName;
  bool bWritten;
};
// The fifteen channels with a file, in bit order (0x100 has none).
const std::array<LogChannelEntry, 15>& LogChannelTable();

// The writer's constructed mask, and the one the server sets: the same less 0x200, 0x400 and 0x800.
inline constexpr std::uint32_t kLogWriterAllChannels = 0xfffff;
inline constexpr std::uint32_t kLogServerChannelMask = kLogWriterAllChannels & ~(0x200u | 0x400u | 0x800u);

class CLogFileWriter {
 public:
  static constexpr int kBufferCount = 32;
  // A log file larger than this is deleted before the next line.
  static constexpr std::uint64_t kMaxFileBytes = 0x3200000;
  // Lines are written only while more than this many MiB are free.
  static constexpr std::uint64_t kMinFreeMiB = 499;

  // Free bytes of the file system holding a path; nullopt when they cannot be told.
  using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
  using LocalClock = std::function<platform::LocalTime()>;

  // Mask 0xfffff, flush interval 60000 ms, disabled; makes Log/ in the program folder (the one at
  // construction: it is taken once).
  CLogFileWriter();
  // Flushes what the buffers hold.
  ~CLogFileWriter();
  CLogFileWriter(const CLogFileWriter&) = delete;
  CLogFileWriter& operator=(const CLogFileWriter&) = delete;

  // One record: written when enabled, every bit of the channel is accepted, the text is not empty
  // and the channel has an index; dropped otherwise. Any thread.
  void WriteRecord(std::uint32_t nChannel, std::string_view text);
  // Writes and empties every buffer that holds something. Any thread.
  void FlushAll();
  // Appends text to the file of channel index (0..15) with the free-space and size rules.
  void AppendLine(int nIndex, std::string_view text);

  // The table's file of a channel bit, else "".
  static std::string ChannelFileName(std::uint32_t nChannel);
  // The bit number of 0x1..0x8000, else -1.
  static int ChannelIndex(std::uint32_t nChannel);
  // "\r\n<year>年<mm>月<dd>日<hh>:<mm>:<ss> " at the writer's clock's time, then text.
  std::string MakeTimePrefix(std::string_view text) const;

  void SetMask(std::uint32_t mask) { m_nMask.store(mask, std::memory_order_relaxed); }
  std::uint32_t Mask() const { return m_nMask.load(std::memory_order_relaxed); }
  void SetFlushInterval(int ms) { m_nFlushInterval.store(ms, std::memory_order_relaxed); }
  int FlushInterval() const { return m_nFlushInterval.load(std::memory_order_relaxed); }
  void SetEnabled(int on) { m_bEnabled.store(on, std::memory_order_relaxed); }
  int Enabled() const { return m_bEnabled.load(std::memory_order_relaxed); }

  // Replace the free-space probe (default: statvfs) and the clock (default: platform::LocalNow).
  void SetFreeSpaceProbe(FreeSpaceProbe probe);
  void SetLocalClock(LocalClock clock);

  // Free bytes for an unprivileged writer by statvfs.
  static std::optional<std::uint64_t> StatvfsFreeBytes(const std::filesystem::path& path);

 private:
  void CreateLogFolder();
  void AppendLineLocked(int nIndex, std::string_view text);

  // Written by the dialog while it sets the writer up, read by the drain and the flush thread.
  std::atomic<std::uint32_t> m_nMask{kLogWriterAllChannels};
  std::atomic<int> m_nFlushInterval{60000};
  std::atomic<int> m_bEnabled{0};
  // The running program's folder, taken once: it does not move while the server runs.
  const std::filesystem::path m_programFolder;

  // Protects the line buffers, the two functions below and every file append, so that the drain and
  // the flush thread never write one file at once.
  mutable std::mutex m_csLock;
  std::array<std::string, kBufferCount> m_strBuffers;
  FreeSpaceProbe m_freeSpace;
  LocalClock m_clock;
};
