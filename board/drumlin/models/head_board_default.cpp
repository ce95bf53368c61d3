// The head board's register model and its print-wave table.
#include "board/drumlin/models/head_board_default.h"

#include <string>

#include "board/drumlin/models/motor_block.h"
#include "board/drumlin/models/register_access.h"
#include "board/drumlin/models/register_dump.h"
#include "common/ini_file.h"
#include "common/log_client.h"
#include "platform/program_folder.h"

using namespace drumlin;

namespace {

// Translates the head board operations into reads, writes and single-bit changes of registers from
// 0x1000 up, and picks waveforms from a table loaded from a file. Calls go through the transport
// and head type that SetTransport stores; Read16Out and Read32Out add the null check for methods
// that return a plain register value. LoadWaveTable fills the table that SetWave later searches by
// head type. Several methods share registers 4100, 4102 and 4508, so they change or test their own
// bits and leave the others to their owners.
constexpr std::uint32_t kHeadBoardBase = 0x1000;
constexpr std::uint32_t kRegDotParam = 4100;
constexpr std::uint32_t kRegHeadControl = 4102;
constexpr std::uint32_t kRegXRaster = 4103;
constexpr std::uint32_t kRegPassColumns = 4105;
constexpr std::uint32_t kRegPassStart = 4107;
constexpr std::uint32_t kRegFlashFrequency = 4109;
constexpr std::uint32_t kRegFlashAreaEnd = 4110;
constexpr std::uint32_t kRegFlashAreaStart = 4112;
constexpr std::uint32_t kRegXMaxDistance = 4114;
constexpr std::uint32_t kRegPositionLatch = 4116;
constexpr std::uint32_t kReg4120 = 4120;
constexpr std::uint32_t kRegFlashChannels = 4124;
constexpr std::uint32_t kRegTurnAroundMode = 4130;
constexpr std::uint32_t kRegTurnAroundStart = 4131;
constexpr std::uint32_t kMotorHeadZ = 4224;
constexpr std::uint32_t kRegWaveSelect = 4352;
constexpr std::uint32_t kRegWaveApply = 4353;
constexpr std::uint32_t kRegWaveSel0 = 4354;
constexpr std::uint32_t kRegWaveConfBits = 4355;
constexpr std::uint32_t kRegWaveSel1 = 4358;
constexpr std::uint32_t kRegWaveNumbers = 4359;
// Same number as kRegWaveNumbers, but groups start at 1, so the first group register is 4360 and
// the two do not collide.
constexpr std::uint32_t kRegGroupParamBefore = 4359;  // group g at 4359 + g
constexpr std::uint32_t kRegTemperatureOther = 4368;
constexpr std::uint32_t kRegTemperatureBefore = 4367;  // head h (2 to 8) at 4367 + h
constexpr std::uint32_t kRegDecryptMode = 4384;
constexpr std::uint32_t kRegDecryptWhiteA = 4385;
constexpr std::uint32_t kRegDecryptWhiteB = 4387;
constexpr std::uint32_t kRegDecryptWhiteC = 4388;
constexpr std::uint32_t kRegDecryptType = 4392;
constexpr std::uint32_t kRegDecryptWhiteD = 4393;
constexpr std::uint32_t kRegDecryptWhiteE = 4395;
constexpr std::uint32_t kRegDecryptWhiteF = 4396;
constexpr std::uint32_t kRegWaveOffsetOther = 4412;
constexpr std::uint32_t kRegWaveOffsetBefore = 4411;  // head h (2 to 16) at 4411 + h
constexpr std::uint32_t kRegInputs = 4508;
constexpr std::uint32_t kReg4608 = 4608;
constexpr std::uint32_t kRegOpticalLength = 4612;
constexpr std::uint32_t kRegOpticalCrc = 4614;
constexpr std::uint32_t kReg4640 = 4640;

// The cast is needed because the shift yields an unsigned int, while the register helpers work on
// 16-bit masks.
constexpr std::uint16_t Bit(int n) { return static_cast<std::uint16_t>(1u << n); }

// Register 4100.
constexpr std::uint16_t kInkPolarity0To7 = Bit(6);
constexpr std::uint16_t kInkPolarity8 = Bit(7);
// Register 4102.
constexpr std::uint16_t kFlashJetting = Bit(0);
constexpr std::uint16_t kHeadStatusBit = Bit(1);
constexpr std::uint16_t kPrintStateReset = Bit(6);
constexpr std::uint16_t kHeadFlag = Bit(9);
// Register 4508.
constexpr std::uint16_t kPaperProbe = Bit(9);
constexpr std::uint16_t kZLimit1 = Bit(14);
constexpr std::uint16_t kZLimit2 = Bit(15);

constexpr const char* kWaveTableFile = "system\\PW.bat";

}  // namespace

// A null pointer is refused before the board is accessed.
int CHeadBoardDefault::Read16Out(std::uint32_t reg, std::uint16_t* out) {
  if (out == nullptr) return 0;
  return Result(Read16(m_pTransport, reg, *out));
}

int CHeadBoardDefault::Read32Out(std::uint32_t reg, std::uint32_t* out) {
  if (out == nullptr) return 0;
  return Result(Read32(m_pTransport, reg, *out));
}

int CHeadBoardDefault::ResetPrintState() {
  return Result(PulseBits(m_pTransport, kRegHeadControl, kPrintStateReset));
}

// Stores the pointer and the type without touching the board. A changed head type takes effect at
// the next SetWave; the loaded table stays as it is, since it is searched afresh each time.
void CHeadBoardDefault::SetTransport(CKestrinInfaceVirtual* pTransport, std::uint16_t wHeadType) {
  m_pTransport = pTransport;
  m_wHeadType = wHeadType;
}

int CHeadBoardDefault::GetXRasterPosition(std::uint32_t* pRaster) {
  // The board latches the carriage position on the pulse; without it the read would be stale.
  if (!PulseBits(m_pTransport, kRegPositionLatch, Bit(0))) return 0;
  // The pulse has been sent by now even if pRaster is null; the null check happens inside
  // Read32Out.
  return Read32Out(kRegXRaster, pRaster);
}

int CHeadBoardDefault::SetHeadReg4640(int nValue) {
  // Exactly 1 sets the bit and any other value clears it, so 2 counts as off here, unlike the bOn
  // parameters elsewhere, where any nonzero value is on.
  return Result(SetBits(m_pTransport, kReg4640, Bit(0), nValue == 1));
}

int CHeadBoardDefault::SetXMaxDistance(std::uint32_t dwRaster) {
  return Result(Write32(m_pTransport, kRegXMaxDistance, dwRaster));
}
int CHeadBoardDefault::GetXMaxDistance(std::uint32_t* pRaster) {
  return Read32Out(kRegXMaxDistance, pRaster);
}
int CHeadBoardDefault::SetHeadReg4120(std::uint32_t dwValue) {
  return Result(Write32(m_pTransport, kReg4120, dwValue));
}

int CHeadBoardDefault::GetProbePaperStatus(int* pStatus) {
  bool set = false;
  if (pStatus == nullptr || !ReadBit(m_pTransport, kRegInputs, kPaperProbe, set)) return 0;
  *pStatus = set ? 1 : 0;
  return 1;
}

int CHeadBoardDefault::GetInkStatus(std::uint16_t* pStatus) {
  // 4100 says whether the ink inputs read as wired or inverted; without it the status means nothing.
  std::uint16_t polarity = 0;
  std::uint16_t status = 0;
  if (pStatus == nullptr || !Read16(m_pTransport, kRegDotParam, polarity) ||
      !Read16(m_pTransport, kRegInputs, status))
    return 0;
  // A cleared polarity bit means inverted inputs: bit 7 rules input 8 and bit 6 rules inputs 0 to
  // 7. With polarity 0x0040 a raw status of 0x0103 becomes 0x0003, because bit 8 is flipped and
  // the low byte stays. Bits 9 to 15 pass through unchanged, so the result also carries the paper
  // probe and the Z limits.
  if ((polarity & kInkPolarity8) == 0) status ^= Bit(8);
  if ((polarity & kInkPolarity0To7) == 0) status ^= 0x00FF;
  *pStatus = status;
  return 1;
}

int CHeadBoardDefault::SetWaveSelect(std::uint16_t wValue) {
  return Result(Write16(m_pTransport, kRegWaveSelect, wValue));
}
int CHeadBoardDefault::ApplyWave(std::uint16_t wValue) {
  return Result(Write16(m_pTransport, kRegWaveApply, wValue));
}

// Looks up the entry for the current head type, takes the record of the dot mode, writes it to the
// board and reports the two selections to the caller. The result is 0 when the head type or dot
// mode is not in the table, and then no register is written.
int CHeadBoardDefault::SetWave(int nDotMode, std::uint32_t* pWaveSel0, std::uint32_t* pWaveSel1) {
  // Without a table the board keeps the waveform it has, and the caller keeps its presets.
  if (m_bWaveTableLoaded == 0) return 1;
  // The pointer leads into m_WaveTable, so it must not be kept past this call: LoadWaveTable
  // clears the table.
  const PRINT_WAVE_PARAM* entry = FindHeadType(m_WaveTable, m_wHeadType);
  // The bounds are checked before dotMode is indexed. With three dot modes, 0 to 2 are accepted,
  // and 3 or a negative number is refused.
  if (entry == nullptr || entry->nPrintDotModeNum <= 0 || nDotMode < 0 ||
      nDotMode >= entry->nPrintDotModeNum) {
    // Overwrites the caller's values, so that an earlier selection is not taken for the result of
    // this call.
    if (pWaveSel0 != nullptr) *pWaveSel0 = PRINT_WAVE_NO_SELECT_0;
    if (pWaveSel1 != nullptr) *pWaveSel1 = PRINT_WAVE_NO_SELECT_1;
    return 0;
  }
  const PRINT_WAVE_DOT_MODE_PARAM& record = entry->dotMode[nDotMode];
  // The wave manager repeats the selection after this; a lost register write here shows up there.
  Write16(m_pTransport, kRegWaveSel0, static_cast<std::uint16_t>(record.dwWaveSel_0));
  // The register gets the low 16 bits of the selection, while the caller receives the full 32-bit
  // value below.
  Write16(m_pTransport, kRegWaveSel1, static_cast<std::uint16_t>(record.dwWaveSel_1));
  Write16(m_pTransport, kRegWaveNumbers, WaveNumberWord(record));
  Write32(m_pTransport, kRegWaveConfBits, record.dwWaveConfBits);
  if (pWaveSel0 != nullptr) *pWaveSel0 = record.dwWaveSel_0;
  if (pWaveSel1 != nullptr) *pWaveSel1 = record.dwWaveSel_1;
  return 1;
}

// Drops the old table first, so a failed load leaves none at all, and SetWave then returns 1
// without changing the waveform.
int CHeadBoardDefault::LoadWaveTable() {
  m_bWaveTableLoaded = 0;
  m_nWaveTableCount = 0;
  m_WaveTable.clear();
  CIniFile file;
  file.SetFileName(platform::ProgramPath(kWaveTableFile).string());
  if (file.Load(0) == 0) return 0;
  std::vector<std::string> notes;
  // The file is parsed into a local table and moved into the member once reading has succeeded, so
  // a half-read table never becomes visible to SetWave.
  std::vector<PRINT_WAVE_PARAM> table;
  const bool ok = ReadWaveTable(file, table, notes);
  // The notes are logged before the result is tested, so they also appear for a table that is
  // accepted.
  for (const std::string& note : notes) WriteLogF(m_pLog, LOG_LEVEL_ERROR, "PW.bat: %s", note.c_str());
  if (!ok) return 0;
  m_WaveTable = std::move(table);
  m_nWaveTableCount = static_cast<int>(m_WaveTable.size());
  m_bWaveTableLoaded = 1;
  return 1;
}

int CHeadBoardDefault::GetHeadTemperature(int nHead, std::uint16_t* pTemperature) {
  // Head 5 reads 4367 + 5 = 4372. Head 1, 0, negative numbers and those above 8 fall back to 4368,
  // so the cast never sees a negative number.
  const std::uint32_t reg = nHead >= 2 && nHead <= 8
                                ? kRegTemperatureBefore + static_cast<std::uint32_t>(nHead)
                                : kRegTemperatureOther;
  return Read16Out(reg, pTemperature);
}

int CHeadBoardDefault::SetWaveOffset(int nHead, std::uint16_t wValue) {
  // Head 2 writes 4413 and head 16 writes 4427; any other number goes to 4412.
  const std::uint32_t reg = nHead >= 2 && nHead <= 16
                                ? kRegWaveOffsetBefore + static_cast<std::uint32_t>(nHead)
                                : kRegWaveOffsetOther;
  return Result(Write16(m_pTransport, reg, wValue));
}

int CHeadBoardDefault::GetHeadReg4100(std::uint16_t* pValue) {
  Read16Out(kRegDotParam, pValue);
  return 1;  // callers never look at it
}

int CHeadBoardDefault::SetPassDotParam(int nValue) {
  // Bits 0 to 2 of the value stay in place, bits 3 to 7 go to bits 9 to 13; the rest of the word
  // (ink polarity and the other fields) is kept.
  const auto v = static_cast<std::uint32_t>(nValue);
  std::uint16_t old = 0;
  // The write depends on the read: without the old word the ink polarity bits would be overwritten
  // with zeros, and GetInkStatus would invert its inputs wrongly. For example, value 0x2D on an
  // old word of 0x00C0 gives 0x0A00 | 0x00C0 | 5 = 0x0AC5.
  if (Read16(m_pTransport, kRegDotParam, old))
    Write16(m_pTransport, kRegDotParam,
            static_cast<std::uint16_t>(((v & 0xF8) << 6) | (old & 0xC1F8) | (v & 7)));
  return 1;  // callers never look at it
}

int CHeadBoardDefault::SetHeadReg4107(std::uint32_t dwValue) {
  return Result(Write32(m_pTransport, kRegPassStart, dwValue));
}
int CHeadBoardDefault::GetHeadReg4107(std::uint32_t* pValue) { return Read32Out(kRegPassStart, pValue); }
int CHeadBoardDefault::SetHeadReg4105(std::uint32_t dwValue) {
  return Result(Write32(m_pTransport, kRegPassColumns, dwValue));
}

int CHeadBoardDefault::SetHeadGroupParam(int nGroup, std::uint16_t wValue) {
  // Groups 1 to 8 map to 4360 to 4367. Without the check group 9 would land on 4368, the
  // temperature register.
  if (nGroup < 1 || nGroup > 8) return 1;
  return Result(Write16(m_pTransport, kRegGroupParamBefore + static_cast<std::uint32_t>(nGroup), wValue));
}

int CHeadBoardDefault::GetHeadReg4608(std::uint32_t* pValue) { return Read32Out(kReg4608, pValue); }

// The frequency is written when switching off as well, and a failure of the first access does not
// hold back the second.
int CHeadBoardDefault::SetFlashSwitch(int bOn, std::uint16_t wFrequency) {
  SetBits(m_pTransport, kRegHeadControl, kFlashJetting, bOn != 0);
  Write16(m_pTransport, kRegFlashFrequency, wFrequency);
  return 1;  // callers never look at it
}

int CHeadBoardDefault::GetHeadStatusBits(int* pOn) {
  bool set = false;
  // Tests bit 0, the one SetFlashSwitch changes; bit 1 of the same register is read by
  // GetHeadReg4102.
  if (pOn != nullptr && ReadBit(m_pTransport, kRegHeadControl, kFlashJetting, set)) *pOn = set ? 1 : 0;
  return 1;  // callers never look at it
}

int CHeadBoardDefault::SetFlashArea(std::uint32_t dwStart, std::uint32_t dwEnd) {
  // The start goes first, and if it fails the end is not written. If the end fails, the new start
  // stays in place beside the old end.
  return Result(Write32(m_pTransport, kRegFlashAreaStart, dwStart) &&
                Write32(m_pTransport, kRegFlashAreaEnd, dwEnd));
}

int CHeadBoardDefault::SetFlashPassageChoose(int nChannel, int bOn) {
  if (nChannel < 1 || nChannel > 8) return Result(UpdateBits(m_pTransport, kRegFlashChannels, 0xFFFF, 0));
  // Channels count from 1 and bits from 0, so channel 1 is bit 0 and channel 8 is bit 7.
  return Result(SetBits(m_pTransport, kRegFlashChannels, Bit(nChannel - 1), bOn != 0));
}

int CHeadBoardDefault::GetHeadReg4102(int* pBit) {
  bool set = false;
  if (pBit == nullptr || !ReadBit(m_pTransport, kRegHeadControl, kHeadStatusBit, set)) return 0;
  *pBit = set ? 1 : 0;
  return 1;
}

// The sequence itself is in RunMotorBlock; this method supplies the block at 4224 and the head Z
// style. The other Z methods add their offsets to the same base, so they address the same motor.
int CHeadBoardDefault::MotorZRun(std::uint32_t dwDirection, std::uint32_t dwLength,
                                 std::uint16_t wAccDistance, std::uint32_t dwSpeed, int bPrepareOnly) {
  return RunMotorBlock(m_pTransport, kMotorHeadZ, MotorStyle::kHeadZ, dwDirection, dwLength, wAccDistance,
                       dwSpeed, bPrepareOnly != 0);
}
int CHeadBoardDefault::MotorZStop() {
  return Result(PulseBits(m_pTransport, kMotorHeadZ + kMotorControl, kMotorStop));
}
int CHeadBoardDefault::GetMotorZState(std::uint16_t* pState) {
  return Read16Out(kMotorHeadZ + kMotorState, pState);
}
int CHeadBoardDefault::GetMotorZRunCount(std::uint32_t* pCount) {
  return Read32Out(kMotorHeadZ + kMotorPulsesRun, pCount);
}
int CHeadBoardDefault::GetCurZPositionPulse(std::uint32_t* pPulse) {
  return Read32Out(kMotorHeadZ + kMotorPosition, pPulse);
}
int CHeadBoardDefault::SetCurZPositionPulse(std::uint32_t dwPulse) {
  return Result(Write32(m_pTransport, kMotorHeadZ + kMotorPosition, dwPulse));
}

int CHeadBoardDefault::GetZLimitStatus(std::uint8_t* pFirst, std::uint8_t* pSecond) {
  std::uint16_t v = 0;
  // One read serves both limits, so the two values belong to the same moment. Both outputs stay
  // untouched on failure.
  if (pFirst == nullptr || pSecond == nullptr || !Read16(m_pTransport, kRegInputs, v)) return 0;
  *pFirst = (v & kZLimit1) != 0 ? 1 : 0;
  *pSecond = (v & kZLimit2) != 0 ? 1 : 0;
  return 1;
}

int CHeadBoardDefault::SetHeadReg4102Bit(int nValue) {
  return Result(SetBits(m_pTransport, kRegHeadControl, kHeadFlag, nValue == 1));
}

int CHeadBoardDefault::SetTurnAroundMode(int nMode) {
  // Mode 1 selects bit 0, mode 0 neither bit, and any other number bit 1.
  const std::uint16_t set = nMode == 1 ? Bit(0) : (nMode == 0 ? 0 : Bit(1));
  return Result(UpdateBits(m_pTransport, kRegTurnAroundMode, static_cast<std::uint16_t>(~0x0007), set));
}

int CHeadBoardDefault::SetTurnAroundPrintStartPosition(std::uint32_t dwPosition) {
  return Result(Write32(m_pTransport, kRegTurnAroundStart, dwPosition));
}

int CHeadBoardDefault::GetFiberOpticDataLen(std::uint32_t* pLength) {
  return Read32Out(kRegOpticalLength, pLength);
}
int CHeadBoardDefault::GetFiberOpticDataCRC(std::uint32_t* pCrc) { return Read32Out(kRegOpticalCrc, pCrc); }

// Takes the full register number, such as 4508, and adds no base to it.
int CHeadBoardDefault::ReadRegister(std::uint32_t dwRegister, std::uint16_t* pValue) {
  return Read16Out(dwRegister, pValue);
}

int CHeadBoardDefault::SetDecryptMode(int bOn) {
  return Result(SetBits(m_pTransport, kRegDecryptMode, Bit(0), bOn != 0));
}

int CHeadBoardDefault::SetDecryptWhiteParam(std::uint32_t dwA, std::uint16_t wB, std::uint16_t wC,
                                            std::uint32_t dwD, std::uint16_t wE, std::uint16_t wF,
                                            int nMode) {
  // The && chain stops at the first failed write, so the registers before it hold new values and
  // those after it the old ones.
  bool ok = Write32(m_pTransport, kRegDecryptWhiteA, dwA) && Write16(m_pTransport, kRegDecryptWhiteB, wB) &&
            Write16(m_pTransport, kRegDecryptWhiteC, wC);
  // Outside mode 2 the last three registers keep what an earlier call wrote.
  if (ok && nMode == 2)
    ok = Write32(m_pTransport, kRegDecryptWhiteD, dwD) && Write16(m_pTransport, kRegDecryptWhiteE, wE) &&
         Write16(m_pTransport, kRegDecryptWhiteF, wF);
  return Result(ok);
}

int CHeadBoardDefault::SetDecryptType(int nType) {
  // Type 2 sets bit 0 and type 1 clears it.
  if (nType == 2) return Result(SetBits(m_pTransport, kRegDecryptType, Bit(0), true));
  if (nType == 1) return Result(SetBits(m_pTransport, kRegDecryptType, Bit(0), false));
  return Result(UpdateBits(m_pTransport, kRegDecryptType, 0xFFFF, 0));
}

int CHeadBoardDefault::DumpRegisters() {
  return DumpRegistersToLog(m_pLog, m_pTransport, "HEAD BOARD:", kHeadBoardBase);
}
