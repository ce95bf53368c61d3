// The ring form of a pass record: every field of __PARAMS_PASS_INFO with its own width, in order,
// little-endian and without padding, then one 32-bit dot shift per channel (86 + 4 x channels bytes).
// The action thread reads records back field by field in the same form.
#pragma once

#include <cstdint>
#include <vector>

#include "common/params_pass_info.h"

namespace corvane::job {

// The record's ring bytes; a null channel array gives zeros.
std::vector<std::uint8_t> EncodePassInfo(const __PARAMS_PASS_INFO& record, std::uint32_t channels);

}  // namespace corvane::job
