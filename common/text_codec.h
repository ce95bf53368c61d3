// Decoding of the text files the system reads into its one inner encoding, UTF-8. Files arrive from
// older installations in the legacy Chinese code page (GB18030/GBK), from editors with a byte-order
// mark, or as UTF-16; every reader of a text file goes through DecodeText so that they all agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textcodec {

enum class Encoding {
  Utf8,     // no mark, valid UTF-8 (plain ASCII included)
  Utf8Bom,  // EF BB BF
  Utf16LE,  // FF FE
  Utf16BE,  // FE FF
  Gb18030,  // no mark and not valid UTF-8
};

// The byte-order mark at the start of bytes and its length (0 when there is none). Only a complete
// three-byte UTF-8 mark counts: EF BB followed by anything but BF is text.
Encoding DetectMark(std::string_view bytes, std::size_t* markLength);

bool IsValidUtf8(std::string_view bytes);

// The text of a file's bytes as UTF-8, without its byte-order mark. Bytes that cannot be decoded in the
// detected encoding become U+FFFD; nothing else is dropped.
std::string DecodeText(std::string_view bytes, Encoding* detected = nullptr);

// Conversion between two iconv encodings; nullopt when the conversion is not available or the input
// is not valid in the source encoding.
std::optional<std::string> Convert(std::string_view bytes, const char* from, const char* to);

// UTF-8 to GB18030 and back (tools and tests make legacy files with the first).
std::optional<std::string> Utf8ToGb18030(std::string_view utf8);
std::string Gb18030ToUtf8(std::string_view gb);

// The longest prefix of a UTF-8 text that is at most maxBytes long and does not end inside a
// character: the form in which texts are cut to fit fixed-size fields.
std::string_view Utf8Prefix(std::string_view utf8, std::size_t maxBytes);

// The lines of a text without their line ends; LF and CRLF both end a line, a last line without an
// end counts, and a text ending in a line end has no empty line after it.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace textcodec
