// The exported functions of Garnock.so: the reader factory and the cancel hook of the view retry.
// No exception leaves the plug-in.
#include <new>

#include "reader/garnock_virtual.h"
#include "reader/read_image_file.h"

extern "C" __attribute__((visibility("default"))) int CreateObject_GARNOCKVIRTUAL(CGarnockVirtual** out) {
  if (out == nullptr) return 0;
  try {
    *out = new (std::nothrow) CReadImageFile();
  } catch (...) {
    *out = nullptr;
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) int SetReadCancel_GARNOCKVIRTUAL(
    CGarnockVirtual* reader, int (*isCancelled)(void* context), void* context) {
  auto* ours = dynamic_cast<CReadImageFile*>(reader);
  if (ours == nullptr) return 0;
  ours->SetCancelCheck(isCancelled, context);
  return 1;
}
