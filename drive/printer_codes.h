// The printer status values and the error codes of the print-drive library, as every part of the
// printer software reads and posts them. The status word is the record's dwPrinterStatus; an error
// code is posted with POCSetLastError and shown from the error history by the main program.
#pragma once

#include <cstdint>

enum : std::uint32_t {
  PRINTER_STATUS_OFFLINE = 0,
  PRINTER_STATUS_READY = 1,
  PRINTER_STATUS_PRINTING = 2,
  PRINTER_STATUS_PAUSED = 3,
  PRINTER_STATUS_ERROR_STOP = 4,
  PRINTER_STATUS_CANCEL = 5,
  PRINTER_STATUS_JOB_DONE = 6,
  PRINTER_STATUS_JOB_DONE_SEEN = 7,
  PRINTER_STATUS_INITIALISING = 8,
  PRINTER_STATUS_MOVING_AHEAD = 9,
  PRINTER_STATUS_MOVING_BACKWARDS = 10,
  PRINTER_STATUS_MOVING_LEFT = 11,
  PRINTER_STATUS_MOVING_RIGHT = 12,
  PRINTER_STATUS_MOVING_UP = 13,
  PRINTER_STATUS_MOVING_DOWN = 14,
  PRINTER_STATUS_READY_AWAY = 15,
  PRINTER_STATUS_X_REPOSITION = 16,
  PRINTER_STATUS_Y_REPOSITION = 17,
  PRINTER_STATUS_Z_REPOSITION = 18,
  PRINTER_STATUS_CLEANING_PAUSED = 19,
  PRINTER_STATUS_AUTO_CLEANING = 20,
  PRINTER_STATUS_CLEANING = 21,
  PRINTER_STATUS_COPY_DONE = 22,
  PRINTER_STATUS_LOADING_INK = 23,
  PRINTER_STATUS_MOISTURIZING = 24,
  PRINTER_STATUS_PAGE_CLEANING = 25,
  PRINTER_STATUS_PAGE_DONE = 26,
  PRINTER_STATUS_MEASURING_WIDTH = 27,
  PRINTER_STATUS_SOCKET_MOVE = 28,
};
inline constexpr std::uint32_t kPrinterStatusCount = 29;

// Error codes: posted ones, then the ones some motion operations return as their result.
namespace pocerror {
inline constexpr std::uint32_t kPassStartPosition = 10006;  // carriage beyond its start position
inline constexpr std::uint32_t kPassDataUnexpected = 10007;
inline constexpr std::uint32_t kDataTransfer = 10008;
inline constexpr std::uint32_t kRingMemory = 10010;
inline constexpr std::uint32_t kRingMagic = 10011;
inline constexpr std::uint32_t kColorBar = 10013;
inline constexpr std::uint32_t kActionThreadFault = 10015;
inline constexpr std::uint32_t kWriteThreadFault = 10016;
inline constexpr std::uint32_t kDataThreadFault = 10017;  // the read, process and data threads
inline constexpr std::uint32_t kCleaningFile = 10019;
inline constexpr std::uint32_t kWatcherException = 10020;
inline constexpr std::uint32_t kCalibrationPrint = 10021;
inline constexpr std::uint32_t kMailslot = 10022;
inline constexpr std::uint32_t kYResolution = 10023;
inline constexpr std::uint32_t kPlaneLayout = 10024;
inline constexpr std::uint32_t kPrintWidth = 10025;
inline constexpr std::uint32_t kPrintLength = 10029;
inline constexpr std::uint32_t kNoMedia = 10030;
inline constexpr std::uint32_t kInkAlarm = 10031;
inline constexpr std::uint32_t kPause = 10034;
inline constexpr std::uint32_t kPrintFileDataTimeout = 10036;
inline constexpr std::uint32_t kMediaEnd = 10037;
inline constexpr std::uint32_t kTestPaper = 10038;
inline constexpr std::uint32_t kPaperWidth = 10039;
inline constexpr std::uint32_t kLimitSwitch = 10040;
inline constexpr std::uint32_t kStencilWidth = 10041;
inline constexpr std::uint32_t kHeadWave = 10042;
inline constexpr std::uint32_t kReadBackLength = 10045;
inline constexpr std::uint32_t kReadBackSum = 10046;
inline constexpr std::uint32_t kSocketMove = 10048;
inline constexpr std::uint32_t kGratingValue = 10049;
inline constexpr std::uint32_t kStoredPassLength = 10050;
inline constexpr std::uint32_t kStoredPassChecksum = 10051;
inline constexpr std::uint32_t kMotorRun = 10053;
inline constexpr std::uint32_t kZRefused = 10054;  // a Z move on machine type 17 away from the ready position
inline constexpr std::uint32_t kRotationThreadException = 10055;
inline constexpr std::uint32_t kPrintFileOpen = 10056;
inline constexpr std::uint32_t kXResolution = 10057;
inline constexpr std::uint32_t kNetworkReceiverBase = 11000;  // + the receiver's own error number

inline constexpr std::uint32_t kMotorNotStopped = 10002;
inline constexpr std::uint32_t kMotorBusy = 10004;
inline constexpr std::uint32_t kMotorRunException = 10005;
inline constexpr std::uint32_t kMoveException = 10009;
}  // namespace pocerror
