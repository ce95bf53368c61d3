// What the task list takes from a print file and how it shows a task: the header read by its first
// word into the 64-byte form (prn::ConvertHeader is the one conversion), the pass mode of the header's
// resolution, the tiling of an image under a width limit, and the texts of a task's row. Plain
// functions, so that every intake path and the fuzz target share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/print_task_info.h"
#include "common/prn_header.h"

namespace tasklist {

// The record's text fields are 260 bytes with their terminating zero.
inline constexpr std::size_t kTaskTextSize = 260;

// True when the path and its picture path (".bmp" appended) fit the record whole: a path cut to fit
// would name another file, which a later delete could remove.
bool PathFitsTask(const std::string& path);

enum class HeaderRead {
  Ok,          // the header is in the 64-byte form; bytes the file lacks count as zero
  Unopenable,  // missing, unreadable, or not a regular file
  TooShort,    // fewer than 4 bytes: no first word
  ReadError,   // the read after the first word failed
};

// Reads `size` bytes at `offset` into buffer: the bytes read (fewer at the end), or -1 on an error.
using ReadAt = std::function<long(std::uint64_t offset, void* buffer, std::size_t size)>;

// The first word, then the whole header of its dialect from the start, converted to the 64-byte form.
HeaderRead ReadPrintHeader(const ReadAt& readAt, std::uint8_t (&header64)[64]);
// The same from a file, opened without waiting (a pipe or device never blocks the UI thread).
HeaderRead ReadPrintHeaderFile(const std::string& path, std::uint8_t (&header64)[64]);

// The task's header as the canonical record.
_VUNT_Prn_Image_Info HeaderOf(const __PRINT_TASK_INFO& task);

// "Pass_0" of the header's resolution section ("%dx%d") in <program folder>/config/CfDpiDef.ini; 0
// when the file, the section or the key is missing.
std::int32_t FirstPassMode(std::uint32_t xdpi, std::uint32_t ydpi);
// The header's pass count when "Pass_<k>" of that section names it for some k from "ModeNum" (or one
// below it) down to 0, else "Pass_0".
std::uint32_t MatchedPassMode(std::uint32_t xdpi, std::uint32_t ydpi, std::uint32_t passes,
                              bool fromBelowCount);

// Copies of an image under a width limit in mm: (limit / 25.4 x dpi) / extent, and its integer part.
// No limit, or an extent of 0, gives one copy; the count is held within the int range.
struct Tiles {
  std::int32_t count = 1;
  double exact = 1.0;
};
Tiles TileCount(std::int32_t limitMm, std::uint32_t dpi, std::uint32_t extent);

std::int32_t SaturatingProduct(std::int32_t a, std::int32_t b);

// Pixels in whole mm at a resolution (the divisor in single precision, truncated); 0 at 0 dpi.
std::int32_t SizeMm(std::uint32_t pixels, std::uint32_t dpi);

// Row texts.
std::string ResolutionText(const _VUNT_Prn_Image_Info& h);  // "720 x 600"
std::string SizeText(const _VUNT_Prn_Image_Info& h);        // "352mm x 84mm"
std::string ClockText(std::int64_t seconds);                // local "hh:mm:ss" of a time stamp
std::string SpanText(std::int64_t seconds);                 // "hh:mm:ss", hours within the day
std::string CopiesText(std::int32_t done, std::int32_t total);
// The print list's copies column: done/total, with the repeat and cycle counts where they apply.
std::string CopiesColumnText(const __TASK_PARAM_TO_PRINT& p);

// Machine types 5, 10 and 15, whose tasks belong to a work station (nPropertyPage).
inline bool IsStationMachine(std::int32_t type) { return type == 5 || type == 10 || type == 15; }

// Now, as the record's time stamps keep it (seconds since 1970, on the process clock).
std::int64_t NowSeconds();

}  // namespace tasklist
