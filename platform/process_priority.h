// The process priority a print job runs at: raised when a job starts, so the job threads keep the
// board fed while the rest of the desktop is busy, and back to normal when it ends. On Linux the nice
// value belongs to each thread: every thread of the process is set, and threads started later inherit
// their creator's. Raising needs a privilege an ordinary user may lack: the caller logs a refusal and
// goes on.
#pragma once

namespace platform {

enum class ProcessPriority { kNormal, kHigh };

// Sets the nice value (0 normal, -10 high) of every thread of the process. False (LastError set) when
// the calling thread's was refused.
bool SetProcessPriority(ProcessPriority priority);

}  // namespace platform
