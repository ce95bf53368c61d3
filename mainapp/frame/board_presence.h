// Whether the control board's USB device is in the device list: a device whose product string is one
// that the board's transport plug-ins open.
#pragma once

bool IsBoardDevicePresent();
