// The main-board model against the simulated board (or a plain register file where a test needs exact
// register contents or failing reads): the ramp, motor runs, outputs, Y limits, the grating request,
// the read-modify-write rules and the register dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "board/drumlin/models/board_formulas.h"
#include "board/drumlin/models/main_board_default.h"
#include "board/drumlin/models/register_dump.h"
#include "platform/clock.h"
#include "sim_stack.h"
#include "test_transport.h"

using boardsim::HostAction;
using modeltest::Access;
using modeltest::TestTransport;

namespace {

// Checks the main-board model by calling it and then looking at the registers, the order of the
// logged writes, or both. Tests that need motors or a driver to react use the fixture, whose
// transport logs accesses and acts on a simulated board with this configuration. Tests that need
// exact register contents or failing accesses use a TestTransport without a board. In both cases
// SetTransport comes before any other model call. The last test repeats a selection of the calls
// through the transport stack, and the pure helpers for ramp, checksum and dump format are tested
// directly.
boardsim::BoardConfig QuickBoard() {
  boardsim::BoardConfig config;
  config.motorTimeScale = 1.0;
  return config;
}

class MainBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fast enough for the driver's 10 ms trigger, slow enough that a started run is still running.
    platform::clock::SetScale(100.0);
    model.SetTransport(&sim);
  }
  // The scale belongs to the clock, not to the fixture, so it is put back for the tests that run
  // afterwards.
  void TearDown() override { platform::clock::SetScale(1.0); }

  std::shared_ptr<boardsim::Board> board = std::make_shared<boardsim::Board>(QuickBoard());
  TestTransport sim{board};
  CMainBoardDefault model;
};

// Whether any write of reg in the log raised bit.
bool AnyWriteSets(const std::vector<Access>& log, std::uint32_t reg, std::uint16_t bit) {
  // Only 16-bit writes are considered, which is how the control words are written; a 32-bit write
  // covering the register would not be seen.
  return std::any_of(log.begin(), log.end(), [&](const Access& a) {
    return a.kind == Access::kWrite16 && a.reg == reg && (a.value & bit) != 0;
  });
}

// The values written to reg, in order.
std::vector<std::uint32_t> WritesOf(const std::vector<Access>& log, std::uint32_t reg) {
  std::vector<std::uint32_t> v;
  // A 32-bit write is listed once, under its lower register; its upper half is not found under reg
  // + 1.
  for (const Access& a : log)
    if ((a.kind == Access::kWrite16 || a.kind == Access::kWrite32) && a.reg == reg) v.push_back(a.value);
  return v;
}

TEST(MotorRampTest, FormulaTruncatesAndSaturates) {
  struct Case {
    std::uint32_t acc, speed, ramp;
  };
  // The expected values fit 12.8e9 * sqrt(acc) / speed. For 256 and 1000 that is 12.8e9 * 16 /
  // 1000 = 204800000. Results that do not fit in 32 bits must become 0xFFFFFFFF.
  const Case cases[] = {
      {256, 1000, 204800000}, {65534, 65535, 49999999},  // 49999999.994: truncated, not rounded
      {257, 20000, 10259980}, {1, 1, 0xFFFFFFFF},  // 12.8e9 would wrap to a short ramp: saturates instead
      {65535, 2, 0xFFFFFFFF}, {1000, 0, 0},        // no ramp for speed 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(drumlin::MotorRamp(c.acc, c.speed), c.ramp) << c.acc << "/" << c.speed;
}

TEST_F(MainBoardTest, PreparedXRunWritesTheBlockAndNeverRaisesStart) {
  // The arguments are direction, distance, acceleration, speed and prepare-only. They land in the
  // block from 144: control word, acceleration at 145, the 32-bit ramp at 146 and the 32-bit
  // distance at 148.
  ASSERT_EQ(model.MotorXRun(1, 5000, 256, 1000, 1), 1);
  EXPECT_EQ(board->Read16(145), 256);
  EXPECT_EQ(board->Read32(146), 204800000u);
  EXPECT_EQ(board->Read32(148), 5000u);
  EXPECT_EQ(board->Read16(144) & 0x4, 0x4);  // direction
  EXPECT_FALSE(AnyWriteSets(sim.log, 144, 0x1));
  EXPECT_EQ(board->Read16(150) & 0x7, 0) << "the motor must stand";

  // Without prepare-only the same load starts it: start 0, 1, 0.
  sim.log.clear();
  // The distance is twenty times longer than above, so the motor is still moving when the status
  // in register 150 is read at the sped-up clock.
  ASSERT_EQ(model.MotorXRun(0, 100000, 256, 1000, 0), 1);
  const auto control = WritesOf(sim.log, 144);
  // One control write belongs to the load and three to the start pulse. The leading 0 ensures a
  // rising edge even if the start bit had been left set.
  ASSERT_EQ(control.size(), 4u);
  EXPECT_EQ(control[0] & 0x5, 0u);  // load: direction and start clear
  EXPECT_EQ(control[1] & 1, 0u);
  EXPECT_EQ(control[2] & 1, 1u);
  EXPECT_EQ(control[3] & 1, 0u);
  EXPECT_NE(board->Read16(150) & 0x7, 0) << "the motor must run";
}

TEST_F(MainBoardTest, EveryMotorStartsWithItsOwnSequence) {
  struct Case {
    const char* name;
    std::uint32_t base;
    std::function<int(CMainBoardDefault&, std::uint32_t speed)> run;
    std::vector<std::uint16_t> startBits;  // bit 0 of the control writes after the load
  };
  const Case cases[] = {
      {"Y",
       160,
       [](CMainBoardDefault& m, std::uint32_t s) { return m.MotorYRun(1, 100, 300, s, 0); },
       {1, 0}},
      {"ink stack",
       176,
       [](CMainBoardDefault& m, std::uint32_t s) { return m.MotorInkStackRun(1, 100, 300, s); },
       {1, 0}},
      {"scraping",
       192,
       [](CMainBoardDefault& m, std::uint32_t s) { return m.MotorScrapingRun(1, 100, 300, s); },
       {0, 1, 0}},  // the start bit was left set below, so it is first cleared
      {"Z",
       208,
       [](CMainBoardDefault& m, std::uint32_t s) { return m.MotorZRun(1, 100, 300, s, 0); },
       {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTransport plain;
    CMainBoardDefault m;
    m.SetTransport(&plain);
    // Starting from 0x0003 shows what the load does to leftovers: it clears stop (bit 1), sets
    // direction (bit 2) and leaves start (bit 0) as it was, hence 0x0005.
    plain.regs[c.base] = 0x0003;  // start and stop left set
    ASSERT_EQ(c.run(m, 4000), 1);
    const auto control = WritesOf(plain.log, c.base);
    // The first control write is the load; the others must match startBits exactly, so an extra or
    // missing write fails too.
    ASSERT_EQ(control.size(), 1 + c.startBits.size());
    EXPECT_EQ(control[0], 0x0005u) << "the load clears stop and sets the direction";
    for (std::size_t i = 0; i < c.startBits.size(); ++i) EXPECT_EQ(control[1 + i] & 1, c.startBits[i]) << i;
    EXPECT_EQ(plain.regs[c.base + 1], 300);
    EXPECT_EQ(plain.regs[c.base + 4], 100);

    // Speed 0 leaves the block alone.
    plain.log.clear();
    // With speed 0 there is no ramp to load, so the run is refused before the control word is
    // read.
    EXPECT_EQ(c.run(m, 0), 0);
    EXPECT_TRUE(plain.log.empty());
  }
  TestTransport plain;
  CMainBoardDefault m;
  m.SetTransport(&plain);
  EXPECT_EQ(m.MotorXRun(1, 100, 300, 0, 0), 0);
  EXPECT_TRUE(plain.log.empty());
}

TEST_F(MainBoardTest, AFailedLoadNeverStartsTheMotor) {
  for (const std::uint32_t failing : {144u, 145u, 146u, 148u}) {
    TestTransport plain;
    CMainBoardDefault m;
    m.SetTransport(&plain);
    // The control word is read before it is changed, so its failure is simulated on the read. The
    // other three registers are only written. Whichever step fails, the start bit must not go up,
    // or the motor would run with a partly loaded block.
    if (failing == 144)
      plain.failRead.insert(failing);
    else
      plain.failWrite.insert(failing);
    EXPECT_EQ(m.MotorXRun(1, 100, 300, 1000, 0), 0) << failing;
    EXPECT_FALSE(AnyWriteSets(plain.log, 144, 0x1)) << failing;
  }
}

TEST_F(MainBoardTest, OutputBitMapRoundTrips) {
  // The index is the output number and the value its bit in register 256. Outputs 4 and 6 are
  // crossed: output 4 drives bit 6 and output 6 drives bit 4.
  constexpr int kBit[] = {0, 1, 2, 3, 6, 5, 4, 7, 8, 9};
  for (int output = 0; output < 10; ++output) {
    SCOPED_TRACE(output);
    ASSERT_EQ(model.SetOutputSwitch(output, 1), 1);
    EXPECT_EQ(board->Read16(256), 1u << kBit[output]);
    // -1 is neither on nor off, so a getter that leaves the argument alone is noticed.
    int on = -1;
    ASSERT_EQ(model.GetOutputSwitch(output, &on), 1);
    EXPECT_EQ(on, 1);
    for (int other = 0; other < 10; ++other) {
      if (other == output) continue;
      ASSERT_EQ(model.GetOutputSwitch(other, &on), 1);
      EXPECT_EQ(on, 0) << other;
    }
    ASSERT_EQ(model.SetOutputSwitch(output, 0), 1);
    EXPECT_EQ(board->Read16(256), 0);
  }
  // Unknown outputs rewrite the word unchanged and leave the out argument alone.
  model.SetOutputSwitch(4, 1);
  // The call still answers 1 for an unknown output, so the return value does not tell a caller
  // that the number was out of range.
  EXPECT_EQ(model.SetOutputSwitch(10, 1), 1);
  EXPECT_EQ(board->Read16(256), 1u << 6);
  int untouched = 7;
  EXPECT_EQ(model.GetOutputSwitch(10, &untouched), 1);
  EXPECT_EQ(untouched, 7);
}

TEST_F(MainBoardTest, YLimitInputsFollowThePolarityOfRegister4) {
  struct Case {
    std::uint16_t reg4, reg257;
    std::uint8_t first, second;
  };
  // The first input is bit 7 of register 257 with its polarity in bit 10 of register 4; the second
  // is bit 8 with its polarity in bit 11. A clear polarity bit inverts. For 0x0400 and 0x0000 the
  // first stays 0 and the second turns into 1.
  const Case cases[] = {
      {0x0000, 0x0000, 1, 1},                          // both inverted
      {0x0000, 0x0180, 0, 0}, {0x0C00, 0x0000, 0, 0},  // both as read
      {0x0C00, 0x0180, 1, 1}, {0x0400, 0x0000, 0, 1},  // first as read, second inverted
      {0x0800, 0x0080, 0, 0},                          // first inverted (input set), second as read (clear)
  };
  for (const Case& c : cases) {
    board->SetInput(4, c.reg4);
    board->SetInput(257, c.reg257);
    std::uint8_t first = 9, second = 9;
    ASSERT_EQ(model.GetYLimitInputs(&first, &second), 1);
    EXPECT_EQ(first, c.first) << std::hex << c.reg4 << "/" << c.reg257;
    EXPECT_EQ(second, c.second) << std::hex << c.reg4 << "/" << c.reg257;
    std::uint8_t b10 = 9, b11 = 9;
    ASSERT_EQ(model.GetMainReg4Bits(&b10, &b11), 1);
    EXPECT_EQ(b10, (c.reg4 >> 10) & 1);
    EXPECT_EQ(b11, (c.reg4 >> 11) & 1);
  }
}

TEST_F(MainBoardTest, YLimitInputsNeedBothReads) {
  for (const std::uint32_t failing : {257u, 4u}) {
    // The assignment replaces the set, so just one of the two reads fails in each round. The 9s
    // must survive even when the other read succeeded: no half result is handed out.
    sim.failRead = {failing};
    std::uint8_t first = 9, second = 9;
    EXPECT_EQ(model.GetYLimitInputs(&first, &second), 0) << failing;
    EXPECT_EQ(first, 9);
    EXPECT_EQ(second, 9);
  }
}

TEST(GratingTest, CrcOfAKnownValueAndItsByteSwap) {
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // 0x4B37 is the published check value of CRC-16/MODBUS for the digits 1 to 9.
  EXPECT_EQ(drumlin::Crc16Modbus(check), 0x4B37);

  const auto request = drumlin::GratingRequest(0x12345678);
  // The value fills the last four bytes with its low half first and the high byte first within
  // each half: 0x12345678 becomes 56 78 12 34.
  const std::array<std::uint8_t, 11> expected = {0x01, 0x10, 0x30, 0x16, 0x00, 0x02,
                                                 0x04, 0x56, 0x78, 0x12, 0x34};
  EXPECT_EQ(request, expected);
  EXPECT_EQ(drumlin::Crc16Modbus(request), 0x6EBA);
  // The check word is the checksum of those eleven bytes with its two bytes swapped, 0x6EBA to
  // 0xBA6E.
  EXPECT_EQ(drumlin::GratingRequestCheckWord(0x12345678), 0xBA6E);
}

TEST_F(MainBoardTest, GratingVariantsLoadTheDriverAndTriggerIt) {
  ASSERT_EQ(model.SetMotoDriverGratingValue2(0x12345678), 1);
  EXPECT_EQ(board->Read32(41), 0x12345678u);
  EXPECT_EQ(board->Read16(43), 0xBA6E);
  // The trigger takes two writes, bit 0 low and then high, because the driver reacts to the rising
  // edge. Value and check word have to be in place by then.
  EXPECT_EQ(WritesOf(sim.log, 44).size(), 2u);
  EXPECT_EQ(WritesOf(sim.log, 44)[0] & 1, 0u);
  EXPECT_EQ(WritesOf(sim.log, 44)[1] & 1, 1u);
  int state = 0;
  ASSERT_EQ(model.GetMotoDriverGratingState(&state), 1);
  EXPECT_EQ(state, 1) << "the driver took the value on the rising trigger";

  TestTransport plain;
  CMainBoardDefault m;
  m.SetTransport(&plain);
  ASSERT_EQ(m.SetMotoDriverGratingValue(100000), 1);
  // 100000 is 0x186A0, more than 16 bits hold, so this also checks that the upper half (1) reaches
  // register 42.
  EXPECT_EQ(plain.regs[41] | plain.regs[42] << 16, 100000);
  EXPECT_EQ(plain.regs[47], 6);
  EXPECT_EQ(plain.regs[48], 0x511);
  EXPECT_EQ(plain.regs[49], 0);

  // A value that did not arrive is never triggered.
  plain.log.clear();
  plain.failWrite = {41};
  EXPECT_EQ(m.SetMotoDriverGratingValue2(5), 0);
  EXPECT_TRUE(WritesOf(plain.log, 44).empty());
}

TEST(MainBoardBitsTest, FlagSettersChangeOnlyTheirBits) {
  struct Case {
    const char* name;
    std::uint32_t reg;
    std::function<int(CMainBoardDefault&)> op;
    std::uint16_t before, after;
  };
  // Each before value carries bits the setter must keep, such as bit 15 in the pass start rows.
  // Only the low 16 bits of the pass start argument count, so 0x10000 means off. The UV enables
  // and white ink mixing share register 298: the first replaces bits 0..2 (1, 0, 1 gives 5) and
  // keeps bit 15, the second sets bit 15 and keeps the low bits.
  const Case cases[] = {
      {"pass start on", 6, [](CMainBoardDefault& m) { return m.SetPassStartParam(0x10000 | 1); }, 0x8000,
       0x8004},
      {"pass start, low half 0", 6, [](CMainBoardDefault& m) { return m.SetPassStartParam(0x10000); }, 0x8004,
       0x8000},
      {"start signal both", 6, [](CMainBoardDefault& m) { return m.SetStartPrintSignal(1, 1); }, 0x0200,
       0x0211},
      {"start signal off", 6, [](CMainBoardDefault& m) { return m.SetStartPrintSignal(0, 0); }, 0x0215,
       0x0204},
      {"reg 6 bit 9 only for 1", 6, [](CMainBoardDefault& m) { return m.SetMainReg6Bit(2); }, 0x0201, 0x0001},
      {"reg 400 mode 2", 400, [](CMainBoardDefault& m) { return m.SetMainReg400(2); }, 0x0001, 0x0003},
      {"reg 400 mode 1", 400, [](CMainBoardDefault& m) { return m.SetMainReg400(1); }, 0x0003, 0x0001},
      {"reg 16 fields", 16, [](CMainBoardDefault& m) { return m.SetMainReg16Fields(1, 0); }, 0x0005, 0x0003},
      {"reg 16 field", 16, [](CMainBoardDefault& m) { return m.SetMainReg16Field(1); }, 0x0006, 0x0007},
      {"UV enables", 298, [](CMainBoardDefault& m) { return m.SetUVLightEnable(1, 0, 5); }, 0x8002, 0x8005},
      {"white ink mixing", 298, [](CMainBoardDefault& m) { return m.SetWhiteInkMixing(1); }, 0x0007, 0x8007},
      {"wave apply", 272, [](CMainBoardDefault& m) { return m.ApplyWaveBits(); }, 0x0001, 0x0009},
  };
  for (const Case& c : cases) {
    TestTransport plain;
    CMainBoardDefault m;
    m.SetTransport(&plain);
    plain.regs[c.reg] = c.before;
    EXPECT_NE(c.op(m), 0) << c.name;
    EXPECT_EQ(plain.regs[c.reg], c.after) << c.name;

    // A word whose read failed is never written back.
    plain.log.clear();
    // If the setter went on after a failed read, it would write a word built from unknown contents
    // and change outputs it was not asked to touch.
    plain.failRead = {c.reg};
    EXPECT_EQ(c.op(m), 0) << c.name;
    EXPECT_TRUE(plain.Writes().empty()) << c.name;
  }
}

TEST(MainBoardBitsTest, StatusReadsAndTheirPolarities) {
  TestTransport plain;
  CMainBoardDefault m;
  m.SetTransport(&plain);
  std::uint16_t w = 9;
  int v = 9;
  plain.regs[7] = 0x0010;
  ASSERT_EQ(m.GetBoardState(&w), 1);
  EXPECT_EQ(w, 1) << "ready: bits 0 to 3 clear";
  EXPECT_EQ(m.GetPrintEndSignal(), 0) << "bit 4 set: still printing";
  // Bit 1 makes the board not ready, while the clear bit 4 means the print has ended: the two
  // answers come from separate bits of the same word.
  plain.regs[7] = 0x0002;
  ASSERT_EQ(m.GetBoardState(&w), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(m.GetPrintEndSignal(), 1);
  plain.regs[258] = 0x0001;
  ASSERT_EQ(m.GetInkAlarmStatus(&v), 1);
  EXPECT_EQ(v, 0) << "the alarm is active low";
  // Bits 0, 4 and 14 are set, and the three getters that follow must answer 1, without the
  // inversion the ink alarm has.
  plain.regs[257] = 0x4011;
  ASSERT_EQ(m.GetMissingInkAlarm(&v), 1);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(m.GetRetentionInput(&v), 1);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(m.GetTestPaperStatus(&v), 1);
  EXPECT_EQ(v, 1);
  plain.regs[8] = 1;
  EXPECT_EQ(m.GetAntiCollisionStatus(), 1);
  // The registers still hold the values that gave 1 for both getters above, so the 0s can come
  // only from the failed reads.
  plain.failRead = {7, 8};
  EXPECT_EQ(m.GetPrintEndSignal(), 0) << "a failed read is no end signal";
  EXPECT_EQ(m.GetAntiCollisionStatus(), 0);
}

TEST(RegisterDumpTest, FormatOnAFixedRegisterFile) {
  TestTransport plain;
  // Multiplying by an odd number gives every register its own 16-bit value, so a shifted or
  // swapped column shows. The product is cut to 16 bits: 0x1F0 * 0x101 = 0x1F1F0 is stored as
  // F1F0.
  for (std::size_t r = 0; r < plain.regs.size(); ++r) plain.regs[r] = static_cast<std::uint16_t>(r * 0x101);
  // This is register 0x1F3 of the head board, the fourth column of its last row. The main board
  // dump starts at 0 and ends before it.
  plain.failRead = {0x1000 + 0x1F3};
  const auto main = drumlin::DumpRegisterLines(&plain, "MAIN BOARD:", 0);
  ASSERT_EQ(main.size(), 33u);
  EXPECT_EQ(main[0], "MAIN BOARD:");
  EXPECT_EQ(main[1],
            "0000-0010 : 0000 0101 0202 0303 0404 0505 0606 0707 0808 0909 0A0A 0B0B 0C0C 0D0D 0E0E 0F0F ");
  EXPECT_EQ(main[32],
            "01F0-0200 : F1F0 F2F1 F3F2 F4F3 F5F4 F6F5 F7F6 F8F7 F9F8 FAF9 FBFA FCFB FDFC FEFD FFFE 00FF ");

  // The head board's rows are labelled from 0; a register that could not be read is not passed off
  // as a value.
  const auto head = drumlin::DumpRegisterLines(&plain, "HEAD BOARD:", 0x1000);
  ASSERT_EQ(head.size(), 33u);
  EXPECT_EQ(head[0], "HEAD BOARD:");
  EXPECT_EQ(head[1],
            "0000-0010 : 1000 1101 1202 1303 1404 1505 1606 1707 1808 1909 1A0A 1B0B 1C0C 1D0D 1E0E 1F0F ");
  EXPECT_EQ(head[32],
            "01F0-0200 : 01F0 02F1 03F2 ---- 05F4 06F5 07F6 08F7 09F8 0AF9 0BFA 0CFB 0DFC 0EFD 0FFE 10FF ");
}

TEST(MainBoardStackTest, ThroughTheTransportStack) {
  auto board = std::make_shared<boardsim::Board>();
  modeltest::SimStack stack(board);
  CMainBoardDefault model;
  model.SetTransport(stack.Transport());

  ASSERT_EQ(model.MotorXRun(1, 5000, 256, 1000, 1), 1);
  EXPECT_EQ(board->Read32(146), 204800000u);
  EXPECT_EQ(board->Read32(148), 5000u);
  // The board's own record is checked here, so this covers what came out of the stack and not just
  // what the model asked for.
  for (const HostAction& a : board->Record())
    EXPECT_FALSE(a.kind == HostAction::Kind::kRegisterWrite && a.reg == 144 && (a.value & 1))
        << "start raised";

  ASSERT_EQ(model.SetOutputSwitch(6, 1), 1);
  // Output 6 is one of the two crossed outputs, so bit 4 is expected.
  EXPECT_EQ(board->Read16(256), 1u << 4);
  int on = 0;
  ASSERT_EQ(model.GetOutputSwitch(6, &on), 1);
  EXPECT_EQ(on, 1);

  // Bit 10 alone is set, so the first input is taken as read (0) and the second is inverted (1).
  board->SetInput(4, 0x0400);
  board->SetInput(257, 0x0000);
  std::uint8_t first = 9, second = 9;
  ASSERT_EQ(model.GetYLimitInputs(&first, &second), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  ASSERT_EQ(model.SetMotoDriverGratingValue2(0x12345678), 1);
  EXPECT_EQ(board->Read16(43), 0xBA6E);
  int state = 0;
  ASSERT_EQ(model.GetMotoDriverGratingState(&state), 1);
  EXPECT_EQ(state, 1);
}

}  // namespace
