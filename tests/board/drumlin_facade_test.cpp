// The board command facade: what works before InitDevice, binding and its failures, the Z-board
// selector, the slots that run beside the lock, and destruction while a caller is inside.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "drumlin_fixture.h"

namespace drumlintest {
namespace {

using FakeInt = int (*)();
using FakeSet = void (*)(int);
using FakeHold = void (*)(std::uint32_t);
using FakeVoid = void (*)();

// A few slots of every kind of target; each must answer 0 (and not crash) while its object is missing.
void ExpectEverySlotRefuses(CDrumlinVirtual& d) {
  std::uint16_t w = 0;
  std::uint32_t u = 0;
  int i = 0;
  std::uint8_t a = 0, b = 0;
  std::uint8_t bytes[64] = {};
  const std::uint16_t reg = 7;
  EXPECT_EQ(d.ConnectPrinter(0, nullptr, nullptr), 0);
  EXPECT_EQ(d.GetBoardState(&w), 0);
  EXPECT_EQ(d.SetHeadReg4120(1), 0);
  EXPECT_EQ(d.GetInkStatus(&w), 0);
  EXPECT_EQ(d.MotorXRun(0, 100, 10, 1000, 0), 0);
  EXPECT_EQ(d.MotorZRun(0, 100, 10, 1000, 1, 0), 0);
  EXPECT_EQ(d.GetCurZPositionPulse(&u, 0), 0);
  EXPECT_EQ(d.GetZLimitStatus(&a, &b, 1), 0);
  EXPECT_EQ(d.WriteBulkData(bytes, sizeof bytes), 0);
  EXPECT_EQ(d.WritePrintData(bytes, sizeof bytes, 1u << 27, 0, 0, 0), 0);
  EXPECT_EQ(d.ReadReg16(7, &w), 0);
  EXPECT_EQ(d.ReadRegister(&reg, bytes, 2), 0);
  EXPECT_EQ(d.ReadBoardInformation(bytes, 64), 0);
  EXPECT_EQ(d.ReadFlash(0, bytes, 16), 0);
  EXPECT_EQ(d.WriteFlash(0, bytes, 16), 0);
  EXPECT_EQ(d.ReadFenwold(0, &w, 1), 0);
  EXPECT_EQ(d.WriteFenwold(0, &w, 1), 0);
  EXPECT_EQ(d.SetWaveParam(1, 2.0f), 0);
  EXPECT_EQ(d.SetWaveMode(1, 2, &w), 0);
  EXPECT_EQ(d.GetNetworkPortConnectionStatus(), 0);
  EXPECT_EQ(d.GetHeadReg4102(&i), 0);
  EXPECT_EQ(d.ReadHeadBoardRegister(0x1000, &w), 0);
  EXPECT_EQ(d.TransportCall19(), 0);
  d.ResetPrintState();
  d.DumpAllRegisters();
}

TEST_F(DrumlinTest, BeforeInitDeviceOnlyTheLoggerAnswers) {
  CDrumlinVirtual& d = Make();
  EXPECT_NE(d.GetLogger(), nullptr);
  ExpectEverySlotRefuses(d);
  EXPECT_EQ(d.LoadWaveTable(), 0);
}

TEST_F(DrumlinTest, InitDeviceBindsTheWholeStack) {
  boardsim::BoardConfig config;
  config.boardKind = 0x0207;
  CDrumlinVirtual& d = Open(config);
  std::uint16_t kind = 0;
  ASSERT_EQ(d.GetBoardKind(&kind), 1);
  EXPECT_EQ(kind, 0x0207);
  ASSERT_EQ(d.WriteReg16(50, 0x1234), 1);
  std::uint16_t w = 0;
  ASSERT_EQ(d.ReadReg16(50, &w), 1);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(board_->Read16(50), 0x1234);
  EXPECT_EQ(d.GetNetworkPortConnectionStatus(), 1);

  // Empty addresses keep the earlier ones: the stop status still reaches the stream.
  EXPECT_EQ(d.ConnectPrinter(0, nullptr, nullptr), 1);
  SetStatus(5);
  const auto block = Pattern(1000);
  EXPECT_EQ(d.WritePrintData(block.data(), 1000, 1u << 27, 0, 0, 0), 1);
  EXPECT_EQ(BulkCount(), 0u);
}

TEST_F(DrumlinTest, InitDeviceThatCannotOpenBindsNothingAndMayBeRetried) {
  CDrumlinVirtual& d = Make();  // no board on the bus
  EXPECT_EQ(d.InitDevice(0, 0, kHeadType, 0, 0), 0);
  ExpectEverySlotRefuses(d);
  EXPECT_NE(d.GetLogger(), nullptr);

  // The board is plugged in later: a second InitDevice opens it.
  Plug();
  EXPECT_EQ(d.InitDevice(0, 0, kHeadType, 0, 0), 1);
  std::uint16_t state = 0;
  EXPECT_EQ(d.GetBoardState(&state), 1);
}

TEST_F(DrumlinTest, MissingLibraryOrFactoryLeavesTheBoardUntouched) {
  struct Case {
    const char* name;
    void (*prepare)(const testsupport::TempProgramFolder&);
  } cases[] = {
      {"no Kestrin",
       [](const testsupport::TempProgramFolder& f) { std::filesystem::remove(f / "Kestrin.so"); }},
      {"no Wendrel",
       [](const testsupport::TempProgramFolder& f) { std::filesystem::remove(f / "Wendrel.so"); }},
      {"Kestrin without factory",
       [](const testsupport::TempProgramFolder& f) {
         std::filesystem::remove(f / "Kestrin.so");
         std::filesystem::create_symlink(testsupport::DefaultProgramFolder() / "Tamsel.so", f / "Kestrin.so");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    testsupport::TempProgramFolder folder;  // its own, so each case starts complete
    k.prepare(folder);
    Plug();
    CDrumlinVirtual& d = Make();
    EXPECT_EQ(d.InitDevice(0, 0, kHeadType, 0, 0), 0);
    ExpectEverySlotRefuses(d);
    facade_.reset();
    for (const HostAction& a : board_->Record())
      EXPECT_NE(a.kind, HostAction::Kind::kControl) << "request " << int(a.request) << " reached the board";
  }
}

TEST_F(DrumlinTest, LowSixteenBitsOfTheSelectorChooseTheBoard) {
  CDrumlinVirtual& d = Open();
  struct Case {
    int selector;
    bool main;
  } cases[] = {{1, true},       {0, false}, {0x10000, false},
               {0x10001, true}, {-1, true}, {int(0xFFFF0000u), false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.selector);
    board_->ClearRecord();
    ASSERT_EQ(d.MotorZStop(k.selector), 1);
    std::uint32_t pulse = 0;
    ASSERT_EQ(d.GetCurZPositionPulse(&pulse, k.selector), 1);
    std::uint8_t first = 0, second = 0;
    ASSERT_EQ(d.GetZLimitStatus(&first, &second, k.selector), 1);
    ASSERT_EQ(d.SetReg6Bit(k.selector, 1), 1);
    bool sawMain = false, sawHead = false;
    for (const HostAction& a : board_->Record()) {
      if (a.kind != HostAction::Kind::kRegisterWrite) continue;
      sawMain |= a.reg >= boardsim::reg::kMotorZMain && a.reg < boardsim::reg::kMotorZMain + 16;
      sawHead |= a.reg >= boardsim::reg::kMotorZHead && a.reg < boardsim::reg::kMotorZHead + 16;
    }
    EXPECT_EQ(sawMain, k.main);
    EXPECT_EQ(sawHead, !k.main);
    const std::uint16_t bit9 = 1 << 9;
    EXPECT_EQ((board_->Read16(6) & bit9) != 0, k.main) << "main register 6 bit 9";
    EXPECT_EQ((board_->Read16(4102) & bit9) != 0, !k.main) << "head register 4102 bit 9";
    ASSERT_EQ(d.SetReg6Bit(k.selector, 0), 1);
  }
}

// One thread sits inside a locked slot (a register read held in the tests' transport).
class HeldLockTest : public DrumlinTest {
 protected:
  static constexpr std::uint32_t kHeldRegister = 0x123;

  CDrumlinVirtual& OpenFake() {
    UseFakeTransport();
    CDrumlinVirtual& d = Make();
    EXPECT_EQ(d.InitDevice(0, 0, kHeadType, 0, 0), 1);
    return d;
  }
  void HoldInside(CDrumlinVirtual& d) {
    Fake<FakeHold>("FakeKestrin_HoldRead")(kHeldRegister);
    holder_ = std::thread([&d, this] {
      std::uint16_t v = 0;
      holderResult_ = d.ReadReg16(kHeldRegister, &v);
      holderDone_ = true;
    });
    ASSERT_EQ(Fake<FakeInt>("FakeKestrin_WaitHeld")(), 1) << "hang guard: the read never arrived";
  }
  void Release() {
    Fake<FakeVoid>("FakeKestrin_Release")();
    if (holder_.joinable()) holder_.join();
  }
  void TearDown() override {
    if (fake_) Fake<FakeVoid>("FakeKestrin_Release")();
    if (holder_.joinable()) holder_.join();
    DrumlinTest::TearDown();
  }

  std::thread holder_;
  std::atomic<int> holderResult_{-1};
  std::atomic<bool> holderDone_{false};
};

TEST_F(HeldLockTest, SlotsWithoutTheLockAnswerWhileItIsHeld) {
  folder_.Write("config/Tamsel.ini", "[Tamsel]\nControllerPort=2\n");
  folder_.CopyFromDefault("system/PW.bat");
  CDrumlinVirtual& d = OpenFake();
  ASSERT_EQ(d.ZELQ_Init_Comm(), 1);
  HoldInside(d);

  // Each of these would wait for the holder if it took the lock; the holder stays until Release.
  std::uint16_t words[4] = {};
  EXPECT_EQ(d.ReadFenwold(0, words, 4), 1);
  EXPECT_EQ(words[3], 0x5A5A);
  EXPECT_EQ(d.WriteFenwold(0, words, 4), 1);
  EXPECT_EQ(d.GetNetworkPortConnectionStatus(), 1);
  EXPECT_EQ(d.ConnectPrinter(0, &gate_, &status_), 1);
  EXPECT_NE(d.GetLogger(), nullptr);
  EXPECT_EQ(d.LoadWaveTable(), 1);
  EXPECT_EQ(d.ZELQ_Open_Comm(), 1);
  float p[4] = {};
  EXPECT_EQ(d.ZELQ_GetPressureAcquisition(&p[0], &p[1], &p[2], &p[3]), 1);
  EXPECT_FALSE(holderDone_.load()) << "the holder left before the release";

  Release();
  EXPECT_EQ(holderResult_.load(), 1);
}

TEST_F(HeldLockTest, DestructorWaitsForTheCallerInside) {
  platform::clock::SetScale(100);  // the destructor's three 1 s waits pass in 30 ms
  CDrumlinVirtual& d = OpenFake();
  HoldInside(d);
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    facade_.reset();
    deleted = true;
  });
  // However long the holder stays (here well past the three waits), the destructor cannot free what
  // it is using; under the sanitizers a free beneath the holder would also show as a use after free.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(deleted.load());
  Release();
  deleter.join();
  EXPECT_EQ(holderResult_.load(), 1);
  EXPECT_TRUE(deleted.load());
  (void)d;
}

TEST_F(DrumlinTest, DestructorDuringAStreamEndsTheStreamInsteadOfFreeingUnderIt) {
  platform::clock::SetScale(100);
  boardsim::BoardConfig config;
  CDrumlinVirtual& d = Open(config);
  // Ring nearly full: the stream waits for room between locked readings.
  board_->Write32(kWritePointer, 0);
  board_->Write32(kReadPointer, 0x100000);
  const auto block = Pattern(0x200000);
  std::atomic<int> result{-1};
  std::thread stream([&] { result = d.WritePrintData(block.data(), 0x200000, 1u << 27, 0, 1, 1); });
  ASSERT_TRUE(Eventually([&] { return ReadsOf(kReadPointer) >= 2; })) << "hang guard";
  facade_.reset();  // waits its three seconds, then frees under the lock
  stream.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(BulkCount(), 0u);
}

}  // namespace
}  // namespace drumlintest
