// The print file's header: the 64-byte canonical record _VUNT_Prn_Image_Info that every reader of a
// print file converts the four header dialects into, and the section-file naming of jobs that arrive
// in pieces. This is the one description of the file layout; the reader plug-in, the task list, the
// previews and the calibration prints all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#pragma pack(push, 4)
struct _VUNT_Prn_Image_Info {
  std::uint32_t dwMagic = 0;  // the file's first word, as read
  std::uint32_t dwXDpi = 0;
  std::uint32_t dwYDpi = 0;
  std::uint32_t dwBytesPerLine = 0;  // bytes of one colour row of one line
  std::uint32_t dwHeight = 0;        // lines
  std::uint32_t dwWidth = 0;         // pixels per line
  std::uint32_t dwColorNum = 0;      // colour rows per line
  std::uint32_t dwBitsPerPixel = 0;  // 1 or 2
  std::uint32_t dwPassNum = 0;       // pass count the RIP screened for
  std::uint32_t dwReserved[7] = {};  // zero in every converted header
};
#pragma pack(pop)
static_assert(sizeof(_VUNT_Prn_Image_Info) == 64);
static_assert(offsetof(_VUNT_Prn_Image_Info, dwXDpi) == 4);
static_assert(offsetof(_VUNT_Prn_Image_Info, dwBytesPerLine) == 12);
static_assert(offsetof(_VUNT_Prn_Image_Info, dwColorNum) == 24);
static_assert(offsetof(_VUNT_Prn_Image_Info, dwPassNum) == 32);
static_assert(offsetof(_VUNT_Prn_Image_Info, dwReserved) == 36);

namespace prn {

// First words of the dialects (little-endian ASCII).
inline constexpr std::uint32_t kMagicVunt = 0x746E7576;  // "vunt", dialect 1
inline constexpr std::uint32_t kMagicZudo = 0x4F44555A;  // "ZUDO", dialect 3
inline constexpr std::uint32_t kMagicWekt = 0x746B6577;  // "wekt", dialect 4

inline constexpr std::size_t kLargestHeader = 84;

// Dialect (1 to 4) of a file whose first word is magic: tested in the order 1, 3, 4; anything else is 2.
int DialectOf(std::uint32_t magic);

// Header size in bytes of a dialect (64, 48, 84, 48); 0 for an unknown dialect.
std::uint32_t HeaderSize(int dialect);

// Converts a header of the given dialect (at least HeaderSize(dialect) bytes) to the canonical form.
_VUNT_Prn_Image_Info ConvertHeader(int dialect, const std::uint8_t* bytes);

// Writes the canonical header h in the layout of a dialect (used by tests and tools that make print
// files); returns the bytes written (HeaderSize).
std::size_t EncodeHeader(int dialect, const _VUNT_Prn_Image_Info& h, std::uint8_t* out);

// Bytes of one line of all colours (two 32-bit factors always fit 64 bits).
inline std::uint64_t BytesPerLineAllColours(const _VUNT_Prn_Image_Info& h) {
  return static_cast<std::uint64_t>(h.dwColorNum) * h.dwBytesPerLine;
}
// Bytes of the whole image; nullopt when they do not fit 64 bits (a header no file can match).
inline std::optional<std::uint64_t> ImageBytes(const _VUNT_Prn_Image_Info& h) {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(h.dwHeight), BytesPerLineAllColours(h), &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

// Millimetres of a length in dots at a resolution in dpi; 0 without a resolution.
inline double Millimetres(std::uint32_t dots, std::uint32_t dpi) {
  return dpi == 0 ? 0.0 : dots / (dpi / 25.4);
}

// Bit depth as readers compute it: bytes per line × 8 / width (integer); nullopt when width is 0.
std::optional<std::uint32_t> DataBitDepth(const _VUNT_Prn_Image_Info& h);

// "%s~section%03d.emp" for a job file path.
std::string SectionFileName(const std::string& jobPath, int section);

// Number of sections of a job: ceiling(height / lines per section); 0 when lines per section is 0.
std::uint32_t SectionCount(std::uint32_t height, std::uint32_t linesPerSection);

// The complete size of section k of a job (header size h, row bytes b = colours × bytes per line).
// A job shorter than one section has section 000 complete at header + height lines.
std::uint64_t CompleteSectionSize(std::uint32_t k, std::uint32_t height, std::uint32_t linesPerSection,
                                  std::uint32_t headerSize, std::uint64_t rowBytes);

}  // namespace prn
