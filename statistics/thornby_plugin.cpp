// The one export of Thornby.so, the statistics object's factory. No exception leaves the plug-in.
#include <new>

#include "statistics/thornby_proc.h"

extern "C" __attribute__((visibility("default"))) int CreateObject_RAVELINVIRTUAL(CThornbyVirtual** object) {
  if (object == nullptr) return 0;
  *object = nullptr;
  try {
    *object = new CThornbyProc();
  } catch (...) {
    // The caller tests the result: 1 with a null object would have it call through nothing.
    return 0;
  }
  return 1;
}
