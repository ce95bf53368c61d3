// Results of the USB class library layer: every operation reports one; nothing is thrown.
#pragma once

#include <cstdint>

namespace cyapi {

enum class Status : std::uint8_t {
  kOk,
  kNotOpen,          // no device is open, or the endpoint does not exist
  kNoDevice,         // the index names no device of the list
  kTimeout,          // the transfer did not complete in time (some bytes may have moved)
  kStall,            // the device refused the request
  kDisconnected,     // the device has gone; it must be opened again
  kInvalidArgument,  // a length the transfer cannot carry
  kIoError,          // anything else the backend reports
};

const char* StatusText(Status status);
inline bool Ok(Status status) { return status == Status::kOk; }

}  // namespace cyapi
