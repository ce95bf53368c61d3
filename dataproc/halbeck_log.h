// The pass-data library's way to the process logger. The library writes every line on channel 0x40;
// the print-drive object hands in the sink (an adapter over the process logger) with SetLogger, so the
// library itself depends on no logger implementation. A null sink drops the line.
#pragma once

namespace dataproc {

inline constexpr int kLogChannel = 0x40;

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void WriteLog(int level, const char* text) = 0;
};

// printf-style line on kLogChannel; lines longer than a log record (1023 bytes) are cut.
void Log(LogSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace dataproc
