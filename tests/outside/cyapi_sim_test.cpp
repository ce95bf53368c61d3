// The USB class library layer in front of the simulated board: the vendor requests of each board
// variant, sent the way the transport plug-ins send them, reach the model.
#include <gtest/gtest.h>

#include <cstring>

#include "outside/boardsim/selector.h"
#include "outside/cyapi/usb_device.h"
#include "sim_host.h"
#include "support/temp_program_folder.h"

namespace {

using boardsim::Board;
using boardsim::UsbFront;
using boardsim::UsbVariant;
using cyapi::Direction;
using cyapi::Status;
using cyapi::UsbDevice;
namespace reg = boardsim::reg;

// Puts one simulated board of the given variant on the bus, and nothing else.
class SimBus : public ::testing::Test {
 protected:
  // Makes a new board and front and overwrites the members without detaching the earlier front. A
  // test that plugs more than once has to detach front_ itself first, as the two-variant loops
  // below do, or the old board stays attached and Open(0) may reach it.
  void Plug(UsbVariant variant, std::string name = {}) {
    board_ = std::make_shared<Board>();
    front_ = std::make_shared<UsbFront>(board_, variant, std::move(name));
    boardsim::Attach(front_);
  }
  // front_ is null when a test plugged nothing. Attach is a free function that knows nothing of
  // the fixture, so each test takes its own board off again.
  void TearDown() override {
    if (front_) boardsim::Detach(front_);
  }

  testsupport::TempProgramFolder folder_;  // no selector file in it
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<Board> board_;
  std::shared_ptr<UsbFront> front_;
};

// One vendor request as the plug-ins send it.
Status Request(UsbDevice& d, Direction dir, std::uint8_t code, std::uint16_t value, std::uint16_t index,
               void* data, std::size_t length, std::size_t* moved = nullptr) {
  // There is no control endpoint until a device has been opened, so a request on a closed device
  // ends here with kNotOpen instead of going through a null pointer.
  cyapi::ControlEndpoint* c = d.Control();
  if (!c) return Status::kNotOpen;
  // The endpoint keeps its fields between transfers, so all of them are set for every request.
  // Otherwise an OUT request after an IN one would still go out as IN.
  c->recipient = cyapi::Recipient::kDevice;
  c->requestType = cyapi::RequestType::kVendor;
  c->direction = dir;
  c->requestCode = code;
  c->value = value;
  c->index = index;
  c->SetTimeout(1000);
  const Status s = c->Transfer(data, length);
  if (moved) *moved = length;
  return s;
}

// Builds the payload of a block register write: four bytes a pair, register before value, each
// word low byte first. The pair {0x0010, 0x1234} becomes 10 00 34 12.
std::vector<std::uint8_t> Pairs(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> pairs) {
  std::vector<std::uint8_t> out;
  for (auto [r, v] : pairs) {
    for (std::uint16_t w : {r, v}) {
      out.push_back(static_cast<std::uint8_t>(w));
      out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
  }
  return out;
}

// Copies the bytes instead of casting the pointer, because callers also pass addresses that are
// not a multiple of four, such as b + 2. The word comes out in the host's byte order.
std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Follows one device handle from listing to closing. Index 1 equals the device count, so it is the
// first index out of range: it must give an empty name and a failed Open, and leave the control
// endpoint null.
TEST_F(SimBus, DeviceListNamesOpenCloseAndEndpoints) {
  Plug(UsbVariant::kUsb2);
  UsbDevice d;
  ASSERT_EQ(d.DeviceCount(), 1);
  EXPECT_EQ(d.DeviceName(0), "Tavenor Printer V1.0.1");
  EXPECT_EQ(d.DeviceName(1), "");
  EXPECT_FALSE(d.Open(1));
  EXPECT_EQ(d.Control(), nullptr);
  ASSERT_TRUE(d.Open(0));
  EXPECT_EQ(d.Name(), "Tavenor Printer V1.0.1");
  // The count includes the control endpoint, which is index 0, so the bulk endpoints begin at
  // index 1.
  ASSERT_EQ(d.EndpointCount(), 3);
  EXPECT_EQ(d.EndpointAt(0), d.Control());
  ASSERT_NE(d.EndpointAt(2), nullptr);
  EXPECT_EQ(d.EndpointAt(2)->Address(), 0x86) << "the second endpoint after the control endpoint";
  EXPECT_NE(d.BulkEndpointByAddress(0x02), nullptr);
  // 0x01 is the bulk output address of the USB 3.0 board. This variant uses 0x02, so the lookup
  // must find nothing rather than fall back to another endpoint.
  EXPECT_EQ(d.BulkEndpointByAddress(0x01), nullptr);
  // The setup byte holds the direction in bit 7, the type in bits 5 and 6 and the recipient in the
  // low bits. Vendor (2 << 5) to the device (0) gives 0x40, and the IN direction adds 0x80 for
  // 0xC0.
  EXPECT_EQ(d.Control()->SetupRequestType(), 0x40);
  d.Control()->direction = Direction::kIn;
  EXPECT_EQ(d.Control()->SetupRequestType(), 0xC0);
  d.Close();
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.EndpointAt(0), nullptr);
}

// Sends each kind of request the 3.0 board knows and checks the outcome on the board object itself
// where it can, so that a wrong write cannot be hidden by an equally wrong read request.
TEST_F(SimBus, Usb3RequestsReachTheModel) {
  Plug(UsbVariant::kUsb3);
  UsbDevice d;
  ASSERT_EQ(d.DeviceName(0), "Tavenor Printer FX3");
  ASSERT_TRUE(d.Open(0));
  std::uint8_t b[512] = {};

  // Short register write: code 0 IN, Value = register, Index = value, one byte.
  ASSERT_EQ(Request(d, Direction::kIn, 0, reg::kScreenStatus, 0x1234, b, 1), Status::kOk);
  EXPECT_EQ(board_->Read16(reg::kScreenStatus), 0x1234);
  // 16-bit read: code 1 IN, Value = register + 0x8000.
  ASSERT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kBoardKind, 0, b, 2), Status::kOk);
  EXPECT_EQ(b[0] | b[1] << 8, 0x0102);
  // 32-bit write as a block of pairs, read back with Index = register + 0x8001.
  auto block = Pairs({{reg::kPassColumns, 0x5678}, {reg::kPassColumns + 1, 0x0009}});
  // Value and Index stay 0 because the register numbers travel in the block. The low half goes to
  // the first register and the high half to the next: 0x0009 and 0x5678 read back as 0x00095678.
  ASSERT_EQ(Request(d, Direction::kOut, 0, 0, 0, block.data(), block.size()), Status::kOk);
  ASSERT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kPassColumns, 0x8001 + reg::kPassColumns, b, 4),
            Status::kOk);
  EXPECT_EQ(U32(b), 0x00095678u);
  // Status block: code 3 IN, Value 1.
  ASSERT_EQ(Request(d, Direction::kIn, 3, 1, 0, b, 64), Status::kOk);
  EXPECT_EQ(U32(b + 2), 45360u) << "X travel in the information block";
  // Flash window: code 0 OUT with Value 532 loads it; a read command fills it; code 1 IN, Value 0x8214.
  const auto page = simtest::Pattern(64, 3);
  // b is the shared transfer buffer, so the pattern is copied into it and page stays untouched for
  // the comparison at the end.
  std::memcpy(b, page.data(), 64);
  ASSERT_EQ(Request(d, Direction::kOut, 0, reg::kFlashWindow, 0, b, 64), Status::kOk);
  // Address and length have to be in place before the commands, which act on what those registers
  // hold at that moment.
  board_->Write32(reg::kFlashAddress, 0);
  board_->Write16(reg::kFlashLength, 64);
  board_->Write16(reg::kFlashCommand, 6);
  board_->Write16(reg::kFlashCommand, 2);
  // The length register counts differently here: the write took the byte count, 64, while this
  // read takes 33. The USB 2.0 test uses 5 for 8 bytes, so in both cases it is half the bytes plus
  // one.
  board_->Write16(reg::kFlashLength, 33);
  board_->Write16(reg::kFlashCommand, 59);
  // Clears the buffer, which still holds the page, so that the comparison passes only if the read
  // request really delivered the data.
  std::memset(b, 0, 64);
  // The subtraction goes below zero and the cast wraps it to 16 bits: 532 - 0x8000 becomes 0x8214,
  // the same as adding 0x8000.
  ASSERT_EQ(Request(d, Direction::kIn, 1, static_cast<std::uint16_t>(reg::kFlashWindow - 0x8000), 0, b, 64),
            Status::kOk);
  EXPECT_EQ(std::vector<std::uint8_t>(b, b + 64), page);
  // Panel words: code 5 OUT, Value = address, Index = 2 × words; code 4 IN.
  const std::uint16_t words[3] = {0x11, 0x22, 0x33};
  ASSERT_EQ(Request(d, Direction::kOut, 5, 2, 6, const_cast<std::uint16_t*>(words), 6), Status::kOk);
  // The three words start at panel address 2, so address 3 holds the second of them and address 4
  // the third.
  EXPECT_EQ(board_->PanelWord(3), 0x22);
  std::uint16_t back[3] = {};
  // A panel read carries no word count in Index; the transfer length of 6 bytes alone asks for
  // three words.
  ASSERT_EQ(Request(d, Direction::kIn, 4, 2, 0, back, 6), Status::kOk);
  EXPECT_EQ(back[2], 0x33);
  // A request code the board does not know is refused.
  EXPECT_EQ(Request(d, Direction::kIn, 0x77, 0, 0, b, 2), Status::kStall);
}

TEST_F(SimBus, Usb2RequestsReachTheModelInBothReadModes) {
  Plug(UsbVariant::kUsb2);
  UsbDevice d;
  ASSERT_TRUE(d.Open(0));
  std::uint8_t b[64] = {};
  // Short write 0xB0 OUT with the value in Index; a 32-bit write as a block.
  std::uint8_t two[2] = {0x34, 0x12};
  // The value is sent twice, in Index and in the data bytes. Index is what counts: the
  // register-write fault test below sends zero bytes with 0x78 in Index, and the register takes
  // 0x78.
  ASSERT_EQ(Request(d, Direction::kOut, 0xB0, reg::kScreenStatus, 0x1234, two, 2), Status::kOk);
  EXPECT_EQ(board_->Read16(reg::kScreenStatus), 0x1234);
  auto block = Pairs({{reg::kPassStart, 0xBEEF}, {reg::kPassStart + 1, 0x0001}});
  ASSERT_EQ(Request(d, Direction::kOut, 0xB0, 0, 0, block.data(), block.size()), Status::kOk);
  // Read mode 0: one 0xB2 with Value/Index from the register block.
  ASSERT_EQ(Request(d, Direction::kIn, 0xB2, 0x8000 + reg::kPassStart, 0x8001 + reg::kPassStart, b, 4),
            Status::kOk);
  EXPECT_EQ(U32(b), 0x0001BEEFu);
  // ... over 4 bytes: the address block first (0xB1), then 0xB2 with Value and Index 0.
  std::uint16_t addresses[3] = {0x8000 + reg::kBoardKind, 0x8000 + reg::kScreenStatus,
                                0x8000 + reg::kPassStart};
  // The list read takes two requests in this order: the first hands over the addresses, two bytes
  // each, and the second, naming no register, returns one word per address in list order. Three
  // addresses therefore make 6 bytes both ways.
  ASSERT_EQ(Request(d, Direction::kOut, 0xB1, 0, 0, addresses, 6), Status::kOk);
  ASSERT_EQ(Request(d, Direction::kIn, 0xB2, 0, 0, b, 6), Status::kOk);
  EXPECT_EQ(b[0] | b[1] << 8, 0x0102);
  EXPECT_EQ(b[2] | b[3] << 8, 0x1234);
  EXPECT_EQ(b[4] | b[5] << 8, 0xBEEF);
  // Read mode 1: low byte 0xBE, high byte 0xBF, first byte of each used.
  std::uint8_t lo[2] = {}, hi[2] = {};
  // In this mode a 16-bit register costs two requests, each asking for two bytes of which the
  // first is used: 0x34 and 0x12 together stand for 0x1234.
  ASSERT_EQ(Request(d, Direction::kIn, 0xBE, 0x8000 + reg::kScreenStatus, 0, lo, 2), Status::kOk);
  ASSERT_EQ(Request(d, Direction::kIn, 0xBF, 0x8000 + reg::kScreenStatus, 0, hi, 2), Status::kOk);
  EXPECT_EQ(lo[0], 0x34);
  EXPECT_EQ(hi[0], 0x12);
  // Status block 0xB3, flash window 0xB5 / 0xB4 with Index = length / 2, panel 0xB7 / 0xB6.
  ASSERT_EQ(Request(d, Direction::kIn, 0xB3, 1, 0, b, 64), Status::kOk);
  EXPECT_EQ(b[6], 1) << "firmware version";
  std::uint8_t window[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(Request(d, Direction::kOut, 0xB5, reg::kFlashWindow, 4, window, 8), Status::kOk);
  board_->Write32(reg::kFlashAddress, 100);
  board_->Write16(reg::kFlashLength, 8);
  board_->Write16(reg::kFlashCommand, 6);
  board_->Write16(reg::kFlashCommand, 2);
  // Checked on the board before the window is read back, so a failure tells a bad flash write from
  // a bad window read.
  EXPECT_EQ(board_->FlashBytes(100, 8), std::vector<std::uint8_t>(window, window + 8));
  board_->Write16(reg::kFlashLength, 5);
  board_->Write16(reg::kFlashCommand, 59);
  std::uint8_t readBack[8] = {};
  ASSERT_EQ(Request(d, Direction::kIn, 0xB4, 0x8000 + reg::kFlashWindow, 4, readBack, 8), Status::kOk);
  // readBack starts as zeros, so the last byte being 8 shows that the whole window came across and
  // not just its beginning.
  EXPECT_EQ(readBack[7], 8);
  std::uint16_t word = 0x40;
  ASSERT_EQ(Request(d, Direction::kOut, 0xB7, 2, 2, &word, 2), Status::kOk);
  word = 0;
  ASSERT_EQ(Request(d, Direction::kIn, 0xB6, 2, 0, &word, 2), Status::kOk);
  EXPECT_EQ(word, 0x40);
  // The 3.0 codes mean nothing to this board.
  EXPECT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kBoardKind, 0, b, 2), Status::kStall);
}

// The EEPROM request stalls until a program has been loaded into the controller. The test
// therefore shows the refusal first, then loads an image, then writes and reads pieces.
TEST_F(SimBus, EepromPiecesAnswerOnlyOnceAControllerProgramRuns) {
  Plug(UsbVariant::kUsb3);
  UsbDevice d;
  ASSERT_TRUE(d.Open(0));
  std::vector<std::uint8_t> piece = simtest::Pattern(256, 8);
  EXPECT_EQ(Request(d, Direction::kIn, 0xA9, 0, 0, piece.data(), 256), Status::kStall);

  std::uint8_t hold = 1, release = 0;
  const auto image = simtest::Pattern(3605, 2);
  d.Control()->SetTimeout(0);
  // The order matters: 1 at 0xE600 holds the controller, the image goes in at its own offsets, and
  // 0 releases it. Only after the release does the board report a running controller.
  ASSERT_EQ(Request(d, Direction::kOut, 0xA0, 0xE600, 0, &hold, 1), Status::kOk);
  for (std::size_t at = 0; at < image.size(); at += 32) {
    std::uint8_t part[32];
    // The image is no multiple of 32: 3605 bytes are 112 full parts and a last one of 21, which
    // must not read past the end of image.
    const std::size_t n = std::min<std::size_t>(32, image.size() - at);
    std::memcpy(part, image.data() + at, n);
    ASSERT_EQ(Request(d, Direction::kOut, 0xA0, static_cast<std::uint16_t>(at), 0, part, n), Status::kOk);
  }
  ASSERT_EQ(Request(d, Direction::kOut, 0xA0, 0xE600, 0, &release, 1), Status::kOk);
  EXPECT_TRUE(board_->ControllerRunning());

  // 600 bytes in pieces of 256, 256 and 88 at a, a + 256, a + 512.
  const auto data = simtest::Pattern(600, 21);
  const std::uint16_t a = 0x200;
  // The step is always 256, so the end of each piece is capped at the data's size. Without the cap
  // the third piece would run to 768, 168 bytes past the end.
  for (std::size_t done = 0; done < data.size(); done += 256) {
    std::vector<std::uint8_t> p(data.begin() + done,
                                data.begin() + std::min<std::size_t>(done + 256, data.size()));
    ASSERT_EQ(Request(d, Direction::kOut, 0xA9, static_cast<std::uint16_t>(a + done), 0, p.data(), p.size()),
              Status::kOk);
  }
  std::vector<std::uint8_t> back(600);
  for (std::size_t done = 0; done < back.size(); done += 256) {
    ASSERT_EQ(Request(d, Direction::kIn, 0xA9, static_cast<std::uint16_t>(a + done), 0, back.data() + done,
                      std::min<std::size_t>(256, back.size() - done)),
              Status::kOk);
  }
  EXPECT_EQ(back, data);
  // 0xFF80 + 256 is 0x10080, 128 bytes beyond the 64 KiB that a 16-bit address can name. The piece
  // is refused instead of wrapping round to address 0.
  EXPECT_EQ(Request(d, Direction::kIn, 0xA9, 0xFF80, 0, back.data(), 256), Status::kStall) << "past the end";
}

TEST_F(SimBus, BulkOutLandsInTheRingAndFaultsShowAsTransferResults) {
  for (UsbVariant v : {UsbVariant::kUsb3, UsbVariant::kUsb2}) {
    SCOPED_TRACE(v == UsbVariant::kUsb3 ? "USB 3.0" : "USB 2.0");
    // On the first round nothing is plugged yet. On the second the 3.0 board must leave the bus,
    // so that Open(0) finds the 2.0 board.
    if (front_) boardsim::Detach(front_);
    Plug(v);
    UsbDevice d;
    ASSERT_TRUE(d.Open(0));
    cyapi::BulkEndpoint* out = d.BulkEndpointByAddress(v == UsbVariant::kUsb3 ? 0x01 : 0x02);
    ASSERT_NE(out, nullptr);
    // The board is new in each round, so its sum starts at zero and covers this one transfer
    // without a data-check reset.
    board_->Write32(reg::kWritePointer, 4096);
    auto data = simtest::Pattern(0x160000);
    out->SetTransferSize(data.size());
    out->SetTimeout(500);
    // n goes in as the wanted length and comes back as the bytes moved, so it is set again before
    // each transfer.
    std::size_t n = data.size();
    ASSERT_EQ(out->Transfer(data.data(), n), Status::kOk);
    EXPECT_EQ(n, data.size());
    EXPECT_EQ(board_->RingBytes(4096 + 1000, 16),
              std::vector<std::uint8_t>(data.begin() + 1000, data.begin() + 1016));
    EXPECT_EQ(board_->Read32(reg::kReceivedSum), simtest::HostSum(data));

    // The fault lets half the data through: of 100 bytes 50 go, and the call reports a timeout,
    // not a success with a smaller count.
    board_->InjectFault(boardsim::Fault::kBulkShort);
    n = 100;
    EXPECT_EQ(out->Transfer(data.data(), n), Status::kTimeout);
    EXPECT_EQ(n, 50u) << "the bytes that did go are reported";
    EXPECT_EQ(out->ResetPipe(), Status::kOk);

    cyapi::Endpoint* in = d.EndpointAt(2);
    ASSERT_NE(in, nullptr);
    n = 64;
    // Here data is the destination and its first 64 bytes may be overwritten. That does no harm,
    // as the pattern was compared before and each round builds a new one.
    EXPECT_EQ(in->Transfer(data.data(), n), Status::kOk);
    EXPECT_EQ(n, 64u);
  }
}

TEST_F(SimBus, PulledCableEndsTheLinkUntilTheDeviceIsOpenedAgain) {
  Plug(UsbVariant::kUsb3);
  UsbDevice d;
  ASSERT_TRUE(d.Open(0));
  std::uint8_t b[2];
  board_->PullCable();
  EXPECT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kState, 0, b, 2), Status::kDisconnected);
  // Uses a fresh object for the count because d is still the handle opened before the cable was
  // pulled.
  EXPECT_EQ(UsbDevice().DeviceCount(), 0) << "an unplugged board is not listed";
  board_->ReturnCable();
  EXPECT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kState, 0, b, 2), Status::kDisconnected)
      << "the old handle stays dead";
  // The list has to be renewed and the device opened again; the returned cable alone does not
  // revive the handle.
  d.Refresh();
  ASSERT_TRUE(d.Open(0));
  EXPECT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kState, 0, b, 2), Status::kOk);

  // The count of 2 makes exactly the next two requests stall. The link itself stays up, so the
  // third succeeds without a new Open.
  board_->InjectFault(boardsim::Fault::kControlFail, 2);
  EXPECT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kState, 0, b, 2), Status::kStall);
  EXPECT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kState, 0, b, 2), Status::kStall);
  EXPECT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kState, 0, b, 2), Status::kOk);
}

// A register-write fault stalls the writes it hits and lets reads through, on both boards.
TEST_F(SimBus, ARegisterWriteFaultStallsWritesOnly) {
  for (const UsbVariant variant : {UsbVariant::kUsb3, UsbVariant::kUsb2}) {
    SCOPED_TRACE(variant == UsbVariant::kUsb3 ? "3.0" : "2.0");
    if (front_) boardsim::Detach(front_);
    Plug(variant);
    UsbDevice d;
    ASSERT_TRUE(d.Open(0));
    const bool usb3 = variant == UsbVariant::kUsb3;
    std::uint8_t b[2] = {};
    // The short write is an IN request on the 3.0 board and an OUT request on the 2.0 board, so
    // the fault cannot tell writes from reads by direction alone.
    const auto write = [&](std::uint16_t value) {
      return usb3 ? Request(d, Direction::kIn, 0, reg::kScreenStatus, value, b, 1)
                  : Request(d, Direction::kOut, 0xB0, reg::kScreenStatus, value, b, 2);
    };
    board_->InjectFault(boardsim::Fault::kRegisterWriteFail, 1);
    // Reading first shows that a read does not use up the single fault. It is done for 3.0 only,
    // because request code 1 is unknown to the 2.0 board and would stall anyway.
    if (usb3) {
      EXPECT_EQ(Request(d, Direction::kIn, 1, 0x8000 + reg::kState, 0, b, 2), Status::kOk);
    }
    EXPECT_EQ(write(0x77), Status::kStall);
    // A stalled write must leave the register as it was. The next write uses another value, 0x78,
    // so the two cannot be confused.
    EXPECT_EQ(board_->Read16(reg::kScreenStatus), 0);
    EXPECT_EQ(write(0x78), Status::kOk);
    EXPECT_EQ(board_->Read16(reg::kScreenStatus), 0x78);
  }
}

TEST_F(SimBus, ControlRequestsAndPipeResetsAreRecordedAsTheyArrive) {
  Plug(UsbVariant::kUsb3);
  UsbDevice d;
  ASSERT_TRUE(d.Open(0));
  // Empties the record so that the size check below counts this one request and nothing from
  // opening the device.
  board_->ClearRecord();
  std::uint8_t b[4];
  ASSERT_EQ(Request(d, Direction::kIn, 1, 0x8000 + 32, 0x8000 + 33, b, 4), Status::kOk);
  const auto record = board_->Record();
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].kind, boardsim::HostAction::Kind::kControl);
  EXPECT_EQ(record[0].requestType, 0xC0);
  EXPECT_EQ(record[0].request, 1);
  EXPECT_EQ(record[0].value, 0x8020);
  EXPECT_EQ(record[0].index, 0x8021);
  EXPECT_EQ(record[0].length, 4u);

  // A pipe reset is recorded with the endpoint address as its value, which is 0 for the control
  // endpoint.
  EXPECT_EQ(d.Control()->ResetPipe(), Status::kOk);
  EXPECT_EQ(board_->Record().back().kind, boardsim::HostAction::Kind::kPipeReset);
  EXPECT_EQ(board_->Record().back().value, 0x00) << "the control pipe";
}

}  // namespace
