// Decoding of the version-manager file (see version_manager_file.h).
#include "drive/version_manager_file.h"

#include <string>

#include "common/text_codec.h"

namespace versionfile {

namespace {

// Turns the stored image back into a parameter record. Parse checks the length, has Decode undo
// the inversion and copy the bytes over the record, then checks the channel count. Decode passes
// both titles through here, so they leave terminated and in UTF-8, cut at a whole character if the
// converted text is too long.
void TerminateTitle(char (&title)[kPocTextSize]) {
  title[kPocTextSize - 1] = '\0';
  const std::string_view text(title);
  if (textcodec::IsValidUtf8(text)) return;
  const std::string utf8 = textcodec::Gb18030ToUtf8(text);
  const std::string_view fit = textcodec::Utf8Prefix(utf8, kPocTextSize - 1);
  std::memset(title, 0, kPocTextSize);
  std::memcpy(title, fit.data(), fit.size());
}

}  // namespace

__VERSION_MANAGER_PARAM Decode(const std::uint8_t* bytes) {
  std::array<std::uint8_t, kFileSize> plain{};
  // Inverting twice restores a byte: a stored 0xFE gives 0x01.
  for (std::size_t i = 0; i < kFileSize; ++i) plain[i] = static_cast<std::uint8_t>(~bytes[i]);
  __VERSION_MANAGER_PARAM v;
  std::memcpy(&v, plain.data(), kFileSize);
  TerminateTitle(v.szTitle1);
  TerminateTitle(v.szTitle2);
  return v;
}

std::optional<__VERSION_MANAGER_PARAM> Parse(std::string_view fileBytes) {
  // Must come before Decode, which reads kFileSize bytes without knowing the length.
  if (fileBytes.size() < kFileSize) return std::nullopt;
  __VERSION_MANAGER_PARAM v = Decode(reinterpret_cast<const std::uint8_t*>(fileBytes.data()));
  if (v.dwChannelCount < kMinChannelCount || v.dwChannelCount > kMaxChannelCount) return std::nullopt;
  return v;
}

}  // namespace versionfile
