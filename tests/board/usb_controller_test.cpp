// The USB controller's program and EEPROM through the transport plug-ins: the program comes from the
// program folder, every piece's result counts, the control endpoint never waits without end, and the
// EEPROM moves in 256-byte pieces.
#include <filesystem>
#include <numeric>

#include "usb_transport_fixture.h"

namespace {

using boardsim::Fault;
using boardsim::UsbVariant;
using namespace usbtest;

constexpr std::size_t kProgramBytes = 3605;

std::string ProgramImage() {
  std::string image(kProgramBytes, '\0');
  image[0] = 0x02;  // a long jump to its start-up code, as such programs begin
  for (std::size_t i = 1; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  return image;
}

// In front of the simulated bus: fails the control transfer number failAt (from 1, counted over every
// device opened) and notes the wire time-out of each.
class FailingBackend final : public cyapi::Backend {
 public:
  explicit FailingBackend(int failAt) : failAt_(failAt) {}
  std::vector<std::unique_ptr<cyapi::Candidate>> List() override {
    std::vector<std::unique_ptr<cyapi::Candidate>> out;
    for (auto& c : cyapi::SimulatedBackend()->List())
      out.push_back(std::make_unique<Candidate>(std::move(c), *this));
    return out;
  }
  std::vector<std::uint32_t> timeouts;

 private:
  class Link final : public cyapi::Link {
   public:
    Link(std::unique_ptr<cyapi::Link> inner, FailingBackend& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    std::vector<cyapi::EndpointInfo> Endpoints() const override { return inner_->Endpoints(); }
    cyapi::Status ControlTransfer(const cyapi::SetupPacket& s, std::uint8_t* d, std::size_t& n,
                                  std::uint32_t t) override {
      owner_.timeouts.push_back(t);
      if (++owner_.count_ == owner_.failAt_) return n = 0, cyapi::Status::kStall;
      return inner_->ControlTransfer(s, d, n, t);
    }
    cyapi::Status BulkTransfer(std::uint8_t a, std::uint8_t* d, std::size_t& n, std::uint32_t t) override {
      return inner_->BulkTransfer(a, d, n, t);
    }
    cyapi::Status ResetPipe(std::uint8_t a) override { return inner_->ResetPipe(a); }

   private:
    std::unique_ptr<cyapi::Link> inner_;
    FailingBackend& owner_;
  };
  class Candidate final : public cyapi::Candidate {
   public:
    Candidate(std::unique_ptr<cyapi::Candidate> inner, FailingBackend& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    std::string Name() const override { return inner_->Name(); }
    std::unique_ptr<cyapi::Link> Open() override {
      auto link = inner_->Open();
      return link ? std::make_unique<Link>(std::move(link), owner_) : nullptr;
    }

   private:
    std::unique_ptr<cyapi::Candidate> inner_;
    FailingBackend& owner_;
  };
  int failAt_;
  int count_ = 0;
};

class UsbControllerTest : public SimBoardTest {};

TEST_F(UsbControllerTest, ProgramIsLoadedFromTheProgramFolderInPieces) {
  for (const UsbVariant v : {UsbVariant::kUsb3, UsbVariant::kUsb2}) {
    CUsbBaseVirtual& usb = Open(v);
    folder_.Write("system/UsbController.bin", ProgramImage());
    ASSERT_EQ(usb.LoadControllerFirmware(), 1);
    EXPECT_TRUE(board_->ControllerRunning());
    const auto seen = Controls();
    ASSERT_EQ(seen.size(), 2 + (kProgramBytes + 31) / 32);
    EXPECT_EQ(seen.front(), (Control{kOut, 0xA0, 0xE600, 0, 1}));
    EXPECT_EQ(seen[1], (Control{kOut, 0xA0, 0, 0, 32}));
    EXPECT_EQ(seen[seen.size() - 2], (Control{kOut, 0xA0, 3584, 0, 21}));
    EXPECT_EQ(seen.back(), (Control{kOut, 0xA0, 0xE600, 0, 1}));
  }
}

TEST_F(UsbControllerTest, MissingProgramFileIsLoggedAndReportsFailure) {
  CUsbBaseVirtual& usb = Open(UsbVariant::kUsb3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(usb.LoadControllerFirmware(), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("UsbController.bin is missing"), std::string::npos) << log;
  EXPECT_TRUE(Controls().empty());
  EXPECT_FALSE(board_->ControllerRunning());
}

// A program file of any size is judged by its size before a byte is read: a wrong 6 GiB file there
// (sparse here) is refused at once instead of being read whole into memory.
TEST_F(UsbControllerTest, AnOversizedProgramFileIsRefusedBeforeItIsRead) {
  CUsbBaseVirtual& usb = Open(UsbVariant::kUsb3);
  folder_.Write("system/UsbController.bin", "x");
  std::filesystem::resize_file(folder_ / "system/UsbController.bin", 6ull << 30);
  testing::internal::CaptureStderr();
  EXPECT_EQ(usb.LoadControllerFirmware(), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("bad size"), std::string::npos) << log;
  EXPECT_TRUE(Controls().empty());
}

TEST_F(UsbControllerTest, AnyFailedPieceFailsTheLoadAndLeavesTheControllerHeld) {
  // 1: the hold, 2: the first piece, 57: the last piece, 58: the release.
  for (const int failAt : {1, 2, 30, 57, 58}) {
    SCOPED_TRACE(failAt);
    Plug(UsbVariant::kUsb3);
    folder_.Write("system/UsbController.bin", ProgramImage());
    auto fake = std::make_shared<FailingBackend>(failAt);
    cyapi::ScopedBackend front(fake);
    auto usb = LoadTransport("Kestrin_3_0.dll");
    ASSERT_EQ(usb->OpenDevice(0, 0), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(usb->LoadControllerFirmware(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("USB controller"), std::string::npos);
    EXPECT_FALSE(board_->ControllerRunning());
    // No request waits without end: the plug-in sets its own finite time-out, not the layer's stand-in for 0.
    for (const std::uint32_t t : fake->timeouts) EXPECT_EQ(t, 1000u);
    EXPECT_EQ(fake->timeouts.size(), static_cast<std::size_t>(failAt));
  }
}

TEST_F(UsbControllerTest, EepromMovesInPiecesOf256Bytes) {
  CUsbBaseVirtual& usb = Open(UsbVariant::kUsb3);
  std::vector<std::uint8_t> data(600);
  std::iota(data.begin(), data.end(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(usb.WriteEEPROM(0x100, data.data(), 600), 0) << "refused until the controller program runs";
  EXPECT_NE(testing::internal::GetCapturedStderr().find("写固件失败."), std::string::npos);
  folder_.Write("system/UsbController.bin", ProgramImage());
  ASSERT_EQ(usb.LoadControllerFirmware(), 1);
  board_->ClearRecord();

  ASSERT_EQ(usb.WriteEEPROM(0x100, data.data(), 600), 1);
  EXPECT_EQ(board_->EepromBytes(0x100, 600), data);
  std::vector<std::uint8_t> back(600);
  ASSERT_EQ(usb.ReadEEPROM(0x100, back.data(), 600), 1);
  EXPECT_EQ(back, data);
  EXPECT_EQ(Controls(), (std::vector<Control>{
                            {kOut, 0xA9, 0x100, 0, 256},
                            {kOut, 0xA9, 0x200, 0, 256},
                            {kOut, 0xA9, 0x300, 0, 88},
                            {kIn, 0xA9, 0x100, 0, 256},
                            {kIn, 0xA9, 0x200, 0, 256},
                            {kIn, 0xA9, 0x300, 0, 88},
                        }));

  // A range past the 16-bit address space is refused before anything is sent, not wrapped onto 0.
  board_->ClearRecord();
  testing::internal::CaptureStderr();
  EXPECT_EQ(usb.WriteEEPROM(0xFF00, data.data(), 512), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Controls().empty());
  EXPECT_EQ(usb.WriteEEPROM(0xFF00, data.data(), 256), 1) << "up to the last byte is fine";

  // A failed piece stops there.
  board_->InjectFault(Fault::kControlFail, 1);
  board_->ClearRecord();
  testing::internal::CaptureStderr();
  EXPECT_EQ(usb.ReadEEPROM(0, back.data(), 600), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Read EEPROM failed."), std::string::npos);
  EXPECT_EQ(Controls().size(), 1u);
}

}  // namespace
