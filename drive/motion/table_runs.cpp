// The table runs of the table machines before each job: the media motor carries the table off the
// end it stands at and back to the origin of the side the job prints, steered by the two table limit
// inputs, the two media limit inputs and the board's table drive bit. Machine types 5 and 13 fail
// the job when the far end is active; machine type 15 serves two pages and turns a far-end hit into a
// page switch (or a media homing) and a new attempt. The input rules are in preprint_rules.h.
#include <atomic>
#include <cstdint>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/motion/preprint_rules.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kSettleMs = 1000;
constexpr std::uint32_t kLeavePollMs = 500, kStartPollMs = 100, kOriginPollMs = 50, kHomingPollMs = 100;

enum TableEnd : int { kAtOrigin, kFarEnd, kEnded };

}  // namespace

struct CCorvanePoc::TableRun {
  bool single = false;  // machine type 15: far ends switch pages instead of failing
  bool back = false;
  std::uint8_t xo = 0, xe = 0, yo = 0, ye = 0;  // as last read
  TableInputs in;
};

// False when the board is gone or the object shuts down; a failed read keeps the last values.
bool CCorvanePoc::TableRunReadInputs(TableRun& t) {
  CDrumlinVirtual* board = LinkedBoard();
  if (board == nullptr || m_bIsExitSoft.load() != 0 || LinkLost()) return false;
  std::uint8_t a = t.xo, b = t.xe;
  if (board->GetLimitInputs(&a, &b) != 0) t.xo = a, t.xe = b;
  a = t.yo, b = t.ye;
  if (board->GetYLimitInputs(&a, &b) != 0) t.yo = a, t.ye = b;
  t.in = TableInputsOf(t.back, t.xo, t.xe, t.yo, t.ye, stPocPrintParam.nRunMesaMachineXlimitCheckMode == 1);
  return true;
}

void CCorvanePoc::TableRunStopMedia() {
  POCStopMotor(kMotorY, 2);
  POCWaitMotoStop(kMotorY, kShortWaitSeconds);
}

// One attempt from step 2 on: how it ended.
int CCorvanePoc::TableRunAttempt(TableRun& t) {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t m = t.back ? 1 : 0;
  const std::uint32_t speed = PulsesOf(POCYMMtoPulse(c.dbYMoveSpeedWhenReady, 1, 0));
  const auto drive = [&](int bit) {
    if (CDrumlinVirtual* board = LinkedBoard()) board->SetMainReg4Bits(bit);
  };
  // A stop status stops the media quietly; the job's cancel handling does the rest.
  const auto stopped = [&] {
    if (!StopRequested()) return false;
    TableRunStopMedia();
    return true;
  };
  const auto far = [&] { return t.in.F && (t.single || t.in.Ys); };

  m_bYLimitWatchEnable.store(0);
  platform::clock::Sleep(kSettleMs);
  if (!TableRunReadInputs(t)) return kEnded;
  // Leave the start end.
  if (t.in.A) {
    drive(0);
  } else if (t.in.Ys) {
    POCWaitMotoStop(kMotorY, kShortWaitSeconds);
    drive(0);
    PocLog(kLogMotor, t.back ? "回退:XO=%d,XE=%d,YO=%d,YE=%d" : "正常:XO=%d,XE=%d,YO=%d,YE=%d", t.xo, t.xe,
           t.yo, t.ye);
    POCMotorYRunLen(m, kEndless, speed, 0, 0, 0);
    do {
      platform::clock::Sleep(kLeavePollMs);
      if (!TableRunReadInputs(t)) return kEnded;
      if (stopped()) return kEnded;
    } while (t.in.Ys);
    TableRunStopMedia();
    drive(t.single ? 0 : 1);
  } else {
    drive(1);
  }
  if (t.in.F) return kFarEnd;
  // Find the origin.
  POCWaitMotoStop(kMotorY, kShortWaitSeconds);
  PocLog(kLogMotor, "找原点!");
  POCMotorYRunLen(m, kEndless, speed, 0, 0, 0);
  if (t.in.A) {
    for (;;) {
      platform::clock::Sleep(kStartPollMs);
      if (!TableRunReadInputs(t) || stopped()) return kEnded;
      if (far()) {
        TableRunStopMedia();
        return kFarEnd;
      }
      if (!t.in.A && !t.in.Yo) {
        drive(1);
        break;
      }
    }
  }
  for (;;) {
    platform::clock::Sleep(kOriginPollMs);
    if (!TableRunReadInputs(t) || stopped()) return kEnded;
    if (far()) {
      TableRunStopMedia();
      return kFarEnd;
    }
    if (POCIsMotorStop(kMotorY) == 1) {
      POCWaitMotoStop(kMotorY, kLongWaitSeconds);
      drive(0);
      return kAtOrigin;
    }
  }
}

void CCorvanePoc::POCRunMesaMachineDouble() {
  if (!Connected()) {
    m_bYRepositionBeforePrintBusy.store(0);
    return;
  }
  TableRun t;
  t.back = bJobBackPrint != 0;
  if (TableRunAttempt(t) == kFarEnd) {
    POCSetLastError(pocerror::kPrintLength);
    POCSetPrinterStatus(PRINTER_STATUS_ERROR_STOP);
  } else {
    POCSetLastError(0);
  }
}

void CCorvanePoc::POCRunMesaMachineSingle() {
  if (!Connected()) {
    m_bYRepositionBeforePrintBusy.store(0);
    return;
  }
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  // The main window follows the page through POCGetPropertyPage while the run switches it.
  std::atomic_ref<std::int32_t> page(stTaskParam.nPropertyPage);
  TableRun t;
  t.single = true;
  for (;;) {
    bJobBackPrint = page.load() == 1 ? stTaskParam.bWhiteInkBackPrint : stTaskParam.bWhiteInkBackPrint2;
    t.back = bJobBackPrint != 0;
    if (TableRunAttempt(t) != kFarEnd) break;
    if (c.nSpecialPrinterType == kDoubleStationMachine && c.stSignalPrintParam.nRunMesaMachineMode == 1) {
      TableRunStopMedia();
      if (CDrumlinVirtual* board = LinkedBoard()) board->SetMainReg4Bits(0);
      std::atomic_ref<std::uint32_t>(stTaskParam.dwSingleStationCycleCount).store(0);
      POCYReposition(0, 0);
      while (m_bYRepositionExit.load() != 1 && m_bIsExitSoft.load() == 0 && Connected())
        platform::clock::Sleep(kHomingPollMs);
    } else {
      page.store(page.load() == 1 ? 2 : 1);
      m_nUpdatedPropertyPage.store(1);
    }
  }
  POCSetLastError(0);
}
