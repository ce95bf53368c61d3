// The shared USB transport of kestrin_usb.h.
#include "board/kestrin_usb/kestrin_usb.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "common/transport_log.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

using cyapi::Direction;

// Carries register, flash-window, panel, status and bulk traffic to the board over USB, and loads
// the USB controller's program and EEPROM. OpenDevice must succeed first; it binds the device
// whose endpoints the other calls use. An operation counts itself busy, checks its arguments,
// takes csLock and then builds a request, with codes from the variant's table where the
// controllers differ. Register and short requests pass through Stage, which retries; controller
// and EEPROM requests go straight to SendOnce. Failures, exceptions included, come back as 0.
class CKestrinUsbProc::Busy {
 public:
  // Callers build this before they take csLock, so a call still waiting for the lock already
  // counts as busy.
  Busy(CKestrinUsbProc& owner, Operation op) : owner_(owner), op_(op) {
    owner_.nBusyCount.fetch_add(1);
    if (Counted()) owner_.nOpBusyCount[op_].fetch_add(1);
  }
  // Runs on early returns and exceptions too. The total goes up first and comes down last, so it
  // covers the operation's own count for as long as that is raised.
  ~Busy() {
    if (Counted()) owner_.nOpBusyCount[op_].fetch_sub(1);
    owner_.nBusyCount.fetch_sub(1);
  }
  // A copy would lower the counts a second time when destroyed.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  // The controller program has no count of its own.
  bool Counted() const { return owner_.table_.perOperationCounts && op_ < kOpCount; }

  CKestrinUsbProc& owner_;
  Operation op_;
};

namespace {

// A staged request's data length: 1 to 512 bytes. Longer ones would not fit the staging buffer.
bool StagedLength(const KestrinRequestTable& t, const char* slot, long long length) {
  // The length arrives as long long so that doubled word counts can be judged before any
  // narrowing. 256 panel words make 512 bytes and pass; 257 make 514 and are refused.
  if (length > static_cast<long long>(CKestrinUsbProc::kStagingBytes)) {
    transportlog::Write("USB %s %s: %lld bytes refused, a request carries at most %zu", t.variant, slot,
                        length, CKestrinUsbProc::kStagingBytes);
    return false;
  }
  // Zero and negative lengths are refused without a log line. Callers cast the length to size_t
  // afterwards, where -1 would become a huge count.
  return length > 0;
}

// Low byte first whatever the host's byte order: bytes 34 12 give 0x1234.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void PutWord(std::uint8_t* p, std::uint16_t w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
}

// The sum wraps at 16 bits: 0x1000 plus 0x8000 gives 0x9000, and 0xFFFF plus 1 gives 0.
std::uint16_t Plus(std::uint16_t r, unsigned add) { return static_cast<std::uint16_t>(r + add); }

}  // namespace

CKestrinUsbProc::CKestrinUsbProc(const KestrinRequestTable& table) : table_(table) {}

CKestrinUsbProc::~CKestrinUsbProc() {
  // A call that holds the lock finishes before the device is closed under it.
  std::lock_guard lock(csLock);
  CloseLocked();
}

void CKestrinUsbProc::CloseLocked() {
  // The endpoint pointers come from pDevice and would dangle once it is gone, so they are cleared
  // first. The caller holds csLock.
  pFirstEndPt = nullptr;
  pOutEndPt = nullptr;
  pInEndPt = nullptr;
  pDevice.reset();  // closes the device
}

// ------------------------------------------------------------------ requests

bool CKestrinUsbProc::SendOnce(const Request& r, void* data, std::size_t length, std::uint32_t timeoutMs,
                               bool mayBeShort) {
  // Callers have checked that the device is open and hold csLock. The fields stay on the shared
  // endpoint between requests, so all of them are set anew here.
  cyapi::ControlEndpoint* c = pFirstEndPt;
  c->recipient = cyapi::Recipient::kDevice;
  c->requestType = cyapi::RequestType::kVendor;
  c->direction = r.direction;
  c->requestCode = r.code;
  c->value = r.value;
  c->index = r.index;
  c->SetTimeout(timeoutMs);
  // Goes in as the number of bytes wanted and comes back as the number transferred.
  std::size_t moved = length;
  const cyapi::Status s = c->Transfer(data, moved);
  // A transfer can succeed and still be short. A 4-byte read that brings 2 bytes fails here unless
  // the caller allows short answers.
  return cyapi::Ok(s) && (mayBeShort || moved == length);
}

// Sends a request through the staging buffer, up to the given number of attempts. The caller's
// buffer is written only after a successful read, so a failed one leaves it as it was.
bool CKestrinUsbProc::Stage(const Request& r, void* data, std::size_t length, int attempts,
                            std::uint32_t timeoutMs, bool resets, bool mayBeShort) {
  if (length > staging_.size()) return false;
  const bool in = r.direction == Direction::kIn;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    // One reset falls between the attempts, just before the one numbered kRegisterResetBefore, to
    // clear a pipe that retrying alone did not bring back.
    if (resets && attempt == kRegisterResetBefore) pFirstEndPt->ResetPipe();
    if (in) {
      // Cleared for each attempt, so that a short answer the caller accepts is filled up with
      // zeros and not with bytes of an earlier request.
      std::memset(staging_.data(), 0, length);
    } else {
      std::memcpy(staging_.data(), data, length);
    }
    if (SendOnce(r, staging_.data(), length, timeoutMs, mayBeShort)) {
      if (in) std::memcpy(data, staging_.data(), length);
      return true;
    }
  }
  // All attempts failed; the reset keeps this failure from carrying over to the next request on
  // the shared control pipe.
  if (resets) pFirstEndPt->ResetPipe();
  return false;
}

// Register requests may reset the control pipe, both between attempts and after the last one; the
// short requests below never do.
bool CKestrinUsbProc::StagedRegisterRequest(const Request& r, void* data, std::size_t length,
                                            bool mayBeShort) {
  return Stage(r, data, length, kRegisterAttempts, kRegisterTimeoutMs, true, mayBeShort);
}

// The answer must have the full length: a short one is retried and finally reported as a failure.
bool CKestrinUsbProc::StagedShortRequest(const Request& r, void* data, std::size_t length) {
  return Stage(r, data, length, kShortAttempts, kShortTimeoutMs, false, false);
}

// ------------------------------------------------------------------ open and bulk

int CKestrinUsbProc::OpenDevice(int, int nMode) try {
  // The try block encloses the whole body, so the lock and the busy count are released before the
  // handler turns an exception into 0.
  Busy busy(*this, kOpOpen);
  std::lock_guard lock(csLock);
  // A device bound by an earlier call is closed before the search, so after a failed open nothing
  // stays bound.
  CloseLocked();
  auto device = std::make_unique<cyapi::UsbDevice>();
  const int count = std::min(device->DeviceCount(), kMaxDevices);
  // A matching device that cannot be opened does not end the search; the next one is tried.
  for (int i = 0; i < count; ++i) {
    const std::string name = device->DeviceName(i);
    const bool wanted = std::any_of(table_.deviceNames.begin(), table_.deviceNames.end(),
                                    [&](const char* n) { return n != nullptr && name == n; });
    // Only a board of ours is opened: opening claims the device from whatever driver holds it.
    if (!wanted || !device->Open(i)) continue;
    // Ownership moves over only after Open succeeded. The local pointer is empty from here on, so
    // the endpoint must be fetched through pDevice.
    pDevice = std::move(device);
    pFirstEndPt = pDevice->Control();
    pFirstEndPt->SetTimeout(kIdleControlTimeoutMs);
    // Selects how ReadRegisterLocked reads; it has no effect when the table lacks read modes.
    nReadMode = nMode;
    return 1;
  }
  return 0;
} catch (...) {
  return 0;
}

int CKestrinUsbProc::BulkWrite(const void* pData, int nLength) try {
  Busy busy(*this, kOpBulkWrite);
  if (pData == nullptr || nLength <= 0) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  cyapi::BulkEndpoint* ep = pDevice->BulkEndpointByAddress(table_.bulkOut);
  // Stored before the null test, so a failed lookup also replaces the endpoint of an earlier
  // write.
  pOutEndPt = ep;
  if (ep == nullptr) return 0;
  const auto length = static_cast<std::size_t>(nLength);
  ep->SetTransferSize(length);
  ep->SetTimeout(table_.bulkOutTimeoutMs);
  std::size_t moved = length;
  const cyapi::Status s = ep->Transfer(const_cast<void*>(pData), moved);
  // A partly sent block counts as a failure. The pipe is reset for the next call, but the block is
  // not sent again here.
  if (cyapi::Ok(s) && moved == length) return 1;
  ep->ResetPipe();
  return 0;
} catch (...) {
  return 0;
}

int CKestrinUsbProc::BulkRead(void* pBuffer, int nLength) try {
  Busy busy(*this, kOpBulkRead);
  if (pBuffer == nullptr || nLength <= 0) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  cyapi::Endpoint* ep =
      table_.bulkIn != 0 ? pDevice->BulkEndpointByAddress(table_.bulkIn) : pDevice->EndpointAt(2);
  // An endpoint taken by position could be of any sort, so its direction and kind are checked
  // before it is read.
  if (ep == nullptr || !ep->IsIn() || ep->Kind() != cyapi::EndpointKind::kBulk) return 0;
  pInEndPt = ep;
  const auto length = static_cast<std::size_t>(nLength);
  ep->SetTransferSize(length);
  ep->SetTimeout(kBulkInTimeoutMs);
  std::size_t moved = length;
  // A short read also returns 1, and the number of bytes received is not reported.
  return cyapi::Ok(ep->Transfer(pBuffer, moved)) ? 1 : 0;
} catch (...) {
  return 0;
}

// ------------------------------------------------------------------ registers

bool CKestrinUsbProc::WriteRegisterLocked(const std::uint16_t* pRegister, const std::uint8_t* data,
                                          std::size_t length) {
  // One or two bytes address a single register, named in the request's value field. Longer data
  // takes the block form at the end.
  if (length <= 2) {
    if (pRegister == nullptr) return false;
    // A 1-byte write carries only that byte; nothing past the caller's data is read.
    const auto value = static_cast<std::uint16_t>(length == 2 ? Word(data) : data[0]);
    // Here the register value travels in the index field and one byte is asked back. Its content
    // is ignored, and its absence is no failure.
    if (table_.shortWriteIsIn) {
      std::uint8_t ack = 0;
      return StagedRegisterRequest({Direction::kIn, table_.regWrite, *pRegister, value}, &ack, 1, true);
    }
    return StagedRegisterRequest({Direction::kOut, table_.regWrite, *pRegister, value},
                                 const_cast<std::uint8_t*>(data), length);
  }
  // The block names its own registers, as the pairs built by WriteReg32 do, so pRegister is not
  // used and may be null.
  return StagedRegisterRequest({Direction::kOut, table_.regWrite, 0, 0}, const_cast<std::uint8_t*>(data),
                               length);
}

// Reads each word as two requests, low byte then high byte. For length 4 they fill out[0] and
// out[1] from block[0], then out[2] and out[3] from block[1].
bool CKestrinUsbProc::ReadByteWise(const std::uint16_t* block, std::uint8_t* out, std::size_t length) {
  // Each request asks for length bytes, though only the first is kept. The caller admits no length
  // but 2 and 4, so four bytes suffice.
  std::uint8_t answer[4] = {};
  for (std::size_t k = 0; 2 * k < length; ++k) {
    for (int high = 0; high < 2; ++high) {
      const Request r{Direction::kIn, high ? table_.regReadHigh : table_.regReadLow, block[k], block[1]};
      if (!StagedRegisterRequest(r, answer, length)) return false;
      out[2 * k + static_cast<std::size_t>(high)] = answer[0];
    }
  }
  return true;
}

bool CKestrinUsbProc::ReadRegisterLocked(const std::uint16_t* block, std::uint8_t* out, std::size_t length) {
  // Without read modes a read is one request for one or two registers; other lengths are refused.
  if (!table_.hasReadModes) {
    if (length == 2) return StagedRegisterRequest({Direction::kIn, table_.regRead, block[0], 0}, out, 2);
    if (length == 4)
      return StagedRegisterRequest({Direction::kIn, table_.regRead, block[0], block[1]}, out, 4);
    return false;
  }
  // A non-zero mode from OpenDevice reads byte by byte and cannot serve longer blocks.
  if (nReadMode != 0) return (length == 2 || length == 4) && ReadByteWise(block, out, length);
  if (length == 2 || length == 4)
    return StagedRegisterRequest({Direction::kIn, table_.regRead, block[0], block[1]}, out, length);
  // Longer reads name their registers first, one word per two bytes of the answer.
  if (length % 2 != 0) return false;
  if (!StagedRegisterRequest({Direction::kOut, table_.regAddressBlock, 0, 0},
                             const_cast<std::uint16_t*>(block), length))
    return false;
  // An 8-byte read first sends four register words, then fetches 8 bytes here. The caller's csLock
  // spans both requests, so no other call can replace the register list in between.
  return StagedRegisterRequest({Direction::kIn, table_.regRead, 0, 0}, out, length);
}

int CKestrinUsbProc::WriteRegister(const std::uint16_t* pRegister, const void* pData, int nLength) try {
  Busy busy(*this, kOpRegister);
  if (pData == nullptr || !StagedLength(table_, "register write", nLength)) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  return WriteRegisterLocked(pRegister, static_cast<const std::uint8_t*>(pData),
                             static_cast<std::size_t>(nLength));
} catch (...) {
  return 0;
}

int CKestrinUsbProc::ReadRegister(const std::uint16_t* pRegisters, void* pOut, int nLength) try {
  Busy busy(*this, kOpRegister);
  // The register words are sent as given; the 0x8000 that ReadReg16 and ReadReg32 add is not added
  // here.
  if (pRegisters == nullptr || pOut == nullptr || !StagedLength(table_, "register read", nLength)) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  return ReadRegisterLocked(pRegisters, static_cast<std::uint8_t*>(pOut), static_cast<std::size_t>(nLength));
} catch (...) {
  return 0;
}

int CKestrinUsbProc::ReadReg16(std::uint16_t wRegister, std::uint16_t* pwValue) try {
  Busy busy(*this, kOpRegister);
  if (pwValue == nullptr) return 0;
  // Reads address a register with 0x8000 added: 0x1000 goes out as 0x9000. The zero second word is
  // there because a 2-byte read on a table with read modes sends block[1] as the index.
  const std::uint16_t block[2] = {Plus(wRegister, 0x8000), 0};
  std::uint8_t bytes[2];
  std::lock_guard lock(csLock);
  // On failure *pwValue keeps its old value, so callers must test the result.
  if (!IsOpenLocked() || !ReadRegisterLocked(block, bytes, 2)) return 0;
  *pwValue = Word(bytes);
  return 1;
} catch (...) {
  return 0;
}

int CKestrinUsbProc::WriteReg16(std::uint16_t wRegister, std::uint16_t wValue) try {
  Busy busy(*this, kOpRegister);
  std::uint8_t bytes[2];
  PutWord(bytes, wValue);
  std::lock_guard lock(csLock);
  // Writes use the plain register number, without the 0x8000 of a read.
  return IsOpenLocked() && WriteRegisterLocked(&wRegister, bytes, 2) ? 1 : 0;
} catch (...) {
  return 0;
}

int CKestrinUsbProc::ReadReg32(std::uint16_t wRegister, std::uint32_t* pdwValue) try {
  Busy busy(*this, kOpRegister);
  if (pdwValue == nullptr) return 0;
  // A 32-bit value spans two consecutive registers, low word first. Register 0x0010 is read as
  // 0x8010 and 0x8011, and answer bytes 78 56 34 12 become 0x12345678.
  const std::uint16_t block[2] = {Plus(wRegister, 0x8000), Plus(wRegister, 0x8001)};
  std::uint8_t bytes[4];
  std::lock_guard lock(csLock);
  if (!IsOpenLocked() || !ReadRegisterLocked(block, bytes, 4)) return 0;
  *pdwValue = Word(bytes) | static_cast<std::uint32_t>(Word(bytes + 2)) << 16;
  return 1;
} catch (...) {
  return 0;
}

int CKestrinUsbProc::WriteReg32(std::uint16_t wRegister, std::uint32_t dwValue) try {
  Busy busy(*this, kOpRegister);
  // Two register and value pairs in one request, so both halves travel together. Writing
  // 0x12345678 to register 0x0010 gives 10 00 78 56 11 00 34 12.
  std::uint8_t block[8];
  PutWord(block, wRegister);
  PutWord(block + 2, static_cast<std::uint16_t>(dwValue));
  PutWord(block + 4, Plus(wRegister, 1));
  PutWord(block + 6, static_cast<std::uint16_t>(dwValue >> 16));
  std::lock_guard lock(csLock);
  return IsOpenLocked() && WriteRegisterLocked(&wRegister, block, sizeof block) ? 1 : 0;
} catch (...) {
  return 0;
}

// ------------------------------------------------------------------ status, flash window, panel

int CKestrinUsbProc::ReadStatusBlock(void* pBuffer, int nLength) try {
  Busy busy(*this, kOpStatus);
  if (pBuffer == nullptr || !StagedLength(table_, "status block", nLength)) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  // The answer is staged, so pBuffer is unchanged when all attempts fail.
  return StagedShortRequest({Direction::kIn, table_.statusBlock, 1, 0}, pBuffer,
                            static_cast<std::size_t>(nLength));
} catch (...) {
  return 0;
}

int CKestrinUsbProc::WriteFlash(const void* pData, int nLength, std::uint16_t wWindowRegister) try {
  Busy busy(*this, kOpFlashWrite);
  if (pData == nullptr || !StagedLength(table_, "flash window write", nLength)) return 0;
  // Where the table asks for it, the index is the length in 16-bit words: 512 bytes give 256, and
  // an odd length rounds down. Otherwise it is 0.
  const auto index = static_cast<std::uint16_t>(table_.flashIndexIsHalfLength ? nLength / 2 : 0);
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  return StagedShortRequest({Direction::kOut, table_.flashWrite, wWindowRegister, index},
                            const_cast<void*>(pData), static_cast<std::size_t>(nLength));
} catch (...) {
  return 0;
}

int CKestrinUsbProc::ReadFlash(void* pBuffer, int nLength, std::uint16_t wWindowRegister) try {
  Busy busy(*this, kOpFlashRead);
  if (pBuffer == nullptr || !StagedLength(table_, "flash window read", nLength)) return 0;
  const auto index = static_cast<std::uint16_t>(table_.flashIndexIsHalfLength ? nLength / 2 : 0);
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  // As with registers, reading adds 0x8000 to the window register while WriteFlash sends it plain.
  return StagedShortRequest({Direction::kIn, table_.flashRead, Plus(wWindowRegister, 0x8000), index}, pBuffer,
                            static_cast<std::size_t>(nLength));
} catch (...) {
  return 0;
}

int CKestrinUsbProc::WriteFenwold(std::uint16_t wAddress, const std::uint16_t* pWords, int nWordCount) try {
  Busy busy(*this, kOpPanelWrite);
  // Doubled in 64 bits: 1200000000 words would overflow an int, but here they make 2400000000
  // bytes, which StagedLength refuses.
  const long long bytes = 2LL * nWordCount;
  if (pWords == nullptr || !StagedLength(table_, "panel write", bytes)) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  // A panel write gives its byte count in the index field; a panel read sends 0 there.
  return StagedShortRequest({Direction::kOut, table_.panelWrite, wAddress, static_cast<std::uint16_t>(bytes)},
                            const_cast<std::uint16_t*>(pWords), static_cast<std::size_t>(bytes));
} catch (...) {
  return 0;
}

int CKestrinUsbProc::ReadFenwold(std::uint16_t wAddress, std::uint16_t* pWords, int nWordCount) try {
  Busy busy(*this, kOpPanelRead);
  const long long bytes = 2LL * nWordCount;
  if (pWords == nullptr || !StagedLength(table_, "panel read", bytes)) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  return StagedShortRequest({Direction::kIn, table_.panelRead, wAddress, 0}, pWords,
                            static_cast<std::size_t>(bytes));
} catch (...) {
  return 0;
}

// ------------------------------------------------------------------ the USB controller

int CKestrinUsbProc::LoadControllerFirmware() try {
  Busy busy(*this, kOpCount);
  // Held for the whole load, so no other request can reach the controller while it is in reset or
  // half loaded.
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  const auto path = platform::ProgramPath(kControllerProgramFile);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    transportlog::Write("USB %s: the USB controller program %s is missing; it was not loaded", table_.variant,
                        path.string().c_str());
    return 0;
  }
  // The image lies in RAM from 0 and must stay below the controller's reset register. The size is
  // checked before the file is read: a wrong file there may be of any length.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // The image fills addresses 0 to size - 1, so a size equal to the reset address still ends just
  // below that register.
  if (ec || size == 0 || size > kControllerResetAddress) {
    transportlog::Write("USB %s: the USB controller program %s is unreadable or has a bad size (%ju bytes)",
                        table_.variant, path.string().c_str(), ec ? std::uintmax_t{0} : size);
    return 0;
  }
  std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // The size was taken before reading, so a file that shrank meanwhile or failed to read shows up
  // as a smaller count.
  if (static_cast<std::size_t>(file.gcount()) != image.size()) {
    transportlog::Write("USB %s: the USB controller program %s is unreadable", table_.variant,
                        path.string().c_str());
    return 0;
  }
  std::uint8_t hold = 1;
  // Writing 1 to the reset register stops the controller, so that it does not execute memory while
  // it is being overwritten. This goes out once, without the retries of Stage.
  if (!SendOnce({Direction::kOut, 0xA0, kControllerResetAddress, 0}, &hold, 1, kIdleControlTimeoutMs,
                false)) {
    transportlog::Write("USB %s: the USB controller could not be held in reset", table_.variant);
    return 0;
  }
  // The pieces go out in ascending order and the last one may be shorter: an image of two and a
  // half pieces takes three requests.
  for (std::size_t done = 0; done < image.size(); done += kProgramPiece) {
    const std::size_t n = std::min(kProgramPiece, image.size() - done);
    const Request r{Direction::kOut, 0xA0, static_cast<std::uint16_t>(done), 0};
    if (!SendOnce(r, const_cast<std::uint8_t*>(image.data() + done), n, kIdleControlTimeoutMs, false)) {
      // Left in reset: a partly loaded program must not run.
      transportlog::Write("USB %s: loading the USB controller program failed at byte %zu of %zu",
                          table_.variant, done, image.size());
      return 0;
    }
  }
  std::uint8_t run = 0;
  // Reached only when all pieces were accepted in full; writing 0 lets the controller run the new
  // program.
  if (!SendOnce({Direction::kOut, 0xA0, kControllerResetAddress, 0}, &run, 1, kIdleControlTimeoutMs, false)) {
    transportlog::Write("USB %s: the USB controller could not be released from reset", table_.variant);
    return 0;
  }
  return 1;
} catch (...) {
  return 0;
}

bool CKestrinUsbProc::EepromPieces(bool write, std::uint16_t address, std::uint8_t* data,
                                   std::size_t length) {
  // Value is a 16-bit address: a range past the end would wrap onto the EEPROM's start.
  if (address + length > 0x10000) {
    // 16 bytes at 0xFFF0 end exactly at 0x10000 and are allowed; 17 are refused before anything is
    // transferred.
    transportlog::Write("USB %s: EEPROM %s of %zu bytes at 0x%04X refused, it runs past 0xFFFF",
                        table_.variant, write ? "write" : "read", length, address);
    return false;
  }
  if (write) pFirstEndPt->SetTransferSize(kEepromPiece);
  for (std::size_t done = 0; done < length; done += kEepromPiece) {
    const std::size_t n = std::min(kEepromPiece, length - done);
    const Request r{write ? Direction::kOut : Direction::kIn, 0xA9,
                    static_cast<std::uint16_t>(address + done), 0};
    // Pieces move directly between the caller's buffer and the device, one attempt each. After a
    // failure the earlier pieces stay written, or stay in the caller's buffer.
    if (!SendOnce(r, data + done, n, kEepromTimeoutMs, false)) {
      if (write) {
        transportlog::Write("写固件: 写固件失败.");
      } else {
        transportlog::Write("Read from Device: Read EEPROM failed.");
      }
      // SendOnce left the EEPROM timeout on the shared endpoint, so both ways out replace it.
      pFirstEndPt->SetTimeout(kEepromAfterTimeoutMs);
      return false;
    }
    // The pause follows each successful piece, the last one included, and csLock stays held
    // meanwhile, so a long transfer delays other calls.
    platform::clock::Sleep(1);
  }
  pFirstEndPt->SetTimeout(kEepromAfterTimeoutMs);
  return true;
}

int CKestrinUsbProc::ReadEEPROM(std::uint16_t wAddress, void* pBuffer, int nLength) try {
  Busy busy(*this, kOpEepromRead);
  if (pBuffer == nullptr || nLength <= 0) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  return EepromPieces(false, wAddress, static_cast<std::uint8_t*>(pBuffer),
                      static_cast<std::size_t>(nLength));
} catch (...) {
  return 0;
}

int CKestrinUsbProc::WriteEEPROM(std::uint16_t wAddress, const void* pData, int nLength) try {
  Busy busy(*this, kOpEepromWrite);
  if (pData == nullptr || nLength <= 0) return 0;
  std::lock_guard lock(csLock);
  if (!IsOpenLocked()) return 0;
  // The cast only lets both directions share one helper; with write set, the data is passed as the
  // source of OUT requests.
  return EepromPieces(true, wAddress, static_cast<std::uint8_t*>(const_cast<void*>(pData)),
                      static_cast<std::size_t>(nLength));
} catch (...) {
  return 0;
}

// Reports failure without taking the lock or counting as busy.
int CKestrinUsbProc::ReservedCall() { return 0; }
