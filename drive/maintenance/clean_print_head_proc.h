// CCleanPrintHeadProc: the cleaning engine, held by value in the print-drive object. It loads a
// cleaning programme (mode, depth, head) from the cleaning programme file, runs its actions on a
// thread of its own with the stage and percentage the panel shows, then parks the carriage and the
// ink stack and gives the printer back the status it had before (19 → 3, 20 → 2, 21 → 1). It also
// holds the hand-over record that the cleaning tool fills, and polls it (clean_hand_over.cpp).
//
// One programme runs at a time: each cleaning is loaded into a programme object of its own at the
// call, and its thread waits for the run lock, so a second cleaning never changes the actions under
// a running one; the hand-over's single actions take the same lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/clean_print_config.h"
#include "common/clean_programme_file.h"
#include "platform/shared_memory.h"

class CCorvanePoc;

class CCleanPrintHeadProc {
 public:
  // One cleaning as it was asked for, and the programme the file held for it.
  struct Programme {
    std::int32_t nMode = 0, nDepth = 0, nHead = 0;  // nHead: the file's head index
    std::int32_t bFlashSwitch = 0;                  // bflashSwitch when the cleaning was asked for
    std::uint16_t wFlashFrequency = 0;              // wflashFrequency then
    std::int32_t bLoaded = 0;
    std::atomic<std::int32_t>* pProgress = nullptr;  // where the percentage goes
    // Asked for after the shutdown began (the closing cleaning): it runs to its end, as the shutdown
    // waits for it. Any other programme stops at the shutdown between two actions.
    bool bClosing = false;
    CCleanProgramme programme;
  };
  // What a running programme has just done, for a program that shows a cleaning as it runs.
  struct ActionReport {
    int k;
    const __CLEAN_PRINT_CONFIG_STRUCT* action;
    std::uint8_t stageDuring, stageAfter;
    std::int32_t progress;
  };
  using ActionObserver = std::function<void(const ActionReport&)>;

  CCleanPrintHeadProc() = default;
  ~CCleanPrintHeadProc();  // closes and removes the hand-over record; the owner has joined the threads
  CCleanPrintHeadProc(const CCleanPrintHeadProc&) = delete;
  CCleanPrintHeadProc& operator=(const CCleanPrintHeadProc&) = delete;

  // --- Setting a programme up (the caller holds LockSetUp() from the mask to the thread start).
  std::unique_lock<std::mutex> LockSetUp() { return std::unique_lock(m_csSetUp); }
  // Keeps the owner and loads the programme set up; the loaded flag.
  int Init(CCorvanePoc* pOwner);
  int InitPrnPrint(CCorvanePoc* pOwner);  // keeps the owner; 1
  // Stores the programme to load, where its percentage goes and the spitting to restore after it.
  void GetCleanPrintHeadMask(int nMode, int nDepth, int nHead, std::atomic<std::int32_t>* pProgress,
                             int bFlashSwitch, std::uint16_t wFlashFrequency);
  // Loads the programme set up from config/chac/chac_<nCleanFileChoose>.c, else config/chac.c: 1, or
  // 0 with an empty programme when neither file loads (or the programme is damaged).
  int _LoadCleanPrintHeadParam();
  // Hands the programme set up to a new owned thread that runs it once no other programme runs:
  // 1 started, 0 none could be had.
  int DoHeadCleanThread();
  int WriteCleanConfigfileAction() { return 1; }

  // --- Running (on the cleaning thread, under the run lock).
  // The actions of the running programme.
  const std::vector<__CLEAN_PRINT_CONFIG_STRUCT>& GetCleanPrintConfigArray() const;
  // Runs the programme in its run order, then parks; nothing outside status 19, 20 and 21.
  void RunCleaning();
  // One action by its kind; kinds outside 0 to 18 do nothing. 1, or 0 for spitting unconnected.
  int RunCleaningAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction);
  int RunMotorAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction);       // kinds 0 to 4
  int SwitchOnOffAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction);    // kinds 5 to 14
  int FlashJetAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction);       // kind 15
  int WaitMotorStopAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction);  // kind 16
  int WaitTimeAction(__CLEAN_PRINT_CONFIG_STRUCT* pAction);       // kind 17
  int RePosition(__CLEAN_PRINT_CONFIG_STRUCT* pAction);           // kind 18
  // Parks the carriage, the Z axis and the ink stack, restores the spitting, then the status.
  void AfterCleaning();

  // --- The hand-over with the cleaning tool (clean_hand_over.cpp).
  // Starts the poller on an owned thread once; 1 when it runs.
  int InitShareMemoryThread();
  // The poller: until the shutdown, runs each waiting record once and marks it done.
  void ShareMemory();
  // Creates the record afresh when the engine holds none (one an earlier run left is replaced),
  // marked done; true when the engine holds a mapping.
  bool ShareReadMemoryOnInit();
  // Whole-record copies; false without a record or a mapping.
  bool OnReadMemory(__CLEAN_PRINT_CONFIG_STRUCT* pRecord);
  bool OnWriteMemory(const __CLEAN_PRINT_CONFIG_STRUCT* pRecord);

  // --- What the shutdown and the tools ask.
  // Programmes handed to a thread since construction; counted before DoHeadCleanThread returns.
  std::uint32_t ProgrammesStarted() const { return m_nProgrammesStarted.load(); }
  // 1 while a programme thread has not ended (waiting for the run lock included).
  int IsProgrammeRunning() const { return m_nProgrammesRunning.load() > 0 ? 1 : 0; }
  // Called after every executed action, on the cleaning thread (set before any cleaning starts).
  void SetActionObserver(ActionObserver observer);

 private:
  // The head and spitting frequency the executors use, and whether the shutdown stops them.
  struct Context {
    std::int32_t nHead = 0;
    std::uint16_t wFlashFrequency = 0;
    bool bStopAtShutdown = true;
  };
  void RunProgramme(std::unique_ptr<Programme> programme);
  bool Stopped() const;
  bool Sleep(std::uint32_t ms) const;  // false when it ended early at the shutdown
  void ApplyStatusAfterCleaning();
  void Park(bool bRestoreSpitting);

  CCorvanePoc* m_pOwner = nullptr;  // set before any thread starts, then only read

  std::mutex m_csSetUp;  // protects m_setUp (held by the caller from the mask to the thread start)
  std::unique_ptr<Programme> m_setUp = std::make_unique<Programme>();

  std::mutex m_csRun;  // one programme or hand-over action at a time; protects the three below
  Programme* m_pRunning = nullptr;
  Context m_active;
  ActionObserver m_observer;

  // The head and frequency of the last cleaning asked for; the hand-over's actions use them.
  std::atomic<std::int32_t> m_nLastHead{0};
  std::atomic<std::uint16_t> m_wLastFrequency{0};

  // Counted by DoHeadCleanThread, the running count dropped by each programme thread as it ends;
  // read by the shutdown.
  std::atomic<std::uint32_t> m_nProgrammesStarted{0};
  std::atomic<std::int32_t> m_nProgrammesRunning{0};

  std::mutex m_csMapping;  // protects m_hMapping (the poller and the tests' readers)
  std::optional<platform::SharedMemory> m_hMapping;
  std::atomic<bool> m_bPollerStarted{false};
  bool m_bFailedReadLogged = false;  // poller thread only
};
