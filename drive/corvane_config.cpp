// The print-drive object's configuration operations that do more than forward (see corvane_config.h):
// the rotary machine's gear-rate hand-over, the choice of the special printer parameter file, the
// power-failure gates and resume question, and the Y step pulse table.
#include "drive/corvane_config.h"

#include <memory>
#include <optional>

#include "ui/services.h"

namespace corvaneconfig {

namespace {

// The nPrintStatus value that marks a job as finished; the resume check also starts from it, so
// that an unread progress file offers nothing to resume.
constexpr std::uint32_t kStatusJobComplete = 6;

int MachineType(const __POC_PRINT_PARAM& p) { return static_cast<int>(p.nSpecialPrinterType); }
// Only the value 1 switches recovery on; any other value, non-zero ones included, counts as off.
bool RecoveryOn(const CDataProcessing& dp) {
  return dp.stPocPrintParam.nPowerFailureRecoveryPrintingMode == 1;
}
// Looks at the current task, and any print type but 0 counts. The write gates use it; the read
// gates do not.
bool TestPrint(const CDataProcessing& dp) { return static_cast<int>(dp.stTaskParam.ptdPrintType) != 0; }

}  // namespace

// On the rotary machine the Y gear rate travels in the profile's rotary section, so it is copied
// out after the read. The copy does not depend on the result: after a refused file it takes the
// rate the record already held.
int POCReadMediaIni(CPrintConfigFile& cfg, __POC_PRINT_PARAM& record, std::string strFolder,
                    std::string strGroup, std::string strName) {
  const int result = cfg.PCFReadMediaIni(std::move(strFolder), std::move(strGroup), std::move(strName));
  if (MachineType(record) == kRotaryMachine)
    record.dbYMotorGearRate = record.stSignalPrintParam17.dbObjectGearRate;
  return result;
}

// Reverse of POCReadMediaIni. The copy must come before the write, because the media tables hold
// dbObjectGearRate but no dbYMotorGearRate; a changed rate would otherwise not reach the file.
int POCWriteMediaIni(CPrintConfigFile& cfg, __POC_PRINT_PARAM& record, std::string strGroup,
                     std::string strName, int bNewProfile) {
  if (MachineType(record) == kRotaryMachine)
    record.stSignalPrintParam17.dbObjectGearRate = record.dbYMotorGearRate;
  return cfg.PCFWriteMediaIni(std::move(strGroup), std::move(strName), bNewProfile);
}

// A machine type without a special file returns 1, so callers see success although nothing was
// read.
int POCReadSignalParametersfile(CPrintConfigFile& cfg, const __POC_PRINT_PARAM& record,
                                std::string strFolder) {
  switch (MachineType(record)) {
    case kStationTableMachine:
    case kStencilMachine:
    case kMarginStationMachine:
    case kLimitStationMachine:
    case kDoubleStationMachine:
      return cfg.PCFReadSignalParametersfile(std::move(strFolder));
    case kDoubleFeedMachine:
      return cfg.PCFReadSignalParametersfile8(std::move(strFolder));
    case kBottleMachine:
    case kBottleMachine2:
      return cfg.PCFReadSignalParametersfile9(std::move(strFolder));
    case kTileMachine:
      return cfg.PCFReadSignalParametersfile16(std::move(strFolder));
    case kRotaryMachine:
      return cfg.PCFReadSignalParametersfile17(std::move(strFolder));
    case kSignalMachine:
      return cfg.PCFReadSignalParametersfile19(std::move(strFolder));
    default:
      return 1;
  }
}

// A result of 1 can also mean that the type has nothing to write.
int POCWriteSignalParametersfile(CPrintConfigFile& cfg, const __POC_PRINT_PARAM& record) {
  switch (MachineType(record)) {
    case kStationTableMachine:
    case kStencilMachine:
    case kMarginStationMachine:
    case kLimitStationMachine:
    case kDoubleStationMachine:
      return cfg.PCFWriteSignalParametersfile();
    case kDoubleFeedMachine:
      return cfg.PCFWriteSignalParametersfile8();
    case kBottleMachine:
    case kBottleMachine2:
      return cfg.PCFWriteSignalParametersfile9();
    case kTileMachine:
      return cfg.PCFWriteSignalParametersfile16();
    case kRotaryMachine:
      return cfg.PCFWriteSignalParametersfile17();
    default:
      return 1;  // type 19's file is only read
  }
}

// The test print gate comes first, so a test print returns 1 even with recovery off; a normal
// print with recovery off returns 0. Neither touches the file.
int POCWritePowerFailureRecoveryPrintingFileInformation(CPrintConfigFile& cfg, const CDataProcessing& dp,
                                                        __TASK_PARAM_TO_PRINT block) {
  if (TestPrint(dp)) return 1;
  if (!RecoveryOn(dp)) return 0;
  return cfg.PCFWritePowerFailureRecoveryPrintingFileInformation(block);
}

// Uses the same gates as the job file's writer, so a test print leaves both files alone and they
// go on describing the same job.
int POCWritePowerFailureRecoveryPrintingPrintInformation(CPrintConfigFile& cfg, const CDataProcessing& dp,
                                                         int nPassNum, int nPrintStatus, int bRunPaper) {
  if (TestPrint(dp)) return 1;
  if (!RecoveryOn(dp)) return 0;
  return cfg.PCFWritePowerFailureRecoveryPrintingPrintInformation(nPassNum, nPrintStatus, bRunPaper);
}

// With recovery off it returns 0 and leaves *pBlock as the caller set it.
int POCReadPowerFailureRecoveryPrintingFileInformation(CPrintConfigFile& cfg, const CDataProcessing& dp,
                                                       __TASK_PARAM_TO_PRINT* pBlock) {
  if (!RecoveryOn(dp)) return 0;
  return cfg.PCFReadPowerFailureRecoveryPrintingFileInformation(pBlock);
}

// With recovery off the three outputs stay untouched, so the caller should set them beforehand.
int POCReadPowerFailureRecoveryPrintingPrintInformation(CPrintConfigFile& cfg, const CDataProcessing& dp,
                                                        int* pnPassNum, int* pnPrintStatus, int* pbRunPaper) {
  if (!RecoveryOn(dp)) return 0;
  return cfg.PCFReadPowerFailureRecoveryPrintingPrintInformation(pnPassNum, pnPrintStatus, pbRunPaper);
}

// Reports no result: with recovery off the outputs keep the caller's values, which should
// therefore be set before the call.
void POCPowerFailureRecoveryPrintingInit(CPrintConfigFile& cfg, const CDataProcessing& dp, int* pnPassNum,
                                         int* pnPrintStatus, int* pbRunPaper, __TASK_PARAM_TO_PRINT* pBlock) {
  if (!RecoveryOn(dp)) return;
  cfg.PCFReadPowerFailureRecoveryPrintingPrintInformation(pnPassNum, pnPrintStatus, pbRunPaper);
  cfg.PCFReadPowerFailureRecoveryPrintingFileInformation(pBlock);
}

// Offers a resume when the stored job is the given task and did not finish. With serial number 12
// on both sides, status 3 and pass 5, the user is asked, and OK sets the resume pass to 5; with
// status 6 nobody is asked.
void POCPowerFailureRecoveryPrintingCheck(CPrintConfigFile& cfg, CDataProcessing& dp,
                                          const __PRINT_TASK_INFO* pTask, CIniFile* pLanguage) {
  __TASK_PARAM_TO_PRINT stored;
  // Cleared before any early return, so an answer given for an earlier job cannot carry over to
  // this one.
  dp.m_bPowerFailureResume.store(0);
  dp.m_nPowerFailureResumePass.store(0);
  if (!RecoveryOn(dp)) return;
  // A missing progress file counts as a completed job; a missing job file leaves serial number 0.
  int pass = 0;
  int status = static_cast<int>(kStatusJobComplete);
  int runPaper = 0;
  cfg.PCFReadPowerFailureRecoveryPrintingPrintInformation(&pass, &status, &runPaper);
  cfg.PCFReadPowerFailureRecoveryPrintingFileInformation(&stored);
  // The null test must come first, as the next operand dereferences pTask. The status test also
  // covers a task with serial number 0, which would match the 0 left by a missing job file.
  if (pTask == nullptr || stored.uiSerialNumber != pTask->stTaskParam.uiSerialNumber ||
      status == static_cast<int>(kStatusJobComplete))
    return;
  const std::string text =
      pLanguage != nullptr
          ? pLanguage->GetString("CORVANE_POC", "strPowerFailureRecoveryPrintingPrint", kPowerFailureQuestion)
          : std::string(kPowerFailureQuestion);
  if (ui::MessageBox(text, std::nullopt, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK) return;
  // The pass is stored before the flag, so a thread that sees the flag set also finds the right
  // pass.
  dp.m_nPowerFailureResumePass.store(pass);
  dp.m_bPowerFailureResume.store(1);
  dp.m_bJumpWhiteMoveXPending.store(1);
}

// Replaces the table with a new zero-filled one before reading, so pointers into the old table end
// here. If the read fails, the valid flag becomes 0 and tells the zeros from loaded values.
int POCReadMoveYStepPulse(CPrintConfigFile& cfg, CDataProcessing& dp) {
  dp.m_plMoveYStepPulse = std::make_unique<std::int32_t[]>(kMoveYStepPulseEntries);
  const int result = cfg.PCFReadMoveYStepPulse(dp.m_plMoveYStepPulse.get(), kMoveYStepPulseEntries);
  dp.m_bMoveYStepPulseValid = result;
  return result;
}

// Needs the table that POCReadMoveYStepPulse allocates; without it the result is 0 and the file is
// left alone.
int POCWriteMoveYStepPulse(CPrintConfigFile& cfg, const CDataProcessing& dp) {
  if (!dp.m_plMoveYStepPulse) return 0;
  return cfg.PCFWriteMoveYStepPulse(dp.m_plMoveYStepPulse.get(), kMoveYStepPulseEntries);
}

}  // namespace corvaneconfig
