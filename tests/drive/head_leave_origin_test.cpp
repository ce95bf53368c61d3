// The rotary machine's head leave-origin check on the simulated board: which flash passages a head
// opens, the ink-stack and carriage moves, spitting only when the machine shows it, the Z axis left
// alone at its print height, and the refusal while the printer is busy.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/maintenance/test_print_rules.h"

namespace corvanetest {
namespace {

// Register whose writes show which flash passages are open. The suite reads only the low byte, one
// bit per passage, so 0x10 is passage 5 alone.
constexpr std::uint16_t kRegFlashChannels = 4124;

// With one group, head n opens bit n-1. Otherwise heads 1 to 4 open a pair, bits 2(n-1) and
// 2(n-1)+1, so head 3 gives 0x30, while heads 5 to 8 keep their single bit. Heads 0 and 9 are out
// of range and open nothing.
TEST(HeadLeaveOriginPassages, HeadsOpenTheirPassages) {
  struct Case {
    int head;
    std::uint8_t oneGroup, grouped;
  };
  const std::vector<Case> cases = {{1, 0x01, 0x03}, {2, 0x02, 0x0C}, {3, 0x04, 0x30}, {4, 0x08, 0xC0},
                                   {5, 0x10, 0x10}, {6, 0x20, 0x20}, {7, 0x40, 0x40}, {8, 0x80, 0x80},
                                   {0, 0, 0},       {9, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.head);
    EXPECT_EQ(corvane::testprint::LeaveOriginPassages(k.head, true), k.oneGroup);
    EXPECT_EQ(corvane::testprint::LeaveOriginPassages(k.head, false), k.grouped);
  }
}

// Each test adjusts the configuration, works out the expected carriage travel from the current
// raster, lets Run() do the check and its homing, then reads the moves back from the board's
// record. The travel has to be worked out first, because homing changes the raster.
class HeadLeaveOriginTest : public CorvaneTest {
 protected:
  // The configuration files are read first, so the values set here override theirs. Both Z margins
  // are 0, and tests that want a Z move change them.
  void SetUp() override {
    ReadConfiguration();
    __POC_PRINT_PARAM& c = Config();
    c.nSpecialPrinterType = 17;
    c.wHeadGroupNums = 2;
    c.stVersionManagerParam.wNozzlesPerRow = 180;
    c.stVersionManagerParam.wResolutionY = 360;
    c.dbXMarginWidth = 40;
    c.dbXMarginWidthOffset = 2;
    c.dbXMoveSpeedReposition = 200;
    c.dbZMarginWidth = 0;
    c.dbZMarginWidthOffset = 0;
    c.wflashFrequency = 4;
    Connect();
  }
  // Two groups of 180 nozzles at 360 per inch are 25.4 mm, plus the 40 + 2 mm margin: 67.4 mm. The
  // factor 2 is fixed here and does not follow wHeadGroupNums.
  double TargetMM() const { return 180 * 25.4 * 2 / 360.0 + 42; }
  std::int32_t Raster() {
    std::int32_t r = 0;
    Poc().POCGetXRasterPosition(&r);
    return r;
  }
  // Runs the check and waits for the homing it ends with.
  void Run(int head, std::uint32_t distance) {
    // A refused check returns 0 too, so this result alone does not show that anything moved.
    EXPECT_EQ(Poc().POCHeadLeaveOriginWidthCalibration(head, distance), 0);
    ASSERT_TRUE(Eventually([&] { return Poc().m_bIsXRepositionOut.load() == 1; }));
  }
  // The passage word after each write, in order.
  std::vector<std::uint16_t> PassageWords() {
    std::vector<std::uint16_t> out;
    for (const boardsim::HostAction& a : Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == kRegFlashChannels)
        out.push_back(a.value);
    return out;
  }
  std::vector<std::string> Texts(const std::vector<BoardEvent>& events) {
    std::vector<std::string> out;
    for (const BoardEvent& e : events) out.push_back(e.text);
    return out;
  }
};

TEST_F(HeadLeaveOriginTest, OnlyTheChosenHeadsPassagesOpenAndNothingSpitsWhenSpittingIsHidden) {
  Config().bShowflashSwitchEnable = 0;
  const std::int32_t before = Raster();
  // The raster is in encoder units and is converted to motor pulses before subtracting. A positive
  // difference means a move in direction 0.
  const std::int64_t delta = std::int64_t{Poc().POCXMMtoPulse(TargetMM())} - Poc().POCXOptictoPulse(before);
  ASSERT_GT(delta, 0);
  Run(5, 1234);
  const std::vector<boardsim::HostAction> record = Board().Record();
  std::vector<std::string> flashes, inks;
  // Whatever is not a flash event lands in inks, so an unexpected maintenance event fails the
  // exact comparison below.
  for (const std::string& t : Texts(MaintenanceEvents(record)))
    (t.rfind("flash", 0) == 0 ? flashes : inks).push_back(t);
  for (const std::string& f : flashes) EXPECT_EQ(f.rfind("flash(0,", 0), 0u) << f;
  // The first ink-stack move has the largest 32-bit length whatever the distance; the second is
  // the requested distance plus 2, here 1234 + 2.
  EXPECT_EQ(inks, (std::vector<std::string>{"ink(1,4294967295)", "ink(0,1236)"}));
  // Passage 5 alone (the passages of two-group heads 1 to 4 shut), then all open again.
  const std::vector<std::uint16_t> words = PassageWords();
  // The eighth write is taken as the finished selection, and at least eight more must follow to
  // reopen the passages.
  ASSERT_GE(words.size(), 16u);
  EXPECT_EQ(words[7] & 0xFF, 0x10);
  EXPECT_EQ(words.back() & 0xFF, 0xFF);
  const std::vector<BoardEvent> carriage = RunEvents(record, simreg::kMotorX, "x");
  ASSERT_FALSE(carriage.empty());
  EXPECT_EQ(carriage.front().text.rfind("x(0,", 0), 0u);
  // Skips the four characters "x(0," to read the length, which may be 0 to 4 pulses above the
  // computed distance.
  const long length = std::strtol(carriage.front().text.c_str() + 4, nullptr, 10);
  EXPECT_NEAR(length, delta + 2, 2);
  EXPECT_EQ(Poc().m_bIsZPositioning.load(), 0);
  EXPECT_TRUE(RunEvents(record, simreg::kMotorZMain, "z").empty());
  EXPECT_TRUE(RunEvents(record, simreg::kMotorZHead, "z").empty());
}

TEST_F(HeadLeaveOriginTest, ACarriageBeyondTheTargetComesBackAndShownSpittingSpits) {
  __POC_PRINT_PARAM& c = Config();
  c.bShowflashSwitchEnable = 1;
  c.bflashSwitch = 1;
  // With one group the target drops to 12.7 + 42 = 54.7 mm, and head 2 opens 0x02 instead of 0x0C.
  c.wHeadGroupNums = 1;
  // Parks the carriage at about 127.4 mm, well past the target, so the check has to run it back in
  // direction 1.
  ASSERT_EQ(
      Poc().POCMotorXRunLen(0, static_cast<std::uint32_t>(Poc().POCXMMtoPulse(TargetMM() + 60)), 0, 0, 0), 0);
  ASSERT_EQ(Poc().POCWaitMotoStop(0, 10), 0);
  const std::int64_t delta =
      std::int64_t{Poc().POCXMMtoPulse(180 * 25.4 / 360.0 + 42)} - Poc().POCXOptictoPulse(Raster());
  ASSERT_LT(delta, 0);
  // Drops the parking move, which would otherwise be the first carriage event examined.
  Board().ClearRecord();
  Run(2, 500);
  const std::vector<boardsim::HostAction> record = Board().Record();
  const std::vector<BoardEvent> carriage = RunEvents(record, simreg::kMotorX, "x");
  ASSERT_FALSE(carriage.empty());
  EXPECT_EQ(carriage.front().text.rfind("x(1,", 0), 0u);
  EXPECT_NEAR(std::strtol(carriage.front().text.c_str() + 4, nullptr, 10), -delta + 2, 2);
  std::vector<std::string> on;
  for (const std::string& t : Texts(MaintenanceEvents(record)))
    if (t.rfind("flash(1,", 0) == 0) on.push_back(t);
  EXPECT_GE(on.size(), 2u);  // the spit, and spitting restored as configured
  EXPECT_EQ(PassageWords()[7] & 0xFF, 0x02);
}

TEST_F(HeadLeaveOriginTest, AZAxisAwayFromItsPrintHeightIsPositionedFirst) {
  __POC_PRINT_PARAM& c = Config();
  c.nLiftingMode = 1;
  c.dbZMarginWidth = 5;
  c.dbZFlashPosition = 1;
  Run(1, 100);
  const std::vector<boardsim::HostAction> record = Board().Record();
  // Either Z motor will do: this fails only when neither has moved.
  EXPECT_FALSE(RunEvents(record, simreg::kMotorZMain, "z").empty() &&
               RunEvents(record, simreg::kMotorZHead, "z").empty());
  EXPECT_EQ(Poc().m_bIsZPositioning.load(), 0);
}

TEST_F(HeadLeaveOriginTest, RefusedWhileThePrinterIsBusy) {
  for (std::uint32_t status : {PRINTER_STATUS_PRINTING, PRINTER_STATUS_PAUSED, PRINTER_STATUS_CLEANING}) {
    SCOPED_TRACE(status);
    Poc().POCSetPrinterStatus(status);
    // Cleared after the status change, so that only actions of the check itself could appear in
    // the record.
    Board().ClearRecord();
    EXPECT_EQ(Poc().POCHeadLeaveOriginWidthCalibration(1, 100), 0);
    EXPECT_TRUE(Board().Record().empty());
  }
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "head leave-origin check refused in status 2"));
}

}  // namespace
}  // namespace corvanetest
