// CSabletApp: the log server's application object. It holds the single-instance mutex "Sablet" for
// the life of the server; every logger of the machine queues records only while that mutex exists.
#pragma once

#include <optional>

#include "platform/named_mutex.h"

class CSabletApp {
 public:
  // A second copy (the mutex exists) ends at once, before it touches the channel or a file: 0.
  // Otherwise runs the server: 0 when it ended normally, 1 when the mutex or the log channel could
  // not be made.
  int InitInstance();
  // Releases the mutex.
  void ExitInstance();

 private:
  std::optional<platform::NamedMutex> m_hMutex;
};
