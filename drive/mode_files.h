// The job's mode files under config/ of the program folder, read at job start into the data-processing
// base of the printer object: the close-nozzle option (CNOFI.co, CNOFI1.co), the off-nozzle map
// (ONHT.bat, binary), the off-head mode (OFHD.oht), the white-ink layer stack (WHIPC.wct,
// WHIPC_WC.wct) and the print speed limit of config/CfDpiDef.ini. None of them is written by the
// system; they are outside input, so every reader here takes the file's path and bounds what it reads
// (a fuzz target drives these functions directly). The print-drive object's operations that choose
// the file and call them are in corvane_config.h.
#pragma once

#include <cstdint>
#include <filesystem>

#include "dataproc/data_processing.h"

namespace corvaneconfig {

// --- Close-nozzle option file, section CLOSE_NOZZLE_OPTION: "<prefix>_%d" of the option index, one
// 16-bit member each (default 0), and "dwOffNozzleSeamlessEclosionLine_%d" (32-bit, default 180).
struct CloseNozzleKey {
  const char* prefix;
  std::uint16_t CDataProcessing::*member;
};
inline constexpr CloseNozzleKey kCloseNozzleKeys[] = {
    {"wInvalidNozzlesOfTop", &CDataProcessing::wCloseNozzleStart},
    {"wInvalidNozzlesOfBottom", &CDataProcessing::wCloseNozzleEnd},
    {"wHead1DataMoveUpLine", &CDataProcessing::wHead1DataMoveUpLine},
    {"wHead1DataMoveDownLine", &CDataProcessing::wHead1DataMoveDownLine},
    {"wHead2DataMoveUpLine", &CDataProcessing::wHead2DataMoveUpLine},
    {"wHead2DataMoveDownLine", &CDataProcessing::wHead2DataMoveDownLine},
    {"wHead3DataMoveUpLine", &CDataProcessing::wHead3DataMoveUpLine},
    {"wHead3DataMoveDownLine", &CDataProcessing::wHead3DataMoveDownLine},
    {"wOneHeadValidNozzle", &CDataProcessing::wOneHeadValidNozzle},
};
inline constexpr std::uint32_t kOffNozzleSeamlessEclosionLineDefault = 180;
// The option set of the machine configuration's nCloseNozzleOption (lowered to the file's last set).
// 1 read; 0 when the file cannot be opened, with the nine 16-bit members 0.
int ReadCloseNozzleOptionFile(CDataProcessing& dp, const std::filesystem::path& file);

// --- Off-nozzle file: a 128-byte header ("hjkj", reserved, three map dimensions, the switch), then
// the map of (product of the dimensions) bytes, handed to POCSetCloseNozzleTable. bCloseNozzle is 1
// only when the header is whole, signed and switched on and the whole map is in the file.
inline constexpr std::size_t kOffNozzleHeaderBytes = 128;
void ReadOffNozzleFile(CDataProcessing& dp, const std::filesystem::path& file);

// --- Off-head file: mode index nMode (the last mode on print type 8). Head and processed channel
// counts are bounded by the channel count; a channel whose head index is outside the channels gets
// order 10 (no data). pChannelOrder and pwColorParity hold dwChannelCount entries (allocated here
// when null). Sets bEpson4HeadSelect when a mode was taken from the file.
void ReadOffHeadFile(CDataProcessing& dp, const std::filesystem::path& file, int nMode);

// --- White-ink mode file: the layer tables of mode nMode in the plain form (the job's largest repeat
// count 1) or the repeat form. 0 when the file cannot be opened or a count lies outside 0 to
// kWhiteInkCountLimit (tables then empty); roles outside the role count are skipped (logged).
inline constexpr std::int32_t kWhiteInkCountLimit = 256;
int ReadWhiteInkModeFile(CDataProcessing& dp, const std::filesystem::path& file, int nMode,
                         std::uint16_t wWhiteRepeat, std::uint16_t wVarnishRepeat);
void FreeWhiteInkModeTables(CDataProcessing& dp);

// --- CfDpiDef.ini: "dbXMoveSpeedLimit[<index>]" of section "<X dpi>x<Y dpi>" (default 0.0). 1 and
// the limit when the file was opened, else 0.
int ReadPrintSpeedLimitFile(const std::filesystem::path& file, std::uint32_t xDpi, std::uint32_t yDpi,
                            int nSpeedIndex, double* pdbLimit);

}  // namespace corvaneconfig
