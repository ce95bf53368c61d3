// The board pass-through of the printer object over the simulated board, the take-and-clear values,
// the bottle machines' model switch and the pass-record slots.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "drive/job/pass_record_form.h"

namespace corvanetest {
namespace {

constexpr std::uint16_t kRetentionBit = 1 << 4;
constexpr std::uint16_t kTestPaperBit = 1 << 0;

TEST_F(CorvaneTest, DisconnectedReadsAnswerZeroWithoutTouchingTheBoard) {
  ReadConfiguration();
  Connect();
  CCorvanePoc& poc = Poc();
  // Both inputs are switched on at the board, so a 0 below cannot be a true reading.
  Board().SetInputBits(257, kRetentionBit | kTestPaperBit, true);
  poc.POCSetInitPrinterStatus(0);
  // Connecting has already used the board. Clearing the record here makes its emptiness after the
  // calls prove that none of them reached it.
  Board().ClearRecord();
  // The value 7 tells an output that was written from one that was left alone: the retention call
  // stores 0 even when it fails, while the test paper call does not.
  int retention = 7, paper = 7, ink = 7, probe = 7;
  std::uint16_t word = 9;
  EXPECT_EQ(poc.POCGetRetentionInput(&retention), 0);
  EXPECT_EQ(retention, 0);  // written even so
  EXPECT_EQ(poc.POCGetTestPaperStatus(&paper), 0);
  EXPECT_EQ(paper, 7);  // left as it was
  EXPECT_EQ(poc.POCGetMissingInkAlarm(&ink), 0);
  EXPECT_EQ(poc.POCGetProbePaperStatus(&probe), 0);
  EXPECT_EQ(poc.POCGetBoardSystemTime(&word), 0);
  EXPECT_EQ(poc.POCReadMainBoardRegister(3, &word), 0);
  EXPECT_EQ(poc.POCReadHeadBoardRegister(0x1000, &word), 0);
  EXPECT_EQ(poc.ReadFenwold(2, &word, 1), 0);
  poc.POCReadAllRegister();
  EXPECT_TRUE(Board().Record().empty());

  // The same inputs are read again with the connected state back, which shows that the state alone
  // held the calls off.
  poc.POCSetInitPrinterStatus(1);
  EXPECT_EQ(poc.POCGetRetentionInput(&retention), 1);
  EXPECT_EQ(retention, 1);
  EXPECT_EQ(poc.POCGetTestPaperStatus(&paper), 1);
  EXPECT_EQ(paper, 1);
  EXPECT_EQ(poc.POCReadMainBoardRegister(3, &word), 1);
  // Main board register 3 gives the board's kind, so the simulator's own configuration supplies
  // the expected value.
  EXPECT_EQ(word, Board().Config().boardKind);
  // Switching the flash on gives the head board read something to show: it must appear as bit 0 of
  // register 4102.
  ASSERT_EQ(poc.m_pDrumlin->SetFlashSwitch(1, 0), 1);
  EXPECT_EQ(poc.POCReadHeadBoardRegister(4102, &word), 1);
  EXPECT_EQ(word & 1, 1);
  EXPECT_EQ(poc.POCGetBoardSystemTime(&word), 1);
}

TEST_F(CorvaneTest, PanelChannelIsRefusedDuringAShortBreak) {
  Connect();
  CCorvanePoc& poc = Poc();
  Board().SetPanelWord(6, 0x1234);
  std::uint16_t word = 0x5555;
  // Status 2 refuses both directions. The panel keeping 0x1234 shows that the write was stopped
  // before the board and did not merely report failure.
  poc.m_nUSBStatus.store(2);
  EXPECT_EQ(poc.WriteFenwold(6, &word, 1), 0);
  EXPECT_EQ(poc.ReadFenwold(6, &word, 1), 0);
  EXPECT_EQ(Board().PanelWord(6), 0x1234);
  poc.m_nUSBStatus.store(1);
  EXPECT_EQ(poc.WriteFenwold(6, &word, 1), 1);
  EXPECT_EQ(Board().PanelWord(6), 0x5555);
  // Cleared so that 0x5555 can only come back from the panel.
  word = 0;
  EXPECT_EQ(poc.ReadFenwold(6, &word, 1), 1);
  EXPECT_EQ(word, 0x5555);
}

TEST_F(CorvaneTest, NetworkLinkLossIsLoggedAsOffline) {
  CCorvanePoc& poc = Poc();
  ASSERT_EQ(poc.InitDrumlin(), 1);  // loaded, board not opened: no link to report
  EXPECT_EQ(poc.POCGetNetworkPortConnectionStatus(), 0);
  // The logged word is Chinese for offline.
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "脱机"));
  ASSERT_EQ(poc.m_pDrumlin->InitDevice(0, 0, 257, 0, 0), 1);
  EXPECT_EQ(poc.POCGetNetworkPortConnectionStatus(), 1);  // a USB board
  EXPECT_EQ(poc.POCWritePrinterStatusToTouchScreen(6), 1);
  // The touch screen status goes straight to the board, where value 6 must be found in register
  // 304.
  EXPECT_EQ(Board().Read16(304), 6);
}

TEST_F(CorvaneTest, TakeAndClearValuesAreTakenOnce) {
  CCorvanePoc& poc = Poc();
  using P = CCorvanePoc;
  struct Pair {
    int (P::*set)(int);
    int (P::*take)();
  };
  // Four setter and getter pairs share one rule: the first take returns the stored value and
  // resets it to 0, so a second take finds nothing. Hence a stored 0 cannot be told from no
  // update.
  for (const Pair& pair : {Pair{&P::POCSetUpdatedPrintMarginWidth, &P::POCUpdatedPrintMarginWidth},
                           Pair{&P::POCSetUpdatedObjectDiameter, &P::POCUpdatedObjectDiameter},
                           Pair{&P::POCSetUpdatedConeMinDiameter, &P::POCUpdatedConeMinDiameter},
                           Pair{&P::POCSetUpdatedConeHeight, &P::POCUpdatedConeHeight}}) {
    EXPECT_EQ((poc.*pair.set)(35), 1);
    EXPECT_EQ((poc.*pair.take)(), 35);
    EXPECT_EQ((poc.*pair.take)(), 0);
  }
  // These two values are stored directly in their members, then taken under the same rule.
  poc.m_nUpdatedPrintYMarginWidth.store(12);
  poc.m_nUpdatedPropertyPage.store(2);
  EXPECT_EQ(poc.POCUpdatedPrintYMarginWidth(), 12);
  EXPECT_EQ(poc.POCUpdatedPrintYMarginWidth(), 0);
  EXPECT_EQ(poc.POCUpdataPropertyPage(), 2);
  EXPECT_EQ(poc.POCUpdataPropertyPage(), 0);

  poc.POCSetFenwold(0xA5);
  EXPECT_EQ(poc.POCGetFenwold(), 0xA5);
  poc.POCSetTaskListTaskNum(4);
  poc.POCSetCyclePrint(1);
  poc.POCSetPrintTaskNum(3);
  EXPECT_EQ(poc.m_nTaskListTaskNum.load(), 4);
  EXPECT_EQ(poc.m_bCyclePrint.load(), 1);
  EXPECT_EQ(poc.m_nPrintTaskNum.load(), 3);
  poc.stTaskParam.nPropertyPage = 2;
  EXPECT_EQ(poc.POCGetPropertyPage(), 2);
  // Signal 3 is board output 2.
  Connect();
  poc.POCSetSignalSw(3, 1);
  int on = 0;
  ASSERT_EQ(poc.m_pDrumlin->GetOutputSwitch(2, &on), 1);
  EXPECT_EQ(on, 1);
  // Signals count from 1 and outputs from 0, so signal 3 sets bit 2, the value 4, and no other
  // output may have changed.
  EXPECT_EQ(Board().Read16(boardsim::reg::kOutputs), 1u << 2);
}

TEST_F(CorvaneTest, SwitchModelsRefusesOutsideItsStatesAndSwitchesTheOutputs) {
  Connect();
  CCorvanePoc& poc = Poc();
  __PARAMS_SIGNAL_PRINT_PARAM_9& s = poc.stPocPrintParam.stSignalPrintParam9;
  // Signals 1 to 5 stand for outputs 0 to 4, the ones allOn switches on.
  s.nSwitchingMotoSignal = 1;
  s.nSwitchingMotoSignal2 = 2;
  s.nSwitchingMotoSignal3 = 3;
  s.nSwitchingMotoSignal4 = 4;
  s.nSwitchingMotoSignal5 = 5;
  // Outputs 0 to 4 start on; each step shows the outputs afterwards, the Y counter and the stand-ins.
  using Calls = std::vector<corvane::StubCall>;
  const auto outputs = [&] { return Board().Read16(boardsim::reg::kOutputs) & 0x7F; };
  const auto allOn = [&] {
    for (int o = 0; o < 5; ++o) ASSERT_EQ(poc.m_pDrumlin->SetOutputSwitch(o, 1), 1);
  };
  // Returns the calls noted since the last take and clears them, so that each step is checked on
  // its own.
  auto take = [&] {
    Calls calls = poc.m_StubTrace.Calls();
    poc.m_StubTrace.ClearCalls();
    return calls;
  };
  allOn();
  // With bits 0 to 3 and bit 6 set this is 0x4F. Later steps are compared with it instead of with
  // a plain row of five bits.
  const std::uint16_t everyOutput = outputs();  // outputs 0..4 are bits 0..3 and 6

  poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
  // Three refusals are tried in turn: a printing status, a mode other than 0 and 1, and a printer
  // that is not connected. The status is set to ready before the second, so the mode is the reason
  // there.
  EXPECT_EQ(poc.POCSwitchModels(1, 10), 0);
  poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
  EXPECT_EQ(poc.POCSwitchModels(2, 10), 0);
  poc.POCSetInitPrinterStatus(0);
  EXPECT_EQ(poc.POCSwitchModels(0, 10), 0);
  EXPECT_TRUE(take().empty());
  poc.POCSetInitPrinterStatus(1);

  // Mode 0 with one switching output; Y locating mode 3 restores the stored bottle length.
  poc.m_dwTabletBottleLen.store(4321);
  poc.stPocPrintParam.nYLocateMode = 3;
  poc.POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
  EXPECT_EQ(poc.POCSwitchModels(0, 10), 1);
  EXPECT_EQ(take(), Calls{});
  // Only signal 1 is switched in this signal mode, so bit 0 goes off and 0x4F becomes 0x4E.
  EXPECT_EQ(outputs(), everyOutput & ~0x1);
  EXPECT_EQ(Board().Read32(boardsim::reg::kMotorY + boardsim::reg::kMotorPosition), 4321u);

  // Mode 1 with all five outputs and the configured move.
  s.nSwitchingMotoSignalMode = 1;
  s.bSwitchModelsMoveEnable = 1;
  poc.POCSetPrinterStatus(PRINTER_STATUS_INITIALISING);
  // The step before left output 0 off. Switching the outputs on again means that the zeros seen at
  // the move come from this call.
  allOn();
  // The pumps are off when the bottle move starts, and the main pump is on again after it.
  poc.stPocPrintParam.dbYMotorGearRate = 380.228137;
  poc.stPocPrintParam.dbYMoveSpeedWhenReady = 200;
  Board().ClearRecord();
  EXPECT_EQ(poc.POCSwitchModels(1, 12.5), 1);
  EXPECT_EQ(take(), Calls{});
  // The record is copied once because the start index of the move is used below to look into this
  // same list.
  const std::vector<boardsim::HostAction> record = Board().Record();
  const std::vector<BoardRun> moves = StartedRuns(record, simreg::kMotorY);
  ASSERT_FALSE(moves.empty());
  // The loop keeps the last value written to the outputs before the first Y move started. Starting
  // from 0xFFFF makes the check fail if no such write took place.
  std::uint16_t outputsAtMove = 0xFFFF;
  for (std::size_t i = 0; i < moves.front().at; ++i)
    if (record[i].kind == boardsim::HostAction::Kind::kRegisterWrite && record[i].reg == simreg::kOutputs)
      outputsAtMove = record[i].value & 0x7F;
  EXPECT_EQ(outputsAtMove, 0);
  // Of the five outputs only output 0 is on again after the move.
  EXPECT_EQ(outputs(), 0x1);
  // The target is kept in whole pulses, so it is turned back into millimetres and compared within
  // 0.1 instead of exactly.
  EXPECT_NEAR(poc.POCYPulsetoMM(poc.m_nBottleYPulse.load(), 1), 12.5, 0.1);

  // Mode 1 without the move keeps the current Y position as the bottle length.
  s.nSwitchingMotoSignalMode = 0;
  s.bSwitchModelsMoveEnable = 0;
  // 98765 is an arbitrary position that differs from the stored 4321, so the bottle length read
  // below must have been taken from the Y counter.
  ASSERT_EQ(poc.POCSetCurYPositionPulse(98765), 1);
  EXPECT_EQ(poc.POCSwitchModels(1, 0), 1);
  EXPECT_EQ(poc.POCGetTabletBottleLen(), 98765u);
  EXPECT_EQ(take(), Calls{});
  EXPECT_EQ(outputs(), 0x1);
}

TEST_F(CorvaneTest, PassRecordsGoIntoTheRecordRingInRingForm) {
  CCorvanePoc& poc = Poc();
  poc.stPocPrintParam.stVersionManagerParam.dwChannelCount = 4;
  // The fixed part of a record is 86 bytes and the four shifts add 16, giving the 102 bytes
  // checked below.
  EXPECT_EQ(poc.GetSizeParamsPassInfo(), 86 + 16);
  ASSERT_EQ(poc.m_PassParamPool.Init(4096), 1);

  std::int32_t shifts[4] = {3, 2, 1, -7};
  __PARAMS_PASS_INFO r;
  r.nPassIndex = 11;
  r.nCommand = COMMAND_PRINT;
  r.nFireLen = 0xABCDEF01u;
  r.dbYOffsetPulse = 2.75;
  r.wDirection = 1;
  r.nJobDirectionMode = 2;
  r.nPrintColor = 3;
  r.nChannelShift = shifts;
  poc.WritePrintParamBufferPoolManager(&r);
  // A null record must add nothing to the ring, so the count stays at one record.
  poc.WritePrintParamBufferPoolManager(nullptr);
  // This path writes the bare record. The count is 102 and not 110, as there is no 8-byte block
  // header in front.
  ASSERT_EQ(poc.m_PassParamPool.GetWriteDataCount(), 102u);
  std::vector<std::uint8_t> bytes(102);
  ASSERT_EQ(poc.m_PassParamPool.DataRead(bytes.data(), 102), 1);
  // The second argument only supplies the type to read. The bytes are copied out because offsets
  // such as 50 and 82 are not aligned for a direct four-byte access.
  auto at = [&](std::size_t offset, auto value) {
    decltype(value) v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
  };
  EXPECT_EQ(at(0, std::int32_t{}), 11);
  EXPECT_EQ(at(8, std::int32_t{}), COMMAND_PRINT);
  EXPECT_EQ(at(16, std::uint32_t{}), 0xABCDEF01u);
  EXPECT_EQ(at(40, double{}), 2.75);
  EXPECT_EQ(at(48, std::int16_t{}), 1);
  // wDirection takes only two bytes at 48, so the next field starts at 50. Padding the record
  // would move this field and those after it.
  EXPECT_EQ(at(50, std::int32_t{}), 2);
  EXPECT_EQ(at(82, std::int32_t{}), 3);
  // The shifts follow the fixed part in channel order, channel 3 at 86 + 12 = 98.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(at(86 + 4 * c, std::int32_t{}), shifts[c]);

  // Without a channel array the shifts are zeros.
  r.nChannelShift = nullptr;
  // The channel count alone sets the size, so a record without an array still takes 102 bytes and
  // the ring's records stay equally long.
  const std::vector<std::uint8_t> plain = corvane::job::EncodePassInfo(r, 4);
  EXPECT_EQ(plain.size(), 102u);
  EXPECT_EQ(std::vector<std::uint8_t>(plain.begin() + 86, plain.end()), std::vector<std::uint8_t>(16, 0));
}

}  // namespace
}  // namespace corvanetest
