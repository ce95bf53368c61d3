// Text decoding through glibc's iconv (see text_codec.h).
#include "common/text_codec.h"

#include <errno.h>
#include <iconv.h>

#include <cstdint>

namespace textcodec {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Owns one iconv descriptor.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Converts the whole input; on an invalid or truncated sequence either gives up (strict) or emits
// U+FFFD for the unit that failed and goes on. unit is the input step to skip (1 byte, 2 for UTF-16).
std::optional<std::string> Run(std::string_view in, const char* from, const char* to, bool strict,
                               std::size_t unit) {
  Iconv cd(to, from);
  if (!cd.ok()) return std::nullopt;
  std::string out;
  out.reserve(in.size() * 3 / 2 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char buf[4096];
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = ::iconv(cd.get(), &src, &left, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (strict) return std::nullopt;
    // EILSEQ or EINVAL (truncated at the end): replace one unit and resynchronise.
    out.append(kReplacement);
    const std::size_t skip = left < unit ? left : unit;
    src += skip;
    left -= skip;
    ::iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state (none for these encodings, but iconv asks for it).
  char* dst = buf;
  std::size_t room = sizeof buf;
  ::iconv(cd.get(), nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<std::size_t>(dst - buf));
  return out;
}

}  // namespace

Encoding DetectMark(std::string_view b, std::size_t* markLength) {
  std::size_t len = 0;
  Encoding e = Encoding::Utf8;
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE) {
    e = Encoding::Utf16LE;
    len = 2;
  } else if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE &&
             static_cast<unsigned char>(b[1]) == 0xFF) {
    e = Encoding::Utf16BE;
    len = 2;
  } else if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
    e = Encoding::Utf8Bom;
    len = 3;
  }
  if (markLength != nullptr) *markLength = len;
  return e;
}

namespace {

// Length of the valid UTF-8 sequence at p[i], or 0 when none starts there.
std::size_t SequenceAt(const unsigned char* p, std::size_t n, std::size_t i) {
  const unsigned char c = p[i];
  if (c < 0x80) return 1;
  std::size_t len;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

// The valid sequences of s, each byte that starts none replaced by U+FFFD. Ours, not iconv's: glibc
// passes code points beyond U+10FFFF through a UTF-8 to UTF-8 conversion.
std::string RepairUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = SequenceAt(p, s.size(), i);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s.data() + i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = SequenceAt(p, s.size(), i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> Convert(std::string_view bytes, const char* from, const char* to) {
  return Run(bytes, from, to, true, 1);
}

std::optional<std::string> Utf8ToGb18030(std::string_view utf8) { return Convert(utf8, "UTF-8", "GB18030"); }

std::string Gb18030ToUtf8(std::string_view gb) {
  auto r = Run(gb, "GB18030", "UTF-8", false, 1);
  return r ? RepairUtf8(*r) : std::string();
}

namespace {

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A line that is not valid in the file's own encoding is decoded on its own: a legacy line in a marked
// UTF-8 file, or a UTF-8 line in a legacy file. Line ends stay where they were.
template <typename DecodeLine>
std::string ByLine(std::string_view body, DecodeLine decode) {
  std::string out;
  out.reserve(body.size() + body.size() / 2);
  std::size_t start = 0;
  while (start < body.size()) {
    const std::size_t nl = body.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? body.size() : nl + 1;
    decode(body.substr(start, end - start), out);
    start = end;
  }
  return out;
}

}  // namespace

std::string DecodeText(std::string_view bytes, Encoding* detected) {
  std::size_t mark = 0;
  Encoding e = DetectMark(bytes, &mark);
  const std::string_view body = bytes.substr(mark);
  std::string out;
  switch (e) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
      auto r = Run(body, e == Encoding::Utf16LE ? "UTF-16LE" : "UTF-16BE", "UTF-8", false, 2);
      out = r ? *r : std::string();
      break;
    }
    case Encoding::Utf8Bom:
      out = IsValidUtf8(body) ? std::string(body) : ByLine(body, [](std::string_view line, std::string& to) {
        if (IsValidUtf8(line)) {
          to += line;
        } else if (auto legacy = Run(line, "GB18030", "UTF-8", true, 1)) {
          to += *legacy;
        } else {
          to += RepairUtf8(line);
        }
      });
      break;
    case Encoding::Utf8:
    case Encoding::Gb18030:
      // Without a mark only plain ASCII is known to be UTF-8: legacy text in the old code page is often
      // valid UTF-8 by chance ("模式1" in GB18030 reads as "ģʽ1"), so any other byte means the legacy
      // code page. The system marks every non-ASCII file it writes.
      if (IsAscii(body)) {
        e = Encoding::Utf8;
        out = std::string(body);
        break;
      }
      e = Encoding::Gb18030;
      out = ByLine(body, [](std::string_view line, std::string& to) {
        if (auto legacy = Run(line, "GB18030", "UTF-8", true, 1)) {
          to += *legacy;
        } else if (IsValidUtf8(line)) {
          to += line;
        } else {
          to += Gb18030ToUtf8(line);
        }
      });
      break;
  }
  if (detected != nullptr) *detected = e;
  return out;
}

std::string EncodeText(std::string_view utf8, Encoding loaded) {
  if (loaded != Encoding::Utf8Bom && IsAscii(utf8)) return std::string(utf8);
  std::string out = "\xEF\xBB\xBF";
  out += utf8;
  return out;
}

std::string_view Utf8Prefix(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t n = maxBytes;
  // Step back over continuation bytes to the start of the character that would be cut.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(start, stop - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace textcodec
