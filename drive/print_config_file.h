// CPrintConfigFile: the configuration-file object of the print-drive library. It knows the machine
// configuration record it fills, the program folder and the machine configuration file's name, and
// reads and writes the library's configuration files: the language configuration file
// (Language/lgcfg.cfg), the version-manager file (config/PTD.pdc) and the machine configuration file
// (named by the language file; key tables in machine_config_keys.h).
//
// The save thread (at every job start) and the shutdown may write at the same moment, so every file
// operation of the object runs under one lock. The record itself has no lock (see poc_print_param.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/poc_print_param.h"

class CPrintConfigFile {
 public:
  CPrintConfigFile() = default;
  ~CPrintConfigFile() = default;  // the record's arrays are released by PCFFreeConfigFile only
  CPrintConfigFile(const CPrintConfigFile&) = delete;
  CPrintConfigFile& operator=(const CPrintConfigFile&) = delete;

  // Binds the record and nulls its thirteen array pointers (without releasing them).
  void PCFSetPrintParam(__POC_PRINT_PARAM* pPrintParam);
  void PCFParamPointerToMmpty();
  // Releases every allocated per-channel array and nulls its pointer.
  void PCFFreeConfigFile();

  // The machine configuration file folder/name. Read: 1 when the file was loaded (missing keys take
  // their defaults), 0 otherwise with the record unchanged. Write: the file must exist; 1 when it was
  // rewritten, 0 when it could not be loaded or saved, or the record was never filled by a read.
  int PCFReadConfigIni(std::string strFolder, std::string strFileName);
  int PCFWriteConfigIni(std::string strFolder, std::string strFileName);
  // The folder and name kept by PCFReadMirrow; 0 while either is empty.
  int PCFWriteConfigIni();

  // Language/lgcfg.cfg under the folder: 1 and the three values (missing keys: "chs", "Config.ini",
  // 0) when it was read, also keeping the folder and the name; 0 with nothing changed otherwise.
  int PCFReadMirrow(std::string strFolder, std::string& strLanguage, std::string& strName,
                    int& nShowConfigName);

  // config/PTD.pdc under the folder into the record's version part: 1 when all 548 bytes were read
  // and the channel count is sane, 0 with the version part unchanged otherwise.
  int PCFGoReadVersionManagerParam(std::string strFolder);

  // The folder of the running program.
  std::string GetModuleFilePath() const;

  __POC_PRINT_PARAM* PrintParam() const { return m_pPrintParam; }
  std::string ProgramFolder() const;
  std::string MachineFileName() const;

 private:
  int ReadConfigIniLocked(const std::string& folder, const std::string& name);
  int WriteConfigIniLocked(const std::string& folder, const std::string& name);

  __POC_PRINT_PARAM* m_pPrintParam = nullptr;

  // Protects the two texts below, the array count and every file this object reads or writes.
  mutable std::mutex m_mutex;
  std::string m_strProgramFolder;
  std::string m_strMachineFileName;
  // Channel count the per-channel arrays of the machine configuration were allocated with; -1 while
  // they were not (never read, or released).
  std::int64_t m_nArrayChannels = -1;
};
