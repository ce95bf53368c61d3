// Formatting of the library's log lines.
#include "dataproc/halbeck_log.h"

#include <cstdarg>
#include <cstdio>

namespace dataproc {

void Log(LogSink* sink, const char* format, ...) {
  if (sink == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink->WriteLog(kLogChannel, text);
}

}  // namespace dataproc
