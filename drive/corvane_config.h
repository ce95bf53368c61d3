// The configuration operations that the print-drive object CCorvanePoc exports to the main program,
// written as free functions over the two things they use: the record inside the object's
// data-processing base and the object's CPrintConfigFile member. CCorvanePoc forwards each of its
// operations of the same name to these in one line.
#pragma once

#include <string>

#include "common/poc_print_param.h"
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

}  // namespace corvaneconfig
