// A second process that logs: log_writer_helper <tag> <level> <count> <clock scale>. It writes
// "<tag>-00000" ... through a logger of its own and ends once the sender has had time to send them.
// The program folder and IPC namespace come from the environment, as for any program started.
#include <cstdio>
#include <cstdlib>

#include "common/log_client.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s tag level count scale\n", argv[0]);
    return 2;
  }
  const char* tag = argv[1];
  const int level = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  platform::clock::SetScale(std::atof(argv[4]));
  {
    CLogClient log;
    log.SetEnable(LOG_ENABLE_ALL);
    log.StartSender();
    for (int i = 0; i < count; ++i) WriteLogF(&log, level, "%s-%05d", tag, i);
    while (log.QueuedCount() != 0) platform::clock::Sleep(10);
    platform::clock::Sleep(3000);  // the last batch is out of the queue; let it reach the channel
  }
  return 0;
}
