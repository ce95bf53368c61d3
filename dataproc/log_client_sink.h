// The library's log sink over the process logger: what the printer object hands the data-processing
// object once the board command library has given it the logger.
#pragma once

#include <atomic>

#include "common/log_client.h"
#include "dataproc/halbeck_log.h"

namespace dataproc {

class LogClientSink : public LogSink {
 public:
  explicit LogClientSink(CLogClient* client = nullptr) : client_(client) {}
  void Reset(CLogClient* client) { client_.store(client); }
  void WriteLog(int level, const char* text) override { ::WriteLog(client_.load(), level, text); }

 private:
  std::atomic<CLogClient*> client_;  // set by the printer object, read by every writer
};

}  // namespace dataproc
