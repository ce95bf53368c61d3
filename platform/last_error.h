// The calling thread's last-error value, as the system's operations leave it behind a 0 result.
// Values are errno codes (0: none).
#pragma once

#include <cstdint>

namespace platform {

std::uint32_t LastError();
void SetLastError(std::uint32_t code);

}  // namespace platform
