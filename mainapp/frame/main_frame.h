// CMainFrame: the main window of the main program and the owner of everything the printer software
// shares while it runs: the print-drive object, the machine configuration it hands out, the language
// file, the network receiver, the error display list and the operator panel. It runs the start-up
// chain (configuration, printer, panel, views), its three timers (status panes and link loss, error
// display, job intake), the handling of device changes with its reconnect thread, the language switch,
// and the orderly close with its write-back.
//
// Threads: everything runs on the UI thread except the reconnect thread (a worker of the frame, joined
// when the window is destroyed, before any member goes), which asks the UI thread to run the task
// list's operations. Waits the UI thread must make (for the job threads, for the printer at close)
// keep running posted work, so a worker waiting on the UI thread never deadlocks them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "common/ini_file.h"
#include "drive/corvane_poc.h"
#include "mainapp/bars/bar_builders.h"
#include "mainapp/bars/vu_tool_bar.h"
#include "mainapp/frame/error_show_list.h"
#include "mainapp/frame/mailslot_job_message.h"
#include "mainapp/views/main_views.h"
#include "outside/cyapi/device_watch.h"
#include "outside/lanthorn/nw_receive.h"
#include "panel/fenwold_proc.h"
#include "platform/device_events.h"
#include "platform/mailslot.h"
#include "ui/frame.h"

class CMainFrame : public ui::Frame {
 public:
  // Timers.
  static constexpr int IDT_STATUS = 1032;
  static constexpr unsigned kStatusPeriodMs = 1000;
  static constexpr int IDT_ERROR_SHOW = 1033;
  static constexpr unsigned kErrorShowPeriodMs = 100;
  static constexpr int IDT_JOB_INTAKE = 2048;
  static constexpr unsigned kJobIntakePeriodMs = 100;

  // Bars and their elements.
  enum : int {
    ID_VIEW_PANE_FIRST = 0xE900,
    ID_RIBBON = 59398,
    ID_BAR = 59393,  // the parameter bar's and the status bar's window id
    ID_ERROR_BAR = 34000,
    ID_BTN_ERROR_PREVIOUS = 34001,
    ID_BTN_ERROR_NEXT = 34002,
    ID_BTN_ERROR_SHOW = 34003,
    ID_BTN_ERROR_HIDE = 34004,
    ID_PANE_POSITION = 35016,
    ID_PANE_FLASH_JET = 35017,
    ID_PANE_LINK = 35018,
    ID_PANE_INK_FIRST = 35020,
    ID_LANGUAGE_SELECTOR = 36011,
    ID_APP_ABOUT = 57664,
  };
  static constexpr int kInkPanes = 9;
  static constexpr int kInkLackTicks = 10;
  // Reconnect thread: one cycle every 50 ms; the 60th cycle without the board is the final loss.
  static constexpr std::uint32_t kReconnectCycleMs = 50;
  static constexpr int kReconnectCycles = 60;

  // The factory makes the four views (null: their least forms).
  explicit CMainFrame(std::shared_ptr<CViewFactory> views = nullptr);
  // Window gone first (reconnect thread joined); then, after a start that came through, an
  // initialisation under way ends, the operator panel's threads end, the medium, the machine
  // configuration and the signal parameters are written back and the printer is freed.
  ~CMainFrame() override;

  // ----- Frame life (main_frame.cpp).
  // The start-up chain, then bars, receiver, mailslot and timers; false when the start failed (its
  // message shown; the program ends with exit code 1 and writes nothing back).
  bool OnCreate() override;
  bool OnCreateClient();
  int LoadConfiguration(const std::string& strFolder);
  std::string LoadEngineerPassword();
  // Asks while printing, waits for a cancel to end, then destroys the window.
  void OnClose() override;
  void OnDestroy() override;
  void OnTimer(int nIDEvent) override;
  void OnSize() override;
  // The upper row's columns: the first two keep their ideal width while the third still gets its
  // own; a narrower window shares the width among the three.
  void ShareUpperColumns();
  static constexpr int kUpperColumnIdeal = 600;
  static constexpr int kUpperColumnMin = 100;
  static constexpr int kUpperLastColumnNeed = 500;
  static int InterfaceNotifyCallback(void* pContext, int nCode, const char* s1, const char* s2,
                                     std::intptr_t a, std::intptr_t b, std::intptr_t c);
  bool StartFailed() const { return m_bStartFailed; }

  int CreateRibbon();
  int CreateParameterBar();
  int CreateStatusBar();
  int CreateErrorBar();
  // Red in the low byte, then green, then blue (see lumvexbars::ParseColorText).
  static std::uint32_t ParseColorText(const std::string& strText) {
    return lumvexbars::ParseColorText(strText);
  }

  // ----- Status timer and link loss (frame_status.cpp).
  void OnStatusTimer();
  void UpdateLinkPane(int bConnected);
  void UpdatePositionPane();
  void UpdateFlashJetPane();
  void CheckTestPaper();
  void UpdateInkStatusPanes();
  int CountInkLack(int nChannel, std::uint16_t wBits);
  // A device-change message on the UI thread: the direct handling when configured, then the record
  // for the reconnect thread.
  void OnDeviceMessage(int nEvent);
  void HandleDeviceChangeDirect();
  int OnDeviceChange(int nEvent);
  void StartHotPlugWatch();
  void ReconnectThread(std::stop_token stop);

  // ----- Job intake (job_intake.cpp).
  void PollJobIntake();
  int ReadMailslotMessage(void* pDestination, int nLength);
  void CreateMailslot();

  // ----- Language texts (frame_language.cpp).
  int LoadLanguageFile();
  void ApplyLanguage();
  void ApplyLanguageToRibbon();
  void ApplyLanguageToParameterBar();
  void ApplyLanguageToStatusBar();
  void ApplyLanguageToErrorBar();
  int SaveLanguageChoice(const std::string& strCode);
  // Command 36011 with the selector's current item; the name picks the language file.
  void OnLanguageSelected(const std::string& strDisplayName);

  // ----- Error display (frame_errors.cpp).
  void OnErrorShowTimer();
  void ShowErrorEntry(unsigned nNumber);
  void ShowErrorBar(bool bShow);
  void OnErrorPrevious();
  void OnErrorNext();

  // ----- Machine commands of the ribbon and the menus (frame_commands.cpp).
  void BindMachineCommands();
  // Both pictures of the ribbon button of the command.
  void SetRibbonButtonImage(int nCommand, int nImage);
  void OnFileOpen();
  void OnPrint();
  void OnUpdatePrint(ui::CommandUpdate& u);
  void OnStopPrint();
  void OnPauseToggle();
  void OnUpdatePause(ui::CommandUpdate& u);
  // Status 19 when paused, else 21, then the cleaning of head nHead with depth nDepth (1 strong).
  void OnCleaning(int nHead, int nDepth);
  // Each waits up to 20 s for its axis to stop, then homes it; X home first takes the Z height away
  // from the ready position as the material thickness.
  void OnXHome();
  void OnYHome();
  void OnZHome();
  // The cleaning and test buttons' menus, by the usable head count, re-labelled, at the pointer.
  void OnCleaningMenu();
  void OnTestMenu();
  // Spitting on after the ink stack (or carriage) and Z reach their spitting places; off before the
  // pumps run and they return.
  void OnFlashToggle();
  void OnAltimetry();
  // POCWaitMotoStop's wait (the motor stopped and 10002 after the limit; 0 at once without the link),
  // with the UI thread's posted work running meanwhile.
  int WaitMotorOnUiThread(std::uint32_t dwMotor, std::uint32_t dwSeconds);

  // ----- Parameter bar (frame_param_bar.cpp). Edits are read on each commit and, for the margins,
  // at every idle pass; each handler is one function a commit can call.
  void BindParameterBarCommands();
  void OnXMarginCommit();
  void OnUpdateXMargin(ui::CommandUpdate& u);
  void OnYMarginSwitch();
  void OnYMarginCommit();
  void OnUpdateYMargin(ui::CommandUpdate& u);
  void OnThicknessCommit();
  void OnUpdateThickness(ui::CommandUpdate& u);
  // +1 or -1 on the running job's entry; outside the job states or the tables nothing changes.
  void OnStepOffset(int nDelta);
  void OnBiDirectionOffset(int nDelta);
  void OnUpdateStepOffsetEdit(ui::CommandUpdate& u);
  void OnUpdateBiDirectionEdit(ui::CommandUpdate& u);
  // The running job's entries of the two offset tables; null outside the job states or the table.
  std::int32_t* StepOffsetEntry();
  std::int16_t* BiDirectionEntry();
  void OnMoisturizer();
  void OnUpdateMoisturizer(ui::CommandUpdate& u);
  void OnObjectDiameterCommit();
  void OnUpdateObjectDiameter(ui::CommandUpdate& u);
  // Circumference, grating counts and gear rates of an object diameter; false (nothing changed) for a
  // diameter of 0 or less, or one whose grating counts leave 32 bits.
  bool ApplyObjectDiameter(double dbDiameter);

  // ----- Jog keys, held move buttons, machine switches and calibration prints (frame_jog.cpp,
  // frame_switches.cpp).
  void BindJogAndSwitchCommands();
  // Ctrl+Y without a lifting axis, the accelerators, a press on a move button, the jog keys.
  bool PreTranslateMessage(const ui::Message& m) override;
  void OnJogKeyDown(int nKey);
  void OnJogKeyUp(int nKey);
  // A left press on the ribbon over an enabled move button starts its move.
  void StartHeldMove(const ui::Message& m);
  // A key up of the left or right arrow: the jog thread ends (or the link goes), then the drive's stop.
  void StopCarriageJogKey(bool bLeft);
  // The releases of the move buttons.
  void OnReleaseCarriage(bool bLeft);
  void OnReleaseMedia(bool bAhead);
  void OnReleaseZ(bool bUp);
  // Stops the motor until it reads stopped: false when the link went, or after 20 s (10002 posted).
  bool StopMotorUntilStopped(std::uint32_t dwMotor, int nTag);
  void SetStatusAfterMove();
  void OnQueuePrint();
  void OnUpdateQueuePrint(ui::CommandUpdate& u);
  void OnStencilCentered();
  void OnUpdateStencilCentered(ui::CommandUpdate& u);
  void OnSwitchModels();
  void OnUpdateSwitchModels(ui::CommandUpdate& u);
  void OnDryingMode();
  void OnUpdateDryingMode(ui::CommandUpdate& u);
  void OnConePrintMode();
  void OnUpdateConePrintMode(ui::CommandUpdate& u);
  void OnConeMinDiameter();
  void OnUpdateConeMinDiameter(ui::CommandUpdate& u);
  void OnConeHeight();
  void OnUpdateConeHeight(ui::CommandUpdate& u);
  void OnHeadStatus();
  void OnHorizontalCalibration();
  void OnVerticalCalibration();
  void OnDoubleHeadCalibration();
  void OnNozzleSpacingCalibration();
  // Ctrl+T: the advanced settings behind the engineer password.
  void OnAdvancedSettings();
  static constexpr std::uint32_t kMotorStopGiveUpMs = 20000;
  int m_nHeldMoveButton = 0;    // the move button a press started, until its release
  unsigned m_nJogKeysDown = 0;  // the jog keys whose Ctrl key down came, by bit of the key table

  // ----- Members with constructors, in the order they are made (and unmade in reverse).
  std::string m_strProgramFolder;
  std::string m_strTitle = "Lumvex";
  CCorvanePoc m_CorvanePoc;
  ui::Font m_Font;
  CIniFile m_LanguageIniFile;
  std::string m_strEngineerPassword;  // never logged or shown
  CMFCNEWRibbonBar* m_pRibbon = nullptr;
  CVUToolBar* m_pParameterBar = nullptr;
  CVUToolBar* m_pStatusBar = nullptr;
  CVUToolBar* m_pErrorBar = nullptr;
  VUCSplitterWnd* m_pOuterSplitter = nullptr;
  VUCSplitterWnd* m_pInnerSplitter = nullptr;
  CNWReceive m_NWReceive;
  CErrorShowList m_ErrorShowList;
  CFenwoldProc m_FenwoldProc;
  std::string m_strLanguage = "chs";
  std::string m_strConfigName;
  std::string m_strPauseText, m_strContinueText;

  // ----- Plain members.
  __POC_PRINT_PARAM* m_pPocPrintParam = nullptr;
  int m_nShowConfigName = 0;
  CPrintTaskListForm* m_pTaskList = nullptr;
  CTaskImageForm* m_pImageView = nullptr;
  CTaskStatusForm* m_pStatusView = nullptr;
  CMainSetForm* m_pSetView = nullptr;
  int m_nPauseToggle = 0;
  int m_nChangeReadyMemory = 1;  // the last readiness passed to the settings view
  int m_nZMarginChanged = 0;     // X home recomputed dbZMarginWidth; the thickness edit shows it
  std::unique_ptr<platform::Mailslot> m_pMailslot;
  unsigned m_nErrorsTaken = 0;
  unsigned m_nCurrentError = 0;
  // Written by OnDeviceChange (UI thread), read and cleared by the reconnect thread.
  std::atomic<int> m_bDeviceEventPending{0};
  std::atomic<int> m_nLastDeviceEvent{0};
  int m_nInkLack[kInkPanes] = {};
  int m_nInkPaneCount = 0;
  int m_nInkFileLoaded = 0;

 private:
  void BuildViews();
  void InitViews();
  void Fail(const char* szText);
  std::string LanguageText(const char* szSection, const char* szKey);
  // One line on the print-drive object's log (nothing before its board command library is loaded).
  void WriteLog(int nLevel, const char* szText);
  void PostStatusBarLayout();
  bool DirectDeviceHandling() const;
  // UI thread: polls done() every stepMs on the process clock, running posted work meanwhile; with
  // tickScheduler the task list's scheduler runs every 500 ms, so that a job at status 6 reaches 7.
  void WaitOnUiThread(const std::function<bool()>& done, std::uint32_t stepMs, bool tickScheduler);
  bool JobThreadsEnded();
  void ReconnectCycle(int& nCycle, std::stop_token stop);
  void RunOnUiThread(const std::function<void()>& fn);

  std::shared_ptr<CViewFactory> m_pViewFactory;
  platform::DeviceEventSubscription m_DeviceEvents;
  // The program's source of device changes (the USB device list watched); after the subscription so
  // that it is stopped first.
  std::unique_ptr<cyapi::DeviceWatch> m_pDeviceWatch;
  bool m_bStartFailed = false;
  bool m_bStarted = false;  // the start-up chain came through: the close writes back
  bool m_bClosing = false;
  bool m_bInDirectHandling = false;
  bool m_bDirectHandlingAgain = false;
};
