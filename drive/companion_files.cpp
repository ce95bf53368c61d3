// The printer object's configuration-file operations: one-line forwards to corvaneconfig over the
// record of the data-processing base and the configuration-file object.
#include "drive/corvane_config.h"
#include "drive/corvane_poc.h"

__POC_PRINT_PARAM* CCorvanePoc::POCGetPrintParam() {
  return corvaneconfig::POCGetPrintParam(stPocPrintParam);
}

int CCorvanePoc::POCReadMirrow(std::string strFolder, std::string& strLanguage, std::string& strName,
                               int& nShowConfigName) {
  return corvaneconfig::POCReadMirrow(m_PrintConfigFile, std::move(strFolder), strLanguage, strName,
                                      nShowConfigName);
}

int CCorvanePoc::POCGoReadVersionManagerParam(std::string strFolder) {
  return corvaneconfig::POCGoReadVersionManagerParam(m_PrintConfigFile, stPocPrintParam,
                                                     std::move(strFolder));
}

int CCorvanePoc::POCReadConfigIni(std::string strFolder, std::string strFileName) {
  return corvaneconfig::POCReadConfigIni(m_PrintConfigFile, std::move(strFolder), std::move(strFileName));
}

int CCorvanePoc::POCWriteConfigIni(std::string strFolder, std::string strFileName) {
  return corvaneconfig::POCWriteConfigIni(m_PrintConfigFile, std::move(strFolder), std::move(strFileName));
}

void CCorvanePoc::POCFreeConfigFile() { corvaneconfig::POCFreeConfigFile(m_PrintConfigFile); }
