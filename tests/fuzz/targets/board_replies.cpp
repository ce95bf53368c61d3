// board_replies: a board whose every answer comes from the input: status, short transfers, wrong
// lengths, stalls and vanishing devices. Read through the USB transport plug-ins (status block,
// registers, flash window, EEPROM, operator-panel memory, bulk reads), and through the transport
// library and the board command library's main-board, head-board and flash models.
#include <cstring>
#include <memory>
#include <vector>

#include "board/drumlin/models/flash_default.h"
#include "board/drumlin/models/head_board_default.h"
#include "board/drumlin/models/main_board_default.h"
#include "board/usb_base_virtual.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "outside/cyapi/backend.h"
#include "outside/kestrin/kestrin_interface.h"
#include "platform/dynamic_library.h"

namespace {

// Answers taken in turn from the input; once it is used up, every transfer times out empty.
class Replies {
 public:
  explicit Replies(std::string_view bytes)
      : in_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
  // Every transfer spends one status byte s. When bits 4-5 of s are 01, a second byte caps the
  // length; the low three bits then pick the result. With s = 0x13, a next byte of 5 and a 64-byte
  // read, five payload bytes are copied, length becomes 5 and the status is kOk, since 3 falls to
  // the default.
  cyapi::Status Answer(std::uint8_t* data, std::size_t& length, bool in) {
    if (in_.Left() == 0) {
      length = 0;
      return cyapi::Status::kTimeout;
    }
    const std::uint8_t s = in_.Byte();
    std::size_t moved = length;
    // The minimum keeps the reported length within the caller's buffer, as the byte can reach 255.
    if ((s & 0x30) == 0x10) moved = std::min<std::size_t>(length, in_.Byte());
    // Outgoing transfers take no payload from the input, so only their status and length bytes
    // move the stream on.
    if (in && data != nullptr) {
      const std::string_view bytes = in_.Take(moved);
      std::memcpy(data, bytes.data(), bytes.size());
      // Near the end of the input fewer bytes may be left than the length claims; the remainder is
      // zeroed so that the caller gets defined contents.
      std::memset(data + bytes.size(), 0, moved - bytes.size());
    }
    length = moved;
    // A failing status still leaves the data and length set above, so callers also meet errors
    // that come with partial data. Values 3 to 7 succeed, which lets longer exchanges get past
    // their first steps.
    switch (s & 7) {
      case 0:
        return cyapi::Status::kStall;
      case 1:
        return cyapi::Status::kTimeout;
      case 2:
        return s & 8 ? cyapi::Status::kDisconnected : cyapi::Status::kIoError;
      default:
        return cyapi::Status::kOk;
    }
  }

 private:
  pcfuzz::Input in_;
};

class ReplyLink final : public cyapi::Link {
 public:
  explicit ReplyLink(std::shared_ptr<Replies> r) : r_(std::move(r)) {}
  std::vector<cyapi::EndpointInfo> Endpoints() const override {
    // Bit 7 of a USB endpoint address marks the device-to-host direction: two pipes out, two in.
    return {{0x01, cyapi::EndpointKind::kBulk, 512},
            {0x02, cyapi::EndpointKind::kBulk, 512},
            {0x81, cyapi::EndpointKind::kBulk, 512},
            {0x86, cyapi::EndpointKind::kBulk, 512}};
  }
  cyapi::Status ControlTransfer(const cyapi::SetupPacket& setup, std::uint8_t* data, std::size_t& length,
                                std::uint32_t) override {
    return r_->Answer(data, length, (setup.requestType & 0x80) != 0);
  }
  cyapi::Status BulkTransfer(std::uint8_t address, std::uint8_t* data, std::size_t& length,
                             std::uint32_t) override {
    return r_->Answer(data, length, (address & 0x80) != 0);
  }
  // Takes nothing from the input, so recovering from a stall does not shift the later replies.
  cyapi::Status ResetPipe(std::uint8_t) override { return cyapi::Status::kOk; }

 private:
  // Shared with the board, so a link opened again continues where the previous one stopped.
  std::shared_ptr<Replies> r_;
};

class ReplyBoard final : public cyapi::Candidate, public cyapi::Backend {
 public:
  ReplyBoard(std::string name, std::shared_ptr<Replies> r) : name_(std::move(name)), r_(std::move(r)) {}
  std::string Name() const override { return name_; }
  std::unique_ptr<cyapi::Link> Open() override { return std::make_unique<ReplyLink>(r_); }
  // The caller owns what it gets, so each listing makes a new candidate over the same reply
  // stream.
  std::vector<std::unique_ptr<cyapi::Candidate>> List() override {
    std::vector<std::unique_ptr<cyapi::Candidate>> out;
    out.push_back(std::make_unique<ReplyBoard>(name_, r_));
    return out;
  }

 private:
  std::string name_;
  std::shared_ptr<Replies> r_;
};

void ThroughPlugin(CUsbBaseVirtual& usb, std::uint8_t plan) {
  // Larger than the biggest request below: the status block asks for 64 to 256 bytes and the bulk
  // read for 512.
  std::uint8_t buf[1024];
  std::uint16_t w = 0;
  std::uint32_t d = 0;
  (void)usb.ReadStatusBlock(buf, 64 + (plan & 3) * 64);
  (void)usb.ReadReg16(static_cast<std::uint16_t>(plan * 13), &w);
  (void)usb.ReadReg32(0x100, &d);
  const std::uint16_t regs[2] = {0x8003, 0x8004};
  (void)usb.ReadRegister(regs, buf, 4);
  (void)usb.ReadFlash(buf, 256, 0x20);
  (void)usb.ReadEEPROM(0, buf, 256);
  std::uint16_t words[16];
  (void)usb.ReadFenwold(0, words, 16);
  (void)usb.BulkRead(buf, 512);
  (void)usb.LoadControllerFirmware();
}

void ThroughModels(CKestrinInfaceVirtual& transport) {
  CMainBoardDefault main;
  // The models hold on to a transport they do not own; being locals here, they are gone before the
  // caller releases it.
  main.SetTransport(&transport);
  std::uint16_t w = 0;
  std::uint32_t d = 0;
  std::uint8_t a = 0, b = 0;
  (void)main.GetBoardState(&w);
  (void)main.GetBoardInfoWord(&w);
  (void)main.GetWriteDataAddress(&d);
  (void)main.GetPrintDataAddress(&d);
  (void)main.GetReceivedDataLength(&d);
  (void)main.GetReceivedDataChecksum(&d);
  (void)main.GetMotorXState(&w);
  (void)main.GetCurXPositionPulse(&d);
  (void)main.GetLimitInputs(&a, &b);
  CHeadBoardDefault head;
  head.SetTransport(&transport, 0);
  (void)head.GetXRasterPosition(&d);
  (void)head.GetInkStatus(&w);
  (void)head.GetHeadTemperature(0, &w);
  (void)head.GetFiberOpticDataLen(&d);
  CFlashDefault flash;
  flash.SetTransport(&transport);
  std::uint8_t block[300];
  (void)flash.ReadFlashBlock(0, block, sizeof block);
  std::uint8_t info[256];
  (void)transport.ReadBoardInformation(info, sizeof info);
  (void)transport.TransportCall17(0, info, sizeof info);
}

}  // namespace

PC_FUZZ_TARGET(board_replies) {
  static const bool once = [] {
    pcfuzz::PutFile("system\\UsbController.bin", std::string(600, '\x5A'));
    return true;
  }();
  (void)once;
  pcfuzz::Input in(data, size);
  // Bit 0 picks the USB generation, bit 1 the layer under test and bit 2 an OpenDevice argument. A
  // choice of 5 is USB 2, through the plug-in, with OpenDevice(0, 1).
  const std::uint8_t choice = in.Byte();
  const std::uint8_t plan = in.Byte();
  auto replies = std::make_shared<Replies>(in.Rest());
  const bool usb2 = (choice & 1) != 0;
  // Declared before the device objects, so it is destroyed after them and the replacement board is
  // still in place while they close.
  cyapi::ScopedBackend only(std::make_shared<ReplyBoard>(usb2 ? "Tavenor Printer V1.0.1" : "FX3", replies));
  if ((choice & 2) == 0) {
    static const auto usb3Factory =
        platform::FindFactory<CUsbBaseVirtual>("Kestrin_3_0.dll", kUsbTransportFactoryName);
    static const auto usb2Factory =
        platform::FindFactory<CUsbBaseVirtual>("Kestrin_2_0.dll", kUsbTransportFactoryName);
    FUZZ_CHECK(usb3Factory && usb2Factory);
    auto made = (usb2 ? usb2Factory : usb3Factory).Make();
    FUZZ_CHECK(made.made == 1 && made);
    const std::unique_ptr<CUsbBaseVirtual> usb = std::move(made.object);
    if (usb->OpenDevice(0, (choice >> 2) & 1) != 0) ThroughPlugin(*usb, plan);
    return 0;
  }
  // Rewritten on every run, because the generation may differ from the one an earlier input left
  // in the file.
  pcfuzz::PutFile("config\\Kestrin.ini", usb2 ? "[Kestrin]\nUsbPlugin=Kestrin_2_0\n" : "");
  static const auto factory =
      platform::FindFactory<CKestrinInfaceVirtual>("Kestrin.dll", kKestrinFactoryName);
  FUZZ_CHECK(factory);
  auto made = factory.Make();
  FUZZ_CHECK(made.made == 1 && made);
  const std::unique_ptr<CKestrinInfaceVirtual> transport = std::move(made.object);
  // The varying bit is the first argument here, but the second in the plug-in's OpenDevice.
  if (transport->OpenDevice((choice >> 2) & 1, 0) != 0) ThroughModels(*transport);
  return 0;
}
