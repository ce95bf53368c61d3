// The USB transport plug-ins against the simulated board through the USB class library layer: which
// device they take, the vendor requests their slots send, retries and pipe resets, the staging limit,
// panel words and bulk data.
#include <cstring>

#include "usb_transport_fixture.h"

namespace {

using boardsim::Fault;
using boardsim::UsbVariant;
using namespace usbtest;

// Loads each transport plug-in and checks its slots by their return codes and by the control
// requests the simulated board recorded. Open plugs a fresh board, loads and opens the matching
// plug-in and then clears the record, so an expected list starts with the first request after
// opening. Requests from all slots land in that one record in call order, so adding or moving a
// call inside a test changes the list compared at its end. The reference Open returns belongs to
// the fixture and dies at the next Open.
class UsbTransportTest : public SimBoardTest {};

TEST_F(UsbTransportTest, TakesOnlyItsVariantsDeviceNamesExactly) {
  struct Case {
    const char* dll;
    const char* name;
    int opened;
  };
  // The near misses matter most: a lower-case name, one trailing space and the other variant's
  // name must each stay unopened, which rules out case-blind and prefix matching.
  const Case cases[] = {
      {"Kestrin_3_0.dll", "FX3", 1},
      {"Kestrin_3_0.dll", "Tavenor Printer FX3", 1},
      {"Kestrin_3_0.dll", "fx3", 0},
      {"Kestrin_3_0.dll", "Tavenor Printer FX3 ", 0},
      {"Kestrin_3_0.dll", "Tavenor Printer V1.0.1", 0},
      {"Kestrin_2_0.dll", "Tavenor Printer V1.0.1", 1},
      {"Kestrin_2_0.dll", "FX3", 0},
      {"Kestrin_2_0.dll", "tavenor printer v1.0.1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dll) + " / " + c.name);
    const bool usb3 = std::string(c.dll) == "Kestrin_3_0.dll";
    Plug(usb3 ? UsbVariant::kUsb3 : UsbVariant::kUsb2, c.name);
    // Held locally instead of in usb_, so the plug-in is released at the end of each pass, before
    // the next Plug detaches its board.
    auto usb = LoadTransport(c.dll);
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->OpenDevice(0, 0), c.opened);
    std::uint16_t v = 0;
    EXPECT_EQ(usb->ReadReg16(3, &v), c.opened) << "slots work only on an opened board";
  }
}

TEST_F(UsbTransportTest, EverySlotFailsWithoutABoard) {
  // Nothing was plugged, so the simulated bus is empty. The sizes passed below stay at 64 bytes or
  // less, so a 0 cannot come from the 512-byte staging limit.
  auto usb = LoadTransport("Kestrin_3_0.dll");
  ASSERT_TRUE(usb);
  EXPECT_EQ(usb->OpenDevice(0, 0), 0);
  std::uint8_t buf[64] = {};
  std::uint16_t w = 0;
  std::uint32_t d = 0;
  const std::uint16_t reg[2] = {0x8003, 0};
  EXPECT_EQ(usb->BulkWrite(buf, 64), 0);
  EXPECT_EQ(usb->BulkRead(buf, 64), 0);
  EXPECT_EQ(usb->WriteRegister(reg, buf, 2), 0);
  EXPECT_EQ(usb->ReadRegister(reg, buf, 2), 0);
  EXPECT_EQ(usb->ReadReg16(3, &w), 0);
  EXPECT_EQ(usb->WriteReg16(3, 1), 0);
  EXPECT_EQ(usb->ReadReg32(32, &d), 0);
  EXPECT_EQ(usb->WriteReg32(32, 1), 0);
  EXPECT_EQ(usb->ReadStatusBlock(buf, 64), 0);
  EXPECT_EQ(usb->WriteFlash(buf, 64, 532), 0);
  EXPECT_EQ(usb->ReadFlash(buf, 64, 532), 0);
  EXPECT_EQ(usb->WriteFenwold(0, &w, 1), 0);
  EXPECT_EQ(usb->ReadFenwold(0, &w, 1), 0);
  EXPECT_EQ(usb->LoadControllerFirmware(), 0);
  EXPECT_EQ(usb->ReadEEPROM(0, buf, 64), 0);
  EXPECT_EQ(usb->WriteEEPROM(0, buf, 64), 0);
  EXPECT_EQ(usb->ReservedCall(), 0);
}

TEST_F(UsbTransportTest, Usb3RegisterRequests) {
  CUsbBaseVirtual& usb = Open(UsbVariant::kUsb3);
  const std::uint16_t r = 0x10;
  // Low byte first: 0x34, 0x12 must arrive as the word 0x1234.
  const std::uint8_t two[2] = {0x34, 0x12};
  ASSERT_EQ(usb.WriteRegister(&r, two, 2), 1);
  EXPECT_EQ(board_->Read16(0x10), 0x1234);
  // Three bytes are a block; the board takes no half pair from it.
  const std::uint8_t three[3] = {0x11, 0x00, 0x99};
  ASSERT_EQ(usb.WriteRegister(&r, three, 3), 1);
  // Goes out as two register/value pairs, 0x60 with 0xC3D4 and 0x61 with 0xA1B2, which makes the 8
  // bytes in the expected list.
  ASSERT_EQ(usb.WriteReg32(0x60, 0xA1B2C3D4u), 1);
  EXPECT_EQ(board_->Read32(0x60), 0xA1B2C3D4u);

  board_->Write32(0x1002, 0x55667788u);
  std::uint32_t d = 0;
  ASSERT_EQ(usb.ReadReg32(0x1002, &d), 1);
  EXPECT_EQ(d, 0x55667788u);
  std::uint16_t w = 0;
  // A 16-bit read at the same register yields the low half of 0x55667788; the high half sits at
  // 0x1003.
  ASSERT_EQ(usb.ReadReg16(0x1002, &w), 1);
  EXPECT_EQ(w, 0x7788);

  // Five plug-in calls, five entries: the direct board_ reads and writes above leave no control
  // request. The two-byte write is sent as a vendor IN request although it writes.
  const std::vector<Control> expected = {
      {kIn, 0, 0x10, 0x1234, 1},    // short write: one request, the value in Index
      {kOut, 0, 0, 0, 3},           // block
      {kOut, 0, 0, 0, 8},           // 32-bit write: pairs r/low, r+1/high
      {kIn, 1, 0x9002, 0x9003, 4},  // 32-bit read: r + 0x8000 and r + 0x8001
      {kIn, 1, 0x9002, 0, 2},
  };
  EXPECT_EQ(Controls(), expected);
}

TEST_F(UsbTransportTest, Usb3WindowStatusAndPanelRequests) {
  CUsbBaseVirtual& usb = Open(UsbVariant::kUsb3);
  std::uint8_t data[64] = {};
  ASSERT_EQ(usb.WriteFlash(data, 64, 532), 1);
  ASSERT_EQ(usb.ReadFlash(data, 64, 532), 1);
  std::uint8_t info[64] = {};
  ASSERT_EQ(usb.ReadStatusBlock(info, 64), 1);
  std::uint32_t travel = 0;
  // Copied bytewise because the 32-bit travel value starts at offset 2 of the block, which is not
  // aligned for a direct read.
  std::memcpy(&travel, info + 2, 4);
  EXPECT_EQ(travel, board_->Config().xTravelRaster);

  const std::uint16_t words[3] = {0x0102, 0xA0B0, 0xFFFF};
  ASSERT_EQ(usb.WriteFenwold(40, words, 3), 1);
  EXPECT_EQ(board_->PanelWord(41), 0xA0B0);
  std::uint16_t back[3] = {};
  ASSERT_EQ(usb.ReadFenwold(40, back, 3), 1);
  EXPECT_EQ(std::memcmp(back, words, sizeof words), 0);

  // 532 is 0x214, so the window read carries 0x8214 while the write keeps the plain number. Three
  // panel words make 6 bytes; the panel write repeats that count in Index, the panel read leaves
  // Index 0.
  const std::vector<Control> expected = {
      {kOut, 0, 532, 0, 64}, {kIn, 1, 0x8214, 0, 64}, {kIn, 3, 1, 0, 64},
      {kOut, 5, 40, 6, 6},   {kIn, 4, 40, 0, 6},
  };
  EXPECT_EQ(Controls(), expected);
}

TEST_F(UsbTransportTest, RegisterRequestRetriesResetThePipeBeforeTheNinthAttempt) {
  struct Case {
    std::uint32_t failures;
    int result;
    std::size_t resetAt;  // position of the control-pipe reset in the requests, 0: none
    std::size_t requests;
  };
  // With 7 failures the eighth attempt succeeds and no reset is due. With 8 the pipe is reset and
  // the ninth succeeds. 14 failures still leave the fifteenth attempt, and 15 use up all of them.
  for (const Case c : {Case{7, 1, 0, 8}, Case{8, 1, 8, 9}, Case{14, 1, 8, 15}, Case{15, 0, 8, 15}}) {
    SCOPED_TRACE(c.failures);
    // A new board for each pass also gives an empty record, so the counts of one case do not run
    // into the next.
    CUsbBaseVirtual& usb = Open(UsbVariant::kUsb3);
    board_->InjectFault(Fault::kControlFail, c.failures);
    std::uint16_t w = 0;
    EXPECT_EQ(usb.ReadReg16(7, &w), c.result);
    std::vector<Control> seen = ControlsAndResets();
    std::vector<Control> expected(c.requests, Control{kIn, 1, 0x8007, 0, 2});
    // Inserting at position 8 puts the reset after eight requests and ahead of the ninth.
    if (c.resetAt) expected.insert(expected.begin() + static_cast<long>(c.resetAt), kReset);
    if (c.result == 0) expected.push_back(kReset);  // and once more after the last failure
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(UsbTransportTest, OtherRequestsTryTenTimesWithoutReset) {
  for (const std::uint32_t failures : {9u, 10u}) {
    CUsbBaseVirtual& usb = Open(UsbVariant::kUsb3);
    board_->InjectFault(Fault::kControlFail, failures);
    std::uint16_t words[2] = {};
    EXPECT_EQ(usb.ReadFenwold(0, words, 2), failures < 10 ? 1 : 0);
    // Nine failures and ten failures both end after exactly ten requests; only the result differs.
    // Comparing with ControlsAndResets makes a pipe reset show up as an extra entry.
    EXPECT_EQ(ControlsAndResets(), std::vector<Control>(10, Control{kIn, 4, 0, 0, 4}));
  }
}

TEST_F(UsbTransportTest, StagedRequestsAboveFiveHundredTwelveBytesAreRefused) {
  CUsbBaseVirtual& usb = Open(UsbVariant::kUsb3);
  std::vector<std::uint8_t> big(1024);
  std::vector<std::uint16_t> words(512);
  const std::uint16_t reg[2] = {0x8010, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(usb.WriteRegister(reg, big.data(), 513), 0);
  EXPECT_EQ(usb.ReadRegister(reg, big.data(), 513), 0);
  EXPECT_EQ(usb.ReadStatusBlock(big.data(), 513), 0);
  EXPECT_EQ(usb.WriteFlash(big.data(), 513, 532), 0);
  EXPECT_EQ(usb.ReadFlash(big.data(), 513, 532), 0);
  // The panel slots count words, so 257 words are 514 bytes, the smallest whole-word size above
  // the limit.
  EXPECT_EQ(usb.WriteFenwold(0, words.data(), 257), 0);
  EXPECT_EQ(usb.ReadFenwold(0, words.data(), 257), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("513 bytes refused"), std::string::npos);
  // The refusal comes before anything is sent: seven refused calls leave no control request.
  EXPECT_TRUE(Controls().empty());
  // 512 bytes still go, in one request.
  EXPECT_EQ(usb.ReadStatusBlock(big.data(), 512), 1);
  // 256 words are exactly 512 bytes, so the limit itself is still allowed.
  EXPECT_EQ(usb.ReadFenwold(0, words.data(), 256), 1);
  EXPECT_EQ(Controls().size(), 2u);
}

TEST_F(UsbTransportTest, Usb2RequestCodesAndReadModes) {
  CUsbBaseVirtual& usb = Open(UsbVariant::kUsb2, 0);
  board_->Write32(0x22, 0x0BADF00Du);
  ASSERT_EQ(usb.WriteReg16(0x10, 0x4321), 1);
  EXPECT_EQ(board_->Read16(0x10), 0x4321);
  std::uint16_t w = 0;
  ASSERT_EQ(usb.ReadReg16(0x22, &w), 1);
  EXPECT_EQ(w, 0xF00D);
  // Mode 0, over 4 bytes: the register words first, then the read.
  const std::uint16_t list[3] = {0x8010, 0x8022, 0x8023};
  std::uint16_t three[3] = {};
  // Unlike ReadReg16, which adds 0x8000 itself, this slot takes register words that already carry
  // it. Six bytes exceed the 4 that fit in Value and Index, so the list travels in its own OUT
  // request first.
  ASSERT_EQ(usb.ReadRegister(list, three, 6), 1);
  EXPECT_EQ(three[0], 0x4321);
  EXPECT_EQ(three[2], 0x0BAD);
  std::uint8_t data[64] = {};
  ASSERT_EQ(usb.WriteFlash(data, 64, 532), 1);
  ASSERT_EQ(usb.ReadFlash(data, 64, 532), 1);
  const std::uint16_t panel[3] = {1, 2, 3};
  ASSERT_EQ(usb.WriteFenwold(4, panel, 3), 1);
  EXPECT_EQ(Controls(), (std::vector<Control>{
                            {kOut, 0xB0, 0x10, 0x4321, 2},
                            {kIn, 0xB2, 0x8022, 0, 2},
                            {kOut, 0xB1, 0, 0, 6},
                            {kIn, 0xB2, 0, 0, 6},
                            {kOut, 0xB5, 532, 32, 64},
                            {kIn, 0xB4, 0x8214, 32, 64},
                            {kOut, 0xB7, 4, 6, 6},
                        }));

  // Mode 1: each register byte by byte, four requests for a 32-bit one, all with the second word as Index.
  CUsbBaseVirtual& bytewise = Open(UsbVariant::kUsb2, 1);
  // The second Open replaced both plug-in and board, so the earlier reference usb is no longer
  // valid and the register has to be filled again.
  board_->Write32(0x22, 0x0BADF00Du);
  std::uint32_t d = 0;
  ASSERT_EQ(bytewise.ReadReg32(0x22, &d), 1);
  EXPECT_EQ(d, 0x0BADF00Du);
  // Value steps from 0x8022 to 0x8023, each with request 0xBE and then 0xBF, while the length
  // stays 4 in all four requests.
  EXPECT_EQ(Controls(), (std::vector<Control>{
                            {kIn, 0xBE, 0x8022, 0x8023, 4},
                            {kIn, 0xBF, 0x8022, 0x8023, 4},
                            {kIn, 0xBE, 0x8023, 0x8023, 4},
                            {kIn, 0xBF, 0x8023, 0x8023, 4},
                        }));
  EXPECT_EQ(bytewise.ReadRegister(list, three, 6), 0) << "byte-wise reads take 2 or 4 bytes";
}

TEST_F(UsbTransportTest, BulkDataUsesEachVariantsEndpoints) {
  const auto block = std::vector<std::uint8_t>(4096, 0x5A);
  for (const UsbVariant v : {UsbVariant::kUsb3, UsbVariant::kUsb2}) {
    CUsbBaseVirtual& usb = Open(v);
    // Register 32 sets where bulk data lands, which is why the block is looked for at 0x1000
    // afterwards.
    board_->Write32(32, 0x1000);
    ASSERT_EQ(usb.BulkWrite(block.data(), static_cast<int>(block.size())), 1);
    EXPECT_EQ(board_->RingBytes(0x1000, block.size()), block);
    std::uint8_t in[64];
    EXPECT_EQ(usb.BulkRead(in, sizeof in), 1);

    // A transfer that moves only part of the block fails and resets the OUT pipe.
    board_->InjectFault(Fault::kBulkShort);
    // Emptied so that a pipe reset found below can only stem from the short write.
    board_->ClearRecord();
    EXPECT_EQ(usb.BulkWrite(block.data(), static_cast<int>(block.size())), 0);
    bool reset = false;
    for (const HostAction& a : board_->Record())
      reset |= a.kind == HostAction::Kind::kPipeReset && a.value == (v == UsbVariant::kUsb3 ? 0x01 : 0x02);
    EXPECT_TRUE(reset);
  }
}

}  // namespace
