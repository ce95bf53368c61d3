// Request decoding of both board variants. Registers are 16-bit words; bit 15 of a register word marks
// a read and is dropped here. Register 532 is the flash data window whichever request names it.
#include "outside/boardsim/usb_front.h"

#include <algorithm>
#include <cstring>

namespace boardsim {
namespace {

// Bit 7 of a USB endpoint address marks the direction to the host, so 0x81 and 0x86 are the
// inputs. 1024 and 512 are the bulk packet sizes of USB 3 and high-speed USB 2.
constexpr UsbEndpointInfo kUsb3Endpoints[] = {{0x01, true, 1024}, {0x81, true, 1024}};
constexpr UsbEndpointInfo kUsb2Endpoints[] = {{0x02, true, 512}, {0x86, true, 512}};
constexpr std::uint8_t kVendorDevice = 0x40;  // request type vendor, recipient device
constexpr std::uint16_t kRegisterMask = 0x7FFF;

// Low byte first: the bytes 34 12 give 0x1234. Building it from bytes needs no alignment of the
// buffer.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Panel words in either direction; `readRequest` is the variant's read code, and the direction of the
// transfer must match it.
bool PanelWords(Board& board, bool in, bool readRequest, std::uint16_t address, std::uint8_t* data,
                std::size_t length) {
  // Half a word cannot be transferred, so an odd length is refused before the board is touched.
  if (in != readRequest || length % 2 != 0) return false;
  std::vector<std::uint16_t> words(length / 2);
  if (readRequest) {
    if (!board.ReadPanel(address, words.data(), words.size())) return false;
    for (std::size_t i = 0; i < words.size(); ++i) std::memcpy(data + 2 * i, &words[i], 2);
    return true;
  }
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = Word(data + 2 * i);
  return board.WritePanel(address, words.data(), words.size());
}

}  // namespace

UsbFront::UsbFront(std::shared_ptr<Board> board, UsbVariant variant, std::string productName)
    : board_(std::move(board)), variant_(variant), name_(std::move(productName)) {
  // An empty name means the variant's own product string, which is what a selection without
  // DeviceName passes on.
  if (name_.empty()) name_ = variant_ == UsbVariant::kUsb3 ? kUsb3ProductName : kUsb2ProductName;
}

std::span<const UsbEndpointInfo> UsbFront::Endpoints() const {
  if (variant_ == UsbVariant::kUsb3) return kUsb3Endpoints;
  return kUsb2Endpoints;
}

// On entry length is the size asked for, on return the bytes moved. It is zeroed at once so that
// every early return reports nothing moved.
UsbStatus UsbFront::Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                            std::uint16_t index, std::uint8_t* data, std::size_t& length) {
  const std::size_t asked = length;
  length = 0;
  std::uint8_t none[1] = {};
  // Polled before the link check, so a control line that pulls or restores the cable already
  // counts for this request.
  PollControl();
  if (data == nullptr) {
    if (asked > 0) return UsbStatus::kStall;
    // The request handlers then get a valid pointer even when there is no data, for instance for a
    // write carried entirely in Value and Index.
    data = none;  // a request without data stage
  }
  if (!board_->LinkUp()) return UsbStatus::kDisconnected;
  // Recorded before the checks below, so refused requests appear in the record as well; those sent
  // while unplugged do not.
  board_->RecordControl(requestType, request, value, index, static_cast<std::uint32_t>(asked));
  // The direction bit is masked out, so 0x40 and 0xC0 both pass. Standing before the fault check,
  // this keeps other request types from using up a ControlFail count.
  if ((requestType & 0x7F) != kVendorDevice) return UsbStatus::kStall;
  if (board_->ConsumeFault(Fault::kControlFail)) return UsbStatus::kStall;
  const bool in = requestType & 0x80;
  // The handlers work on their own length, which is handed to the caller only on success.
  std::size_t moved = asked;
  const bool ok = variant_ == UsbVariant::kUsb3 ? Usb3Request(in, request, value, index, data, moved)
                                                : Usb2Request(in, request, value, index, data, moved);
  if (!ok) return UsbStatus::kStall;
  length = moved;
  return UsbStatus::kOk;
}

UsbStatus UsbFront::Bulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t& length) {
  const std::size_t asked = length;
  length = 0;
  PollControl();
  if (data == nullptr && asked > 0) return UsbStatus::kStall;
  // An empty transfer just reports the link state, without looking at the endpoint or the ring.
  if (asked == 0) return board_->LinkUp() ? UsbStatus::kOk : UsbStatus::kDisconnected;
  if (!board_->LinkUp()) return UsbStatus::kDisconnected;
  if (endpoint == BulkInAddress()) {
    board_->BulkIn(data, asked);
    // An input transfer is reported as filled completely.
    length = asked;
    return UsbStatus::kOk;
  }
  if (endpoint != BulkOutAddress()) return UsbStatus::kStall;
  std::size_t taken = 0;
  const BulkResult r = board_->BulkOut(data, asked, taken);
  // Counted after the board has dealt with the data and before the result is judged, so failed and
  // short transfers count too.
  if (control_) control_->CountBulkOut(*board_);
  // Set for failures as well: a short transfer ends as a timeout but still tells the host how many
  // bytes were taken.
  length = taken;
  switch (r) {
    case BulkResult::kTaken:
      return UsbStatus::kOk;
    case BulkResult::kShort:
    case BulkResult::kFailed:
      return UsbStatus::kTimeout;  // what a real board that stops taking data looks like
    case BulkResult::kOverrun:
      break;
  }
  return UsbStatus::kStall;
}

void UsbFront::SetControlFile(std::filesystem::path path) {
  control_ = std::make_unique<ControlFile>(std::move(path));
}

// Does nothing until SetControlFile has been called. Control and Bulk run it first, and
// PresentedDevices runs it for the selected device.
void UsbFront::PollControl() {
  if (control_) control_->Poll(*board_);
}

bool UsbFront::ReadRegisters(std::span<const std::uint16_t> regs, std::uint8_t* data, std::size_t length) {
  std::vector<std::uint16_t> words(regs.size());
  if (!board_->ReadWords(regs, words)) return false;
  // Clearing first defines the bytes no register covers, as when 8 bytes are asked for but two
  // registers are named: the last 4 read as zero.
  std::memset(data, 0, length);
  // An odd length ends on a low byte: 3 bytes for two registers are low, high, low.
  for (std::size_t i = 0; i < words.size() && 2 * i < length; ++i) {
    data[2 * i] = static_cast<std::uint8_t>(words[i]);
    if (2 * i + 1 < length) data[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
  return true;
}

void UsbFront::WritePairs(const std::uint8_t* data, std::size_t length) {
  std::vector<RegisterWrite> writes;
  // Each pair is register then value, so 06 00 01 00 writes 1 to register 6. Ten bytes make two
  // pairs, which go to the board in a single call.
  for (std::size_t i = 0; i + 4 <= length; i += 4) writes.push_back({Word(data + i), Word(data + i + 2)});
  board_->Write(writes);  // a trailing part of a pair names nothing and is dropped
}

// Reads of `length` bytes starting at the register word `first`; a second register word (bit 15 set)
// names where the second register comes from, otherwise registers follow on.
static std::vector<std::uint16_t> RegistersFor(std::uint16_t first, std::uint16_t second,
                                               std::size_t length) {
  std::vector<std::uint16_t> regs;
  // Rounded up, so 3 bytes still need two registers.
  const std::size_t words = (length + 1) / 2;
  const std::uint16_t base = first & kRegisterMask;
  for (std::size_t i = 0; i < words; ++i) regs.push_back(static_cast<std::uint16_t>(base + i));
  // Only the second entry is replaced; a third one still counts from the first. With 0x8020 and
  // 0x8022, 4 bytes read registers 32 and 34, and 6 bytes read 32, 34 and 34.
  if (words >= 2 && (second & 0x8000)) regs[1] = second & kRegisterMask;
  return regs;
}

bool UsbFront::CommonRequest(bool in, std::uint8_t request, std::uint16_t value, std::uint8_t* data,
                             std::size_t& length, bool& handled) {
  // handled separates a request that was recognised but failed from one the variant's own switch
  // must still look at. Callers have to test it before the result.
  handled = true;
  if (request == 0xA9) {
    return in ? board_->ReadEeprom(value, data, length) : board_->WriteEeprom(value, data, length);
  }
  // Only the write direction is known here; a read with 0xA0 goes on to the variant's switch,
  // which has no case for it and refuses it.
  if (request == 0xA0 && !in) {
    board_->ControllerProgram(value, data, length);
    return true;
  }
  handled = false;
  return false;
}

bool UsbFront::Usb3Request(bool in, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                           std::uint8_t* data, std::size_t& length) {
  bool handled = false;
  const bool ok = CommonRequest(in, request, value, data, length, handled);
  if (handled) return ok;
  switch (request) {
    case 0:
      // Writes to the flash window are left out, so they neither fail by this fault nor use up its
      // count.
      if (value != reg::kFlashWindow && board_->ConsumeFault(Fault::kRegisterWriteFail)) return false;
      if (in) {  // short write: the register in Value, the word in Index, one acknowledge byte
        board_->Write16(value, index);
        std::memset(data, 0, length);
        return true;
      }
      if (value == reg::kFlashWindow) {
        board_->WriteWindow(data, length);
        return true;
      }
      // A list of pairs carries its registers in the data, so Value has to be zero.
      if (value != 0) return false;
      WritePairs(data, length);
      return true;
    case 1:
      if (!in) return false;
      if ((value & kRegisterMask) == reg::kFlashWindow) {
        board_->ReadWindow(data, length);
        return true;
      }
      return ReadRegisters(RegistersFor(value, index, length), data, length);
    case 3:
      if (!in || value != 1) return false;
      return board_->InformationBlock(data, length);
    case 4:
    case 5:
      return PanelWords(*board_, in, request == 4, value, data, length);
    default:
      return false;
  }
}

bool UsbFront::Usb2Request(bool in, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                           std::uint8_t* data, std::size_t& length) {
  bool handled = false;
  const bool ok = CommonRequest(in, request, value, data, length, handled);
  if (handled) return ok;
  switch (request) {
    case 0xB0:
      // The direction is tested first, so a wrongly directed request does not use up a fault
      // count.
      if (in || board_->ConsumeFault(Fault::kRegisterWriteFail)) return false;
      // Up to two bytes, the register is in Value and the word in Index, and the data is not
      // looked at. Longer data is a list of pairs.
      if (length <= 2) {
        board_->Write16(value, index);
      } else {
        WritePairs(data, length);
      }
      return true;
    case 0xB1: {
      if (in) return false;
      // The block outlives this request until a 0xB2 read takes it, so it is guarded against
      // requests from other threads. A new block replaces one not yet used.
      std::lock_guard lock(mutex_);
      addressBlock_.clear();
      for (std::size_t i = 0; i + 2 <= length; i += 2)
        addressBlock_.push_back(Word(data + i) & kRegisterMask);
      return true;
    }
    case 0xB2: {
      if (!in) return false;
      std::vector<std::uint16_t> regs;
      {
        std::lock_guard lock(mutex_);
        // The swap takes the block and empties the stored one in a single step, so it serves one
        // read. A read that names a register in Value or Index leaves it in place.
        if (value == 0 && index == 0 && !addressBlock_.empty()) regs.swap(addressBlock_);
      }
      if (regs.empty()) regs = RegistersFor(value, index, length);
      // A block naming only register 532 turns a read of whatever length into a window read. Among
      // other registers, 532 is read as an ordinary word.
      if ((regs[0] & kRegisterMask) == reg::kFlashWindow && regs.size() == 1) {
        board_->ReadWindow(data, length);
        return true;
      }
      return ReadRegisters(regs, data, length);
    }
    case 0xBE:
    case 0xBF: {
      if (!in || length == 0) return false;
      const std::uint16_t r = value & kRegisterMask;
      std::uint16_t word = 0;
      if (!board_->ReadWords(std::span(&r, 1), std::span(&word, 1))) return false;
      std::memset(data, 0, length);
      // One byte of the word per request: for 0x1234, 0xBE returns 0x34 and 0xBF returns 0x12.
      // Further bytes asked for are zero.
      data[0] = static_cast<std::uint8_t>(request == 0xBE ? word : word >> 8);
      return true;
    }
    case 0xB3:
      if (!in || value != 1) return false;
      return board_->InformationBlock(data, length);
    case 0xB5:
      if (in || value != reg::kFlashWindow) return false;
      board_->WriteWindow(data, length);
      return true;
    case 0xB4:
      // The read bit is masked off, so 0x8214 names the window just as 0x0214 does.
      if (!in || (value & kRegisterMask) != reg::kFlashWindow) return false;
      board_->ReadWindow(data, length);
      return true;
    case 0xB6:
    case 0xB7:
      // 0xB6 reads and 0xB7 writes; a transfer in the other direction is refused by PanelWords.
      return PanelWords(*board_, in, request == 0xB6, value, data, length);
    default:
      return false;
  }
}

}  // namespace boardsim
