// Per-pass board parameters and print signals of the printer object on the simulated board: head
// group words, start and column registers, the white strips of the decrypt modes, the motor driver's
// grating value and the end signal's hand-shake with the outside equipment.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/job/print_param.h"

namespace corvanetest {
namespace {

constexpr std::uint16_t kGroupWords = 4360;  // group g at 4359 + g
constexpr std::uint16_t kWhiteStart = 4385, kWhiteInterval = 4387, kWhiteWidth = 4388;

class PrintSignalsTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Connect();
  }
  // The last value the host wrote to each register of [from, to).
  std::map<std::uint16_t, std::uint16_t> Written(std::uint16_t from, std::uint16_t to) {
    std::map<std::uint16_t, std::uint16_t> out;
    for (const boardsim::HostAction& a : Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg >= from && a.reg < to)
        out[a.reg] = a.value;
    return out;
  }
  static __PRINT_PARAM Pass(std::uint32_t start, std::uint32_t columns, std::uint16_t direction = 0,
                            std::uint32_t pass = 1) {
    __PRINT_PARAM p;
    p.dwPass = pass;
    p.wPrintDirection = direction;
    p.dwStartPosition = start;
    p.dwColumns = columns;
    return p;
  }
};

TEST(PassRules, WhiteStripCorrection) {
  using corvane::pass::CorrectedWhitePosition;
  EXPECT_EQ(CorrectedWhitePosition(0, 30, 32, 100, 1), 28);   // r = 60 beyond p
  EXPECT_EQ(CorrectedWhitePosition(70, 30, 32, 100, 1), 58);  // r = 60 within p: plus the interval
  EXPECT_EQ(CorrectedWhitePosition(0, 30, 32, 100, 2), 0);
  EXPECT_EQ(CorrectedWhitePosition(70, 30, 32, 0, 2), 70);  // no strips to move
  EXPECT_EQ(corvane::pass::WhiteCorrections(720, 720, false), 1);
  EXPECT_EQ(corvane::pass::WhiteCorrections(720, 720, true), 0);
  EXPECT_EQ(corvane::pass::WhiteCorrections(360, 720, true), 2);
  EXPECT_EQ(corvane::pass::WhiteCorrections(180, 720, false), 0);
}

// Each group takes the low four bits of four channels; channels beyond the last whole group get no
// word, yet their values count toward the columns the board fires.
TEST_F(PrintSignalsTest, GroupWordsAndColumnsFollowTheChannelValues) {
  CCorvanePoc& poc = Poc();
  struct Case {
    std::uint32_t channels;
    std::vector<std::int32_t> values;
    std::map<std::uint16_t, std::uint16_t> groups;
    std::uint32_t columns;
  };
  const std::vector<Case> cases = {
      {6, {16, 17, 3, 4, 20, 2}, {{kGroupWords, 0x8620}}, 1000 + 20 + 3},
      {8, {1, 2, 3, 4, 5, 6, 7, 15}, {{kGroupWords, 0x8642}, {kGroupWords + 1, 0xEECA}}, 1000 + 15 + 3},
      {4, {0, 0, 0, 0}, {{kGroupWords, 0}}, 1000 + 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.channels);
    Config().stVersionManagerParam.dwChannelCount = k.channels;
    std::vector<std::int32_t> values = k.values;
    Board().ClearRecord();
    EXPECT_EQ(poc.POCSetPrintingParam(Pass(5000, 1000, 1), values.data()), 1);
    EXPECT_EQ(Written(kGroupWords, kGroupWords + 8), k.groups);
    EXPECT_EQ(Board().Read32(simreg::kPassColumns), k.columns);
    EXPECT_EQ(Board().Read32(simreg::kPassStart), 5000u);
    EXPECT_NE(Board().Read16(simreg::kControl) & 4, 0);  // the pass direction
  }
  // Without values only the position, direction and columns are set.
  Board().ClearRecord();
  EXPECT_EQ(poc.POCSetPrintingParam(Pass(600, 10), nullptr), 1);
  EXPECT_TRUE(Written(kGroupWords, kGroupWords + 8).empty());
  EXPECT_EQ(Board().Read32(simreg::kPassColumns), 13u);
  EXPECT_EQ(Board().Read16(simreg::kControl) & 4, 0);
}

// A swap in the head-select map moves each value with its data: neither is lost.
TEST_F(PrintSignalsTest, ASwapMapKeepsBothValues) {
  CCorvanePoc& poc = Poc();
  Config().stVersionManagerParam.dwChannelCount = 4;
  poc.bEpson4HeadSelect = 1;
  poc.nProcessDataChannels = 4;
  poc.pnNozzleChannel = std::make_unique<std::int32_t[]>(4);
  const std::int32_t map[4] = {1, 0, 2, 3};
  std::copy(map, map + 4, poc.pnNozzleChannel.get());
  std::int32_t values[4] = {5, 9, 0, 0};
  EXPECT_EQ(poc.POCSetPrintingParam(Pass(0, 100), values), 1);
  EXPECT_EQ(Board().Read16(kGroupWords), corvane::pass::HeadGroupWord(9, 5, 0, 0));
  EXPECT_EQ(Board().Read32(simreg::kPassColumns), 100u + 9 + 3);
}

TEST_F(PrintSignalsTest, MachineTypesPlaceThePassAndCountItsColumns) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  poc.m_dwJobPrintColumn.store(7777);
  poc.m_dwAllPassPrintColumn.store(8888);
  c.stSignalPrintParam17.dwPrintStartPositionOffset = 100;
  const auto direction = static_cast<std::uint32_t>((c.dbYAcceDistance + 10) / 25.4 * c.dwYGratingPrecision);
  struct Case {
    const char* what;
    std::int32_t type;
    std::int32_t rotate;
    int printType;
    int copy;
    std::uint32_t start, columns;
  };
  const std::vector<Case> cases = {
      {"plain", 0, 0, 0, 1, 5000, 1003},
      {"rotary", 17, 0, 0, 1, 5100, 1003},
      {"rotary, third copy", 17, 0, 6, 3, 5100 + 360, 1003},
      {"rotary, fifth copy", 17, 0, 6, 5, 5100, 1003},
      {"rotated rotary", 17, 1, 0, 1, 100, 8888},
      {"direction machine", 18, 0, 0, 1, direction, 7777},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.nSpecialPrinterType = k.type;
    poc.bRotatePrint = k.rotate;
    poc.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(k.printType);
    poc.stTaskParam.nReCurPrintTimes = k.copy;
    EXPECT_EQ(poc.POCSetPrintingParam(Pass(5000, 1000), nullptr), 1);
    EXPECT_EQ(Board().Read32(simreg::kPassStart), k.start);
    EXPECT_EQ(Board().Read32(simreg::kPassColumns), k.columns);
  }
}

// Decrypt mode 1 moves the white strip of a return pass; an interval of 0 leaves it where it is.
TEST_F(PrintSignalsTest, AReturnPassMovesItsWhiteStripUnlessThereIsNoInterval) {
  CCorvanePoc& poc = Poc();
  poc.nJobDecryptMode = 1;
  poc.nPrintDirection = 2;
  poc.stPrnImageInfo.dwXDpi = Config().dwXGratingPrecision;
  poc.bJobColumnPhase = 0;
  struct Case {
    std::uint16_t interval;
    std::uint32_t start;
  };
  for (const Case& k : {Case{0, 5000}, Case{100, 5000 + 28}}) {
    SCOPED_TRACE(k.interval);
    poc.m_EpsonDecrypt.DPEDInitParam(32, k.interval, 0);
    EXPECT_EQ(poc.POCSetPrintingParam(Pass(5000, 30, 0, 2), nullptr), 1);
    EXPECT_EQ(Board().Read32(kWhiteStart), k.start);
    EXPECT_EQ(Board().Read16(kWhiteInterval), k.interval);
    EXPECT_EQ(Board().Read16(kWhiteWidth), 32);
  }
}

TEST_F(PrintSignalsTest, AGratingValueTheDriverNeverTakesIsPosted) {
  CCorvanePoc& poc = Poc();
  __PARAMS_SIGNAL_PRINT_PARAM_17& s = Config().stSignalPrintParam17;
  s.nMotoMotoDriverSignal = 5;  // board output 4: bit 6
  s.nMotoMotoSwitchSignal = 6;  // board output 5: bit 5
  struct Case {
    std::int32_t driver;
    bool refused;
    std::vector<std::string> outputs;
    std::uint32_t error;
  };
  // The refused case first: the board's state bit still says whether the last value was taken.
  const std::vector<Case> cases = {
      {0, true, {}, pocerror::kGratingValue},
      {0, false, {"out(0x40)"}, 0},
      {1, false, {"out(0x20)", "out(0x0)", "out(0x40)"}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "driver " << k.driver << (k.refused ? ", writes refused" : ""));
    s.nDriverChoose = k.driver;
    Board().Write16(simreg::kOutputs, 0);
    Board().ClearRecord();
    if (k.refused) Board().InjectFault(boardsim::Fault::kRegisterWriteFail, 1000);
    EXPECT_EQ(poc.POCSetMotoDriverGratingValue(1234), 1);
    while (Board().ConsumeFault(boardsim::Fault::kRegisterWriteFail)) {
    }
    std::vector<std::string> outputs;
    for (const BoardEvent& e : MaintenanceEvents(Board().Record())) outputs.push_back(e.text);
    EXPECT_EQ(outputs, k.outputs);
    EXPECT_EQ(Board().Read16(simreg::kGratingState) & 1, k.refused ? 0 : 1);
    EXPECT_EQ(poc.POCGetLastError(), k.error);
  }
}

// The end signal stays on for the next job unless the outside equipment hands further copies back
// through the media sensor.
TEST_F(PrintSignalsTest, TheEndSignalWaitsForTheOutsideEquipmentOnlyBetweenCopies) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.nCheckPrintEndSignal = 1;
  c.stSignalParam.nSetPrintEndSignal = 4;  // board output 3: bit 3
  struct Case {
    const char* what;
    std::int32_t type;
    std::int32_t copies, current;
    std::uint32_t cycle;
    bool handShake;
  };
  const std::vector<Case> cases = {
      {"one copy", 0, 1, 1, 1, false},
      {"the last of three", 0, 3, 3, 1, false},
      {"the first of three", 0, 3, 1, 1, true},
      {"rotary, the last copy of a cycle", 17, 3, 3, 2, true},
      {"rotary, a single cycle", 17, 3, 3, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.nSpecialPrinterType = k.type;
    poc.stTaskParam.nRePrintCopys = k.copies;
    poc.stTaskParam.nReCurPrintTimes = k.current;
    poc.stTaskParam.dwCyclePrintPrintCopys = k.cycle;
    Board().Write16(simreg::kOutputs, 0);
    Board().SetInputBits(simreg::kInputs, 1, false);
    std::atomic<bool> done{false};
    std::thread end([&] {
      poc.POCPrintEndSignal();
      done.store(true);
    });
    if (!k.handShake) {
      end.join();
      EXPECT_EQ(Board().Read16(simreg::kOutputs), 0x8);
      continue;
    }
    EXPECT_TRUE(Eventually([&] { return Board().Read16(simreg::kOutputs) == 0x8; }));
    platform::clock::Sleep(200);
    EXPECT_FALSE(done.load());
    Board().SetInputBits(simreg::kInputs, 1, true);
    end.join();
    EXPECT_EQ(Board().Read16(simreg::kOutputs), 0);
  }
  // A cancelled job does not wait for an answer.
  c.nSpecialPrinterType = 0;
  poc.stTaskParam.nRePrintCopys = 3;
  poc.stTaskParam.nReCurPrintTimes = 1;
  Board().SetInputBits(simreg::kInputs, 1, false);
  poc.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
  poc.POCPrintEndSignal();
  EXPECT_EQ(Board().Read16(simreg::kOutputs), 0);
}

}  // namespace
}  // namespace corvanetest
