// CPrintConfigFile (see print_config_file.h).
#include "drive/print_config_file.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/ini_file.h"
#include "common/log_client.h"
#include "drive/config_file_io.h"
#include "drive/key_table_io.h"
#include "drive/machine_config_keys.h"
#include "drive/version_manager_file.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace {

// With std::filesystem an absolute rel would replace the folder instead of being appended, so rel
// has to be relative: "/opt/p" and "config/PAOF.p" give "/opt/p/config/PAOF.p".
std::string JoinPath(const std::string& folder, const std::string& rel) {
  return (fs::path(platform::ToNativeSeparators(folder)) / platform::ToNativeSeparators(rel)).string();
}

// A media group or profile name is one plain path element: the operator types it, and it must not
// reach outside config/media.
bool IsPlainName(const std::string& name) {
  // Two dots are refused anywhere in the name, so "a..b" fails as well as "..", while "a.b"
  // passes.
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  // The explicit length 3 keeps the NUL character in the search set; without it the set would end
  // after the backslash, and a name with an embedded NUL would pass and be cut short once used as
  // a C string.
  if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
  return !fs::path(name).is_absolute();
}

// Both names must have passed IsPlainName, as they are pasted into the path unchecked: "Glass" and
// "Fast" give config/media/Glass/Fast.cfg.
std::string MediaFile(const std::string& folder, const std::string& group, const std::string& name) {
  return JoinPath(folder, "config/media/" + group + "/" + name + ".cfg");
}

}  // namespace

// The pointer is stored without the lock, so bind the record before other threads use the object.
// Release arrays the record already holds with PCFFreeConfigFile first, because the nulling step
// drops the record's pointers to them.
void CPrintConfigFile::PCFSetPrintParam(__POC_PRINT_PARAM* pPrintParam) {
  m_pPrintParam = pPrintParam;
  PCFParamPointerToMmpty();
}

void CPrintConfigFile::PCFParamPointerToMmpty() {
  if (m_pPrintParam == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  PocNullChannelArrays(*m_pPrintParam);
  // With -1 in both counts, machine configuration writes, media reads and saves of the record's
  // profile values refuse until the files are read again.
  m_nArrayChannels = -1;
  m_nMediaChannels = -1;
}

void CPrintConfigFile::PCFFreeConfigFile() {
  if (m_pPrintParam == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Arrays and counts change under one lock, so a save that was waiting for it finds -1 and
  // refuses instead of writing from released arrays.
  PocFreeChannelArrays(*m_pPrintParam);
  m_nArrayChannels = -1;
  m_nMediaChannels = -1;
}

// Does not take m_mutex, since most callers already hold it. For the same reason the sink must not
// call back into an operation of this object that locks: the mutex is not recursive.
void CPrintConfigFile::Log(const char* format, ...) {
  // One load into a local, so the null test and the call use the same sink even if PCFSetLogger
  // runs in between.
  dataproc::LogSink* logger = m_pLogger.load();
  if (logger == nullptr) return;
  char text[LOG_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  // Longer text is cut to LOG_TEXT_SIZE - 1 characters and still terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger->WriteLog(LOG_LEVEL_ERROR, text);
}

// The caller holds m_mutex, which protects m_bBackupRestored. Writers ask before they touch a
// file, and what names the file in the log.
bool CPrintConfigFile::WriteAllowedLocked(const char* what) {
  if (!m_bBackupRestored) return true;
  Log("%s not written: a configuration backup was restored, restart the program", what);
  return false;
}

// The caller holds m_mutex and must treat an empty result as failure. A folder is kept only after
// a successful PCFReadMirrow, so the recovery and Y step files cannot be used before that.
std::string CPrintConfigFile::KeptFileLocked(const char* rel, const char* what) {
  if (m_strProgramFolder.empty()) {
    Log("%s: no program folder kept yet", what);
    return {};
  }
  return JoinPath(m_strProgramFolder, rel);
}

int CPrintConfigFile::PCFIsBackupRestored() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bBackupRestored ? 1 : 0;
}

// Asks the platform and takes no lock, so the locked media and signal writers can call it;
// ProgramFolder() would deadlock there. The two folders can differ, since the kept one is whatever
// PCFReadMirrow was given.
std::string CPrintConfigFile::GetModuleFilePath() const { return platform::ProgramFolder().string(); }

// Returns a copy made under the lock, because PCFReadMirrow may replace the string at any time.
std::string CPrintConfigFile::ProgramFolder() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strProgramFolder;
}

std::string CPrintConfigFile::MachineFileName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strMachineFileName;
}

int CPrintConfigFile::PCFReadMirrow(std::string strFolder, std::string& strLanguage, std::string& strName,
                                    int& nShowConfigName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CIniFile ini;
  ini.SetFileName(JoinPath(strFolder, "Language/lgcfg.cfg"));
  // Outputs and kept names are assigned only past this point, which is what leaves them unchanged
  // on failure.
  if (!ini.Load(0)) return 0;
  strLanguage = ini.GetString("CONFIG_CFG", "strLanguage", "chs");
  strName = ini.GetString("CONFIG_CFG", "strName", "Config.ini");
  nShowConfigName = ini.GetInt("CONFIG_CFG", "nShowConfigName", 0);
  // Later calls depend on these two: the recovery and Y step files use the folder, and
  // PCFWriteConfigIni() without arguments uses both.
  m_strProgramFolder = strFolder;
  m_strMachineFileName = strName;
  return 1;
}

// Has to run before PCFReadConfigIni, which sizes the per-channel arrays from the channel count
// loaded here.
int CPrintConfigFile::PCFGoReadVersionManagerParam(std::string strFolder) {
  if (m_pPrintParam == nullptr) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::ifstream in(JoinPath(strFolder, "config/PTD.pdc"), std::ios::binary);
  if (!in) return 0;
  // Read into a buffer first: a short or broken file must not leave half a record behind.
  std::string bytes(versionfile::kFileSize, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // gcount tells a short file from a full one. Bytes beyond kFileSize are never read, so a longer
  // file is judged by its first part alone.
  if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return 0;
  const auto parsed = versionfile::Parse(bytes);
  if (!parsed) return 0;
  // The whole version part is replaced in one assignment, after Parse has accepted the bytes. A
  // changed channel count makes configuration writes refuse until the arrays are read again.
  m_pPrintParam->stVersionManagerParam = *parsed;
  return 1;
}

int CPrintConfigFile::PCFReadConfigIni(std::string strFolder, std::string strFileName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReadConfigIniLocked(strFolder, strFileName);
}

// The caller holds m_mutex. The file is loaded before an array is touched, so a failed load leaves
// the record as it was.
int CPrintConfigFile::ReadConfigIniLocked(const std::string& folder, const std::string& name) {
  if (m_pPrintParam == nullptr) return 0;
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  CIniFile ini;
  ini.SetFileName(JoinPath(folder, name));
  if (!ini.Load(0)) return 0;

  // The count comes from the version-manager part of the record, not from the file being read.
  const std::uint32_t channels = p.stVersionManagerParam.dwChannelCount;
  // These nine arrays belong to the machine configuration; the media profile has four head offset
  // arrays of its own, tracked by m_nMediaChannels.
  PocAllocChannelArray(p.nColorChannel, channels);
  PocAllocChannelArray(p.bColorChannelSwitch, channels);
  PocAllocChannelArray(p.wColorParity, channels);
  PocAllocChannelArray(p.nHeadOffsetBaseLeftX, channels);
  PocAllocChannelArray(p.nHeadOffsetBaseRightX, channels);
  PocAllocChannelArray(p.fHeadOffsetVolt, channels);
  PocAllocChannelArray(p.fBaseHeadVolt, channels);
  PocAllocChannelArray(p.nNozzlesAdjustArray, channels);
  PocAllocChannelArray(p.fSetTemperature, channels);
  // Records the size the arrays now have; the write and media operations compare it with the
  // current channel count.
  m_nArrayChannels = channels;

  // Reading and writing walk the same section table, so a key added there takes part in both
  // directions.
  for (const auto& section : machinecfg::Sections()) machinecfg::ReadSection(ini, section, &p, channels);

  // Derived values.
  if (p.bQueuePrintShowEnable == 0) p.bQueuePrintEnable = 0;
  // Done after the sections, as it overrides a value just loaded: with the white ink control shown
  // and 16 usable heads the select mode becomes 0, while with 8 heads the file's value stays.
  if (p.bWhiteInkCtrlShowEnable != 0 && p.wUsableHeadNumber == 16) p.nEpson4HSelectMode = 0;
  return 1;
}

int CPrintConfigFile::PCFWriteConfigIni(std::string strFolder, std::string strFileName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return WriteConfigIniLocked(strFolder, strFileName);
}

int CPrintConfigFile::PCFWriteConfigIni() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_strProgramFolder.empty() || m_strMachineFileName.empty()) return 0;
  // Calls the locked helper and not the public overload, which would lock the same mutex a second
  // time.
  return WriteConfigIniLocked(m_strProgramFolder, m_strMachineFileName);
}

int CPrintConfigFile::WriteConfigIniLocked(const std::string& folder, const std::string& name) {
  if (m_pPrintParam == nullptr || !WriteAllowedLocked(name.c_str())) return 0;
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  // Without the arrays of a read, the per-channel keys could not be written and the rewrite would
  // drop them from the file.
  const std::uint32_t channels = p.stVersionManagerParam.dwChannelCount;
  // Compared as 64-bit values, so -1 never matches a count, not even 4294967295. Arrays read for 4
  // channels are refused once the version part says 8.
  if (m_nArrayChannels != static_cast<std::int64_t>(channels)) return 0;
  CIniFile ini;
  ini.SetFileName(JoinPath(folder, name));
  if (!ini.Load(1)) return 0;
  for (const auto& section : machinecfg::Sections()) machinecfg::WriteSection(ini, section, &p, channels);
  return ini.Save();
}

// The record pointer is tested here and the rest is left to the file helper; this read needs no
// per-channel arrays and so checks no channel count.
int CPrintConfigFile::PCFReadPrintOffset(std::string strFolder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pPrintParam == nullptr) return 0;
  return cfgfile::ReadPrintOffset(JoinPath(strFolder, "config/PAOF.p"), *m_pPrintParam);
}

int CPrintConfigFile::PCFReadMediaIni(std::string strFolder, std::string strGroup, std::string strName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pPrintParam == nullptr) return 0;
  if (!IsPlainName(strGroup) || !IsPlainName(strName)) {
    Log("media profile \"%s\" of group \"%s\" refused: not a plain name", strName.c_str(), strGroup.c_str());
    return 0;
  }
  // Turns -1 into 0 before the unsigned comparison; a plain cast would give 4294967295 and let the
  // check below pass without a switch array.
  const std::uint32_t switches = m_nArrayChannels > 0 ? static_cast<std::uint32_t>(m_nArrayChannels) : 0;
  const std::uint32_t channels = m_pPrintParam->stVersionManagerParam.dwChannelCount;
  // The switch array must cover every channel: arrays for 4 with a count of 8 are refused, arrays
  // for 8 with a count of 4 are accepted.
  if (channels > switches) {
    Log("media profile %s/%s: the machine configuration was not read for %u channels", strGroup.c_str(),
        strName.c_str(), channels);
    return 0;
  }
  if (!cfgfile::ReadMediaProfile(MediaFile(strFolder, strGroup, strName), *m_pPrintParam, switches)) return 0;
  // Set only after a successful read; a failed one leaves the earlier count in place.
  m_nMediaChannels = channels;
  return 1;
}

int CPrintConfigFile::PCFWriteMediaIni(std::string strGroup, std::string strName, int bNewProfile) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pPrintParam == nullptr || !WriteAllowedLocked("media profile")) return 0;
  if (!IsPlainName(strGroup) || !IsPlainName(strName)) {
    Log("media profile \"%s\" of group \"%s\" refused: not a plain name", strName.c_str(), strGroup.c_str());
    return 0;
  }
  const std::int64_t channels = m_pPrintParam->stVersionManagerParam.dwChannelCount;
  // The record's values can only be saved from arrays a read sized for the current channel count.
  if (bNewProfile == 0 && (m_nMediaChannels != channels || m_nArrayChannels < channels)) {
    Log("media profile %s/%s not saved: no profile was read for %lld channels", strGroup.c_str(),
        strName.c_str(), static_cast<long long>(channels));
    return 0;
  }
  // Written under the running program's folder, while PCFReadMediaIni takes its folder from the
  // caller; a saved profile is read back only if the two are the same.
  return cfgfile::WriteMediaProfile(MediaFile(GetModuleFilePath(), strGroup, strName), *m_pPrintParam,
                                    bNewProfile);
}

// The caller holds m_mutex. file is a cfgkeys::SignalFile value passed as int, and it selects both
// the file name and the key table.
int CPrintConfigFile::ReadSignalLocked(const std::string& folder, int file) {
  if (m_pPrintParam == nullptr) return 0;
  const auto which = static_cast<cfgkeys::SignalFile>(file);
  return cfgfile::ReadSignalFile(JoinPath(folder, std::string("config/") + cfgkeys::Signal(which).name),
                                 which, *m_pPrintParam);
}

int CPrintConfigFile::WriteSignalLocked(int file) {
  const auto which = static_cast<cfgkeys::SignalFile>(file);
  // The table's name serves both the refusal's log line and the path.
  const char* name = cfgkeys::Signal(which).name;
  if (m_pPrintParam == nullptr || !WriteAllowedLocked(name)) return 0;
  return cfgfile::WriteSignalFile(JoinPath(GetModuleFilePath(), std::string("config/") + name), which,
                                  *m_pPrintParam);
}

// Defines one locked read and write pair for each special parameter file. The generated methods
// still have to be declared in the class, so a further file needs an enumerator, a line below and
// two declarations.
#define PC_SIGNAL_OPERATIONS(suffix, file)                                           \
  int CPrintConfigFile::PCFReadSignalParametersfile##suffix(std::string strFolder) { \
    std::lock_guard<std::mutex> lock(m_mutex);                                       \
    return ReadSignalLocked(strFolder, static_cast<int>(cfgkeys::SignalFile::file)); \
  }                                                                                  \
  int CPrintConfigFile::PCFWriteSignalParametersfile##suffix() {                     \
    std::lock_guard<std::mutex> lock(m_mutex);                                       \
    return WriteSignalLocked(static_cast<int>(cfgkeys::SignalFile::file));           \
  }
// The empty suffix gives the pair whose names carry no number.
PC_SIGNAL_OPERATIONS(, Special)
PC_SIGNAL_OPERATIONS(8, Special8)
PC_SIGNAL_OPERATIONS(9, Special9)
PC_SIGNAL_OPERATIONS(16, Special16)
PC_SIGNAL_OPERATIONS(17, Special17)
PC_SIGNAL_OPERATIONS(19, Special19)
#undef PC_SIGNAL_OPERATIONS

int CPrintConfigFile::PCFReadSignalConfigIni(std::string strFolder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Read only: this file is outside the macro above, so no public writer exists for it.
  return ReadSignalLocked(strFolder, static_cast<int>(cfgkeys::SignalFile::Signal));
}

// The job block is taken by value, so the caller may change its own while this call waits for the
// lock or writes.
int CPrintConfigFile::PCFWritePowerFailureRecoveryPrintingFileInformation(__TASK_PARAM_TO_PRINT block) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string file = KeptFileLocked("config/PFRPFI.sp", "power-failure job file");
  // The folder is checked first, so with no folder kept the restore refusal is not logged as well.
  if (file.empty() || !WriteAllowedLocked("power-failure job file")) return 0;
  return cfgfile::WriteJobFile(file, block);
}

int CPrintConfigFile::PCFReadPowerFailureRecoveryPrintingFileInformation(__TASK_PARAM_TO_PRINT* pBlock) {
  if (pBlock == nullptr) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string file = KeptFileLocked("config/PFRPFI.sp", "power-failure job file");
  if (file.empty()) return 0;
  return cfgfile::ReadJobFile(file, *pBlock);
}

int CPrintConfigFile::PCFWritePowerFailureRecoveryPrintingPrintInformation(int nPassNum, int nPrintStatus,
                                                                           int bRunPaper) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string file = KeptFileLocked("config/PFRPPI.sp", "power-failure progress file");
  if (file.empty() || !WriteAllowedLocked("power-failure progress file")) return 0;
  // The braces fill PrintProgress by position, so these three must stay in the order of its
  // members.
  return cfgfile::WriteProgressFile(file, {nPassNum, nPrintStatus, bRunPaper});
}

int CPrintConfigFile::PCFReadPowerFailureRecoveryPrintingPrintInformation(int* pnPassNum, int* pnPrintStatus,
                                                                          int* pbRunPaper) {
  if (pnPassNum == nullptr || pnPrintStatus == nullptr || pbRunPaper == nullptr) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string file = KeptFileLocked("config/PFRPPI.sp", "power-failure progress file");
  if (file.empty()) return 0;
  cfgkeys::PrintProgress progress;
  // The file is read into a local, so a failed read leaves all three outputs as they were.
  if (!cfgfile::ReadProgressFile(file, progress)) return 0;
  *pnPassNum = progress.nPassNum;
  *pnPrintStatus = progress.nPrintStatus;
  *pbRunPaper = progress.bRunPaper;
  return 1;
}

// nCount and the pointer are not checked here but handed to the file helper; the buffer must hold
// nCount entries.
int CPrintConfigFile::PCFReadMoveYStepPulse(std::int32_t* plMoveYStepPulse, int nCount) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string file = KeptFileLocked("config/MYSP.sp", "Y step pulse file");
  if (file.empty()) return 0;
  return cfgfile::ReadMoveYStepPulse(file, plMoveYStepPulse, nCount);
}

int CPrintConfigFile::PCFWriteMoveYStepPulse(const std::int32_t* plMoveYStepPulse, int nCount) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string file = KeptFileLocked("config/MYSP.sp", "Y step pulse file");
  // Unlike the read, this also refuses after a restore, so the restored Y step table is not
  // overwritten.
  if (file.empty() || !WriteAllowedLocked("Y step pulse file")) return 0;
  return cfgfile::WriteMoveYStepPulse(file, plMoveYStepPulse, nCount);
}
