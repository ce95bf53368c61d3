// CThornbyVirtual: the interface of the print and ink statistics plug-in, as the print-drive object
// and the pass processing call it. The slot order is a contract between separately built libraries;
// the plug-in's factory is CreateObject_RAVELINVIRTUAL.
#pragma once

#include <cstdint>

struct __PRINT_TASK_INFO;

class CThornbyVirtual {
 public:
  virtual ~CThornbyVirtual() = default;  // 0
  // Opens a job's statistics; pointMode is the job's nPointMode. 0 when the program folder is missing.
  virtual int InitStatistics(__PRINT_TASK_INFO* task, int dropVolumeSwitch,
                             std::uint16_t pointMode) = 0;  // 1
  // Counts the dots of length bytes of one channel's pass data (channel 0 to 31) into the job's
  // ink totals; 0 (nothing counted) while no job's statistics are open.
  virtual int StartRavelin(std::uint8_t* data, int length, int channel) = 0;  // 2
  // Printed area after passCount passes; 0 while no job's statistics are open.
  virtual int StartPrintOutputStatistics(int passCount) = 0;  // 3
  // Closes the job's statistics (completed: the job ended with printer status 6).
  virtual int EndStatistics(int completed) = 0;  // 4
  // Shows the statistics window modally; 1 when closed with its Close button.
  virtual int DisplayStatistics() = 0;  // 5
};

extern "C" {
// Stores a new statistics object through its argument; 1, or 0 with a null object when it cannot be
// made. Exported by the statistics plug-in.
int CreateObject_RAVELINVIRTUAL(CThornbyVirtual** object);
using CreateObject_RAVELINVIRTUAL_Fn = int (*)(CThornbyVirtual** object);
}
