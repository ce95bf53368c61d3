// The main board's register model.
#include "board/drumlin/models/main_board_default.h"

#include "board/drumlin/models/board_formulas.h"
#include "board/drumlin/models/motor_block.h"
#include "board/drumlin/models/register_access.h"
#include "board/drumlin/models/register_dump.h"
#include "platform/clock.h"

using namespace drumlin;

namespace {

// Main-board registers.
constexpr std::uint32_t kRegBoardKind = 3;
// Holds unrelated flags with several users: the info flag, the bit toggled by PulseMainReg4 and
// the Y limit polarity. Writers must therefore keep the bits they do not own.
constexpr std::uint32_t kRegFlags4 = 4;
constexpr std::uint32_t kRegFlags5 = 5;
// Shared by pass start, print start and both resets, so it is changed through bit masks and not
// overwritten as a whole.
constexpr std::uint32_t kRegPrintControl = 6;
constexpr std::uint32_t kRegBoardStatus = 7;
constexpr std::uint32_t kRegAntiCollision = 8;
constexpr std::uint32_t kRegSystemTime = 9;
constexpr std::uint32_t kRegFlags16 = 16;
// A 32-bit value fills two 16-bit registers, the low half at the lower address. This one takes 32
// and 33, which is why the next value starts at 34.
constexpr std::uint32_t kRegWritePointer = 32;
constexpr std::uint32_t kRegReadPointer = 34;
constexpr std::uint32_t kRegReceivedLength = 36;
constexpr std::uint32_t kRegReceivedChecksum = 38;
constexpr std::uint32_t kRegGratingState = 40;
// The value takes 41 and 42, leaving 43 for the check word and 44 for the trigger.
constexpr std::uint32_t kRegGratingValue = 41;
constexpr std::uint32_t kRegGratingCheck = 43;
constexpr std::uint32_t kRegGratingTrigger = 44;
// Takes 45 and 46, directly below the first grating constant.
constexpr std::uint32_t kRegPassLength = 45;
constexpr std::uint32_t kRegGratingConst1 = 47;
constexpr std::uint32_t kRegGratingConst2 = 48;
constexpr std::uint32_t kRegMain50 = 50;
// The motor blocks are 16 registers apart and share one inner layout, so a motor register is the
// block base plus a common offset such as kMotorControl.
constexpr std::uint32_t kMotorX = 144;
constexpr std::uint32_t kMotorY = 160;
constexpr std::uint32_t kMotorInkStack = 176;
constexpr std::uint32_t kMotorScraping = 192;
constexpr std::uint32_t kMotorZ = 208;
constexpr std::uint32_t kRegOutputs = 256;
constexpr std::uint32_t kRegInputs = 257;
constexpr std::uint32_t kRegInkAlarm = 258;
constexpr std::uint32_t kRegWaveApply = 272;
constexpr std::uint32_t kRegUVLeftOn = 288;
constexpr std::uint32_t kRegUVLeftOff = 290;
constexpr std::uint32_t kRegUVRightOn = 292;
constexpr std::uint32_t kRegUVRightOff = 294;
// Holds both the lamp enables in bits 0 to 2 and white ink mixing in bit 15.
constexpr std::uint32_t kRegUVControl = 298;
// The off time sits below the on time, the reverse of the argument order in SetWhiteInkMixingTime.
constexpr std::uint32_t kRegMixingOffTime = 301;
constexpr std::uint32_t kRegMixingOnTime = 302;
constexpr std::uint32_t kRegTouchKey = 303;
constexpr std::uint32_t kRegTouchStatus = 304;
constexpr std::uint32_t kRegDdrLength = 384;
constexpr std::uint32_t kRegDdrCrc = 386;
constexpr std::uint32_t kRegMain400 = 400;

// Valid for n from 0 to 15: Bit(15) is 0x8000, while Bit(16) would be cut to 0 by the cast and
// match nothing.
constexpr std::uint16_t Bit(int n) { return static_cast<std::uint16_t>(1u << n); }

// Register 4.
constexpr std::uint16_t kInfoFlag = Bit(6);
constexpr std::uint16_t kReg4Flag = Bit(7);
constexpr std::uint16_t kTableStep = Bit(8);
// A set bit means the matching Y limit input is taken as read; a clear bit means it is inverted.
constexpr std::uint16_t kYLimit1AsRead = Bit(10);
constexpr std::uint16_t kYLimit2AsRead = Bit(11);
constexpr std::uint16_t kReg4Flags = Bit(15);
// Register 6.
constexpr std::uint16_t kStartPrint = Bit(0);
constexpr std::uint16_t kPassStart = Bit(2);
constexpr std::uint16_t kStartPrint2 = Bit(4);
constexpr std::uint16_t kDataCheckReset = Bit(5);
constexpr std::uint16_t kPrintStateReset = Bit(6);
constexpr std::uint16_t kReg6Flag = Bit(9);
// Register 7.
constexpr std::uint16_t kBoardBusyBits = 0x000F;
// Lies just above the busy bits, so GetBoardState ignores it and GetPrintEndSignal tests it alone.
constexpr std::uint16_t kPrintNotEnded = Bit(4);
// Register 257.
constexpr std::uint16_t kTestPaper = Bit(0);
constexpr std::uint16_t kRetention = Bit(4);
// These two are reported as they stand, whereas the Y limits in bits 7 and 8 need the polarity
// from register 4.
constexpr std::uint16_t kLimit1 = Bit(5);
constexpr std::uint16_t kLimit2 = Bit(6);
constexpr std::uint16_t kYLimit1 = Bit(7);
constexpr std::uint16_t kYLimit2 = Bit(8);
constexpr std::uint16_t kMissingInk = Bit(14);
// Register 298.
constexpr std::uint16_t kUVEnableBits = 0x0007;
constexpr std::uint16_t kWhiteInkMixing = Bit(15);

constexpr std::uint32_t kGratingConstant1 = 6;
constexpr std::uint32_t kGratingConstant2 = 0x511;
// Time the trigger bit is held low before it rises; TriggerGrating blocks its caller for this
// long.
constexpr std::uint32_t kGratingTriggerLowMs = 10;

// Bit of each output in register 256; outputs 4 and 6 are wired crosswise.
constexpr int kOutputBits[] = {0, 1, 2, 3, 6, 5, 4, 7, 8, 9};
// Follows the table, so adding an output there also widens the range check in both output methods.
constexpr int kOutputCount = static_cast<int>(sizeof kOutputBits / sizeof kOutputBits[0]);

// Tests the low 16 bits alone: 0x10000 counts as off, while -1 counts as on.
bool Low16NonZero(int v) { return (static_cast<std::uint32_t>(v) & 0xFFFF) != 0; }

// The motor driver takes a new grating value on a rising edge of the trigger bit.
bool TriggerGrating(CKestrinInfaceVirtual* t) {
  // Both writes are built from this one reading, so the other bits of the register go back
  // unchanged. A reading of 3 leads to writes of 2 and then 3.
  std::uint16_t trigger = 0;
  if (!Read16(t, kRegGratingTrigger, trigger)) return false;
  // The bit is left set by the previous trigger, so it must be cleared first or there would be no
  // edge for the driver to see.
  if (!Write16(t, kRegGratingTrigger, static_cast<std::uint16_t>(trigger & ~Bit(0)))) return false;
  platform::clock::Sleep(kGratingTriggerLowMs);
  // Ends with the bit high. If this write fails, the bit remains low and the caller gets false.
  return Write16(t, kRegGratingTrigger, static_cast<std::uint16_t>(trigger | Bit(0)));
}

}  // namespace

// Refuses a null target before touching the bus. Read16 receives the caller's variable directly,
// so its content should be used only after a result of success.
int CMainBoardDefault::Read16Out(std::uint32_t reg, std::uint16_t* out) {
  if (out == nullptr) return 0;
  return Result(Read16(m_pTransport, reg, *out));
}

// The 32-bit counterpart of Read16Out; reg is the lower of the two register addresses.
int CMainBoardDefault::Read32Out(std::uint32_t reg, std::uint32_t* out) {
  if (out == nullptr) return 0;
  return Result(Read32(m_pTransport, reg, *out));
}

// Reads into a local first, so on failure the caller's variable keeps its old value. On success it
// becomes exactly 0 or 1, whatever the position of the bit in mask.
int CMainBoardDefault::ReadBitOut(std::uint32_t reg, std::uint16_t mask, int* out) {
  bool set = false;
  if (out == nullptr || !ReadBit(m_pTransport, reg, mask, set)) return 0;
  *out = set ? 1 : 0;
  return 1;
}

// Idle means that the low four bits are all clear: 0x0010 gives 1, since bit 4 is not among them,
// and 0x0003 gives 0. On failure the target is untouched.
int CMainBoardDefault::GetBoardState(std::uint16_t* pState) {
  std::uint16_t v = 0;
  if (pState == nullptr || !Read16(m_pTransport, kRegBoardStatus, v)) return 0;
  *pState = (v & kBoardBusyBits) == 0 ? 1 : 0;
  return 1;
}

// The pulse's result is dropped because the interface returns nothing here.
void CMainBoardDefault::ResetPrintState() { PulseBits(m_pTransport, kRegPrintControl, kPrintStateReset); }

int CMainBoardDefault::GetBoardInfoWord(std::uint16_t* pInfo) {
  std::uint16_t v = 0;
  if (pInfo == nullptr || !Read16(m_pTransport, kRegFlags4, v)) return 0;
  *pInfo = (v & kInfoFlag) != 0 ? 1 : 0;
  return 1;
}

int CMainBoardDefault::GetBoardSystemTime(std::uint16_t* pTime) { return Read16Out(kRegSystemTime, pTime); }

// The flag is judged by its low 16 bits, and the bit stays as set until another call changes it.
int CMainBoardDefault::SetPassStartParam(int nFlag) {
  return Result(SetBits(m_pTransport, kRegPrintControl, kPassStart, Low16NonZero(nFlag)));
}

// Changes both start bits in one update, so the board does not see one without the other. The
// first flag is judged by its low 16 bits, the second by its whole value. For example, flags 1 and
// 0 turn 0x0254 into 0x0245: the mask 0xFFEE clears bit 4 and bit 0 is then set.
int CMainBoardDefault::SetStartPrintSignal(int nFlag, int nFlag2) {
  const std::uint16_t set =
      static_cast<std::uint16_t>((Low16NonZero(nFlag) ? kStartPrint : 0) | (nFlag2 != 0 ? kStartPrint2 : 0));
  return Result(UpdateBits(m_pTransport, kRegPrintControl,
                           static_cast<std::uint16_t>(~(kStartPrint | kStartPrint2)), set));
}

int CMainBoardDefault::GetPrintEndSignal() {
  // Starts as not ended, the cautious assumption. A failed read also returns 0, so a caller that
  // polls this needs its own time limit.
  bool notEnded = true;
  if (!ReadBit(m_pTransport, kRegBoardStatus, kPrintNotEnded, notEnded)) return 0;
  return notEnded ? 0 : 1;
}

int CMainBoardDefault::SetWriteDataAddress(std::uint32_t dwAddress) {
  return Result(Write32(m_pTransport, kRegWritePointer, dwAddress));
}
int CMainBoardDefault::GetWriteDataAddress(std::uint32_t* pAddress) {
  return Read32Out(kRegWritePointer, pAddress);
}
// Reads the same register pair that SetPrintDataAddress writes last.
int CMainBoardDefault::GetPrintDataAddress(std::uint32_t* pAddress) {
  return Read32Out(kRegReadPointer, pAddress);
}

// If writing the length fails, the address is not sent, so the board is not given a new pass with
// the previous length.
int CMainBoardDefault::SetPrintDataAddress(std::uint32_t dwFirst, std::uint32_t dwSecond) {
  // The pass length goes first: the board takes the pass when its address arrives.
  return Result(Write32(m_pTransport, kRegPassLength, dwSecond) &&
                Write32(m_pTransport, kRegReadPointer, dwFirst));
}

int CMainBoardDefault::GetReceivedDataLength(std::uint32_t* pLength) {
  return Read32Out(kRegReceivedLength, pLength);
}
int CMainBoardDefault::SetReceivedDataLength(std::uint32_t dwLength) {
  return Result(Write32(m_pTransport, kRegReceivedLength, dwLength));
}
// Pulses its own bit of the print control register, leaving the start bits there alone.
int CMainBoardDefault::ResetDataCheck() {
  return Result(PulseBits(m_pTransport, kRegPrintControl, kDataCheckReset));
}
int CMainBoardDefault::GetReceivedDataChecksum(std::uint32_t* pChecksum) {
  return Read32Out(kRegReceivedChecksum, pChecksum);
}
int CMainBoardDefault::SetMainReg50(std::uint16_t wValue) {
  return Result(Write16(m_pTransport, kRegMain50, wValue));
}

int CMainBoardDefault::SetOutputSwitch(int nOutput, int bOn) {
  // An unknown output number keeps all bits and sets none, so no output changes. The result still
  // tells whether the register access worked, not whether the number was valid.
  if (nOutput < 0 || nOutput >= kOutputCount) return Result(UpdateBits(m_pTransport, kRegOutputs, 0xFFFF, 0));
  // The table supplies the bit: output 4 uses bit 6 (0x0040) and output 6 uses bit 4 (0x0010).
  return Result(SetBits(m_pTransport, kRegOutputs, Bit(kOutputBits[nOutput]), bOn != 0));
}

// Returns 1 whenever the register could be read, even for an unknown output or a null target, and
// then stores nothing. With 0x0040 in the register, output 4 reads 1 and output 6 reads 0.
int CMainBoardDefault::GetOutputSwitch(int nOutput, int* pOn) {
  std::uint16_t v = 0;
  if (!Read16(m_pTransport, kRegOutputs, v)) return 0;
  if (nOutput >= 0 && nOutput < kOutputCount && pOn != nullptr) *pOn = (v >> kOutputBits[nOutput]) & 1;
  return 1;
}

int CMainBoardDefault::GetTestPaperStatus(int* pStatus) {
  return ReadBitOut(kRegInputs, kTestPaper, pStatus);
}

// Sets bit 3 and does not clear it again, unlike the operations that pulse their bit.
int CMainBoardDefault::ApplyWaveBits() { return Result(SetBits(m_pTransport, kRegWaveApply, Bit(3), true)); }

int CMainBoardDefault::GetMissingInkAlarm(int* pAlarm) { return ReadBitOut(kRegInputs, kMissingInk, pAlarm); }

// After the writes, register 47 holds 6, 48 holds 0x511 and 49 holds 0. The two constants must
// keep this order, because the reverse would let the high half of the 6 clear register 48. The
// trigger comes last and is skipped if any write fails, so the driver is not told to take
// incomplete data.
int CMainBoardDefault::SetMotoDriverGratingValue(std::uint32_t dwValue) {
  // 47 and 48 are written as 32-bit values, so 48 overwrites the high half of 47's write.
  return Result(Write32(m_pTransport, kRegGratingValue, dwValue) &&
                Write32(m_pTransport, kRegGratingConst1, kGratingConstant1) &&
                Write32(m_pTransport, kRegGratingConst2, kGratingConstant2) && TriggerGrating(m_pTransport));
}

// Sends a check word computed from the value in place of the two constants. It is a 16-bit write,
// so it stays in register 43 and does not reach the trigger in 44, which again comes last.
int CMainBoardDefault::SetMotoDriverGratingValue2(std::uint32_t dwValue) {
  return Result(Write32(m_pTransport, kRegGratingValue, dwValue) &&
                Write16(m_pTransport, kRegGratingCheck, GratingRequestCheckWord(dwValue)) &&
                TriggerGrating(m_pTransport));
}

int CMainBoardDefault::GetMotoDriverGratingState(int* pState) {
  return ReadBitOut(kRegGratingState, Bit(0), pState);
}

// The X axis is the one motor run with MotorStyle::kX; the register sequence itself lives in
// RunMotorBlock, whose result is returned unchanged.
int CMainBoardDefault::MotorXRun(std::uint32_t dwDirection, std::uint32_t dwLength,
                                 std::uint16_t wAccDistance, std::uint32_t dwSpeed, int bPrepareOnly) {
  return RunMotorBlock(m_pTransport, kMotorX, MotorStyle::kX, dwDirection, dwLength, wAccDistance, dwSpeed,
                       bPrepareOnly != 0);
}
// Pulses the stop bit in the control register of the X block, so the bit does not have to be
// cleared before the next run.
int CMainBoardDefault::MotorXStop() {
  return Result(PulseBits(m_pTransport, kMotorX + kMotorControl, kMotorStop));
}
int CMainBoardDefault::GetMotorXState(std::uint16_t* pState) {
  return Read16Out(kMotorX + kMotorState, pState);
}
int CMainBoardDefault::GetMotorXRunCount(std::uint32_t* pCount) {
  return Read32Out(kMotorX + kMotorPulsesRun, pCount);
}

// The outcome of the register update is discarded, so the 0 says nothing about success.
int CMainBoardDefault::SetMainReg4Bit(int nFlag) {
  SetBits(m_pTransport, kRegFlags4, kReg4Flag, Low16NonZero(nFlag));
  return 0;  // callers never look at it
}

// Takes both inputs from one reading, so they belong to the same moment. Both targets must be
// given, otherwise neither is filled.
int CMainBoardDefault::GetLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) {
  std::uint16_t v = 0;
  if (pFirst == nullptr || pSecond == nullptr || !Read16(m_pTransport, kRegInputs, v)) return 0;
  *pFirst = (v & kLimit1) != 0 ? 1 : 0;
  *pSecond = (v & kLimit2) != 0 ? 1 : 0;
  return 1;
}

int CMainBoardDefault::GetCurXPositionPulse(std::uint32_t* pPulse) {
  return Read32Out(kMotorX + kMotorPosition, pPulse);
}

// Mode 2 sets bit 1 and every other mode clears it.
int CMainBoardDefault::SetMainReg400(int nMode) {
  return Result(SetBits(m_pTransport, kRegMain400, Bit(1), nMode == 2));
}

int CMainBoardDefault::GetAntiCollisionStatus() {
  bool set = false;
  // The read and the bit are combined before the choice, so 1 needs both a successful read and a
  // set bit.
  return ReadBit(m_pTransport, kRegAntiCollision, Bit(0), set) && set ? 1 : 0;
}

int CMainBoardDefault::MotorYRun(std::uint32_t dwDirection, std::uint32_t dwLength,
                                 std::uint16_t wAccDistance, std::uint32_t dwSpeed, int bPrepareOnly) {
  return RunMotorBlock(m_pTransport, kMotorY, MotorStyle::kPlain, dwDirection, dwLength, wAccDistance,
                       dwSpeed, bPrepareOnly != 0);
}
int CMainBoardDefault::MotorYStop() {
  return Result(PulseBits(m_pTransport, kMotorY + kMotorControl, kMotorStop));
}
// Same control register as MotorYStop but a different bit.
int CMainBoardDefault::MotorYStop2() {
  return Result(PulseBits(m_pTransport, kMotorY + kMotorControl, kMotorStop2));
}
int CMainBoardDefault::GetMotorYState(std::uint16_t* pState) {
  return Read16Out(kMotorY + kMotorState, pState);
}
int CMainBoardDefault::GetMotorYRunCount(std::uint32_t* pCount) {
  return Read32Out(kMotorY + kMotorPulsesRun, pCount);
}

// Despite the plural name it changes a single bit, bit 15, and its 0 is no sign of failure.
int CMainBoardDefault::SetMainReg4Bits(int nFlag) {
  SetBits(m_pTransport, kRegFlags4, kReg4Flags, Low16NonZero(nFlag));
  return 0;  // callers never look at it
}

int CMainBoardDefault::GetCurYPositionPulse(std::uint32_t* pPulse) {
  return Read32Out(kMotorY + kMotorPosition, pPulse);
}
// Overwrites the position register that GetCurYPositionPulse reads; the raster position is a
// separate register and is not adjusted.
int CMainBoardDefault::SetCurYPositionPulse(std::uint32_t dwPulse) {
  return Result(Write32(m_pTransport, kMotorY + kMotorPosition, dwPulse));
}
int CMainBoardDefault::GetYRasterPosition(std::uint32_t* pRaster) {
  return Read32Out(kMotorY + kMotorRaster, pRaster);
}
int CMainBoardDefault::SetYRasterPosition(std::uint32_t dwRaster) {
  return Result(Write32(m_pTransport, kMotorY + kMotorRaster, dwRaster));
}

int CMainBoardDefault::GetYLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) {
  // Register 4 says per input whether the switch reads as wired or inverted; without it the inputs
  // mean nothing, so both reads must succeed.
  std::uint16_t inputs = 0;
  std::uint16_t polarity = 0;
  if (pFirst == nullptr || pSecond == nullptr || !Read16(m_pTransport, kRegInputs, inputs) ||
      !Read16(m_pTransport, kRegFlags4, polarity))
    return 0;
  // With inputs 0x0080 and polarity 0x0400, the first input is set and taken as read, giving 1,
  // and the second is clear and inverted, also giving 1. With polarity 0 the same inputs give 0
  // and 1.
  const bool first = (inputs & kYLimit1) != 0;
  const bool second = (inputs & kYLimit2) != 0;
  *pFirst = ((polarity & kYLimit1AsRead) != 0 ? first : !first) ? 1 : 0;
  *pSecond = ((polarity & kYLimit2AsRead) != 0 ? second : !second) ? 1 : 0;
  return 1;
}

// Shows the polarity bits that GetYLimitInputs applies, so a caller can check how those inputs are
// being interpreted.
int CMainBoardDefault::GetMainReg4Bits(std::uint8_t* pBit10, std::uint8_t* pBit11) {
  std::uint16_t v = 0;
  if (pBit10 == nullptr || pBit11 == nullptr || !Read16(m_pTransport, kRegFlags4, v)) return 0;
  *pBit10 = (v & kYLimit1AsRead) != 0 ? 1 : 0;
  *pBit11 = (v & kYLimit2AsRead) != 0 ? 1 : 0;
  return 1;
}

// Flips bit 8 once per call instead of raising and lowering it, so each call makes one edge and
// two calls restore the bit: 0x0100 becomes 0, then 0x0100 again.
int CMainBoardDefault::PulseMainReg4() {
  std::uint16_t v = 0;
  if (Read16(m_pTransport, kRegFlags4, v))
    Write16(m_pTransport, kRegFlags4, static_cast<std::uint16_t>(v ^ kTableStep));
  return 1;  // callers never look at it
}

// The 1 is returned even if the read fails or the pointer is null. The target then keeps its old
// value, so callers should set it beforehand.
int CMainBoardDefault::GetMotorYControl(int* pDirection) {
  ReadBitOut(kMotorY + kMotorControl, kMotorDirection, pDirection);
  return 1;  // callers never look at it
}

int CMainBoardDefault::MotorYUseXRasterStart() {
  // The board arms the media run on the rising edge of bit 4.
  std::uint16_t control = 0;
  if (!Read16(m_pTransport, kMotorY + kMotorControl, control)) return 0;
  // The bit is written low first because it stays set after an earlier call, and a second high
  // write would make no edge. Both values come from the same reading, so direction and the other
  // control bits are preserved. If the first write fails, the second is not attempted.
  return Result(Write16(m_pTransport, kMotorY + kMotorControl,
                        static_cast<std::uint16_t>(control & ~kMotorFromXRaster)) &&
                Write16(m_pTransport, kMotorY + kMotorControl,
                        static_cast<std::uint16_t>(control | kMotorFromXRaster)));
}

// Passes false for prepare-only, as this motor's interface offers no such choice.
int CMainBoardDefault::MotorInkStackRun(std::uint32_t dwDirection, std::uint32_t dwLength,
                                        std::uint16_t wAccDistance, std::uint32_t dwSpeed) {
  return RunMotorBlock(m_pTransport, kMotorInkStack, MotorStyle::kPlain, dwDirection, dwLength, wAccDistance,
                       dwSpeed, false);
}
int CMainBoardDefault::MotorInkStackStop() {
  return Result(PulseBits(m_pTransport, kMotorInkStack + kMotorControl, kMotorStop));
}
int CMainBoardDefault::GetMotorInkStackState(std::uint16_t* pState) {
  return Read16Out(kMotorInkStack + kMotorState, pState);
}
int CMainBoardDefault::GetMotorInkStackRunCount(std::uint32_t* pCount) {
  return Read32Out(kMotorInkStack + kMotorPulsesRun, pCount);
}

// Has its own MotorStyle, whereas Y, Z and the ink stack share kPlain; swapping the style would
// change how the run is set up.
int CMainBoardDefault::MotorScrapingRun(std::uint32_t dwDirection, std::uint32_t dwLength,
                                        std::uint16_t wAccDistance, std::uint32_t dwSpeed) {
  return RunMotorBlock(m_pTransport, kMotorScraping, MotorStyle::kScraping, dwDirection, dwLength,
                       wAccDistance, dwSpeed, false);
}
int CMainBoardDefault::MotorScrapingStop() {
  return Result(PulseBits(m_pTransport, kMotorScraping + kMotorControl, kMotorStop));
}
int CMainBoardDefault::GetMotorScrapingState(std::uint16_t* pState) {
  return Read16Out(kMotorScraping + kMotorState, pState);
}
int CMainBoardDefault::GetMotorScrapingRunCount(std::uint32_t* pCount) {
  return Read32Out(kMotorScraping + kMotorPulsesRun, pCount);
}

// Drives the Z block of the main board; the head board interface has a MotorZRun with the same
// parameters for its own registers.
int CMainBoardDefault::MotorZRun(std::uint32_t dwDirection, std::uint32_t dwLength,
                                 std::uint16_t wAccDistance, std::uint32_t dwSpeed, int bPrepareOnly) {
  return RunMotorBlock(m_pTransport, kMotorZ, MotorStyle::kPlain, dwDirection, dwLength, wAccDistance,
                       dwSpeed, bPrepareOnly != 0);
}
int CMainBoardDefault::MotorZStop() {
  return Result(PulseBits(m_pTransport, kMotorZ + kMotorControl, kMotorStop));
}
int CMainBoardDefault::GetMotorZState(std::uint16_t* pState) {
  return Read16Out(kMotorZ + kMotorState, pState);
}
int CMainBoardDefault::GetMotorZRunCount(std::uint32_t* pCount) {
  return Read32Out(kMotorZ + kMotorPulsesRun, pCount);
}

// Delivers bit 5 (0x0020) of the register as 0 or 1, not the register's value.
int CMainBoardDefault::GetMainReg5(std::uint16_t* pValue) {
  std::uint16_t v = 0;
  if (pValue == nullptr || !Read16(m_pTransport, kRegFlags5, v)) return 0;
  *pValue = (v & Bit(5)) != 0 ? 1 : 0;
  return 1;
}

int CMainBoardDefault::GetCurZPositionPulse(std::uint32_t* pPulse) {
  return Read32Out(kMotorZ + kMotorPosition, pPulse);
}
int CMainBoardDefault::SetCurZPositionPulse(std::uint32_t dwPulse) {
  return Result(Write32(m_pTransport, kMotorZ + kMotorPosition, dwPulse));
}

// Sets the bit for exactly 1; other nonzero values such as 2 or -1 clear it, unlike the flags
// tested with Low16NonZero.
int CMainBoardDefault::SetMainReg6Bit(int nValue) {
  return Result(SetBits(m_pTransport, kRegPrintControl, kReg6Flag, nValue == 1));
}

// Four 32-bit writes that stop at the first failure, so after a result of 0 some positions may be
// new and the rest old. Repeating the call with the same values is enough to bring them into line.
int CMainBoardDefault::SetUVLightArea(std::uint32_t dwLeftOn, std::uint32_t dwLeftOff,
                                      std::uint32_t dwRightOn, std::uint32_t dwRightOff) {
  return Result(
      Write32(m_pTransport, kRegUVLeftOn, dwLeftOn) && Write32(m_pTransport, kRegUVLeftOff, dwLeftOff) &&
      Write32(m_pTransport, kRegUVRightOn, dwRightOn) && Write32(m_pTransport, kRegUVRightOff, dwRightOff));
}

// Despite its name it writes the left lamp's on and off positions, not an enable bit; switching is
// done by SetUVLightEnable.
int CMainBoardDefault::SetLeftUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff) {
  return Result(Write32(m_pTransport, kRegUVLeftOn, dwOn) && Write32(m_pTransport, kRegUVLeftOff, dwOff));
}

int CMainBoardDefault::SetRightUVLightArea(std::uint32_t dwOn, std::uint32_t dwOff) {
  return Result(Write32(m_pTransport, kRegUVRightOn, dwOn) && Write32(m_pTransport, kRegUVRightOff, dwOff));
}

// Replaces the three enable bits together, so a zero argument switches that bit off. Arguments 1,
// 0, 1 give 0x0005, and the mask 0xFFF8 keeps bit 15, so white ink mixing carries on.
int CMainBoardDefault::SetUVLightEnable(int bAll, int bLeft, int bRight) {
  const std::uint16_t set = static_cast<std::uint16_t>((bAll != 0 ? Bit(0) : 0) | (bLeft != 0 ? Bit(1) : 0) |
                                                       (bRight != 0 ? Bit(2) : 0));
  return Result(UpdateBits(m_pTransport, kRegUVControl, static_cast<std::uint16_t>(~kUVEnableBits), set));
}

// Touches bit 15 alone, leaving the lamp enables in the same register as they were.
int CMainBoardDefault::SetWhiteInkMixing(int bOn) {
  return Result(SetBits(m_pTransport, kRegUVControl, kWhiteInkMixing, bOn != 0));
}

// Writes each time as a single 16-bit register. A 32-bit write to the off time would spill into
// the on time directly above it.
int CMainBoardDefault::SetWhiteInkMixingTime(std::uint16_t wOnTime, std::uint16_t wOffTime) {
  return Result(Write16(m_pTransport, kRegMixingOnTime, wOnTime) &&
                Write16(m_pTransport, kRegMixingOffTime, wOffTime));
}

int CMainBoardDefault::GetBoardKind(std::uint16_t* pKind) { return Read16Out(kRegBoardKind, pKind); }

int CMainBoardDefault::GetRetentionInput(int* pInput) { return ReadBitOut(kRegInputs, kRetention, pInput); }

// Uses the logger from SetLogger and the transport from SetTransport, so both should be set before
// a dump is requested.
int CMainBoardDefault::DumpRegisters() { return DumpRegistersToLog(m_pLog, m_pTransport, "MAIN BOARD:", 0); }

// Updates bits 1 and 2 together and leaves bit 0 to SetMainReg16Field. Arguments 1 and 0 set
// 0x0002 and clear 0x0004; any value other than 1 counts as off.
int CMainBoardDefault::SetMainReg16Fields(int nA, int nB) {
  const std::uint16_t set = static_cast<std::uint16_t>((nA == 1 ? Bit(1) : 0) | (nB == 1 ? Bit(2) : 0));
  return Result(UpdateBits(m_pTransport, kRegFlags16, static_cast<std::uint16_t>(~(Bit(1) | Bit(2))), set));
}

int CMainBoardDefault::SetMainReg16Field(int nA) {
  return Result(SetBits(m_pTransport, kRegFlags16, Bit(0), nA == 1));
}

// Inverts the bit, unlike GetMissingInkAlarm, which passes on its input from register 257 as it
// stands. A failed read leaves the target untouched, so it cannot pass for an alarm.
int CMainBoardDefault::GetInkAlarmStatus(int* pAlarm) {
  bool clear = false;
  if (pAlarm == nullptr || !ReadBit(m_pTransport, kRegInkAlarm, Bit(0), clear)) return 0;
  *pAlarm = clear ? 0 : 1;  // the alarm line is active low
  return 1;
}

// Length and CRC are read in separate calls, so a caller comparing them should do so when no data
// is arriving.
int CMainBoardDefault::GetDdrDataLen(std::uint32_t* pLength) { return Read32Out(kRegDdrLength, pLength); }
int CMainBoardDefault::GetDdrDataCRC(std::uint32_t* pCrc) { return Read32Out(kRegDdrCrc, pCrc); }
int CMainBoardDefault::GetTouchScreenKeyCode(std::uint16_t* pKey) { return Read16Out(kRegTouchKey, pKey); }
// Status goes out through register 304, while key codes come in through 303, so writing a status
// does not overwrite a key.
int CMainBoardDefault::WritePrinterStatusToTouchScreen(std::uint16_t wStatus) {
  return Result(Write16(m_pTransport, kRegTouchStatus, wStatus));
}

// Passes the address on without a range check, so the caller has to keep it within the main
// board's registers. One 16-bit register is read per call; a 32-bit value needs two calls, and its
// halves may then come from different moments.
int CMainBoardDefault::ReadRegister(std::uint32_t dwRegister, std::uint16_t* pValue) {
  return Read16Out(dwRegister, pValue);
}
