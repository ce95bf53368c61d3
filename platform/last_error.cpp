// Thread-local last-error value.
#include "platform/last_error.h"

namespace platform {
namespace {
thread_local std::uint32_t tLastError = 0;
}

std::uint32_t LastError() { return tLastError; }
void SetLastError(std::uint32_t code) { tLastError = code; }

}  // namespace platform
