// The configuration operations that the print-drive object CCorvanePoc exports, written as free
// functions over what they use: the configuration object (CPrintConfigFile), the machine configuration
// record and the data-processing base of the object (CDataProcessing), and, where an operation asks
// the operator, the object's language file. CCorvanePoc forwards each of its operations of the same
// name to these in one line.
#pragma once

#include <cstdint>
#include <string>

#include "common/ini_file.h"
#include "common/poc_print_param.h"
#include "common/print_task_info.h"
#include "common/task_param.h"
#include "dataproc/data_processing.h"
#include "drive/print_config_file.h"

namespace corvaneconfig {

// The record's address, the same for the life of the object.
inline __POC_PRINT_PARAM* POCGetPrintParam(__POC_PRINT_PARAM& record) { return &record; }

inline int POCReadMirrow(CPrintConfigFile& cfg, std::string strFolder, std::string& strLanguage,
                         std::string& strName, int& nShowConfigName) {
  return cfg.PCFReadMirrow(std::move(strFolder), strLanguage, strName, nShowConfigName);
}

// Binds the configuration object to the record (nulling its array pointers), then reads the version
// part.
inline int POCGoReadVersionManagerParam(CPrintConfigFile& cfg, __POC_PRINT_PARAM& record,
                                        std::string strFolder) {
  cfg.PCFSetPrintParam(&record);
  return cfg.PCFGoReadVersionManagerParam(std::move(strFolder));
}

inline int POCReadConfigIni(CPrintConfigFile& cfg, std::string strFolder, std::string strFileName) {
  return cfg.PCFReadConfigIni(std::move(strFolder), std::move(strFileName));
}

inline int POCWriteConfigIni(CPrintConfigFile& cfg, std::string strFolder, std::string strFileName) {
  return cfg.PCFWriteConfigIni(std::move(strFolder), std::move(strFileName));
}

inline void POCFreeConfigFile(CPrintConfigFile& cfg) { cfg.PCFFreeConfigFile(); }

// --- Print offsets (config/PAOF.p).
inline int POCReadPrintOffset(CPrintConfigFile& cfg, std::string strFolder) {
  return cfg.PCFReadPrintOffset(std::move(strFolder));
}

// --- Media profiles. On the rotary machine (type 17) the profile's object gear rate is the Y gear
// rate: the read copies it into dbYMotorGearRate (whatever the read returned), the write copies
// dbYMotorGearRate back first.
int POCReadMediaIni(CPrintConfigFile& cfg, __POC_PRINT_PARAM& record, std::string strFolder,
                    std::string strGroup, std::string strName);
int POCWriteMediaIni(CPrintConfigFile& cfg, __POC_PRINT_PARAM& record, std::string strGroup,
                     std::string strName, int bNewProfile);

// --- Signal configuration and the machine type's special printer parameter file: types without a
// file read and write nothing and return 1; type 19's file is read but never written.
inline int POCReadSignalConfigIni(CPrintConfigFile& cfg, std::string strFolder) {
  return cfg.PCFReadSignalConfigIni(std::move(strFolder));
}
int POCReadSignalParametersfile(CPrintConfigFile& cfg, const __POC_PRINT_PARAM& record,
                                std::string strFolder);
int POCWriteSignalParametersfile(CPrintConfigFile& cfg, const __POC_PRINT_PARAM& record);

// --- Power-failure recovery, gated on the machine configuration's nPowerFailureRecoveryPrintingMode
// and the print type of the job block held by the data-processing base. The writers return 1 without
// writing for a test print and 0 while the mode is not 1.
//
// Order at job start: unless the previous printer status was 22, the check runs first (it compares
// the stored serial number with the task's, which only means something before the new block is
// written); then the new block is written; then, unless the operator chose to resume, the progress
// file is set to (0, 2, 0), so that a cut-off of the new job never resumes at the old job's pass.
int POCWritePowerFailureRecoveryPrintingFileInformation(CPrintConfigFile& cfg, const CDataProcessing& dp,
                                                        __TASK_PARAM_TO_PRINT block);
int POCWritePowerFailureRecoveryPrintingPrintInformation(CPrintConfigFile& cfg, const CDataProcessing& dp,
                                                         int nPassNum, int nPrintStatus, int bRunPaper);
int POCReadPowerFailureRecoveryPrintingFileInformation(CPrintConfigFile& cfg, const CDataProcessing& dp,
                                                       __TASK_PARAM_TO_PRINT* pBlock);
int POCReadPowerFailureRecoveryPrintingPrintInformation(CPrintConfigFile& cfg, const CDataProcessing& dp,
                                                        int* pnPassNum, int* pnPrintStatus, int* pbRunPaper);
// Start-up: the progress file into the three values, then the job file into the block (mode 1 only;
// the caller presets the status).
void POCPowerFailureRecoveryPrintingInit(CPrintConfigFile& cfg, const CDataProcessing& dp, int* pnPassNum,
                                         int* pnPrintStatus, int* pbRunPaper, __TASK_PARAM_TO_PRINT* pBlock);
// The resume question: clears m_bPowerFailureResume and m_nPowerFailureResumePass; when the stored
// job is the task's (same serial number) and did not complete (status not 6), asks with OK and Cancel
// ([CORVANE_POC] strPowerFailureRecoveryPrintingPrint of the language file, or the built-in text); OK
// resumes from the stored pass and sets m_bJumpWhiteMoveXPending.
inline constexpr const char* kPowerFailureQuestion = "检测到上次未打印完成，是否继续上次打印";
void POCPowerFailureRecoveryPrintingCheck(CPrintConfigFile& cfg, CDataProcessing& dp,
                                          const __PRINT_TASK_INFO* pTask, CIniFile* pLanguage);

// --- Backup and restore.
inline int POCBackupConfigFile(CPrintConfigFile& cfg, std::string strChosenFolder) {
  return cfg.PCFBackupConfigFile(std::move(strChosenFolder));
}
inline int POCLoadBackupConfigFile(CPrintConfigFile& cfg, std::string strChosenFolder) {
  return cfg.PCFLoadBackupConfigFile(std::move(strChosenFolder));
}

// --- Y step pulse table (config/MYSP.sp): the read replaces the table by 1000 zeroed entries, fills
// it and stores its result in m_bMoveYStepPulseValid; the write stores the table back.
inline constexpr int kMoveYStepPulseEntries = 1000;
int POCReadMoveYStepPulse(CPrintConfigFile& cfg, CDataProcessing& dp);
int POCWriteMoveYStepPulse(CPrintConfigFile& cfg, const CDataProcessing& dp);

// --- The job's mode files (mode_files.h), under config/ of the running program's folder.
// CNOFI1.co for white-ink types 4 and 5 of the job, else CNOFI.co.
int ReadCloseNozzleOptionConfigIni(CDataProcessing& dp);
void POCReadOffNozzleConfigFile(CDataProcessing& dp);
// Read only where the machine and print type use the off-head mode; otherwise it is left off.
void POCReadOffHeadModeConfig(CDataProcessing& dp, int nEpson4HSelectMode);
// WHIPC_WC.wct on machine type 17 with the type-17 nWhiteAndColorPrintMode 1, else WHIPC.wct. A file
// that cannot be read shows "Load White Ink Type Failed" and gives 0.
int POCReadWhiteInkModeConfig(CDataProcessing& dp, int nWhiteInkType, std::uint16_t wWhiteRepeat,
                              std::uint16_t wVarnishRepeat);
void POCFreeReadWhiteInkModeConfig(CDataProcessing& dp);

// --- Print speed limit: the caller's per-job state (0 at the start of each job) makes the file be
// read once per job; the speed is lowered to a known limit of at least 50.
enum : int { kSpeedLimitUnread = 0, kSpeedLimitFileMissing = 1, kSpeedLimitNone = 2, kSpeedLimitKnown = 3 };
inline constexpr double kSpeedLimitMinimum = 50.0;
void POCReadPrintSpeedLimit(CDataProcessing& dp, int* pnState, double* pdbSpeed, int nSpeedIndex);

}  // namespace corvaneconfig
