// The statistics arithmetic (see ravelin_accounting.h).
#include "statistics/ravelin_accounting.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/locale_free.h"
#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "statistics/dot_count.h"

namespace ravelin {
namespace {

// Turns a job's task record, blocks of print data and the running time text into the volumes,
// areas and texts that the statistics add up. ReadJobImage copies the image header out of the
// record, and both size calculations start from that copy. Ink goes from a dot mode through
// DropVolumesForDotMode into BlockInk, while PrintedArea scales the size from JobPrintSize by the
// passes done. The functions keep no state between calls, so order matters only where one result
// feeds the next.
constexpr double kMmPerInch = 25.4;
constexpr double kPicolitreToMillilitre = 1e-9;

}  // namespace

// The header lies in the record as raw bytes, so it is copied into a real struct instead of being
// cast, which avoids alignment and aliasing trouble. The build stops if the two sizes ever differ.
JobImage ReadJobImage(const __PRINT_TASK_INFO& task) {
  _VUNT_Prn_Image_Info h;
  static_assert(sizeof h == sizeof task.byPrnFileHeader);
  std::memcpy(&h, task.byPrnFileHeader, sizeof h);
  // The initialisation is positional, so this order must follow the members of JobImage; the dot
  // mode travels in the first reserved word.
  return {h.dwXDpi, h.dwYDpi, h.dwBytesPerLine, h.dwHeight, h.dwWidth, h.dwReserved[0]};
}

std::uint32_t BitsPerPixel(const JobImage& image) {
  if (image.width == 0) return 0;
  // Widened to 64 bits so that the multiplication by 8 cannot wrap. The remainder is dropped: 126
  // bytes for 1001 pixels are 1008 bits and give 1.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(image.bytesPerLine) * 8 / image.width);
}

DropVolumes DropVolumesForDotMode(std::uint32_t dotMode) {
  switch (dotMode) {
    case 1:
      return {21.0, 14.0, 7.0, 7.0};
    case 3:
      return {7.0, 3.0, 1.5, 1.5};
    default:
      return {14.0, 7.0, 3.0, 3.0};
  }
}

double BlockInk(const std::uint8_t* data, std::size_t length, bool oneBit, const DropVolumes& v) {
  if (oneBit)
    return static_cast<double>(dotcount::CountSetBits(data, length)) * v.one * kPicolitreToMillilitre;
  const dotcount::TwoBitCounts c = dotcount::CountTwoBit(data, length);
  // At 14/7/3 picolitres, 1000 full, 500 high and 200 low pixels give 14000 + 3500 + 600 = 18100
  // pL, or 0.0000181 mL.
  return (static_cast<double>(c.full) * v.large + static_cast<double>(c.high) * v.medium +
          static_cast<double>(c.low) * v.small) *
         kPicolitreToMillilitre;
}

PrintSize JobPrintSize(const __PRINT_TASK_INFO& task) {
  const JobImage img = ReadJobImage(task);
  if (img.xDpi == 0 || img.yDpi == 0) return {};
  const __TASK_PARAM_TO_PRINT& p = task.stTaskParam;
  const double x = img.xDpi, y = img.yDpi;
  double w = 0, h = 0;
  if (p.bRegionalPrint) {
    // The edges are unsigned; their differences are taken as unsigned 32-bit values.
    w = static_cast<double>(static_cast<std::uint32_t>(p.dwRealPrintRight - p.dwRealPrintLeft));
    h = static_cast<double>(static_cast<std::uint32_t>(p.dwRealPrintBottom - p.dwRealPrintTop));
  } else if (p.nXPrintNum > 1 || p.nYPrintNum > 1) {
    w = (img.width + p.dbXPrintSpace) * p.nXPrintNum;
    h = (img.height + p.dbYPrintSpace) * p.nYPrintNum;
  } else {
    w = img.width;
    h = img.height;
  }
  // Pixels over dots per inch are inches, then millimetres, then metres: 7200 pixels at 720 dpi
  // give 0.254 m.
  return {w / x * kMmPerInch / 1000.0, h / y * kMmPerInch / 1000.0, true};
}

JobArea PrintedArea(const PrintSize& size, int passCount, int passMode) {
  if (!size.known || passMode <= 0) return {};
  // The passes printed run past the pass mode on an image taller than one band: the image's area is as
  // much as can have been printed, and the unprinted rest never goes negative.
  const double image = size.width * size.height;
  // For an image of 2 m² in 4 passes, 3 passes give 1.5 and 6 passes still give 2. The
  // multiplication by a double comes first, so the two counts are never divided as integers.
  return {std::clamp(image * passCount / passMode, 0.0, image), true};
}

std::optional<double> JobTotalArea(const __PRINT_TASK_INFO& task) {
  const JobImage img = ReadJobImage(task);
  if (img.xDpi == 0 || img.yDpi == 0) return std::nullopt;
  const __TASK_PARAM_TO_PRINT& p = task.stTaskParam;
  const double x = img.xDpi, y = img.yDpi;
  double w = 0, h = 0;
  if (p.bRegionalPrint) {
    w = static_cast<double>(static_cast<std::uint32_t>(p.dwRealPrintRight - p.dwRealPrintLeft));
    h = static_cast<double>(static_cast<std::uint32_t>(p.dwRealPrintBottom - p.dwRealPrintTop));
  } else if (p.nXPrintNum > 1 || p.nYPrintNum > 1) {
    // The tile spacings are millimetres, turned into whole pixels.
    const double xGap = static_cast<double>(static_cast<std::int64_t>(x * p.dbXPrintSpace / kMmPerInch));
    const double yGap = static_cast<double>(static_cast<std::int64_t>(y * p.dbYPrintSpace / kMmPerInch));
    // n tiles have n - 1 gaps: 3 tiles of 1000 pixels with gaps of 20 take 2 × 20 + 3000 = 3040
    // pixels.
    w = (static_cast<double>(p.nXPrintNum) - 1) * xGap + static_cast<double>(p.nXPrintNum) * img.width;
    h = (static_cast<double>(p.nYPrintNum) - 1) * yGap + static_cast<double>(p.nYPrintNum) * img.height;
  } else {
    w = img.width;
    h = img.height;
  }
  return w / (x / kMmPerInch) * h / (y / kMmPerInch) / 1000000.0;
}

std::string AddPrintTime(std::string_view text, std::uint32_t elapsedMs) {
  // The numbers before "D", between "D:" and "H", "H:" and "M", "M:" and "S"; a missing one is 0.
  constexpr char kMarkers[4] = {'D', 'H', 'M', 'S'};
  std::int64_t v[4] = {};
  std::size_t from = 0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t at = text.find(kMarkers[k], from);
    // The search position moves only past a marker that was found, so a missing letter leaves its
    // number 0 and the next letter is looked for from the same place. An empty text therefore
    // counts as no time at all.
    if (at == std::string_view::npos) continue;
    std::string_view piece = text.substr(from, at - from);
    if (!piece.empty() && piece.front() == ':') piece.remove_prefix(1);
    // The text was written with "%d"; a hand-edited giant stays inside 32 bits, so nothing overflows.
    v[k] = std::clamp<std::int64_t>(localefree::ParseLeadingInt64(piece),
                                    std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
    from = at + 1;
  }
  std::int64_t& d = v[0];
  std::int64_t& h = v[1];
  std::int64_t& m = v[2];
  std::int64_t& s = v[3];
  std::uint32_t e = elapsedMs;
  // Each unit takes its whole part and leaves the remainder to the next: 90061000 ms add 1 day, 1
  // hour, 1 minute and 1 second.
  d += e / 86400000u;
  e %= 86400000u;
  h += e / 3600000u;
  e %= 3600000u;
  m += e / 60000u;
  e %= 60000u;
  s += e / 1000u;  // the rest below a second is dropped
  // The carries must run from seconds upwards, since each can push the next over its limit:
  // 0D:23H:59M:59S plus 1500 ms passes through 60 seconds, 60 minutes and 24 hours to 1D:0H:0M:0S.
  if (s >= 60) {
    m += s / 60;
    s %= 60;
  }
  if (m >= 60) {
    h += m / 60;
    m %= 60;
  }
  if (h > 23) {
    d += h / 24;
    h %= 24;
  }
  return localefree::FormatInt(d) + "D:" + localefree::FormatInt(h) + "H:" + localefree::FormatInt(m) +
         "M:" + localefree::FormatInt(s) + "S";
}

// LoadParamFile finds a job's table row by comparing this text with the stored names, so a change
// of format would part new jobs from the totals already on file.
std::string ResolutionName(std::uint32_t xDpi, std::uint32_t yDpi) {
  return localefree::FormatInt(static_cast<std::int32_t>(xDpi)) + "*" +
         localefree::FormatInt(static_cast<std::int32_t>(yDpi));
}

}  // namespace ravelin
