// CThornbyProc: the statistics object of the plug-in Thornby.so. Per job it counts the ink of every
// channel block sent to the board and the printed area, and at the job's end adds them, per print
// resolution, to the totals of the result file Record/RavelinResult.bin (ravelin_result_file.h),
// with the arithmetic of ravelin_accounting.h.
//
// The slots run on their callers' threads: InitStatistics and DisplayStatistics on the UI thread,
// StartRavelin on the process thread, StartPrintOutputStatistics and EndStatistics on the action
// thread. One lock guards the state; a block is counted outside it, so the action thread never waits
// for the counting of a pass. Message boxes are shown after the lock is released, and the log has a
// lock of its own, so a box waiting for the UI thread never holds anything the UI thread needs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/ravelin_accounting.h"
#include "statistics/ravelin_result_file.h"
#include "statistics/thornby_virtual.h"

class CThornbyProc : public CThornbyVirtual {
 public:
  // How long DisplayStatistics waits for a save under way (process-clock milliseconds).
  static constexpr std::uint32_t kSavedWaitMs = 5000;

  CThornbyProc();
  ~CThornbyProc() override;
  CThornbyProc(const CThornbyProc&) = delete;
  CThornbyProc& operator=(const CThornbyProc&) = delete;

  int InitStatistics(__PRINT_TASK_INFO* task, int dropVolumeSwitch, std::uint16_t pointMode) override;
  int StartRavelin(std::uint8_t* data, int length, int channel) override;
  int StartPrintOutputStatistics(int passCount) override;
  int EndStatistics(int completed) override;
  int DisplayStatistics() override;

  // Whether the result-saved event is set (no save under way).
  bool ResultSaved() const;
  // Whether the current job's statistics are being kept.
  bool Active() const;

  // The object is large (four tables of 100 × 32 values); tests make its allocation fail.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;
  static void FailAllocationsForTests(bool on);

 private:
  using Boxes = std::vector<std::string>;  // message boxes to show once the lock is released

  void ResetStatistics();
  int LoadParamFile(Boxes& boxes);
  void SetAsideDamaged(const char* why);
  int SaveParamFile(Boxes& boxes);
  void SetResultSaved(bool saved);
  void OpenLog(const std::filesystem::path& path);
  void CloseLog();
  void WriteLog(std::string_view message);
  static void ShowBoxes(const Boxes& boxes);

  mutable std::mutex m_csState;  // protects every field from here to the log's lock
  int m_nResolutionIndex = 0;
  const __PRINT_TASK_INFO* m_pTask = nullptr;
  std::filesystem::path m_strFolder;
  bool m_bResolutionKnown = false;
  std::vector<std::string> m_arrResolutions;
  std::filesystem::path m_strStatisticsResultPath;
  std::filesystem::path m_strStatisticsResultPathBakFile;
  std::uint32_t m_dwStartTick = 0;
  std::string m_strPrintTime;
  std::uint16_t m_wPointMode = 0;   // kept, not used
  ravelin::RavelinTables m_tables;  // completed ink, other ink, printed and unprinted area
  double m_dbJobArea = 0.0;
  ravelin::PrintSize m_jobSize;  // W and H of the last StartPrintOutputStatistics
  ravelin::InkTable m_dbJobInk{};
  ravelin::DropVolumes m_dropVolumes;  // 0 after construction
  int m_nDropVolumeSwitch = 0;
  std::string m_strTotalArea = "0";
  int m_bActive = 0;
  bool m_bChannelRefusalLogged = false;
  bool m_bAreaRefusalLogged = false;

  std::mutex m_csLog;  // protects the log file
  int m_hLog = -1;

  // The result-saved event: set while no save is under way, waited for by DisplayStatistics.
  mutable std::mutex m_csSaved;  // protects m_bSaved
  std::condition_variable m_cvSaved;
  bool m_bSaved = true;
};
