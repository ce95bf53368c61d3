// CPrintConfigFile: the configuration-file object of the print-drive library. It knows the machine
// configuration record it fills, the program folder and the machine configuration file's name, and
// reads and writes the library's configuration files: the language configuration file
// (Language/lgcfg.cfg), the version-manager file (config/PTD.pdc), the machine configuration file
// (named by the language file; key tables in machine_config_keys.h) and its companions under config/:
// print offsets, media profiles, signal and special printer parameters, the power-failure recovery
// files and the Y step pulse table (config_file_keys.h), and the backup and restore of the whole
// configuration.
//
// The save thread (at every job start), the user-interface thread and the shutdown may use the object
// at the same moment, so every file operation of the object runs under one lock; a media read, which
// reallocates the record's head offset arrays, cannot overlap a save that writes from them. The
// record's other fields have no lock (see poc_print_param.h).
//
// A restored backup must survive until the program restarts, so after one every writer refuses.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/poc_print_param.h"
#include "common/task_param.h"
#include "dataproc/halbeck_log.h"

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

  // config/PAOF.p under the folder into the four Y read-data offset tables.
  int PCFReadPrintOffset(std::string strFolder);

  // Media profile config/media/<group>/<name>.cfg: read from under the folder, written under the
  // running program's folder (bNewProfile 0: the record's values with tracking, else a new profile).
  // Group and name are operator input: empty or absolute ones and any with a separator or ".." are
  // refused. A read needs the machine configuration's channel switch array; a save of the record's
  // values needs a read at the current channel count.
  int PCFReadMediaIni(std::string strFolder, std::string strGroup, std::string strName);
  int PCFWriteMediaIni(std::string strGroup, std::string strName, int bNewProfile);

  // config/SIGCFI.sg and the special printer parameter files (config/SpPAM.sp, SpPAM_8.sp, SpPAM_9.sp,
  // SpPAM_16.sp, SpPAM_17.sp, SpPAM_19.sp): read from under the folder; written under the running
  // program's folder, never created.
  int PCFReadSignalConfigIni(std::string strFolder);
  int PCFReadSignalParametersfile(std::string strFolder);
  int PCFReadSignalParametersfile8(std::string strFolder);
  int PCFReadSignalParametersfile9(std::string strFolder);
  int PCFReadSignalParametersfile16(std::string strFolder);
  int PCFReadSignalParametersfile17(std::string strFolder);
  int PCFReadSignalParametersfile19(std::string strFolder);
  int PCFWriteSignalParametersfile();
  int PCFWriteSignalParametersfile8();
  int PCFWriteSignalParametersfile9();
  int PCFWriteSignalParametersfile16();
  int PCFWriteSignalParametersfile17();
  int PCFWriteSignalParametersfile19();

  // Power-failure recovery files under the kept program folder: config/PFRPFI.sp (the job block) and
  // config/PFRPPI.sp (pass reached, status, run-paper value). Writers create a missing file and return
  // the save's result; readers leave their outputs unchanged when the file cannot be opened.
  int PCFWritePowerFailureRecoveryPrintingFileInformation(__TASK_PARAM_TO_PRINT block);
  int PCFReadPowerFailureRecoveryPrintingFileInformation(__TASK_PARAM_TO_PRINT* pBlock);
  int PCFWritePowerFailureRecoveryPrintingPrintInformation(int nPassNum, int nPrintStatus, int bRunPaper);
  int PCFReadPowerFailureRecoveryPrintingPrintInformation(int* pnPassNum, int* pnPrintStatus,
                                                          int* pbRunPaper);

  // Backup of config/, system/ and the machine configuration file into <chosen>LumvexBKC (the folder
  // name is joined without a separator), and the restore from there. 1 when every folder and file was
  // copied; 0 otherwise (a restore from an incomplete backup copies nothing). Symbolic links are
  // neither followed nor copied; restored files are replaced atomically.
  int PCFBackupConfigFile(std::string strChosenFolder);
  int PCFLoadBackupConfigFile(std::string strChosenFolder);

  // config/MYSP.sp under the kept program folder, nCount (0 to 1000) entries "lMoveYStepPulse[%d]".
  // The writer never creates the file.
  int PCFReadMoveYStepPulse(std::int32_t* plMoveYStepPulse, int nCount);
  int PCFWriteMoveYStepPulse(const std::int32_t* plMoveYStepPulse, int nCount);

  // 1 once a backup was restored: from then until the process ends every writer refuses, so that the
  // exit writes do not put the running configuration back over the restored one.
  int PCFIsBackupRestored() const;

  // Where the object's log lines go (the print-drive object hands in its sink); null drops them.
  void PCFSetLogger(dataproc::LogSink* pLogger) { m_pLogger.store(pLogger); }

  // The folder of the running program.
  std::string GetModuleFilePath() const;

  __POC_PRINT_PARAM* PrintParam() const { return m_pPrintParam; }
  std::string ProgramFolder() const;
  std::string MachineFileName() const;

 protected:
  // Copies a folder tree into the destination (merging; same-named files replaced atomically; a
  // missing source leaves the destination folder empty). 0 for an empty source text, a source that is
  // no folder, or any folder or file that could not be copied; links are skipped.
  int _PCFCopyDirectory(std::string strSource, std::string strDestination);
  // 1 when the path names an existing file or folder (a dangling link counts as existing).
  int _IsPathExist(std::string& strPath);

 private:
  int ReadConfigIniLocked(const std::string& folder, const std::string& name);
  int WriteConfigIniLocked(const std::string& folder, const std::string& name);
  int ReadSignalLocked(const std::string& folder, int file);
  int WriteSignalLocked(int file);
  // A writer's check: 0 (logged) after a restore.
  bool WriteAllowedLocked(const char* what);
  // The kept program folder's file, or empty (logged) while no folder is kept.
  std::string KeptFileLocked(const char* rel, const char* what);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  __POC_PRINT_PARAM* m_pPrintParam = nullptr;

  // Protects the fields below, the record's per-channel arrays and every file this object reads or
  // writes.
  mutable std::mutex m_mutex;
  std::string m_strProgramFolder;
  std::string m_strMachineFileName;
  // Channel count the per-channel arrays of the machine configuration were allocated with; -1 while
  // they were not (never read, or released).
  std::int64_t m_nArrayChannels = -1;
  // The same for the media profile's four head offset arrays.
  std::int64_t m_nMediaChannels = -1;
  bool m_bBackupRestored = false;

  std::atomic<dataproc::LogSink*> m_pLogger{nullptr};  // set by the owner, read by every operation
};
