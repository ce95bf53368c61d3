// Kestrin.so as the board command library uses it: opened by communication type and setting, over
// the USB plug-in it names, into the simulated board; the service tool's register forms and
// boot-memory calls; the link check across an unplugged cable.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <thread>

#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/usb_device.h"
#include "outside/kestrin/kestrin_interface.h"
#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

namespace {

using boardsim::HostAction;
using boardsim::UsbVariant;

class KestrinTest : public ::testing::Test {
 protected:
  // The transport goes first, while the board it has open is still on the bus; only then is the
  // board detached.
  void TearDown() override {
    transport_.reset();
    if (front_) boardsim::Detach(front_);
  }

  // Puts one board on the bus, in place of the one plugged before.
  boardsim::Board& Plug(UsbVariant variant) {
    if (front_) boardsim::Detach(front_);
    board_ = std::make_shared<boardsim::Board>();
    front_ = std::make_shared<boardsim::UsbFront>(board_, variant);
    boardsim::Attach(front_);
    return *board_;
  }

  // Loads a new transport object and hands out a reference to it. The object from an earlier Load
  // is destroyed by the assignment, so references to it must not be used any more.
  CKestrinInfaceVirtual& Load() {
    auto loaded = platform::LoadObject<CKestrinInfaceVirtual>("Kestrin.dll", kKestrinFactoryName);
    EXPECT_TRUE(loaded) << loaded.error;
    transport_ = std::move(loaded.object);
    return *transport_;
  }

  // Plugs a board and opens it over USB.
  CKestrinInfaceVirtual& Open(UsbVariant variant = UsbVariant::kUsb3, int readMode = 0) {
    Plug(variant);
    CKestrinInfaceVirtual& t = Load();
    EXPECT_EQ(t.OpenDevice(readMode, 0), 1);
    // Drops what opening the device put on the record, so that a test sees only the requests it
    // causes itself.
    board_->ClearRecord();
    return t;
  }

  // Returns the request codes of the control transfers in the order they arrived and leaves out
  // the other recorded actions.
  std::vector<std::uint8_t> Requests() const {
    std::vector<std::uint8_t> out;
    for (const HostAction& a : board_->Record())
      if (a.kind == HostAction::Kind::kControl) out.push_back(a.request);
    return out;
  }

  testsupport::TempProgramFolder folder_;
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  std::unique_ptr<CKestrinInfaceVirtual> transport_;
};

// Adds the data up as 32-bit words, with overflow wrapping. A last partial word is filled with
// zeros, so on a little-endian host the bytes 01 00 00 00 02 give 1 + 2 = 3.
std::uint32_t WordSum(const std::vector<std::uint8_t>& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t w = 0;
    std::memcpy(&w, data.data() + i, std::min<std::size_t>(4, data.size() - i));
    sum += w;
  }
  return sum;
}

TEST_F(KestrinTest, BlockStreamedThroughTheWholeStackArrivesWhole) {
  CKestrinInfaceVirtual& t = Open();
  ASSERT_EQ(t.CheckLink(), 1);
  // The size is chosen to need several chunks and an uneven last one: 3146240 bytes go out as two
  // of 1441792 and one of 262656.
  std::vector<std::uint8_t> block(3 * 0x100000 + 512);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  const std::uint32_t at = 0x100000;

  // The host's steps for one block: write pointer, data-check reset, chunks, length and sum back.
  ASSERT_EQ(t.WriteReg32(32, at), 1);
  // The control register is read first so that the pulse changes bit 5 alone. The bit has to go up
  // and down again, because writing it while it is already set starts no new reset.
  std::uint16_t control = 0;
  ASSERT_EQ(t.ReadReg16(6, &control), 1);
  ASSERT_EQ(t.WriteReg16(6, control | 0x20), 1);
  ASSERT_EQ(t.WriteReg16(6, control & ~0x20), 1);
  for (std::size_t done = 0; done < block.size();) {
    const std::size_t n = std::min<std::size_t>(0x160000, block.size() - done);
    ASSERT_EQ(t.BulkWrite(block.data() + done, static_cast<std::uint32_t>(n)), 1);
    done += n;
  }
  // Registers 36 and 38 are the board's own count and sum since the reset. Comparing them with the
  // host's figures covers all chunks together.
  std::uint32_t length = 0, sum = 0;
  ASSERT_EQ(t.ReadReg32(36, &length), 1);
  ASSERT_EQ(t.ReadReg32(38, &sum), 1);
  EXPECT_EQ(length, block.size());
  EXPECT_EQ(sum, WordSum(block));
  EXPECT_TRUE(board_->RingBytes(at, block.size()) == block);
}

TEST_F(KestrinTest, SettingChoosesTheUsbPlugin) {
  struct Case {
    const char* setting;  // null: no settings file
    UsbVariant board;
    int opened;
    std::uint8_t writeRequest;
  };
  // Each plug-in opens only its own board, and without a settings file the 3.0 one is used. The
  // last row names no plug-in and must fail even with a 3.0 board present. writeRequest matters
  // only in rows that open.
  const Case cases[] = {
      {nullptr, UsbVariant::kUsb3, 1, 0x00},       {"Kestrin_3_0", UsbVariant::kUsb3, 1, 0x00},
      {"Kestrin_2_0", UsbVariant::kUsb2, 1, 0xB0}, {"Kestrin_2_0", UsbVariant::kUsb3, 0, 0},
      {nullptr, UsbVariant::kUsb2, 0, 0},          {"Kestrin", UsbVariant::kUsb3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    // Removes the file of the previous row; otherwise a row with a null setting would still run
    // under the old one.
    std::filesystem::remove(folder_ / "config/Kestrin.ini");
    if (c.setting)
      folder_.Write("config/Kestrin.ini", std::string("[Kestrin]\nUsbPlugin=") + c.setting + "\n");
    Plug(c.board);
    CKestrinInfaceVirtual& t = Load();
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.OpenDevice(0, 0), c.opened);
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.setting && std::string(c.setting) == "Kestrin") {
      EXPECT_NE(log.find("neither"), std::string::npos) << log;
    }
    if (!c.opened) continue;
    board_->ClearRecord();
    EXPECT_EQ(t.WriteReg16(0x10, 7), 1);
    // One register write must cause one request, and its code tells which plug-in sent it: 0x00
    // for 3.0, 0xB0 for 2.0.
    EXPECT_EQ(Requests(), std::vector<std::uint8_t>{c.writeRequest});
    EXPECT_EQ(board_->Read16(0x10), 7);
  }
}

TEST_F(KestrinTest, NetworkPortBoardIsNotSupported) {
  Plug(UsbVariant::kUsb3);
  CKestrinInfaceVirtual& t = Load();
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.OpenDevice(0, 1), 0);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("network port (nCommunicationType 1) is not supported"),
      std::string::npos);
  // After the refused open the object stays usable: its calls return 0 instead of failing in some
  // harder way.
  EXPECT_EQ(t.GetNetworkPortConnectionStatus(), 0);
  EXPECT_EQ(t.CheckLink(), 0);
  std::uint16_t w = 0;
  EXPECT_EQ(t.ReadReg16(7, &w), 0);
  // The same object opens the USB board when asked for one.
  EXPECT_EQ(t.OpenDevice(0, 0), 1);
  // Despite its name, this call also reports 1 for a board opened over USB.
  EXPECT_EQ(t.GetNetworkPortConnectionStatus(), 1);
}

TEST_F(KestrinTest, ServiceToolRegisterForms) {
  // The first round runs without a settings file and so gets the 3.0 plug-in; the file is written
  // just before the second round loads the transport again.
  for (const UsbVariant v : {UsbVariant::kUsb3, UsbVariant::kUsb2}) {
    if (v == UsbVariant::kUsb2) folder_.Write("config/Kestrin.ini", "[Kestrin]\nUsbPlugin=Kestrin_2_0\n");
    CKestrinInfaceVirtual& t = Open(v, 1);
    // 20 bytes: five (register, value) pairs; the register argument is not used.
    const std::uint16_t pairs[32] = {0x10, 0xFFFF, 0x11, 0xEEEE, 0x12, 0xDDDD,
                                     0x13, 0xCCCC, 0x14, 0xBBBB, 0x15, 0xAAAA};
    const std::uint16_t unused = 0x7777;
    // A pair takes 4 bytes, so 20 bytes cover registers 0x10 to 0x14. The sixth pair, for 0x15, is
    // there to show that the length is kept to.
    ASSERT_EQ(t.WriteRegister(&unused, pairs, 20), 1);
    EXPECT_EQ(board_->Read16(0x14), 0xBBBB);
    EXPECT_EQ(board_->Read16(0x15), 0) << "only the first 20 bytes";
    EXPECT_EQ(board_->Read16(0x7777), 0);

    // 2 bytes: register number word and value word.
    const std::uint16_t reg = 0x15, value = 0x6666;
    // With a length of 2 the arguments change their meaning: the first now points to the register
    // number and the second to a bare value.
    ASSERT_EQ(t.WriteRegister(&reg, &value, 2), 1);
    std::uint16_t back = 0;
    ASSERT_EQ(t.ReadRegister(&reg, &back, 2), 1);
    EXPECT_EQ(back, 0x6666);

    // 10 bytes: five registers from the first of the list.
    const std::uint16_t list[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    std::uint16_t five[6] = {};
    // For reads the list holds register numbers only, so 10 bytes mean five registers, and five[5]
    // must keep its zero.
    ASSERT_EQ(t.ReadRegister(list, five, 10), 1);
    EXPECT_EQ(five[0], 0xFFFF);
    EXPECT_EQ(five[4], 0xBBBB);
    EXPECT_EQ(five[5], 0) << "nothing past 10 bytes";

    // Lengths that name no whole register or pair are refused.
    EXPECT_EQ(t.WriteRegister(&reg, pairs, 6), 0);
    EXPECT_EQ(t.ReadRegister(list, five, 3), 0);
    // Register numbers beyond the wire's 15 bits are refused, not wrapped.
    EXPECT_EQ(t.WriteReg16(0x10010, 1), 0);
    // A 32-bit read also needs the following register, here 0x8000, which no longer fits in 15
    // bits. The refusal has to come before the null result pointer is used.
    EXPECT_EQ(t.ReadReg32(0x7FFF, nullptr), 0);
    // 0x10010 cut to 16 bits would be 0x10. The old value still standing there shows that the
    // refused write did not land on that register.
    EXPECT_EQ(board_->Read16(0x10), 0xFFFF);
  }
}

TEST_F(KestrinTest, BootMemoryCallsLoadTheControllerAndMoveEepromPieces) {
  CKestrinInfaceVirtual& t = Open();
  std::vector<std::uint8_t> image(1000);
  std::iota(image.begin(), image.end(), 1);
  // The two calls that follow are meant to fail, so their error output is kept out of the test
  // log.
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.TransportCall19(), 0) << "no controller program in the program folder";
  EXPECT_EQ(t.TransportCall18(0, image.data(), 512), 0) << "the EEPROM answers only a running controller";
  testing::internal::GetCapturedStderr();

  // The controller program is looked up when the call is made, so writing the file now is enough
  // for the same object to succeed.
  folder_.Write("system/UsbController.bin", std::string(3605, '\x02'));
  ASSERT_EQ(t.TransportCall19(), 1);
  // The service tool's pieces: 512 bytes at i × 512.
  ASSERT_EQ(t.TransportCall18(0, image.data(), 512), 1);
  ASSERT_EQ(t.TransportCall18(512, image.data() + 512, 488), 1);
  EXPECT_EQ(board_->EepromBytes(0, 1000), image);
  std::vector<std::uint8_t> back(1000);
  // A single call reads all 1000 bytes, although they were written in two pieces of 512 and 488.
  ASSERT_EQ(t.TransportCall17(0, back.data(), 1000), 1);
  EXPECT_EQ(back, image);
  EXPECT_EQ(t.TransportCall18(0x10000, image.data(), 512), 0);
}

TEST_F(KestrinTest, CheckLinkReopensTheBoardAfterTheCableReturns) {
  CKestrinInfaceVirtual& t = Open();
  EXPECT_EQ(t.CheckLink(), 1);
  board_->PullCable();
  EXPECT_EQ(t.CheckLink(), 0);
  std::uint16_t w = 0;
  EXPECT_EQ(t.ReadReg16(7, &w), 0);
  board_->ReturnCable();
  // It is the link check that opens the board again. The handle from before the pull stays dead,
  // so the register read below would not work without it.
  EXPECT_EQ(t.CheckLink(), 1);
  EXPECT_EQ(t.ReadReg16(7, &w), 1);
  // A board that was absent at the first open is found by a later check.
  boardsim::Detach(front_);
  // Clearing front_ after the detach keeps Plug and TearDown from detaching the same front a
  // second time.
  front_.reset();
  CKestrinInfaceVirtual& late = Load();
  // The failed open still leaves the object knowing how it was asked to connect, so CheckLink can
  // open the board later without another OpenDevice.
  EXPECT_EQ(late.OpenDevice(0, 0), 0);
  Plug(UsbVariant::kUsb3);
  EXPECT_EQ(late.CheckLink(), 1);
}

TEST_F(KestrinTest, PanelAndInformationBlock) {
  CKestrinInfaceVirtual& t = Open();
  const std::uint16_t words[5] = {1, 2, 3, 4, 5};
  // The count is in words, not bytes, unlike the lengths of WriteRegister and ReadRegister.
  ASSERT_EQ(t.WriteFenwold(0, words, 5), 1);
  std::uint16_t back[5] = {};
  ASSERT_EQ(t.ReadFenwold(0, back, 5), 1);
  EXPECT_EQ(std::memcmp(back, words, sizeof words), 0);
  // Panel addresses have 16 bits; 0x10000 is refused and not wrapped to 0.
  EXPECT_EQ(t.ReadFenwold(0x10000, back, 1), 0);

  std::uint8_t info[64] = {};
  ASSERT_EQ(t.ReadBoardInformation(info, 64), 1);
  std::uint32_t travel = 0;
  std::memcpy(&travel, info + 2, 4);
  EXPECT_EQ(travel, board_->Config().xTravelRaster);
  EXPECT_EQ(t.ReservedSlot3(), 0);
}

// The panel and the link check run beside the board command library's lock: every call from each
// thread must still get its own answer.
TEST_F(KestrinTest, PanelAndLinkCallsBesideRegisterTraffic) {
  CKestrinInfaceVirtual& t = Open();
  constexpr int kRounds = 300;
  // Plain integers are enough, since each counter is changed by one thread only and read after all
  // threads have been joined.
  int registerFailures = 0, panelFailures = 0, linkFailures = 0;
  std::thread registers([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::uint16_t back = 0;
      if (!t.WriteReg16(0x30, static_cast<std::uint16_t>(i)) || !t.ReadReg16(0x30, &back) || back != i)
        ++registerFailures;
    }
  });
  std::thread panel([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The second word is the complement of the first, so it changes every round and an answer
      // left over from another round or another call shows up.
      const std::uint16_t words[2] = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(~i)};
      std::uint16_t back[2] = {};
      if (!t.WriteFenwold(8, words, 2) || !t.ReadFenwold(8, back, 2) || back[1] != words[1]) ++panelFailures;
    }
  });
  std::thread link([&] {
    for (int i = 0; i < kRounds / 10; ++i) linkFailures += t.CheckLink() ? 0 : 1;
  });
  registers.join();
  panel.join();
  link.join();
  EXPECT_EQ(registerFailures, 0);
  EXPECT_EQ(panelFailures, 0);
  EXPECT_EQ(linkFailures, 0);
}

}  // namespace
