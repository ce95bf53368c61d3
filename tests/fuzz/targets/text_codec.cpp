// text_codec: any bytes as a text file: the decoded text is valid UTF-8, its lines split cleanly, and
// a prefix cut to fit a field never ends inside a character.
#include "common/text_codec.h"

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

PC_FUZZ_TARGET(text_codec) {
  const std::string_view bytes = pcfuzz::AsText(data, size);
  textcodec::Encoding e{};
  const std::string text = textcodec::DecodeText(bytes, &e);
  FUZZ_CHECK(textcodec::IsValidUtf8(text));
  // Text that is already clean UTF-8 with its mark is taken as it is.
  if (e == textcodec::Encoding::Utf8Bom && textcodec::IsValidUtf8(bytes.substr(3))) {
    FUZZ_CHECK(text == bytes.substr(3));
  }
  for (const std::string& line : textcodec::SplitLines(text)) {
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(textcodec::IsValidUtf8(line));
  }
  const std::size_t cut = size == 0 ? 0 : data[0] % 300;
  const std::string_view prefix = textcodec::Utf8Prefix(text, cut);
  FUZZ_CHECK(prefix.size() <= cut || prefix.size() == text.size());
  FUZZ_CHECK(text.compare(0, prefix.size(), prefix) == 0);
  FUZZ_CHECK(textcodec::IsValidUtf8(prefix));
  // A text written back in the legacy code page reads back the same.
  if (const auto gb = textcodec::Utf8ToGb18030(text)) FUZZ_CHECK(textcodec::Gb18030ToUtf8(*gb) == text);
  return 0;
}
