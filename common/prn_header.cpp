// Header dialect recognition and conversion, and section sizes of print files.
#include "common/prn_header.h"

#include <cstdio>
#include <cstring>

namespace prn {
namespace {

// Translates four on-disk header layouts to and from one canonical record, and works out section
// file names, counts and sizes. A reader passes the file's first word to DialectOf, has HeaderSize
// bytes ready and calls ConvertHeader; EncodeHeader walks the same offset tables the other way.
// Neither is told the buffer's length, so the caller must provide enough room. Outside dialect 1,
// fields are handled byte by byte as little-endian, so buffers need no alignment.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Offsets of the canonical fields in each non-canonical dialect (-1: absent).
struct DialectLayout {
  int xdpi, ydpi, bytesPerLine, height, width, colours, bits, passes;
};
constexpr DialectLayout kDialect2{4, 8, 12, 16, 20, 28, 32, 36};
constexpr DialectLayout kDialect3{24, 28, 36, 12, 8, 16, 20, 44};
// The -1 entries would point before the buffer, so both users of the table branch on dialect 4
// before touching them.
constexpr DialectLayout kDialect4{4, 8, 12, 16, 20, -1, -1, -1};  // colours: u16 at 28

}  // namespace

int DialectOf(std::uint32_t magic) {
  if (magic == kMagicVunt) return 1;
  if (magic == kMagicZudo) return 3;
  if (magic == kMagicWekt) return 4;
  // No word is rejected, so a result of 2 does not prove that the file is a print file.
  return 2;
}

std::uint32_t HeaderSize(int dialect) {
  switch (dialect) {
    case 1: return 64;
    case 2: return 48;
    case 3: return 84;
    case 4: return 48;
    default: return 0;
  }
}

_VUNT_Prn_Image_Info ConvertHeader(int dialect, const std::uint8_t* b) {
  _VUNT_Prn_Image_Info h;
  if (dialect == 1) {
    // Dialect 1 has the record's own layout, so its bytes are copied unchanged, in host byte
    // order.
    std::memcpy(&h, b, sizeof h);
    return h;
  }
  const DialectLayout& d = dialect == 3 ? kDialect3 : dialect == 4 ? kDialect4 : kDialect2;
  h.dwMagic = U32(b);
  h.dwXDpi = U32(b + d.xdpi);
  h.dwYDpi = U32(b + d.ydpi);
  h.dwBytesPerLine = U32(b + d.bytesPerLine);
  h.dwHeight = U32(b + d.height);
  h.dwWidth = U32(b + d.width);
  if (dialect == 4) {
    h.dwColorNum = static_cast<std::uint32_t>(b[28]) | static_cast<std::uint32_t>(b[29]) << 8;
    h.dwBitsPerPixel = 2;
    h.dwPassNum = 0;
  } else {
    h.dwColorNum = U32(b + d.colours);
    h.dwBitsPerPixel = U32(b + d.bits);
    h.dwPassNum = U32(b + d.passes);
  }
  return h;
}

std::size_t EncodeHeader(int dialect, const _VUNT_Prn_Image_Info& h, std::uint8_t* out) {
  const std::uint32_t size = HeaderSize(dialect);
  // Zeroes the gaps no field covers, such as bytes 24 to 27 and 40 to 47 of dialect 2.
  std::memset(out, 0, size);
  if (dialect == 1) {
    std::memcpy(out, &h, sizeof h);
    return size;
  }
  const DialectLayout& d = dialect == 3 ? kDialect3 : dialect == 4 ? kDialect4 : kDialect2;
  // A dialect-2 file may start with any word but those of the other dialects.
  const std::uint32_t magic2 = DialectOf(h.dwMagic) == 2 ? h.dwMagic : 0;
  // A record carrying another dialect's magic gets 0 when written as dialect 2, so that DialectOf
  // still answers 2 on reading it back.
  Put32(out, dialect == 3 ? kMagicZudo : dialect == 4 ? kMagicWekt : magic2);
  Put32(out + d.xdpi, h.dwXDpi);
  Put32(out + d.ydpi, h.dwYDpi);
  Put32(out + d.bytesPerLine, h.dwBytesPerLine);
  Put32(out + d.height, h.dwHeight);
  Put32(out + d.width, h.dwWidth);
  if (dialect == 4) {
    // Only the low 16 bits of the colour count survive; bit depth and pass count are not written
    // and read back as 2 and 0.
    out[28] = static_cast<std::uint8_t>(h.dwColorNum);
    out[29] = static_cast<std::uint8_t>(h.dwColorNum >> 8);
  } else {
    Put32(out + d.colours, h.dwColorNum);
    Put32(out + d.bits, h.dwBitsPerPixel);
    Put32(out + d.passes, h.dwPassNum);
  }
  return size;
}

std::optional<std::uint32_t> DataBitDepth(const _VUNT_Prn_Image_Info& h) {
  if (h.dwWidth == 0) return std::nullopt;
  // Widened before the multiplication, which could overflow 32 bits. Row padding counts too: 4
  // bytes for 3 pixels give 32 / 3 = 10.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(h.dwBytesPerLine) * 8 / h.dwWidth);
}

std::string SectionFileName(const std::string& jobPath, int section) {
  char number[16];
  // Three digits are a minimum: 7 gives "007", 1000 gives "1000".
  std::snprintf(number, sizeof number, "%03d", section);
  return jobPath + "~section" + number + ".emp";
}

std::uint32_t SectionCount(std::uint32_t height, std::uint32_t linesPerSection) {
  if (linesPerSection == 0) return 0;
  // The 64-bit sum cannot wrap. 600 lines in sections of 256 give 855 / 256 = 3.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(height) + linesPerSection - 1) /
                                    linesPerSection);
}

std::uint64_t CompleteSectionSize(std::uint32_t k, std::uint32_t height, std::uint32_t linesPerSection,
                                  std::uint32_t headerSize, std::uint64_t rowBytes) {
  const std::uint32_t n = SectionCount(height, linesPerSection);
  const std::uint64_t first = static_cast<std::uint64_t>(k) * linesPerSection;
  std::uint64_t lines = linesPerSection;
  // With 600 lines in sections of 256, section 2 starts at 512 and holds 88. Testing first <
  // height keeps the subtraction from wrapping; a k past the end gets a full section's size.
  if (k + 1 >= n && first < height) lines = height - first;  // the last (or only) section
  return (k == 0 ? headerSize : 0) + lines * rowBytes;
}

}  // namespace prn
