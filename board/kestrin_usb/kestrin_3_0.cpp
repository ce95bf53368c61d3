// Kestrin_3_0.so: the USB transport for the board's USB 3.0 controller, CKestrinProc_3_0.
#include <new>

#include "board/kestrin_usb/kestrin_usb.h"
#include "common/transport_log.h"

namespace {

// Supplies the USB 3.0 request table to the shared CKestrinUsbProc and exports the same two entry
// points as the USB 2.0 variant. Because hasReadModes is false, the zeros in regAddressBlock,
// regReadLow and regReadHigh are never sent.
constexpr KestrinRequestTable kTable{
    .variant = "3.0",
    .deviceNames = {"FX3", "Tavenor Printer FX3"},
    .regWrite = 0,
    .shortWriteIsIn = true,
    .regRead = 1,
    .hasReadModes = false,
    .regAddressBlock = 0,
    .regReadLow = 0,
    .regReadHigh = 0,
    .statusBlock = 3,
    .flashWrite = 0,
    .flashRead = 1,
    .flashIndexIsHalfLength = false,
    .panelWrite = 5,
    .panelRead = 4,
    .bulkOut = 0x01,
    .bulkOutTimeoutMs = 500,
    .bulkIn = 0x81,
    .perOperationCounts = true,
};

}  // namespace

class CKestrinProc_3_0 final : public CKestrinUsbProc {
 public:
  CKestrinProc_3_0() : CKestrinUsbProc(kTable) {}
};

extern "C" __attribute__((visibility("default"))) int CreateObjectKestrin(CUsbBaseVirtual** ppObject) {
  if (ppObject == nullptr) return 0;
  *ppObject = new (std::nothrow) CKestrinProc_3_0();
  // Success means an object was made; the device is not opened until OpenDevice is called.
  return *ppObject != nullptr ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void SetTransportLogger(CLogClient* pLog) {
  transportlog::SetLogger(pLog);
}
