// The printer object's configuration-file operations: one-line forwards to corvaneconfig over the
// record of the data-processing base and the configuration-file object.
#include "drive/corvane_config.h"
#include "drive/corvane_poc.h"

// The forwards differ in what they hand over: the configuration-file object alone, that object
// with the parameter record, or the whole printer object where members outside the record may be
// needed. A new forward should pass the narrowest of these that does the work.
__POC_PRINT_PARAM* CCorvanePoc::POCGetPrintParam() {
  return corvaneconfig::POCGetPrintParam(stPocPrintParam);
}

// The folder is taken by value and moved on, while language, name and the show flag are references
// to the caller's variables, so results come back through them besides the return value.
int CCorvanePoc::POCReadMirrow(std::string strFolder, std::string& strLanguage, std::string& strName,
                               int& nShowConfigName) {
  return corvaneconfig::POCReadMirrow(m_PrintConfigFile, std::move(strFolder), strLanguage, strName,
                                      nShowConfigName);
}

int CCorvanePoc::POCGoReadVersionManagerParam(std::string strFolder) {
  return corvaneconfig::POCGoReadVersionManagerParam(m_PrintConfigFile, stPocPrintParam,
                                                     std::move(strFolder));
}

// Only the file object goes along, not the parameter record, unlike the media and signal parameter
// forwards.
int CCorvanePoc::POCReadConfigIni(std::string strFolder, std::string strFileName) {
  return corvaneconfig::POCReadConfigIni(m_PrintConfigFile, std::move(strFolder), std::move(strFileName));
}

int CCorvanePoc::POCWriteConfigIni(std::string strFolder, std::string strFileName) {
  return corvaneconfig::POCWriteConfigIni(m_PrintConfigFile, std::move(strFolder), std::move(strFileName));
}

void CCorvanePoc::POCFreeConfigFile() { corvaneconfig::POCFreeConfigFile(m_PrintConfigFile); }

int CCorvanePoc::POCReadPrintOffset(std::string strFolder) {
  return corvaneconfig::POCReadPrintOffset(m_PrintConfigFile, std::move(strFolder));
}

// The record goes along here, since a media profile is read into it and its channel count decides
// how long the per-channel arrays are.
int CCorvanePoc::POCReadMediaIni(std::string strFolder, std::string strGroup, std::string strName) {
  return corvaneconfig::POCReadMediaIni(m_PrintConfigFile, stPocPrintParam, std::move(strFolder),
                                        std::move(strGroup), std::move(strName));
}

int CCorvanePoc::POCWriteMediaIni(std::string strGroup, std::string strName, int bNewProfile) {
  return corvaneconfig::POCWriteMediaIni(m_PrintConfigFile, stPocPrintParam, std::move(strGroup),
                                         std::move(strName), bNewProfile);
}

int CCorvanePoc::POCReadSignalConfigIni(std::string strFolder) {
  return corvaneconfig::POCReadSignalConfigIni(m_PrintConfigFile, std::move(strFolder));
}

int CCorvanePoc::POCReadSignalParametersfile(std::string strFolder) {
  return corvaneconfig::POCReadSignalParametersfile(m_PrintConfigFile, stPocPrintParam, std::move(strFolder));
}

int CCorvanePoc::POCWriteSignalParametersfile() {
  return corvaneconfig::POCWriteSignalParametersfile(m_PrintConfigFile, stPocPrintParam);
}

// The job block comes by value, so the callee works on a copy and the caller's block stays as it
// was. The reading counterpart takes a pointer instead, to fill the caller's block.
int CCorvanePoc::POCWritePowerFailureRecoveryPrintingFileInformation(__TASK_PARAM_TO_PRINT block) {
  return corvaneconfig::POCWritePowerFailureRecoveryPrintingFileInformation(m_PrintConfigFile, *this, block);
}

int CCorvanePoc::POCWritePowerFailureRecoveryPrintingPrintInformation(int nPassNum, int nPrintStatus,
                                                                      int bRunPaper) {
  return corvaneconfig::POCWritePowerFailureRecoveryPrintingPrintInformation(
      m_PrintConfigFile, *this, nPassNum, nPrintStatus, bRunPaper);
}

int CCorvanePoc::POCReadPowerFailureRecoveryPrintingFileInformation(__TASK_PARAM_TO_PRINT* pBlock) {
  return corvaneconfig::POCReadPowerFailureRecoveryPrintingFileInformation(m_PrintConfigFile, *this, pBlock);
}

// The pointers stand in the same order as the values of the writing counterpart: pass number,
// print status, run paper. The first two are both int pointers, as is the third, so the compiler
// does not catch a swap.
int CCorvanePoc::POCReadPowerFailureRecoveryPrintingPrintInformation(int* pnPassNum, int* pnPrintStatus,
                                                                     int* pbRunPaper) {
  return corvaneconfig::POCReadPowerFailureRecoveryPrintingPrintInformation(
      m_PrintConfigFile, *this, pnPassNum, pnPrintStatus, pbRunPaper);
}

void CCorvanePoc::POCPowerFailureRecoveryPrintingInit(int* pnPassNum, int* pnPrintStatus, int* pbRunPaper,
                                                      __TASK_PARAM_TO_PRINT* pBlock) {
  corvaneconfig::POCPowerFailureRecoveryPrintingInit(m_PrintConfigFile, *this, pnPassNum, pnPrintStatus,
                                                     pbRunPaper, pBlock);
}

// The language file pointer is atomic and is loaded once here, so the whole check works with one
// pointer even if another thread changes the member meanwhile. The load does not keep the object
// behind it alive.
void CCorvanePoc::POCPowerFailureRecoveryPrintingCheck(const __PRINT_TASK_INFO* pTask) {
  corvaneconfig::POCPowerFailureRecoveryPrintingCheck(m_PrintConfigFile, *this, pTask,
                                                      m_pLanguageIniFile.load());
}

// The chosen folder is passed on unchanged; no separator is added here, which matters because the
// backup name is appended directly to it.
int CCorvanePoc::POCBackupConfigFile(std::string strChosenFolder) {
  return corvaneconfig::POCBackupConfigFile(m_PrintConfigFile, std::move(strChosenFolder));
}

int CCorvanePoc::POCLoadBackupConfigFile(std::string strChosenFolder) {
  return corvaneconfig::POCLoadBackupConfigFile(m_PrintConfigFile, std::move(strChosenFolder));
}

int CCorvanePoc::POCReadMoveYStepPulse() {
  return corvaneconfig::POCReadMoveYStepPulse(m_PrintConfigFile, *this);
}

int CCorvanePoc::POCWriteMoveYStepPulse() {
  return corvaneconfig::POCWriteMoveYStepPulse(m_PrintConfigFile, *this);
}

// Neither the file object nor the record is passed separately; the callee reaches what it needs
// through the printer object.
int CCorvanePoc::ReadCloseNozzleOptionConfigIni() {
  return corvaneconfig::ReadCloseNozzleOptionConfigIni(*this);
}

// The job set-up program calls this before the channel arrays are allocated and before the job is
// copied in, so it must not depend on either.
void CCorvanePoc::POCReadOffNozzleConfigFile() { corvaneconfig::POCReadOffNozzleConfigFile(*this); }

// The head mode is the caller's to supply; the job set-up program passes the record's own
// nEpson4HSelectMode, after the job is taken over.
void CCorvanePoc::POCReadOffHeadModeConfig(int nEpson4HSelectMode) {
  corvaneconfig::POCReadOffHeadModeConfig(*this, nEpson4HSelectMode);
}

// Both repeat counts are 16 bits wide, so a larger int argument is cut on the way in: 65537
// arrives as 1.
int CCorvanePoc::POCReadWhiteInkModeConfig(int nWhiteInkType, std::uint16_t wWhiteRepeat,
                                           std::uint16_t wVarnishRepeat) {
  return corvaneconfig::POCReadWhiteInkModeConfig(*this, nWhiteInkType, wWhiteRepeat, wVarnishRepeat);
}

void CCorvanePoc::POCFreeReadWhiteInkModeConfig() { corvaneconfig::POCFreeReadWhiteInkModeConfig(*this); }

// With no return value, the caller learns the outcome only through the state and speed it points
// to.
void CCorvanePoc::POCReadPrintSpeedLimit(int* pnState, double* pdbSpeed, int nSpeedIndex) {
  corvaneconfig::POCReadPrintSpeedLimit(*this, pnState, pdbSpeed, nSpeedIndex);
}
