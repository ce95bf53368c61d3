// The main board's serial flash.
#include "board/drumlin/models/flash_default.h"

#include <algorithm>

#include "board/drumlin/models/register_access.h"
#include "platform/clock.h"

using namespace drumlin;

namespace {

// Works the serial flash by filling a data window, setting address and length, and then writing a
// command word. A block write goes through WriteFlashStepwise, which for each sector erases,
// pauses and hands the sector's share to WriteFlashPage; that splits it into pieces of at most 64
// bytes. Write enable goes out ahead of each erase and each program command. Reads use the same
// window and address registers, so two transfers must not interleave their steps. Failures come
// back as 0, and earlier pieces may already be done by then.
constexpr std::uint32_t kRegFlashControl = 512;
constexpr std::uint32_t kRegFlashCommand = 528;
constexpr std::uint32_t kRegFlashAddress = 529;
constexpr std::uint32_t kRegFlashLength = 531;
constexpr std::uint32_t kFlashWindow = 532;
constexpr std::uint32_t kAuxFlashStatus = 5;
constexpr std::uint32_t kRegMainWaveApply = 272;
constexpr std::uint32_t kRegHeadFlashFrequency = 4109;
constexpr std::uint32_t kRegHeadWaveApply = 4353;

constexpr std::uint16_t kCmdWriteEnable = 6;
constexpr std::uint16_t kCmdWriteDisable = 4;
constexpr std::uint16_t kCmdSectorErase = 0x20;
constexpr std::uint16_t kCmdPageProgram = 2;
constexpr std::uint16_t kCmdRead = 59;

constexpr std::uint16_t kWindowReset = 1 << 2;  // register 512: the window pointer restarts
constexpr std::uint16_t kHeadDataMode = 12;     // register 512 during a head-data download
constexpr std::uint16_t kHeadDataFrequency = 312;
constexpr std::uint16_t kStatusPoll = 1 << 0;
constexpr std::uint16_t kStatusBusy = 1 << 1;

}  // namespace

// The first read supplies the other bits of the status word, so that setting the poll bit keeps
// them; the answer comes from the second read. A result of 0 means either idle or unreadable.
int CFlashDefault::IsFlashBusy() {
  std::uint16_t status = 0;
  if (!ReadAux(m_pTransport, kAuxFlashStatus, status) ||
      !WriteAux(m_pTransport, kAuxFlashStatus, static_cast<std::uint16_t>(status | kStatusPoll)) ||
      !ReadAux(m_pTransport, kAuxFlashStatus, status))
    return 0;  // a board that does not answer is not worth waiting for
  return (status & kStatusBusy) != 0 ? 1 : 0;
}

int CFlashDefault::FlashWriteEnable() {
  return Result(Write16(m_pTransport, kRegFlashCommand, kCmdWriteEnable));
}
int CFlashDefault::FlashSectorEraseCommand() {
  return Result(Write16(m_pTransport, kRegFlashCommand, kCmdSectorErase));
}
int CFlashDefault::FlashWriteDisable() {
  return Result(Write16(m_pTransport, kRegFlashCommand, kCmdWriteDisable));
}

// Clears bits 0 and 1 and writes the rest back as read: 0x0007 becomes 0x0004.
int CFlashDefault::ClearFlashStatus() {
  std::uint16_t status = 0;
  if (!ReadAux(m_pTransport, kAuxFlashStatus, status)) return 0;
  return Result(WriteAux(m_pTransport, kAuxFlashStatus,
                         static_cast<std::uint16_t>(status & ~(kStatusPoll | kStatusBusy))));
}

// Programs without erasing, so the range must have been erased before. 150 bytes at 0x1000 go out
// as 64 at 0x1000, 64 at 0x1040 and 22 at 0x1080. Length 0 succeeds without touching the board.
int CFlashDefault::WriteFlashPage(std::uint32_t dwAddress, const std::uint8_t* pData,
                                  std::uint32_t dwLength) {
  if (pData == nullptr && dwLength != 0) return 0;
  while (dwLength != 0) {
    const std::uint32_t n = std::min(dwLength, kPieceBytes);
    // Without the window reset the piece would land behind the previous one, so it must succeed too.
    if (!PulseBits(m_pTransport, kRegFlashControl, kWindowReset)) return 0;
    // The || chain fixes the order and stops at the first failure, so the program command is not
    // sent unless data, address, length and write enable all went through.
    if (!WriteBlock(m_pTransport, pData, n, kFlashWindow) || SetFlashAddress(dwAddress) == 0 ||
        !Write16(m_pTransport, kRegFlashLength, static_cast<std::uint16_t>(n)) || FlashWriteEnable() == 0 ||
        !Write16(m_pTransport, kRegFlashCommand, kCmdPageProgram))
      return 0;
    dwAddress += n;
    pData += n;
    dwLength -= n;
  }
  return 1;
}

int CFlashDefault::SetFlashAddress(std::uint32_t dwAddress) {
  return Result(Write32(m_pTransport, kRegFlashAddress, dwAddress));
}

int CFlashDefault::WriteFlashStepwise(std::uint32_t dwAddress, const std::uint8_t* pData,
                                      std::uint32_t dwLength, const StepRunner& runStep) {
  // Written as a subtraction so that the check itself cannot wrap: address 0xFFFFFFF0 takes 16
  // bytes, ending at 0xFFFFFFFF, while 17 are refused. Length 0 is tested first because dwLength -
  // 1 would wrap.
  if ((pData == nullptr && dwLength != 0) || (dwLength != 0 && dwAddress > UINT32_MAX - (dwLength - 1)))
    return 0;
  bool ok = true;
  while (ok && dwLength != 0) {
    // The mask rounds down to the sector start, which works because 4096 is a power of two. The
    // erase covers the whole sector, so bytes in it outside the range are not kept; callers who
    // need them must pass them in too.
    const std::uint32_t sector = dwAddress & ~(kSectorBytes - 1);
    ok = runStep([&] {
           return Result(SetFlashAddress(sector) && FlashWriteEnable() && FlashSectorEraseCommand());
         }) != 0;
    if (!ok) break;
    platform::clock::Sleep(kEraseSleepMs);
    // Stops at the sector end: from 0x1234 in sector 0x1000 the first part is at most 4096 - 564 =
    // 3532 bytes, and later parts start on a sector boundary.
    const std::uint32_t n = std::min(dwLength, kSectorBytes - (dwAddress - sector));
    ok = runStep([&] { return WriteFlashPage(dwAddress, pData, n); }) != 0;
    dwAddress += n;
    pData += n;
    dwLength -= n;
  }
  // Write disable also after a failure, so that a half-done write never leaves the flash writable.
  const bool closed = runStep([&] { return Result(FlashWriteDisable() && ClearFlashStatus()); }) != 0;
  // A zero-length write skips the loop but still runs the closing step, so it can return 0 as
  // well.
  return Result(ok && closed);
}

int CFlashDefault::WriteFlashBlock(std::uint32_t dwAddress, const std::uint8_t* pData,
                                   std::uint32_t dwLength) {
  return WriteFlashStepwise(dwAddress, pData, dwLength,
                            [](const std::function<int()>& step) { return step(); });
}

// Fills pBuffer piece by piece; after a failure the pieces read so far stay in it. The final
// status clear counts too, so 0 can also come back with a completely filled buffer.
int CFlashDefault::ReadFlashBlock(std::uint32_t dwAddress, std::uint8_t* pBuffer, std::uint32_t dwLength) {
  if (pBuffer == nullptr && dwLength != 0) return 0;
  while (dwLength != 0) {
    const std::uint32_t n = std::min(dwLength, kPieceBytes);
    // The read command counts 16-bit words, plus one.
    if (SetFlashAddress(dwAddress) == 0 ||
        !Write16(m_pTransport, kRegFlashLength, static_cast<std::uint16_t>(n / 2 + 1)) ||
        !Write16(m_pTransport, kRegFlashCommand, kCmdRead) ||
        !ReadBlock(m_pTransport, pBuffer, n, kFlashWindow)) {
      ClearFlashStatus();
      return 0;
    }
    dwAddress += n;
    pBuffer += n;
    dwLength -= n;
  }
  return ClearFlashStatus();
}

// Streams the words one after another into the same register, so their order in pWords is the
// order in which the board gets them. Bit 3 of register 272 is set for the download and is still
// set on return.
int CFlashDefault::WriteHeadData(const std::uint16_t* pWords, std::uint32_t dwLength) {
  const std::uint32_t words = dwLength / 2;  // an odd last byte is no whole word
  if (pWords == nullptr && words != 0) return 0;
  std::uint16_t apply = 0;
  // A failure here returns at once because download mode has not been entered yet and there is
  // nothing to leave.
  if (!Read16(m_pTransport, kRegMainWaveApply, apply)) return 0;
  bool ok = Write16(m_pTransport, kRegMainWaveApply, static_cast<std::uint16_t>(apply | (1 << 3))) &&
            Write16(m_pTransport, kRegHeadFlashFrequency, kHeadDataFrequency) &&
            Write16(m_pTransport, kRegFlashControl, kHeadDataMode);
  for (std::uint32_t i = 0; ok && i < words; ++i) ok = Write16(m_pTransport, kRegHeadWaveApply, pWords[i]);
  // Leave download mode whatever happened, or later writes to 4353 would join the stream.
  const bool closed = Write16(m_pTransport, kRegFlashControl, 0);
  return Result(ok && closed);
}

// Uses the address as given, without rounding it to a sector start as WriteFlashStepwise does. The
// pause is inside the call, so a lock held by the caller stays held for those 120 ms.
int CFlashDefault::EraseFlashSector(std::uint32_t dwAddress) {
  if (SetFlashAddress(dwAddress) == 0 || FlashWriteEnable() == 0 || FlashSectorEraseCommand() == 0) return 0;
  platform::clock::Sleep(kEraseSleepMs);
  return 1;
}
