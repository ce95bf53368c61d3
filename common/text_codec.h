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
  Utf8,     // no mark, plain ASCII
  Utf8Bom,  // EF BB BF
  Utf16LE,  // FF FE
  Utf16BE,  // FE FF
  Gb18030,  // no mark and a byte beyond ASCII: the legacy code page
};

// The byte-order mark at the start of bytes and its length (0 when there is none). Only a complete
// three-byte UTF-8 mark counts: EF BB followed by anything but BF is text.
Encoding DetectMark(std::string_view bytes, std::size_t* markLength);

bool IsValidUtf8(std::string_view bytes);

// The text of a file's bytes as UTF-8, without its byte-order mark. A marked file is UTF-8 (or UTF-16);
// an unmarked file is plain ASCII or else the legacy code page, since legacy text is often valid UTF-8
// by chance. A line that is not valid in its file's encoding is decoded on its own (a legacy line in a
// marked file, a UTF-8 line in a legacy one); bytes valid in neither become U+FFFD.
std::string DecodeText(std::string_view bytes, Encoding* detected = nullptr);

// The bytes a text file is written as: UTF-8 with a byte-order mark whenever the text holds anything
// beyond ASCII or the file was read with a mark, so that the next read takes it for UTF-8; plain ASCII
// as it is, byte for byte.
std::string EncodeText(std::string_view utf8, Encoding loaded);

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
