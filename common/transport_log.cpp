// The sink of transport_log.h.
#include "common/transport_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "common/log_client.h"

namespace transportlog {
namespace {
// Written by the holder (any thread), read by every logging slot.
std::atomic<CLogClient*> g_logger{nullptr};
}  // namespace

void SetLogger(CLogClient* logger) { g_logger.store(logger, std::memory_order_release); }

CLogClient* Logger() { return g_logger.load(std::memory_order_acquire); }

void Write(const char* format, ...) {
  char text[LOG_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (CLogClient* logger = Logger()) {
    logger->WriteLog(LOG_LEVEL_ERROR, text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

}  // namespace transportlog
