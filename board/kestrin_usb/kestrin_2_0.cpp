// Kestrin_2_0.so: the USB transport for the board's USB 2.0 controller, CKestrinProc_2_0.
#include <new>

#include "board/kestrin_usb/kestrin_usb.h"
#include "common/transport_log.h"

namespace {

// Builds the USB 2.0 variant of the transport: a table of request codes and endpoint choices,
// handed to the shared CKestrinUsbProc, whose code performs the transfers. CreateObjectKestrin
// hands out the object, and SetTransportLogger passes a log client to the transport log.
constexpr KestrinRequestTable kTable{
    .variant = "2.0",
    .deviceNames = {"Tavenor Printer V1.0.1", nullptr},
    .regWrite = 0xB0,
    .shortWriteIsIn = false,
    .regRead = 0xB2,
    .hasReadModes = true,
    .regAddressBlock = 0xB1,
    .regReadLow = 0xBE,
    .regReadHigh = 0xBF,
    .statusBlock = 0xB3,
    .flashWrite = 0xB5,
    .flashRead = 0xB4,
    .flashIndexIsHalfLength = true,
    .panelWrite = 0xB7,
    .panelRead = 0xB6,
    .bulkOut = 0x02,
    .bulkOutTimeoutMs = 5000,
    .bulkIn = 0,  // the second endpoint after the control endpoint
    .perOperationCounts = false,
};

}  // namespace

class CKestrinProc_2_0 final : public CKestrinUsbProc {
 public:
  CKestrinProc_2_0() : CKestrinUsbProc(kTable) {}
};

extern "C" __attribute__((visibility("default"))) int CreateObjectKestrin(CUsbBaseVirtual** ppObject) {
  if (ppObject == nullptr) return 0;
  *ppObject = new (std::nothrow) CKestrinProc_2_0();
  // The allocation does not throw: on failure the caller finds null in *ppObject and gets 0, so
  // either can be tested.
  return *ppObject != nullptr ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void SetTransportLogger(CLogClient* pLog) {
  transportlog::SetLogger(pLog);
}
