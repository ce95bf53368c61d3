// CSabletApp (see sablet_app.h).
#include "tools/Sablet/sablet_app.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log_client.h"
#include "common/log_memory.h"
#include "platform/last_error.h"
#include "tools/Sablet/sablet_dlg.h"

// Takes the named mutex before anything else and runs the dialog only while holding it; the
// dialog's result becomes the return value.
int CSabletApp::InitInstance() {
  bool exists = false;
  m_hMutex = platform::NamedMutex::Create(LOG_SERVER_MUTEX_NAME, &exists);
  if (!m_hMutex) {
    if (exists) return 0;
    // Loggers could not see a mutex either, so a server would receive nothing.
    const std::string note = std::string("Sablet: cannot create the mutex ") + LOG_SERVER_MUTEX_NAME + ": " +
                             std::strerror(static_cast<int>(platform::LastError()));
    WriteLogItSelf(note);
    std::fprintf(stderr, "%s\n", note.c_str());
    return 1;
  }
  int result = 0;
  {
    // The inner scope destroys the dialog, with its segment and writer, before ExitInstance frees
    // the mutex, so no new server starts beside them.
    CSabletDlg dlg;
    result = dlg.DoModal();
  }
  ExitInstance();
  return result;
}

void CSabletApp::ExitInstance() { m_hMutex.reset(); }
