// Register numbers of the simulated control board, and the table of bits the board itself drives.
// Main-board registers are 0..0xFFF, head-board registers start at 0x1000; a u32 value spans the named
// word (low half) and the next one (high half).
#pragma once

#include <cstddef>
#include <cstdint>

namespace boardsim::reg {

inline constexpr std::size_t kCount = 0x2000;  // main and head register files

// Main board.
inline constexpr std::uint16_t kBoardKind = 3;
inline constexpr std::uint16_t kInfo = 4;  // bit 6 origin flag, bit 8 table step, bits 10/11 Y-limit polarity
inline constexpr std::uint16_t kLocation = 5;  // bit 5: Z motor on the main board
inline constexpr std::uint16_t kControl =
    6;  // bit 0 start, 2 direction, 4 auto-advance, 5 data reset, 6 print reset
inline constexpr std::uint16_t kState = 7;  // bits 0..3 board state, bit 4 printing (clear = end signal)
inline constexpr std::uint16_t kAntiCollision = 8;
inline constexpr std::uint16_t kSystemTime = 9;
inline constexpr std::uint16_t kWritePointer = 32;    // u32
inline constexpr std::uint16_t kReadPointer = 34;     // u32
inline constexpr std::uint16_t kReceivedLength = 36;  // u32
inline constexpr std::uint16_t kReceivedSum = 38;     // u32
inline constexpr std::uint16_t kGratingState = 40;
inline constexpr std::uint16_t kGratingValue = 41;  // u32
inline constexpr std::uint16_t kGratingTrigger = 44;
inline constexpr std::uint16_t kPassLength = 45;  // u32
inline constexpr std::uint16_t kOutputs = 256;
inline constexpr std::uint16_t kInputs = 257;
inline constexpr std::uint16_t kInkAlarm = 258;  // bit 0: alarm when clear
inline constexpr std::uint16_t kWaveApply = 272;
inline constexpr std::uint16_t kKeyCode = 303;
inline constexpr std::uint16_t kScreenStatus = 304;
inline constexpr std::uint16_t kDdrLength = 384;     // u32
inline constexpr std::uint16_t kDdrSum = 386;        // u32
inline constexpr std::uint16_t kFlashControl = 512;  // bit 2 window reset; 12 = head-data download
inline constexpr std::uint16_t kFlashCommand = 528;
inline constexpr std::uint16_t kFlashAddress = 529;  // u32
inline constexpr std::uint16_t kFlashLength = 531;
inline constexpr std::uint16_t kFlashWindow = 532;

// Motor blocks: 16 words from the base.
inline constexpr std::uint16_t kMotorX = 144;
inline constexpr std::uint16_t kMotorY = 160;
inline constexpr std::uint16_t kMotorInkStack = 176;
inline constexpr std::uint16_t kMotorScraper = 192;
inline constexpr std::uint16_t kMotorZMain = 208;
inline constexpr std::uint16_t kMotorZHead = 4224;
inline constexpr std::uint16_t kMotorControl = 0;  // bit 0 start, 1 stop, 2 direction, 3 second stop (Y)
inline constexpr std::uint16_t kMotorAccel = 1;
inline constexpr std::uint16_t kMotorRamp = 2;       // u32
inline constexpr std::uint16_t kMotorLength = 4;     // u32, 0xFFFFFFFF = endless
inline constexpr std::uint16_t kMotorState = 6;      // bit 0 running, bit 3 last run ended at a limit
inline constexpr std::uint16_t kMotorPulses = 7;     // u32
inline constexpr std::uint16_t kMotorRaster = 9;     // u32
inline constexpr std::uint16_t kMotorPosition = 11;  // u32
inline constexpr std::uint32_t kEndless = 0xFFFFFFFFu;

// Head board.
inline constexpr std::uint16_t kDotParam = 4100;     // bits 6/7 ink-status polarity (board-provided)
inline constexpr std::uint16_t kHeadControl = 4102;  // bit 0 flash jetting, bit 6 print reset
inline constexpr std::uint16_t kXRaster = 4103;      // u32, latched
inline constexpr std::uint16_t kPassColumns = 4105;  // u32
inline constexpr std::uint16_t kPassStart = 4107;    // u32
inline constexpr std::uint16_t kXTravel = 4114;      // u32
inline constexpr std::uint16_t kLatch = 4116;        // bit 0 latches 4103
inline constexpr std::uint16_t kHeadData = 4353;
inline constexpr std::uint16_t kHeadInputs = 4508;      // bits 0..8 ink, 9 paper probe, 14/15 Z limits
inline constexpr std::uint16_t kColumnsPrinted = 4608;  // u32
inline constexpr std::uint16_t kOpticalLength = 4612;   // u32
inline constexpr std::uint16_t kOpticalSum = 4614;      // u32

// Bits of the input registers that the motors drive.
inline constexpr std::uint16_t kYLimitMinBit = 1u << 7;   // in 257
inline constexpr std::uint16_t kYLimitMaxBit = 1u << 8;   // in 257
inline constexpr std::uint16_t kZLimitMinBit = 1u << 14;  // in 4508: the Z reference
inline constexpr std::uint16_t kZLimitMaxBit = 1u << 15;
inline constexpr std::uint16_t kPaperProbeBit = 1u << 9;   // in 4508
inline constexpr std::uint16_t kTableLimit1Bit = 1u << 5;  // in 257
inline constexpr std::uint16_t kTableLimit2Bit = 1u << 6;  // in 257

inline constexpr std::uint16_t kHeadTemperature = 4368;  // 4368..4375 raw temperatures
inline constexpr std::uint16_t kTurnAroundMode = 4130;   // bits 0..2

// Words (or bits of words) the board drives: host writes never change them. Inputs are what a test
// sets through the board's hooks (motor limit bits are added on top); the others the model computes.
struct BoardDriven {
  std::uint16_t reg;
  std::uint16_t mask;
  bool input;
};
inline constexpr BoardDriven kBoardDriven[] = {
    {kBoardKind, 0xFFFF, true},
    {kInfo, (1u << 6) | (1u << 10) | (1u << 11), true},
    {kLocation, 0xFFFF, true},
    {kState, 0xFFFF, false},
    {kAntiCollision, 0xFFFF, true},
    {kSystemTime, 0xFFFF, false},
    {kGratingState, 0xFFFF, false},
    {kInputs, 0xFFFF, true},
    {kInkAlarm, 0xFFFF, true},
    {kKeyCode, 0xFFFF, true},
    {kDdrLength, 0xFFFF, false},
    {kDdrLength + 1, 0xFFFF, false},
    {kDdrSum, 0xFFFF, false},
    {kDdrSum + 1, 0xFFFF, false},
    {kDotParam, (1u << 6) | (1u << 7), true},
    {kXRaster, 0xFFFF, false},
    {kXRaster + 1, 0xFFFF, false},
    {kHeadTemperature + 0, 0xFFFF, true},
    {kHeadTemperature + 1, 0xFFFF, true},
    {kHeadTemperature + 2, 0xFFFF, true},
    {kHeadTemperature + 3, 0xFFFF, true},
    {kHeadTemperature + 4, 0xFFFF, true},
    {kHeadTemperature + 5, 0xFFFF, true},
    {kHeadTemperature + 6, 0xFFFF, true},
    {kHeadTemperature + 7, 0xFFFF, true},
    {kHeadInputs, 0xFFFF, true},
    {kColumnsPrinted, 0xFFFF, false},
    {kColumnsPrinted + 1, 0xFFFF, false},
    {kOpticalLength, 0xFFFF, false},
    {kOpticalLength + 1, 0xFFFF, false},
    {kOpticalSum, 0xFFFF, false},
    {kOpticalSum + 1, 0xFFFF, false},
};

}  // namespace boardsim::reg
