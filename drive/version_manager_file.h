// The version-manager file config/PTD.pdc: the 548-byte image of __VERSION_MANAGER_PARAM with every
// byte stored inverted. It is delivered with the machine; the build writes a default one from the
// record's defaults (gen/ptd_generator.cpp), so the encoder is header-only.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/poc_print_param.h"

namespace versionfile {

inline constexpr std::size_t kFileSize = sizeof(__VERSION_MANAGER_PARAM);  // 548
// A channel count outside this range would size every per-channel array and key run from a broken
// file; such a file is refused.
inline constexpr std::uint32_t kMinChannelCount = 1;
inline constexpr std::uint32_t kMaxChannelCount = 64;

inline std::array<std::uint8_t, kFileSize> Encode(const __VERSION_MANAGER_PARAM& v) {
  std::array<std::uint8_t, kFileSize> bytes{};
  std::memcpy(bytes.data(), &v, kFileSize);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(~b);
  return bytes;
}

// Un-inverts the first 548 bytes of a file; the titles are terminated and, when they are not UTF-8,
// decoded from the legacy code page. No range check.
__VERSION_MANAGER_PARAM Decode(const std::uint8_t* bytes);

// Decode plus the checks a reader needs: nullopt for fewer than 548 bytes or a channel count out of
// range. Bytes after the 548th are ignored.
std::optional<__VERSION_MANAGER_PARAM> Parse(std::string_view fileBytes);

}  // namespace versionfile
