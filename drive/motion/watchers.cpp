// The background watchers of the printer object: the table limit watcher of the table machines, the
// limit-driven media moves, the Z monitor of a height-measuring run and the Z guard of machine type
// 12. Each ends on the shutdown flag (its sleeps too) and clears its running flag as its last act, so
// a reinitialisation can start it again and the shutdown's wait sees it gone.
#include <cstdint>
#include <exception>

#include "common/log_client.h"
#include "drive/corvane_poc.h"
#include "drive/motion/motion_rules.h"
#include "drive/motion/motor_rules.h"
#include "drive/motion/preprint_rules.h"
#include "platform/clock.h"

using namespace corvane::motion;

namespace {

constexpr std::uint32_t kTableWatchMs = 500, kTableWatchOfflineMs = 200;
constexpr std::uint32_t kLimitMoveMs = 80;
constexpr std::uint32_t kZGuardMs = 500, kZHandOverPollMs = 50;

}  // namespace

// ----- Table limit watcher.

void CCorvanePoc::DoThreadYLimitSwitchCheck() {
  PocLog(kLogThread, "开始跑台机限位检测线程!");
  // A failed read keeps the previous cycle's values (all start at 0).
  std::uint8_t first = 0, second = 0;
  int direction = 0;
  try {
    while (m_bIsExitSoft.load() == 0) {
      CDrumlinVirtual* board = LinkedBoard();
      if (board != nullptr && m_bYLimitWatchEnable.load() != 0) {
        std::uint8_t a = first, b = second;
        if (board->GetLimitInputs(&a, &b) != 0) {
          first = a;
          second = b;
        }
        int dir = direction;
        if (board->GetMotorYControl(&dir) != 0) direction = dir;
        board->SetMainReg4Bits(TableDriveBit(first != 0, second != 0,
                                             stPocPrintParam.nRunMesaMachineXlimitCheckMode == 1, direction));
      }
      if (!MaintenanceSleep(Connected() ? kTableWatchMs : kTableWatchOfflineMs)) break;
    }
  } catch (const std::exception&) {
    POCSetLastError(pocerror::kWatcherException);
  }
  m_bIsYLimitSwitchCheck.store(0);
  PocLog(kLogThread, "结束跑台机限位检测线程!");
}

// ----- Limit-driven media moves: the two media limit inputs act as hold-to-move buttons.

void CCorvanePoc::DoThreadLimitMovingYMotor() {
  PocLog(kLogThread, "开始Y轴限位移动线程!");
  LimitMoveMarks marks;
  std::uint8_t first = 0, second = 0;
  try {
    while (m_bIsExitSoft.load() == 0) {
      const std::uint32_t s = POCGetPrinterStatus();
      const bool idle = s == PRINTER_STATUS_READY || s == PRINTER_STATUS_MOVING_AHEAD ||
                        s == PRINTER_STATUS_READY_AWAY || s == PRINTER_STATUS_MOVING_BACKWARDS;
      CDrumlinVirtual* board = LinkedBoard();
      if (idle && stPocPrintParam.nLimitMovingYMotorMode != 0 && board != nullptr) {
        std::uint8_t a = first, b = second;
        if (board->GetYLimitInputs(&a, &b) != 0) {
          first = a;
          second = b;
        }
        switch (LimitMoveStep(marks, first != 0, second != 0)) {
          case LimitMoveAction::kAhead:
            POCMoveToAhead();
            break;
          case LimitMoveAction::kBackwards:
            POCMoveToBackwards();
            break;
          case LimitMoveAction::kBoth:
            POCMoveToAhead();
            POCMoveToBackwards();
            break;
          case LimitMoveAction::kStopAhead:
            POCStopMoveToAhead();
            break;
          case LimitMoveAction::kStopBackwards:
            POCStopMoveToBackwards();
            break;
          case LimitMoveAction::kNone:
            break;
        }
      }
      if (!MaintenanceSleep(kLimitMoveMs)) break;
    }
  } catch (const std::exception&) {
    POCSetLastError(pocerror::kWatcherException);
  }
  m_bIsLimitMovingYMotor.store(0);
  PocLog(kLogThread, "结束Y轴限位移动线程!");
}

// ----- Z monitor of one watched Z run.

void CCorvanePoc::DoThreadZMotoMonitor() {
  PocLog(kLogThread, "开始Z轴测高线程!");
  try {
    const __POC_PRINT_PARAM& c = stPocPrintParam;
    POCWaitMotoStop(kMotorZ, kLongWaitSeconds);
    // The run was downward on the board: requested 0 under polarities 1 and 4, 1 under the others.
    const std::int32_t watched = ZPolarityInverts(c.nZMotoDirectionPol) ? 0 : 1;
    if (m_nLastZDirection.load() == watched && c.nAltimetryShowEnable != 0)
      POCSetSingleInkPumpSwitch(c.stSignalParam.nAltimetrySignal, 0);
  } catch (const std::exception&) {
    POCSetLastError(pocerror::kWatcherException);
  }
  m_bZMonitorRunning.store(0);
  PocLog(kLogThread, "结束Z轴测高线程!");
}

// ----- Type-12 Z guard: a Z limit tripped while printing holds the passes while Z steps away.

void CCorvanePoc::ZGuardCycle() {
  const __POC_PRINT_PARAM& c = stPocPrintParam;
  const std::uint32_t s = POCGetPrinterStatus();
  if (s == PRINTER_STATUS_PRINTING || s == PRINTER_STATUS_PAUSED) {
    std::uint8_t first = 0, second = 0;
    POCGetZLimitStatus(&first, &second);
    m_nZHandOver.store(second != 0 ? 1 : 0);
  }
  while (Connected() && m_bIsExitSoft.load() == 0) {
    const std::int32_t word = m_nZHandOver.load();
    if (word == 1) {
      // The action thread stops the media at its next print command and answers 2.
      platform::clock::Sleep(kZHandOverPollMs);
    } else if (word == 2) {
      std::uint8_t first = 0, second = 0;
      POCGetZLimitStatus(&first, &second);
      if (second == 0) break;
      const double step = ZGuardStep(c.dbJogDistance);
      POCMotorZRunLen(1, PulsesOf(step * c.dbZMotorGearRate), Speed32(c.dbZMoveSpeed * c.dbZMotorGearRate), 0,
                      0, 0);
      POCWaitMotoStop(kMotorZ, kShortWaitSeconds);
    } else {
      break;
    }
  }
}

void CCorvanePoc::DoThreadZAxisMoveMent() {
  m_nZHandOver.store(0);
  try {
    while (m_bIsExitSoft.load() == 0) {
      ZGuardCycle();
      if (!MaintenanceSleep(kZGuardMs)) break;
    }
  } catch (const std::exception&) {
    POCSetLastError(0);
  }
  m_bIsZAxisMoveMent.store(0);
}
