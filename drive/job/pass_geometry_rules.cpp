// The pass geometry rules (pass_geometry.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/poc_print_param.h"
#include "drive/job/pass_geometry.h"

namespace corvane::job {

namespace {

// 25.4 as the single-precision constant the width limit was divided by.
constexpr double kInchAsFloat = 25.399999618530273;

// Brings a signed result into the unsigned range: -5 becomes 0, and anything past 4294967295 stops
// there.
std::uint32_t ToU32(std::int64_t v) {
  if (v < 0) return 0;
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

// The unsigned counterpart: ToU32() would see a value beyond the signed 64-bit range as negative
// and give 0.
std::uint32_t Saturate(std::uint64_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

// Never below 1, because callers divide by the band or take a remainder with it.
std::int64_t Band(const GeometryJob& j, std::int64_t P) {
  return std::max<std::int64_t>(std::int64_t{j.I} * P, 1);
}

std::int64_t PassMode(const GeometryJob& j) { return std::max(j.passMode, 1); }

bool Flag(const std::vector<std::int32_t>& entry, std::size_t flag) {
  return flag < entry.size() && entry[flag] != 0;
}

// Returns null without a plan or for an index outside it. Otherwise the pointer leads into the
// plan itself and holds only while the plan is unchanged.
const std::vector<std::int32_t>* PlanEntry(const GeometryJob& j, std::int64_t index) {
  if (j.plan == nullptr || index < 0 || index >= static_cast<std::int64_t>(j.plan->size())) return nullptr;
  return &(*j.plan)[static_cast<std::size_t>(index)];
}

}  // namespace

// Adding 31 bits before the truncating divisions rounds up to whole groups of 32 bits: 33 one-bit
// pixels give 64 / 8 = 8 bytes, while 32 give 63 / 8 = 7, cut to 4.
std::uint32_t PaddedRowBytes(std::uint64_t pixels, std::uint64_t bits) {
  return Saturate((pixels * bits + 31) / 8 / 4 * 4);
}

bool WidensDots(int headType) {
  switch (headType) {
    case 257:
    case 259:
    case 260:
    case 513:
    case 514:
      return true;
    default:
      return false;
  }
}

// passDivisor is P in each case. When 720 dpi equals the grating and P is 4, combin is 2 and the
// override becomes 2; with P of 2 combin is also 2, but the override stays as passed in.
HorCombin CalculateHorCombin(const GeometryJob& j, int divisorOverride) {
  HorCombin r;
  r.divisorOverride = divisorOverride;
  r.passDivisor = ToU32(j.P);
  if (!j.horCombin) return r;
  const std::uint32_t X = j.xDpi, G = j.grating;
  if (X == G && j.P == 2)
    r.combin = 2;
  else if (X == G || X == G / 2)
    r.combin = ToU32(j.P / 2);
  else
    r.combin = 1;
  if (X == 720 && j.P != 2) r.divisorOverride = 2;
  return r;
}

// Merging double heads joins the two parts of modes 1 and 2 and doesn't affect the count for mode
// 4.
int PartCount(const GeometryJob& j) {
  if (j.dataMode == 4) return 4;
  if ((j.dataMode == 1 || j.dataMode == 2) && !j.doubleHeadMerge) return 2;
  return 1;
}

// With 320 rows in use, 2 head groups, no adjustment, I = 2 and a divisor of 3, U is 640 and the
// band 6, so L = 640 / 6 = 106 and T = 2 * 106 * 3 = 636. The 4 rows that don't fill a band drop
// out of T. A whole band takes all 640 for both.
PrintDataLines CalculatePrintDataLine(const GeometryJob& j, std::uint32_t passDivisor) {
  PrintDataLines r;
  const std::int64_t IP = Band(j, passDivisor);
  const std::int64_t U = std::max<std::int64_t>(
      std::int64_t{j.rowsInUse} * j.headGroups - static_cast<std::int64_t>(j.adjustRows), 0);
  const std::int64_t L = j.wholeBand ? U : U / IP;
  const std::int64_t T = j.wholeBand ? U : std::int64_t{j.I} * L * passDivisor;
  const std::int64_t f = j.featherLines,
                     fPerPass = static_cast<std::int64_t>(static_cast<std::uint32_t>(f) /
                                                          static_cast<std::uint32_t>(PassMode(j)));
  r.nozzleRows = Saturate(std::uint64_t{j.rowsPerHead} * j.headGroups);
  r.passLines = ToU32(T);
  const int parts = PartCount(j);
  if (parts > 1) {
    // Four parts take half the pass lines each, as the two of a two-part pass do.
    const std::int64_t half = T / 2, q = half / IP;
    // For T = 636 and a band of 6, half is 318 and q is 53. With 12 feather lines at pass mode 4
    // the part step is 53 - 3 = 50 and its feather lines are 62.
    for (int k = 0; k < parts; ++k) {
      r.partLines[k] = static_cast<int>(half);
      r.partStep[k] = static_cast<int>(j.feathering ? q - fPerPass : q);
      r.partFeatherLines[k] = static_cast<int>(j.feathering ? r.partStep[k] + f : q);
      r.partPassLines[k] = ToU32(std::int64_t{j.I} * q * passDivisor);
    }
    r.stepLines = r.featherLines = static_cast<int>(L);
    r.firstPartStep = r.partStep[0];
    r.lastPartStep = r.partStep[parts - 1];
    return r;
  }
  std::int64_t u = L, withFeather = L;
  // The feather overlap is spread over the passes: L = 106 with 12 lines at pass mode 4 becomes a
  // step of 103 and a feathered height of 115.
  if (j.feathering && !j.wholeBand) {
    u = L - fPerPass;
    withFeather = u + f;
  } else if (j.feathering) {
    // A whole band advances in one step, so the full overlap comes off at once, while withFeather
    // remains L.
    u = L - f;
  }
  r.stepLines = static_cast<int>(u);
  r.featherLines = static_cast<int>(withFeather);
  r.firstPartStep = r.lastPartStep = static_cast<int>(u);
  return r;
}

// The cases exclude each other and the first that applies wins: a regional print ignores the width
// limit, and a limited width ignores the repeats, tile and seamless columns.
RowGeometry CalculateSourceWidth(const GeometryJob& j, const GeometryUnits& u) {
  std::uint64_t W = j.imageWidth;
  if (j.regional) {
    W = j.realRight > j.realLeft ? j.realRight - j.realLeft : 0;
  } else if (j.widthLimitMM > 0) {
    // The limit is cut to tenths of a pixel and then to whole pixels: 100 mm at 720 dpi give 28346
    // tenths and 2834 pixels.
    const double tenths = std::trunc(static_cast<double>(j.widthLimitMM) / kInchAsFloat * j.xDpi * 10.0);
    W = tenths > 0 ? static_cast<std::uint64_t>(tenths) / 10 : 0;
  } else if (j.xPrintNum > 1) {
    const auto gap = static_cast<std::int64_t>(std::trunc(u.XMMToPixel(j.xPrintSpaceMM)));
    const std::int64_t n = j.xPrintNum;
    // Three copies of 1000 pixels have two gaps; at 50 pixels each that makes 3100.
    W = ToU32(std::int64_t{j.imageWidth} * n + (n - 1) * gap);
  } else if (j.rightTile) {
    W = ToU32(std::int64_t{j.imageWidth} + j.rightTilePixels);
  } else if (j.verSeamless) {
    W = ToU32(std::int64_t{j.imageWidth} + j.verSeamlessColumns);
  }
  RowGeometry r;
  r.width = Saturate(W);
  r.rowBytes = PaddedRowBytes(r.width, j.sourceBits);
  return r;
}

RowGeometry CalculatePartColorInfo(const GeometryJob& j, int dotBits, std::uint32_t width) {
  RowGeometry r;
  const std::uint64_t N = std::uint64_t{j.headGroups} * j.rowsPerHead;
  r.nozzleRows = static_cast<int>(Saturate(N));
  r.width = width;
  r.rowBytes = PaddedRowBytes(width, static_cast<std::uint64_t>(std::max(dotBits, 0)));
  r.passSize = Saturate(std::uint64_t{j.channelsPerGroup} * r.rowBytes * N);
  return r;
}

RowGeometry CalculateColorBarInfo(const GeometryJob& j, int dotBits, std::uint32_t widthWithoutBar,
                                  std::uint32_t multiple, int nozzleRows, std::uint32_t width) {
  std::uint64_t W = width;
  if (j.colorBarSides != 0) {
    // A bar of 4 colours at 20 pixels with a gap of 40 takes 120 pixels, added once for one side
    // and twice for both.
    const std::int64_t bar = std::int64_t{j.colorBarWidth} * j.colorBarColours + j.colorBarGap;
    if ((j.colorBarSides & 3) == 3)
      W = ToU32(std::int64_t{widthWithoutBar} + 2 * bar);
    else if ((j.colorBarSides & 3) != 0)
      W = ToU32(std::int64_t{widthWithoutBar} + bar);
  }
  // Rounds up with or without a bar: 1001 becomes 1024 for a multiple of 32. The row bytes below
  // depend on the rounded width.
  if (multiple != 0) W = (W + multiple - 1) / multiple * multiple;
  RowGeometry r;
  r.width = Saturate(W);
  r.nozzleRows = nozzleRows;
  r.rowBytes = PaddedRowBytes(r.width, static_cast<std::uint64_t>(std::max(dotBits, 0)));
  r.passSize = Saturate(std::uint64_t{j.channelsPerGroup} * r.rowBytes *
                        static_cast<std::uint64_t>(std::max(nozzleRows, 0)));
  return r;
}

bool NeedsBitBuffer(const GeometryJob& j, int dotBits) {
  return WidensDots(j.headType) && j.sourceBits == 1 && dotBits == 2;
}

double CalculateSetpBase(const GeometryJob& j, int baseStep, const GeometryUnits& u) {
  const bool feather = j.feathering && j.printType == 0;
  double s = 0;
  if (j.wholeBand) {
    s = feather ? static_cast<double>(std::int64_t{baseStep} - j.featherLines) : baseStep;
  } else {
    // A base step of 640 at pass mode 4 gives 160 lines, less 32 / 4 = 8 when 32 lines are
    // feathered.
    std::int64_t lines = j.passMode > 1 ? std::int64_t{baseStep} / j.passMode : baseStep;
    if (feather)
      lines -= static_cast<std::uint32_t>(j.featherLines) / static_cast<std::uint32_t>(PassMode(j));
    s = static_cast<double>(lines);
  }
  // The pixel offset goes in before the conversion and is converted with the step; the pulse
  // offset is added to the finished pulses.
  s += j.stepOffsetPixels;
  const double pulses = j.machineType == kRotaryMachine ? u.XPixelToPulse(s) : u.YPixelToPulse(s);
  return pulses + j.stepOffsetPulses;
}

PrintEdge CalculatePrintEdge(const GeometryJob& j, std::uint32_t w, std::uint32_t fcbEdgeBegin,
                             std::uint32_t fcbStartPos, std::uint32_t fcbBackPrintEndPos,
                             std::uint32_t fcbBackPrintEdgeBegin, const GeometryUnits& u) {
  const double A = j.acceMM, S0 = j.xStartMM;
  const bool flash = j.flashTankMode == 1 || j.flashTankMode == 2;
  // The run covers the image plus the acceleration distance, twice or, in flash-tank modes 1 and
  // 2, once, and is cut to whole millimetres. The cap keeps the width positive as a signed value.
  const double X = std::trunc(
      u.XPixelToMM(static_cast<std::int32_t>(std::min<std::uint32_t>(w, 0x7FFFFFFF))) + (flash ? A : 2 * A));
  const std::int32_t lastColumn = u.XPixelToOptic(static_cast<double>(w) - 1);
  PrintEdge r;
  r.runWidthMM = X;
  std::int64_t start = 0, end = 0;
  // The rotary machine is tested first, so its start ignores the flash-tank mode, and its data
  // begins at S0 without an acceleration distance ahead of it.
  if (j.machineType == kRotaryMachine) {
    r.startMM = S0;
    r.end = S0 + X;
    start = u.XMMToOptic(S0);
    end = start + lastColumn;
  } else if (j.flashTankMode == 1) {
    r.startMM = fcbStartPos;
    r.end = fcbEdgeBegin + X;
    start = u.XMMToOptic(fcbEdgeBegin);
    end = start + lastColumn;
  } else if (j.flashTankMode == 2) {
    // The end of a flash-tank mode 2 run is a grating position, not millimetres.
    r.startMM = S0;
    r.end = u.XMMToOptic(fcbBackPrintEndPos);
    start = u.XMMToOptic(S0 + A);
    end = u.XMMToOptic(fcbBackPrintEdgeBegin);
  } else {
    r.startMM = S0;
    r.end = S0 + X;
    start = u.XMMToOptic(S0 + A);
    end = start + lastColumn;
  }
  r.dataStart = static_cast<std::uint32_t>(start);
  r.dataEnd = static_cast<std::uint32_t>(end);
  return r;
}

// A pass of 636 lines with 115 feather lines gets a lead-in of 521. The whole lead-in stops at 0,
// while the part lead-ins keep a negative difference.
StartLine CalculateStartLine(std::uint32_t passLines, int featherLines, const int (&partLines)[4],
                             const int (&partCount)[4]) {
  StartLine s;
  s.leadIn = ToU32(std::int64_t{passLines} - featherLines);
  for (int k = 0; k < 4; ++k) s.partLeadIn[k] = std::int64_t{partLines[k]} - partCount[k];
  return s;
}

// With I = 2 and P = 3, n % 6 is returned as it is, or as 0, 0, 0, 1, 1, 1 in four-part mode. For
// P outside 2 to 4 the previous number is counted on and wraps at I.
int CalculateVerInterpolationNum(const GeometryJob& j, int n, int v) {
  const int I = std::max(j.I, 1), P = j.P;
  if (j.dataMode == 4 && P >= 2 && P <= 4) return (n % (I * P)) / P;
  if (P >= 2 && P <= 4) return n % (P * I);
  return (v + 1) % I;
}

StartLineMode IsUpdataStartLineMode(const GeometryJob& j, int whiteOn, int repeatMode, int R, int w, int c,
                                    int s, int i, int k) {
  StartLineMode r;
  // F(d): still in the band's first cycle. A job with fewer passes than d takes its own count as the
  // cycle rather than dividing by zero.
  auto F = [&](int d) {
    // With 40 passes, d = 2 and pass mode 4 the cycle is 20, so counts 0 to 2 and 20 to 22 give 1
    // and the rest 0.
    std::int64_t cycle = d > 0 ? j.totalPasses / d : 0;
    if (cycle <= 0) cycle = j.totalPasses;
    const std::int64_t at = cycle > 0 ? j.passCounts % cycle : j.passCounts;
    return at < std::int64_t{j.passMode} - 1 ? 1 : 0;
  };
  if (!whiteOn) {
    r.mode = j.passesConsumed - 1 < std::int64_t{j.P} * j.I - 1 ? 1 : 0;
    return r;
  }
  if (repeatMode == 1 && R == 1) {
    if (w == 0 && c == 0)
      r.mode = F(1);
    else if (j.whitePresent && s >= w - 1)
      r.mode = F(1);
    else if (!j.varnishPresent)
      r.mode = 2;
    else if (s >= c - 1 && c != 1)
      r.mode = F(1);
    else
      r.mode = c == 1 && w == 0 ? F(1) : 2;
    return r;
  }
  if (repeatMode == 1) {
    if ((w == 1 && c == 1) || (w == 1 && c == 0) || (w == 0 && c == 1)) {
      r.mode = F(R);
      return r;
    }
    const std::vector<std::int32_t>* e = PlanEntry(j, std::int64_t{i} + k);
    r.planMissing = e == nullptr;
    // Flags 2 and 4 are tested before 3 and 5, so a step with both kinds follows w. At w = 3 the
    // mode is 2 for k = 0 and 1, and F(R) decides at k = 2.
    if (e != nullptr && (Flag(*e, 2) || Flag(*e, 4)))
      r.mode = k < w - 1 ? 2 : F(R);
    else if (e != nullptr && (Flag(*e, 3) || Flag(*e, 5)))
      r.mode = k < c - 1 ? 2 : F(R);
    else
      r.mode = F(R);
    return r;
  }
  if (repeatMode == 2) {
    r.mode = s < w - 1 ? 2 : F(R);
    return r;
  }
  r.mode = F(w);
  return r;
}

// Mode 1 uses up the blank lead-in, mode 0 moves the reading on, and mode 2 changes nothing.
// Whole-band printing without parts ignores the mode and goes by the consumed passes.
void UpdataStartLine(const GeometryJob& j, int mode, int L, const int (&partStep)[4], StartLine& s) {
  const bool parts = (j.dataMode == 1 || j.dataMode == 2 || j.dataMode == 4) && !j.doubleHeadMerge;
  if (parts) {
    const int count = j.dataMode == 4 ? 4 : 2;
    if (mode == 1) {
      for (int k = 0; k < count; ++k)
        s.partLeadIn[k] = std::max<std::int64_t>(s.partLeadIn[k] - partStep[k], 0);
      s.readLine = 0;
    } else if (mode == 0) {
      for (int k = 0; k < count; ++k)
        s.partReadLine[k] = ToU32(std::int64_t{s.partReadLine[k]} + partStep[k]);
      s.readLine = ToU32(std::int64_t{s.readLine} + partStep[0]);
    }
    return;
  }
  if (j.wholeBand) {
    if (j.passesConsumed % Band(j, j.P) == 0) s.readLine = ToU32(std::int64_t{s.readLine} + L);
    return;
  }
  // The lead-in ends at 0 rather than wrapping: 521 in steps of 103 goes 418, 315, 212, 109, 6, 0.
  if (mode == 1)
    s.leadIn = ToU32(std::int64_t{s.leadIn} - L);
  else if (mode == 0)
    s.readLine = ToU32(std::int64_t{s.readLine} + L);
}

InkMarks ClearNoPrintData(const GeometryJob& j, int position, std::uint8_t* pass, std::uint32_t y,
                          std::uint32_t rows) {
  enum Mark { kColour, kWhite, kVarnish };
  struct Group {
    std::uint32_t blocks;
    std::size_t flagA, flagB;  // flagB 0: one flag
    Mark mark;
    std::size_t minEntry;  // looked at only when the entry is longer than this
  };
  // The order must match the channel order in the buffer, since each group's offset is the sum of
  // the blocks before it. An entry too short to hold flag 6, 7 or 8 leaves that group neither
  // cleared nor marked.
  const Group groups[] = {{j.colourBlocks, 1, 0, kColour, 0},   {j.whiteBlocks, 2, 4, kWhite, 0},
                          {j.varnishBlocks, 3, 5, kVarnish, 0}, {j.kind11Blocks, 6, 0, kVarnish, 6},
                          {j.kind12Blocks, 7, 0, kVarnish, 7},  {j.kind13Blocks, 8, 0, kVarnish, 8}};
  InkMarks m;
  auto set = [&](Mark mark) { (mark == kColour ? m.colour : mark == kWhite ? m.white : m.varnish) = true; };
  const std::vector<std::int32_t>* e = PlanEntry(j, position);
  const std::uint64_t blockBytes = std::uint64_t{y} * rows;
  std::uint64_t at = 0;
  for (const Group& g : groups) {
    if (e == nullptr) {
      m.planMissing = true;
      if (g.blocks > 0) set(g.mark);
    } else if (e->size() > g.minEntry) {
      const bool printed = Flag(*e, g.flagA) || (g.flagB != 0 && Flag(*e, g.flagB));
      if (printed)
        set(g.mark);
      else if (pass != nullptr && g.blocks > 0)
        std::memset(pass + at * blockBytes, 0, static_cast<std::size_t>(g.blocks * blockBytes));
    }
    // Groups that were kept or skipped count too, or later groups would clear the wrong channels.
    at += g.blocks;
  }
  m.bits = ((m.colour || m.white) ? 1u : 0u) | (m.varnish ? 2u : 0u);
  return m;
}

}  // namespace corvane::job
