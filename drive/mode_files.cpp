// The job's mode files (see mode_files.h) and the print-drive operations that read them
// (corvane_config.h).
#include "drive/mode_files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/log_client.h"
#include "drive/corvane_config.h"
#include "platform/program_folder.h"
#include "ui/services.h"

namespace corvaneconfig {

namespace fs = std::filesystem;

namespace {

// The format attribute lets the compiler check the arguments against the format string. LogLine
// itself drops the message when the object has no logger, and vsnprintf cuts a longer text to
// LOG_TEXT_SIZE, terminator included.
void LogLine(const CDataProcessing& dp, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogLine(const CDataProcessing& dp, const char* format, ...) {
  if (dp.m_pLogger == nullptr) return;
  char text[LOG_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  dp.m_pLogger->WriteLog(LOG_LEVEL_ERROR, text);
}

bool Load(CIniFile& ini, const fs::path& file) {
  ini.SetFileName(file.string());
  return ini.Load(0) != 0;
}

// Indexed and Numbered build the names that the mode files use: Indexed("nColor", 1, 2) gives
// "nColor[1][2]" and Numbered("COLOR_PARITY", 3) gives "COLOR_PARITY_3".
std::string Indexed(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }
std::string Indexed(const char* name, int i, int j) {
  return Indexed(name, i) + "[" + std::to_string(j) + "]";
}
std::string Numbered(const char* name, int i) { return std::string(name) + "_" + std::to_string(i); }

std::uint32_t ChannelCount(const CDataProcessing& dp) {
  return dp.stPocPrintParam.stVersionManagerParam.dwChannelCount;
}
int PrintType(const CDataProcessing& dp) { return static_cast<int>(dp.stTaskParam.ptdPrintType); }
int MachineType(const CDataProcessing& dp) {
  return static_cast<int>(dp.stPocPrintParam.nSpecialPrinterType);
}

fs::path ConfigFile(const char* name) { return platform::ProgramFolder() / "config" / name; }

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters: 01 02 00 00 gives 513. Each byte is widened to unsigned before its shift, because a top
// byte of 128 or more would not fit a signed int after a shift by 24. Needs four readable bytes at
// p.
std::uint32_t LittleEndian32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// --- White-ink mode steps.

constexpr const char* kWhiteModeSection = "WHITE_INK_MODE_NAME";

// The key and section names that differ between the two forms of the white-ink file.
// ReadWhiteInkModeFile picks one form and reads both through the same code; the names common to
// both stay written out there.
struct WhiteInkForm {
  const char* layers;
  const char* roles;
  const char* layerSection;
  const char* backPrint;
};
constexpr WhiteInkForm kPlainForm{"nPrintCount", "nColorCount", "WHITE_INK_COLOR", "nCurBackPrint"};
constexpr WhiteInkForm kRepeatForm{"nRepeatPrintCount", "nRepeatColorCount", "REPEAT_WHITE_INK_COLOR",
                                   "nRepeatCurBackPrint"};

// Also rejects negative counts, which would become huge sizes once cast to size_t for the tables.
bool CountInRange(std::int32_t n) { return n >= 0 && n <= kWhiteInkCountLimit; }

// Rows of the repeat form's flag table.
int RepeatRows(int layers, int white, int varnish) {
  // With 3 layers and both repeats at 3 this gives 3 + 3 + 3 - 4 = 5 rows: one for each layer plus
  // one copy for each repeat. Small inputs can make the sum negative, hence the floor of 0 before
  // the caller turns it into a table size.
  const int rows = (white == 1 || varnish == 1) ? layers + varnish + white - 2 : layers + varnish + white - 4;
  return std::max(rows, 0);
}

bool HasRole(const std::vector<std::int32_t>& roles, int role) {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// Copies row `from` into the next `count` rows, never past the table; returns how many it wrote.
int RepeatRow(std::vector<std::vector<std::int32_t>>& flags, int from, int count) {
  // The caller moves its row offset by this number, so it must count rows really written: from row
  // 4 of a 6-row table, a request for 3 copies writes row 5 alone and returns 1.
  int written = 0;
  for (int r = from + 1; r <= from + count && r < static_cast<int>(flags.size()); ++r, ++written)
    flags[static_cast<std::size_t>(r)] = flags[static_cast<std::size_t>(from)];
  return written;
}

// Keeps each role count of the job only when some layer uses one of its roles.
void ApplyRoleCounts(CDataProcessing& dp) {
  // Looks at the layers' role lists, not at the flag table, so ppnLayerColors must be filled
  // before this runs.
  auto used = [&](std::initializer_list<int> roles) {
    for (const auto& layer : dp.ppnLayerColors)
      for (int r : roles)
        if (HasRole(layer, r)) return true;
    return false;
  };
  // Counts are only cleared here, never raised. Roles 2 and 4 both keep the white count, 3 and 5
  // both keep the varnish count; a mode without layers clears all six.
  if (!used({2, 4})) dp.wWhiteChannelNum = 0;
  if (!used({3, 5})) dp.nVarnishChannelNum = 0;
  if (!used({1})) dp.nColorJobNum = 0;
  if (!used({6})) dp.wSpotGroup3JobNum = 0;
  if (!used({7})) dp.wSpotGroup4JobNum = 0;
  if (!used({8})) dp.wSpotGroup5JobNum = 0;
}

}  // namespace

// ===== Close-nozzle option file.

int ReadCloseNozzleOptionFile(CDataProcessing& dp, const fs::path& file) {
  CIniFile ini;
  if (!Load(ini, file)) {
    // Only the members of the key table are cleared on this path; dwOffNozzleSeamlessEclosionLine
    // keeps the value it had.
    for (const CloseNozzleKey& k : kCloseNozzleKeys) dp.*k.member = 0;
    return 0;
  }
  constexpr const char* section = "CLOSE_NOZZLE_OPTION";
  const int sets = ini.GetInt(section, "nCloseNozzleOptionNum", 0);
  int index = dp.stPocPrintParam.nCloseNozzleOption;
  // With 2 sets in the file, a configured option 5 reads set 1. With 0 sets the index becomes -1,
  // and a key ending in "_-1" that the file does not hold yields its default.
  if (index >= sets) index = sets - 1;
  for (const CloseNozzleKey& k : kCloseNozzleKeys)
    dp.*k.member = static_cast<std::uint16_t>(ini.GetInt(section, Numbered(k.prefix, index), 0));
  dp.dwOffNozzleSeamlessEclosionLine = static_cast<std::uint32_t>(
      ini.GetInt(section, Numbered("dwOffNozzleSeamlessEclosionLine", index),
                 static_cast<std::int32_t>(kOffNozzleSeamlessEclosionLineDefault)));
  return 1;
}

int ReadCloseNozzleOptionConfigIni(CDataProcessing& dp) {
  // ReadWhiteInkModeFile overwrites wWhiteInkType with the type from its own file, so the file
  // chosen here depends on whether that read came first.
  const unsigned type = dp.stTaskParam.wWhiteInkType;
  return ReadCloseNozzleOptionFile(dp, ConfigFile(type == 4 || type == 5 ? "CNOFI1.co" : "CNOFI.co"));
}

// ===== Off-nozzle file.

void ReadOffNozzleFile(CDataProcessing& dp, const fs::path& file) {
  // Cleared before anything can fail, so each early return below leaves the off-nozzle mode off.
  dp.bCloseNozzle = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  unsigned char header[kOffNozzleHeaderBytes];
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // The byte count is tested first because the buffer is not initialised: after a short read its
  // tail holds no file data.
  if (static_cast<std::size_t>(in.gcount()) != sizeof header || std::memcmp(header, "hjkj", 4) != 0) return;
  if (LittleEndian32(header + 20) == 0) return;
  // The product can exceed any real map (and 64 bits): it is checked against the file before anything
  // is allocated.
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which the comparison below turns into 0 bytes left.
  const std::streamoff size = in.tellg();
  const std::uint64_t left = size > static_cast<std::streamoff>(sizeof header)
                                 ? static_cast<std::uint64_t>(size) - sizeof header
                                 : 0;
  // The product of two 32-bit values always fits in 64 bits; only the third factor could overflow
  // it.
  const std::uint64_t plane = std::uint64_t{LittleEndian32(header + 8)} * LittleEndian32(header + 12);
  const std::uint64_t third = LittleEndian32(header + 16);
  // Dividing avoids forming a product that might wrap. With 1000 bytes left, a plane of 300 and a
  // third dimension of 4, 1000 / 4 = 250 is less than 300, so the map is refused (it would need
  // 1200 bytes). Once past this test, plane * third is at most the bytes left.
  if (third != 0 && plane > left / third) {
    LogLine(dp, "ONHT.bat: the nozzle map runs past the end of the file; off-nozzle mode off");
    return;
  }
  const std::uint64_t bytes = plane * third;
  std::vector<std::uint8_t> map(static_cast<std::size_t>(bytes));
  // Measuring the size left the read position at the end of the file, so it goes back to just
  // behind the header.
  in.seekg(static_cast<std::streamoff>(sizeof header));
  in.read(reinterpret_cast<char*>(map.data()), static_cast<std::streamsize>(map.size()));
  if (static_cast<std::size_t>(in.gcount()) != map.size()) {
    LogLine(dp, "ONHT.bat: short nozzle map; off-nozzle mode off");
    return;
  }
  dp.POCSetCloseNozzleTable(map.data(), map.size());
  // Set last, after the table has been handed over, so the flag is never on without a map.
  dp.bCloseNozzle = 1;
}

void POCReadOffNozzleConfigFile(CDataProcessing& dp) { ReadOffNozzleFile(dp, ConfigFile("ONHT.bat")); }

// ===== Off-head file.

void ReadOffHeadFile(CDataProcessing& dp, const fs::path& file, int nMode) {
  CIniFile ini;
  if (!Load(ini, file)) return;
  constexpr const char* num = "PARAMS_CLOSE_HEAD_NUM";
  constexpr const char* names = "CLOSE_HEAD_MODE_NAME";
  // The cap of 65536 keeps the conversion to int positive and bounds the arrays allocated below.
  const int channels = static_cast<int>(std::min<std::uint32_t>(ChannelCount(dp), 1u << 16));
  int m = nMode;
  int colorMode = 0;
  if (PrintType(dp) == 8) {
    // Print type 8 ignores nMode and takes the last mode: a count of 3 selects mode 2. It is also
    // the one type that can switch colorMode on.
    m = ini.GetInt(num, "nCloseHeadNameNum", 0) - 1;
    colorMode = ini.GetInt(num, "nColorChannelMode", 0);
  } else if (PrintType(dp) == 0 && ini.GetInt(num, "nCloseHeadNameNum", 0) < 2) {
    // A normal return for print type 0 when the file lists fewer than two modes: no member has
    // been changed yet.
    return;
  }
  dp.wHeadsPerColor = static_cast<std::uint16_t>(ini.GetInt(names, Indexed("wHeadGroupNums", m), 0));
  const int processed = ini.GetInt(names, Indexed("nProcessDataNozzleChannel", m), 0);
  const int real = ini.GetInt(num, "nRealNozzleChannel", 0);
  // Both counts index channel-count arrays.
  dp.nProcessDataChannels = std::clamp(processed, 0, channels);
  const int R = std::clamp(real, 0, channels);
  if (processed != dp.nProcessDataChannels || real != R)
    LogLine(dp, "OFHD.oht mode %d: channel counts %d and %d bounded to %d", m, processed, real, channels);
  dp.nUseSingleHeadFeatheringOffset = ini.GetInt(num, "nUseSingleHeadFeatheringOffset", 0);

  // R is already clamped to the channel count, so this equals channels. make_unique zeroes the
  // arrays, so a channel past R reads as head 0 in the order loop below when more channels are
  // processed than are real.
  const std::size_t entries = static_cast<std::size_t>(std::max(R, channels));
  dp.pnNozzleChannel = std::make_unique<std::int32_t[]>(entries);
  dp.pnCloseHeadVerOffset = std::make_unique<std::int32_t[]>(entries);
  const std::string nozzleSection = Numbered("NOZZLE_CHANNEL", m);
  const std::string offsetSection = Numbered("CLOSE_HEAD_VER_OFFSET", m);
  for (int i = 0; i < R; ++i) {
    dp.pnNozzleChannel[static_cast<std::size_t>(i)] =
        ini.GetInt(nozzleSection, Indexed("nNozzleChannel", i), 0);
    dp.pnCloseHeadVerOffset[static_cast<std::size_t>(i)] =
        ini.GetInt(offsetSection, Indexed("nCloseHeadVerOffset", i), 0);
  }

  // An existing array is reused with its contents, unlike the two arrays above, which are replaced
  // on each read.
  if (!dp.pChannelOrder)
    dp.pChannelOrder = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(channels));
  if (!dp.pwColorParity)
    dp.pwColorParity = std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(channels));
  const std::int32_t* kinds = dp.stPocPrintParam.nColorChannel;
  const std::string paritySection = Numbered("COLOR_PARITY", m);
  const std::string channelSection = Numbered("COLOR_CHANNEL", m);
  for (int i = 0; i < dp.nProcessDataChannels; ++i) {
    const auto at = static_cast<std::size_t>(i);
    dp.pwColorParity[at] =
        static_cast<std::uint16_t>(ini.GetInt(paritySection, Indexed("nColorParity", i), 0));
    // In this mode the file gives the channel order directly; otherwise it is looked up through
    // the head index.
    if (colorMode == 1) {
      dp.pChannelOrder[at] = ini.GetInt(channelSection, Indexed("nColorChannel", i), 0);
    } else {
      const std::int32_t head = dp.pnNozzleChannel[at];
      // A head index of 5 takes the configured kind of channel 5. The range test comes before the
      // lookup because the index comes straight from the file.
      dp.pChannelOrder[at] = head >= 0 && head < channels && kinds != nullptr ? kinds[head] : 10;
    }
  }
  // With 4 processed and 6 real channels, entries 4 and 5 get order 10 and parity 0. Entries
  // beyond both counts are not touched.
  for (int i = dp.nProcessDataChannels; i < R; ++i) {
    dp.pwColorParity[static_cast<std::size_t>(i)] = 0;
    dp.pChannelOrder[static_cast<std::size_t>(i)] = 10;
  }
  dp.bEpson4HeadSelect = 1;
}

void POCReadOffHeadModeConfig(CDataProcessing& dp, int nEpson4HSelectMode) {
  const __POC_PRINT_PARAM& cfg = dp.stPocPrintParam;
  // Defaults for a job without an off-head mode: all channels processed, no selection. They must
  // come before the read, which overwrites them only when it takes a mode from the file.
  dp.bEpson4HeadSelect = 0;
  dp.nUseSingleHeadFeatheringOffset = 0;
  dp.nProcessDataChannels = static_cast<std::int32_t>(std::min<std::uint32_t>(ChannelCount(dp), 1u << 16));
  const int type = PrintType(dp);
  bool read = false;
  // Here the configuration's nEpson4HSelectMode decides whether the file is read at all, while the
  // parameter of the same name is the mode index passed on. Outside this machine setup the print
  // type alone decides.
  if (cfg.wUsableHeadNumber == 16 && cfg.bWhiteInkCtrlShowEnable == 0 && type != 8) {
    read = cfg.nEpson4HSelectMode == 1 || cfg.nEpson4HSelectMode == 2;
  } else {
    read = type == 0 || type == 8 || type == 11;
  }
  if (read) ReadOffHeadFile(dp, ConfigFile("OFHD.oht"), nEpson4HSelectMode);
}

// ===== White-ink mode file.

void FreeWhiteInkModeTables(CDataProcessing& dp) {
  // clear alone keeps the capacity; shrink_to_fit asks for the memory back as well.
  dp.ppnLayerColors.clear();
  dp.ppnLayerColors.shrink_to_fit();
  dp.pnLayerBackPrint.clear();
  dp.pnLayerBackPrint.shrink_to_fit();
  dp.ppnLayerRoleFlags.clear();
  dp.ppnLayerRoleFlags.shrink_to_fit();
}

int ReadWhiteInkModeFile(CDataProcessing& dp, const fs::path& file, int nMode, std::uint16_t wWhiteRepeat,
                         std::uint16_t wVarnishRepeat) {
  // Emptied first, so a failed read leaves no tables of an earlier job behind. The scalar members
  // are written only after the count check and keep their old values on failure.
  FreeWhiteInkModeTables(dp);
  CIniFile ini;
  if (!Load(ini, file)) return 0;
  const std::int32_t roleCount = ini.GetInt("PARAMS_NUM", "nColorNameCount", 0);
  // Repeats of 1, 0 and 1 select the plain form; a single 2 among them, or all zeros, selects the
  // repeat form.
  const bool plain = std::max({0, dp.nColorRepeat, dp.nVarnishRepeat, dp.nWhiteRepeat}) == 1;
  const WhiteInkForm& form = plain ? kPlainForm : kRepeatForm;
  const std::int32_t layers = ini.GetInt(kWhiteModeSection, Indexed(form.layers, nMode), 0);
  const std::int32_t roles = ini.GetInt(kWhiteModeSection, Indexed(form.roles, nMode), 0);
  if (!CountInRange(roleCount) || !CountInRange(layers) || !CountInRange(roles)) {
    LogLine(dp, "white-ink mode %d: counts %d, %d, %d outside 0 to %d", nMode, roleCount, layers, roles,
            kWhiteInkCountLimit);
    return 0;
  }
  dp.nRoleCount = roleCount;
  dp.nWhiteLayerCount = layers;
  dp.nLayerRoleCount = roles;
  dp.bJobBackPrint = ini.GetInt(kWhiteModeSection, Indexed("nBackPrint", nMode), 0);
  dp.stTaskParam.wWhiteInkType =
      static_cast<std::uint16_t>(ini.GetInt(kWhiteModeSection, Indexed("nWhiteType", nMode), 0));

  const std::string section = Numbered(form.layerSection, nMode);
  dp.ppnLayerColors.assign(static_cast<std::size_t>(layers),
                           std::vector<std::int32_t>(static_cast<std::size_t>(roles)));
  dp.pnLayerBackPrint.assign(static_cast<std::size_t>(layers), 0);
  for (int i = 0; i < layers; ++i) {
    const auto li = static_cast<std::size_t>(i);
    dp.pnLayerBackPrint[li] = ini.GetInt(section, Indexed(form.backPrint, i), 0);
    for (int j = 0; j < roles; ++j)
      dp.ppnLayerColors[li][static_cast<std::size_t>(j)] = ini.GetInt(section, Indexed("nColor", i, j), 0);
  }

  // In the plain form row i belongs to layer i. The repeat form sizes the table from the two
  // repeat parameters, not from the repeat members tested above.
  const int rows = plain ? layers : RepeatRows(layers, wWhiteRepeat, wVarnishRepeat);
  dp.ppnLayerRoleFlags.assign(static_cast<std::size_t>(rows),
                              std::vector<std::int32_t>(static_cast<std::size_t>(roleCount)));
  int skipped = 0;
  // A role indexes a column, so one outside the role count is counted as skipped and never
  // written; a row beyond the table is ignored without being counted.
  auto mark = [&](int row, int role) {
    if (role < 0 || role >= roleCount) {
      ++skipped;
      return;
    }
    if (row < rows) dp.ppnLayerRoleFlags[static_cast<std::size_t>(row)][static_cast<std::size_t>(role)] = 1;
  };
  if (plain) {
    for (int i = 0; i < layers; ++i)
      for (std::int32_t role : dp.ppnLayerColors[static_cast<std::size_t>(i)]) mark(i, role);
  } else {
    // Each layer takes the row after those the earlier layers and their repeats used; a layer with
    // repeated white (role 4) or repeated varnish (role 5) copies its row into the rows of its repeats.
    const int whiteCopies = static_cast<int>(wWhiteRepeat) - 2;
    // A repeat of 3 means one copy; 2 or less means none, which the tests for > 0 below catch.
    const int varnishCopies = static_cast<int>(wVarnishRepeat) - 2;
    // The extra rows used so far. Example with white repeat 4 and varnish repeat 3, so 6 rows for
    // 3 layers: layer 0 with role 4 fills row 0 and copies it to 1 and 2 (w = 2), layer 1 with
    // role 5 fills row 3 and copies it to 4 (w = 3), layer 2 fills row 5.
    int w = 0;
    // Stops when the table is full; layers after that keep their colours in ppnLayerColors but get
    // no flags.
    for (int i = 0; i < layers && i + w < rows; ++i) {
      const auto& layer = dp.ppnLayerColors[static_cast<std::size_t>(i)];
      const int row = i + w;
      for (std::int32_t role : layer)
        if (role != 0) mark(row, role);
      // Copying has to wait until all roles of the row are marked, since RepeatRow duplicates the
      // row as it stands.
      if (HasRole(layer, 4) && whiteCopies > 0) w += RepeatRow(dp.ppnLayerRoleFlags, row, whiteCopies);
      if (HasRole(layer, 5) && varnishCopies > 0) w += RepeatRow(dp.ppnLayerRoleFlags, row, varnishCopies);
    }
  }
  if (skipped > 0)
    LogLine(dp, "white-ink mode %d: %d roles outside 0 to %d skipped", nMode, skipped, roleCount - 1);
  // Works on the raw layer roles, so a role skipped above for lying outside the role count still
  // keeps its channel count.
  ApplyRoleCounts(dp);
  return 1;
}

int POCReadWhiteInkModeConfig(CDataProcessing& dp, int nWhiteInkType, std::uint16_t wWhiteRepeat,
                              std::uint16_t wVarnishRepeat) {
  const bool whiteAndColour =
      MachineType(dp) == 17 && dp.stPocPrintParam.stSignalPrintParam17.nWhiteAndColorPrintMode == 1;
  if (ReadWhiteInkModeFile(dp, ConfigFile(whiteAndColour ? "WHIPC_WC.wct" : "WHIPC.wct"), nWhiteInkType,
                           wWhiteRepeat, wVarnishRepeat))
    return 1;
  ui::MessageBox("Load White Ink Type Failed", std::nullopt, ui::MB_OK);
  return 0;
}

void POCFreeReadWhiteInkModeConfig(CDataProcessing& dp) { FreeWhiteInkModeTables(dp); }

// ===== Print speed limit.

int ReadPrintSpeedLimitFile(const fs::path& file, std::uint32_t xDpi, std::uint32_t yDpi, int nSpeedIndex,
                            double* pdbLimit) {
  // On failure *pdbLimit is left as it was. A missing key is no failure: the call returns 1 with a
  // limit of 0.0, which POCReadPrintSpeedLimit then treats as no limit.
  CIniFile ini;
  if (pdbLimit == nullptr || !Load(ini, file)) return 0;
  *pdbLimit = ini.GetDouble(std::to_string(xDpi) + "x" + std::to_string(yDpi),
                            Indexed("dbXMoveSpeedLimit", nSpeedIndex), 0.0);
  return 1;
}

void POCReadPrintSpeedLimit(CDataProcessing& dp, int* pnState, double* pdbSpeed, int nSpeedIndex) {
  if (pnState == nullptr || pdbSpeed == nullptr) return;
  // *pnState carries the outcome from call to call, so the file is read just while the state is
  // none of these three. Once the limit is known, dbXSpeedLimit is reused and nSpeedIndex no
  // longer has any effect; a different index or resolution needs the state reset by the caller.
  switch (*pnState) {
    case kSpeedLimitFileMissing:
    case kSpeedLimitNone:
      return;
    case kSpeedLimitKnown:
      if (dp.dbXSpeedLimit < *pdbSpeed) *pdbSpeed = dp.dbXSpeedLimit;
      return;
    default:
      break;
  }
  double limit = 0;
  if (!ReadPrintSpeedLimitFile(ConfigFile("CfDpiDef.ini"), dp.stPrnImageInfo.dwXDpi, dp.stPrnImageInfo.dwYDpi,
                               nSpeedIndex, &limit)) {
    *pnState = kSpeedLimitFileMissing;
    return;
  }
  dp.dbXSpeedLimit = limit;
  // Below 50 (or no number) there is no usable limit.
  if (!(limit >= kSpeedLimitMinimum)) {
    *pnState = kSpeedLimitNone;
    return;
  }
  // The limit only ever lowers the speed: 800 with a limit of 600 becomes 600, while 500 stays
  // 500.
  if (limit < *pdbSpeed) *pdbSpeed = limit;
  *pnState = kSpeedLimitKnown;
}

}  // namespace corvaneconfig
