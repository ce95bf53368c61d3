// CCorvanePoc: the printer object, the exported class of the print-drive library. The main program
// holds one by value for the life of the process; the operator panel and the settings plug-in call it
// too. It derives from the pass-data object CDataProcessing and implements slots 0 to 19 of the driver
// callbacks (CBasicPrintVirtual); the conversions and the status and error slots are called through
// the interface from inside the library as well, so an override sees every call.
//
// Members are grouped by area, each in its own banner, in this order: core, start-up and task
// take-over, job set-up, job pipeline, motion, head maintenance, companion files. Member functions are
// defined in one file per area (see drive/README.md). Operations of areas built elsewhere that the
// core calls stand as stand-ins in drive/neighbour_stubs.cpp, declared in their area's banner.
//
// Shared state: flags and words that one thread writes and others poll are atomics (or atomic_ref on
// record fields); each says its writer and readers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/huge_pages.h"
#include "common/ini_file.h"
#include "common/print_task_info.h"
#include "common/task_param.h"
#include "dataproc/data_processing.h"
#include "drive/job/job_start_rules.h"
#include "drive/job/job_thread_rules.h"
#include "drive/job/pass_geometry.h"
#include "drive/job/pass_record_form.h"
#include "drive/job/print_param.h"
#include "drive/job/socket_communication.h"
#include "drive/job/uv_light_range_manager.h"
#include "drive/maintenance/clean_print_head_proc.h"
#include "drive/maintenance/test_print_rules.h"
#include "drive/neighbour_stubs.h"
#include "drive/print_config_file.h"
#include "drive/printer_codes.h"
#include "drive/shutdown_parking.h"
#include "drive/thread_owner.h"

class CCorvanePoc : public CDataProcessing {
 public:
  // Builds the base and the embedded objects, sets the initial state and loads the feathering library.
  // The board is not touched.
  CCorvanePoc();
  // Joins every owned thread (setting the shutdown flag first when POCFreeCorvanePoc did not run,
  // without board traffic), detaches the process logger, then deletes the plug-in objects.
  ~CCorvanePoc();
  CCorvanePoc(const CCorvanePoc&) = delete;
  CCorvanePoc& operator=(const CCorvanePoc&) = delete;

  // ======================================================================================
  // ===== Core: plug-ins, status, errors, conversions, pass-through
  // ======================================================================================

  // --- Plug-in loading and shutdown (corvane_poc.cpp).
  // Each loads its library from the program folder and creates its object through the exported
  // factory; 1 when the object was created. A library that is missing or lacks the factory leaves the
  // member untouched. Libraries are never unloaded.
  int InitDrumlin();  // also hands the board command library's logger to the base
  int InitPrintEclosion();
  int InitRavelinProc();
  int InitGarnock();
  // The orderly shutdown: ends the threads, parks the machine, switches the lamps and outputs off and
  // returns once every owned thread has been joined. Runs once; a second call returns at once.
  void POCFreeCorvanePoc();
  int POCGetExitSoftWaveStatus();
  // Keeps the main program's language file (not owned) and sets m_nGratingMultiple.
  void POCSetIniFileLanguage(void* pLanguageIniFile);

  // --- Printer status, last error, predicates (printer_status.cpp).
  int POCSetPrinterStatus(std::uint32_t status) override;      // slot 0
  std::uint32_t POCGetPrinterStatus() override;                // slot 1
  std::uint32_t POCGetLastError() override;                    // slot 15: takes it (one exchange)
  std::uint32_t POCSetLastError(std::uint32_t code) override;  // slot 16: the code it replaced
  int POCSetInitPrinterStatus(int nStatus);
  int POCGetInitPrinterStatus();
  int POCIsPrintStatusReady();
  int POCIsPauseStatusReady();
  int POCIsStopPrintStatusReady();
  int POCIsStepMicroAdjustStatusReady();
  int POCIsWashStatusReady();
  int POCIsFlashJetStatusReady();
  int POCIsZRepositionStatusReady();
  int POCIsYRepositionStatusReady();
  int POCIsRepositionStatusReady();
  int POCIsGetWriteMarginWidth();
  int POCIsMoveLeftStatusReady();
  int POCIsMoveRightStatusReady();
  int POCIsMoveBackStatusReady();
  int POCIsMoveAheadStatusReady();
  int POCIsMoveUpStatusReady();
  int POCIsMoveDownStatusReady();
  int POCIsBidirectionMicroAdjustStatusReady();
  int POCIsChangeParamReady();
  int POCIsCarPositionAtReady();
  // Waits (20 ms steps, no time-out) until the job's action, process and write threads have ended.
  int POCIsExitPrint();
  int POCGetPrintDoneNum();
  void POCSetIsGetPrintDoneNum(int bValue);
  int POCGetJobPassMode();
  int POCGetPrintPassMode();

  // --- Unit conversions (conversions.cpp). A divisor left at 0 gives 0; integer results are
  // truncated toward zero and held within 32 bits.
  std::uint16_t POCGetHorCombinPrintXDPI() override;                              // slot 2
  std::uint32_t POCGetCommonMultiple(std::uint32_t a, std::uint32_t b) override;  // slot 3: a x b
  std::int32_t POCXPulsetoOptic(std::int32_t pulses) override;                    // slot 4
  double POCXPulsetoMM(std::int32_t pulses) override;                             // slot 5
  double POCXMMtoPixel(double mm) override;                                       // slot 6
  std::int32_t POCXOptictoPulse(std::int32_t raster) override;                    // slot 7
  std::int32_t POCXMMtoPulse(double mm) override;                                 // slot 8
  std::int32_t POCXMMtoOptic(double mm) override;                                 // slot 9
  double POCXPixeltoMM(std::int32_t pixels) override;                             // slot 10
  std::int32_t POCXPixeltoOptic(double pixels) override;                          // slot 11
  double POCYMMtoPixel(double mm) override;                                       // slot 12
  double POCYPixeltoPulse(double pixels) override;                                // slot 13
  double POCYMMtoPulse(double mm, int withAdjust, int gearSet) override;          // slot 14
  double POCXOptictoMM(std::int32_t raster);
  double POCXPixeltoPulse(double pixels);
  double POCYPulsetoMM(std::int32_t pulses, int gearSet);
  double POCYOptictoMM(std::int32_t raster);
  double POCYMMtoOptic(double mm);
  double POCZMMtoPulse(double mm);
  // A Z rate of exactly 0 is first set to 1.0 in the record.
  double POCZPulsetoMM(std::int32_t pulses);
  std::uint16_t POCGetPrintXDPI();

  // --- Board pass-through, panel byte, counters, take-and-clear values (pass_through.cpp). Board
  // reads answer 0 without touching the board while it is not connected, unless noted.
  int WriteFenwold(std::uint16_t wAddress, std::uint16_t* pWords, std::uint16_t wCount);
  int ReadFenwold(std::uint16_t wAddress, std::uint16_t* pWords, std::uint16_t wCount);
  int POCLoadInitHardwareConfig(std::uint8_t* pBuffer, std::uint32_t dwLength);  // no connected test
  int POCGetTestPaperStatus(int* pStatus);
  int POCGetMissingInkAlarm(int* pAlarm);
  int POCGetProbePaperStatus(int* pStatus);
  int POCGetRetentionInput(int* pInput);
  int POCGetBoardSystemTime(std::uint16_t* pTime);
  void POCReadAllRegister();
  int POCReadMainBoardRegister(std::uint16_t wRegister, std::uint16_t* pValue);
  int POCReadHeadBoardRegister(std::uint16_t wRegister, std::uint16_t* pValue);
  int POCGetNetworkPortConnectionStatus();                       // no connected test
  int POCGetTouchScreenKeyCode(std::uint16_t* pKey);             // no connected test
  int POCWritePrinterStatusToTouchScreen(std::uint16_t wValue);  // no connected test
  void POCSetSignalSw(int nOutput, int bOn);
  int PRNDisplayRavelin();  // 0 without a statistics object
  void POCSetFenwold(std::uint8_t byValue);
  std::uint8_t POCGetFenwold();
  void POCSetPrintTaskNum(int nNum);
  void POCSetTaskListTaskNum(std::int32_t nNum);
  void POCSetCyclePrint(int bCycle);
  std::uint32_t POCGetTabletBottleLen();
  int POCGetPropertyPage();
  int POCSetUpdatedPrintMarginWidth(int nValue);
  int POCUpdatedPrintMarginWidth();
  int POCUpdatedPrintYMarginWidth();
  int POCSetUpdatedObjectDiameter(int nValue);
  int POCUpdatedObjectDiameter();
  int POCSetUpdatedConeMinDiameter(int nValue);
  int POCUpdatedConeMinDiameter();
  int POCSetUpdatedConeHeight(int nValue);
  int POCUpdatedConeHeight();
  int POCUpdataPropertyPage();
  // Switches a bottle machine between its set-ups (mode 0 normal, 1 bottle); 0 when refused.
  int POCSwitchModels(int nMode, double dbYPositionMM);

  // --- The object's own members.
  // dwXUseGratingPrecision / dwXGratingPrecision; written by POCSetIniFileLanguage (main thread),
  // read by job set-up and the job threads.
  std::atomic<std::int32_t> m_nGratingMultiple{2};
  // The main program's language file, not owned; written once at start-up, read for texts.
  std::atomic<CIniFile*> m_pLanguageIniFile{nullptr};
  // The write-enable gate (1 open, 0 closed); its address goes to the board command library, which
  // waits on it before each print-data chunk. Written by the job start and the action thread through
  // std::atomic_ref.
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t m_nWriteEnable = 1;
  CCleanPrintHeadProc m_CleanPrintHeadProc;
  CUVLightRangeManager m_UVLightRangeManager;
  CPrintConfigFile m_PrintConfigFile;
  CSocketCommunication m_SocketCommunication;

  // Every thread the object starts; joined by the shutdown and, at the latest, by the destructor.
  corvane::ThreadOwner m_ThreadOwner;
  // Calls and scripted answers of the neighbour stand-ins (neighbour_stubs.h).
  corvane::StubTrace m_StubTrace;

 protected:
  // A line on a channel of the process logger (nothing before InitDrumlin).
  void PocLog(int nLevel, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

 private:
  void SetInitialState();
  void FreeChannelArrays();
  // The process logger (null: none) to the base and the configuration object.
  void HandLogger(CLogClient* pLogger);
  // Shutdown steps (corvane_poc.cpp), in order.
  void ShutdownWaitIdleFlash();
  void ShutdownPark();
  void RunParkingStep(const corvane::park::Step& step, bool& cleaningStarted);
  void ShutdownFlashOff();
  void ShutdownPump(bool withFlashLines);
  void ShutdownWaitReposition();
  void ShutdownUVLampsOff();
  void ShutdownWaitThreads();
  void ShutdownOutputsOff();
  bool ThreadFlagsDone() const;
  bool Connected() const { return m_nInitPrinterStatus.load() != 0; }
  // The board command object while the board is connected, else null.
  CDrumlinVirtual* LinkedBoard() const { return Connected() ? m_pDrumlin.get() : nullptr; }

  int Stub(const char* name, std::initializer_list<double> args, int fallback,
           std::initializer_list<std::int32_t*> outs = {});

  // Set by the first POCFreeCorvanePoc (main thread), read by the destructor.
  std::atomic<bool> m_bFreed{false};

 public:
  // ======================================================================================
  // ===== Start-up and task take-over (drive/startup/)
  // ======================================================================================
  // init_printer.cpp: the main program's start-up calls, reconnection, link state, data mode, save
  // thread; init_thread.cpp: the initialisation thread in its steps; copy_print_param.cpp: the task
  // take-over, the fill-point mode, the rotary white type. Rules in startup/startup_rules.h.

  // Keeps the address of the operator panel's panel-written flag; the initialisation thread of a
  // keypad machine polls it (std::atomic_ref) and never writes it. Null counts as never written.
  void POCSetPocPrintParam(std::int32_t* pbInitFenwold);
  // Allocates the base's nine per-channel arrays, dwChannelCount elements each, zeroed.
  void Init();
  // Loads the board command library, statistics and reader, sets up the TCP server on machine type
  // 16, opens the board, loads the wave table, status 0; then POCInitPrinter's result.
  int POCInitPrinterDrive();
  // Connects and starts the initialisation thread: 1 when started, when an initialisation already
  // runs (one exchange on m_bIsInitPrinterRunning) or while the status is 8; 0 when the link did not
  // open (status 0, connected 0).
  int POCInitPrinter();
  void CreateThreadInitPrinter();
  // The initialisation thread: every wait in it also ends on m_bIsExitSoft, clearing the running flag.
  void DoThreadInitPrinter();
  // After a short break: 1 when an initialisation runs or the link opened and the board answered.
  // Status, connected flag and board set-up stay as they are.
  int POCReconnectionPrinter();
  // 0 no link, 1 linked, 2 short break (also sets m_bIsUSBBreak, which the action thread clears).
  void POCSetUSBStatus(int nStatus);
  int POCGetUSBStatus();
  int POCIsShortBreak();
  // nHeadRowMode of the next job (job set-up calls it).
  void POCInitDataMode();
  // The configuration save thread: writes the media profile and the machine configuration, then
  // clears m_bIsSaveConfigParamRunning. The job start sets the flag before it starts the thread; this
  // starts it without looking at the flag. The shutdown joins it.
  void CreateThreadSaveConfigParam();
  void DoThreadSaveConfigParam();
  // Waits until no save thread runs (or the driver shuts down): the job set-up changes the record the
  // thread is writing.
  void WaitConfigParamSaved();

  // The task take-over at job start: the whole job block and header, the head values, and on the
  // rotary machine the region alignment, the print file's open or the rotated print's preparation.
  void POCCopyPrintParam(const __PRINT_TASK_INFO* pTask);
  // bHalfStepParity for the job (job set-up calls it).
  void POCNozzleFillPointMode();
  // The "nWhiteType[index]" of config/WHIPC.wct, with the white flag (a layer with role 2 or 4) and the
  // layer count; 0 and a message box when the file cannot be opened.
  std::uint16_t POCGetReadWhiteType17(std::uint16_t wIndex, int* pbWhite, int* pnLayers);

  // Running flag of the save thread (m_bIsSaveConfigParamRunning): set by the job start, cleared by
  // the thread as it ends.
  std::atomic<std::int32_t> m_bIsSaveConfigParamRunning{0};

 private:
  // Initialisation thread steps (init_thread.cpp), in order; false ends the thread.
  bool InitWaitForBoard();
  bool InitReadBoardInformation(std::uint32_t& dwTravel);
  void InitSetXTravel(std::uint32_t dwTravel);
  void InitZAxis();
  bool InitWaitForPanel();
  void InitFlashAndWave();
  void InitIdleThreads();
  void InitByMachineType();
  void InitWhiteInkMixing();
  void InitFinalPosition();
  // Ends the thread early: clears the running flag (and marks the thread ended on shutdown).
  void InitAbandon(bool bShutdown);
  void StartWatchers();
  // Starts body on an owned thread; false when none could be started.
  bool StartOwnedThread(const char* szName, void (CCorvanePoc::*body)());
  // Task take-over steps (copy_print_param.cpp).
  void TakeOverRotary();
  void AlignRegionRight();
  void OpenTaskPrintFile();
  void PrepareRotatedPrint();

 public:
  // ======================================================================================
  // ===== Job set-up: offsets, POCInitPrintParam, geometry
  // ======================================================================================
  // All on the job start's thread, before any job thread runs; no board traffic.

  // --- Head and colour offsets (setup/offsets.cpp). Every index taken from a file or the
  // configuration is bounded by the channel count; a channel that does not fit is skipped (logged
  // once per calculation).
  // Fills pnChannelYOffset and pChannelDataSlot; the caller's three ints start at 0.
  void POCCalculationVerOffset(int* pnMax, int* pnMin, int* pnFirstPassShift, int nNozzlesLeft);
  int POCColorModeCalculationVerOffset(int nChannel, int* pnMax, int* pnMin);
  int POCDoubleHeadCalculationVerOffset(int nChannel, int nBlock);
  int POCCloseNozzleCalculationVerOffset(int nChannel, int nNozzlesLeft, std::uint16_t wNozzlesPerRow,
                                         int nGroupDistance, double dbReference);
  // Fills both X arrays; the width is the larger of the two largest values.
  void POCCalculationHorOffset(int* pnMaxA, int* pnMaxB, int* pnMinA, int* pnMinB, int* pnWidth);
  void POCCountEachColorDataHorOffset(int* pnOffsets);

  // --- Job set-up (setup/init_print_param.cpp, setup/job_geometry.cpp): every job value of the
  // job taken over. 1 set up; 0 refused (a divisor of 0, nozzle counts that do not fit, no memory
  // for the masks), the code posted and the value's name logged; the job must not start then.
  int POCInitPrintParam();

  // Job values of set-up the base does not hold; written by set-up, read by the job threads.
  std::uint16_t wValidNozzleRemainder = 0, wJobWhiteRepeatPrintMode = 0, wJobNozzlePositionJudgment = 0;
  std::uint16_t wFirstPassShift = 0, wXCopyPitch = 0;
  std::int32_t nColorGroupNum = 0, bFirstPassEclosion = 0, bJobYMarginEnable = 0, nJobBackPrintMode = 0;
  std::int32_t nVerOffsetMax = 0, nHorOffsetMaxA = 0, nHorOffsetMaxB = 0;
  std::int32_t nColorYOffsetMax = 0, nWhiteYOffsetMax = 0, nVarnishYOffsetMax = 0;
  std::int32_t nFirstPassShift = 0, nFlashTankMode = 0, nColorBarExtraWidth = 0;
  std::int32_t nJumpWhiteMode = 0, nJobFirstJumpWhiteMode = 0, nJobDecryptMode = 0, bDirectionReverse = 1;
  std::uint32_t dwRotateWidth = 0, dwRotateDataWidth = 0, dwRotateTotalWidth = 0;
  std::uint32_t dwXCopyPitch = 0, dwXCopyPitchNext = 0;
  double dbJobXAcceDistance = 0, dbJobXMargin = 0, dbJobYMargin = 0;
  double dbUVLeftDistance = 0, dbUVRightDistance = 0, dbXStartPosition = 0;

 private:
  struct JobSetupState;
  bool SetupFirstHalf(JobSetupState& st);   // steps 1 to 22
  bool SetupSecondHalf(JobSetupState& st);  // steps 23 to 41
  bool SetupNozzles(JobSetupState& st);
  void SetupMargins();
  void SetupSeamless();
  bool SetupMasks();
  void SetupBackPrint();
  bool RefuseSetup(std::uint32_t code, const char* szValue, long long llValue);
  bool VerOffset(int* pnMax, int* pnMin, int* pnFirstPassShift, int nNozzlesLeft);
  bool HorOffset(int* pnMaxA, int* pnMaxB, int* pnMinA, int* pnMinB, int* pnWidth);
  void EnsureJobChannelArrays();
  int JobChannels() const;
  bool SlotFits(int nSlot, int nChannel);
  void SetSlot(int nSlot, int nValue, int nChannel);
  int SlotValue(int nSlot) const;
  int HeadOffsetY(int nHead) const;
  int VerNative() const;
  // Channels already logged as not fitting during the current calculation.
  std::vector<bool> m_vSetupSkipLogged;

 public:
  // ======================================================================================
  // ===== Job pipeline (drive/job/)
  // ======================================================================================
  void POCSetFillInkMode(int nMode) override;  // slot 17 (maintenance/ink_supply.cpp)
  // Size of the image of info turned by an angle (degrees) on the object; always 1 (job/rotate_prn.cpp).
  int POCCountRotatePRNWidthHeight17(_VUNT_Prn_Image_Info info, double dbAngle, std::uint32_t* pdwWidth,
                                     std::uint32_t* pdwHeight);
  // Removes everything below the folder (links as links), keeping the folder; failures are logged.
  void POCDeleteDirectory(std::string strFolder);
  // Slot 18: bytes of one pass record in the pass-record ring, 86 + 4 x dwChannelCount.
  int GetSizeParamsPassInfo() override;
  // Slot 19: appends one __PARAMS_PASS_INFO in ring form to the pass-record ring; the caller has
  // written its header. A null record writes nothing.
  void WritePrintParamBufferPoolManager(void* pRecord) override;

  // Copies of the task already done when its job started; written by the job start, read by
  // POCGetPrintDoneNum from the main program's timer.
  std::atomic<std::int32_t> m_nPrintDoneNumAtStart{0};

  // --- Per-pass board parameters and print signals (job/print_signals.cpp, record in
  // job/print_param.h). Without a connection each does nothing and gives its listed result.
  // Hands one pass's start, columns, direction and per-channel values to the board; 1. The values
  // (dwChannelCount of them) are put in board-slot order in place in the four-head select mode.
  int POCSetPrintingParam(__PRINT_PARAM stParam, std::int32_t* pnValues);
  int POCStartPrintSignal(std::uint16_t wStart, int bAutoAdvance);              // 1
  int POCGetPrintEndSignal();                                                   // 1 when not connected
  int POCSetPrintDataAddress(std::uint32_t dwAddress, std::uint32_t dwLength);  // 1 when not connected
  int POCGetPrintDataAddress(std::uint32_t* pdwAddress);                        // 1 when not connected
  int POCSetPrintEndSignal(int bOn);
  // The end-of-job signal; the hand-shake with the outside equipment waits on the media sensor.
  void POCPrintEndSignal();
  int POCSetHeatingModeSW(int bOn);
  int POCSetSuckWindSignal(int bOn);
  int POCSetUVLightSignal(int bOn);
  int POCSetUVLightEnable17(int bOn);
  int POCGetYRasterPosition(std::int32_t* pRaster);
  int POCSetYRasterPosition(std::int32_t nRaster);
  // Posts 10049 when the motor driver does not confirm the value.
  int POCSetMotoDriverGratingValue(std::uint32_t dwValue);
  // The board-switched UV lamps: all, left, right (job/print_signals.cpp).
  int POCSetUVLightEnable(int bOn, int bLeft, int bRight);

  // Job values the per-pass parameters read, set before the job threads run. The decrypt-mode white
  // strips of mode 2 and the column phase of mode 1 (0 until the job start sets them):
  std::int32_t bJobColumnPhase = 0;
  std::uint32_t dwJobWhiteInterval = 0, dwJobWhiteTableSpan = 0;
  std::int32_t nJobWhiteLeftMargin = 0, nJobWhiteRightMargin = 0;
  // The column totals of the rotary layer (m_dwAllPassPrintColumn) and of a machine-type-18 job;
  // written by their job threads, read by the action thread.
  std::atomic<std::uint32_t> m_dwAllPassPrintColumn{0}, m_dwJobPrintColumn{0};

 private:
  // Steps of POCSetPrintingParam.
  std::int64_t PassStartPosition(const __PRINT_PARAM& stParam);
  void SetDecryptWhite(const __PRINT_PARAM& stParam, std::int64_t llStart);

 public:
  // --- Job start (job/job_start.cpp). pTask points at a __PRINT_TASK_INFO. 1 when the job's threads
  // were started; 0 refused, with the code posted when the refusal has one. Called from one thread at
  // a time; while a job runs it returns 0 before it touches anything.
  int POCPrintImage(void* pTask);
  // The job checks, 1 pass, 0 refuse (the job start posts the code).
  int POCCheckPrintStencilWidth();  // 10041
  int POCCheckPaperWidth();         // 10039
  int POCCheckPrintWidth();         // 10025; on type 17 it chooses the turn-around mode
  int POCCheckPrintLength();        // 10029

  // --- Thread launchers and entry routines (job/job_threads.cpp). A launcher starts one thread of the
  // owner on its entry routine with the object as argument; the exit flag of a job thread is cleared
  // before the thread starts, so a job start right after sees the job running, and set back when no
  // thread could be had. Entry routines take the object from their argument, run one body, return 0.
  using ThreadEntryRoutine = unsigned (*)(void* pParam);
  template <void (CCorvanePoc::*Body)()>
  static unsigned ThreadEntry(void* pParam) {
    (static_cast<CCorvanePoc*>(pParam)->*Body)();
    return 0;
  }
  static unsigned ThreadEntryYRepositionBeforePrint(void* pParam);  // clears the busy flag after the body
  static unsigned ThreadEntryYPositioning(void* pParam);            // the body with argument 1
  static unsigned ThreadEntrySocketCommunication(void* pParam);     // the socket's accept loop
  // False when the owner gives no thread (closed or none to be had); exitFlag is then set back to 1.
  bool StartThreadEntry(const char* szName, ThreadEntryRoutine entry, std::atomic<std::int32_t>* pExitFlag);
  void CreateThreadNormalPrintReadDataProcess();
  void CreateThreadNormalPrintReadDataProcess_OffNozzle();
  void CreateThreadNormalPrintDataProcess();
  void CreateThreadNormalPrintDataProcess_OffNozzle();
  void CreateThreadNormalPrintWriteData();
  void CreateThreadNormalPrintActionProcess();
  void CreateThreadNormalDecryptPrintDataProcess();
  void CreateThreadNormalPrintDataProcess_18();
  void CreateThreadNormalPrintDataProcess_17();
  void CreateThreadNormalPrintWriteData_17();
  void CreateThreadRotatePRNData_17();
  void CreateThreadTestPrintDataProcess();
  void CreateThreadTestPrintActionProcess();
  void CreateThreadBidirectionPrintDataProcess();    // nothing starts it
  void CreateThreadBidirectionPrintActionProcess();  // nothing starts it
  // A job start as POCPrintImage, with the bidirectional test pair and the normal write thread in
  // place of the set the job start chooses (job/bidirection_threads.cpp). Nothing in the system calls
  // it; a test job does.
  int POCPrintImageBidirectionTest(void* pTask);
  // Job thread bodies. The read, process, write and bidirectional threads are in job/; the others are
  // stand-ins until their areas land (neighbour_stubs.cpp): each notes that it ran, logs once and sets
  // its exit flag as its end does. The action stand-ins wait for the read, process and write flags (or
  // the shutdown), then release the pass-record ring and set status 1, so a started job always ends.
  void DoThreadNormalPrintReadDataProcess();
  void DoThreadNormalPrintReadDataProcess_OffNozzle();
  void DoThreadNormalPrintDataProcess();
  void DoThreadNormalPrintDataProcess_OffNozzle();
  void DoThreadNormalPrintWriteData();
  void DoThreadNormalPrintActionProcess();
  void DoThreadNormalDecryptPrintDataProcess();
  void DoThreadNormalPrintDataProcess_18();
  void DoThreadNormalPrintDataProcess_17();
  void DoThreadNormalPrintWriteData17();
  void DoThreadRotatePRNData_17();
  void DoThreadTestPrintDataProcess();
  void DoThreadTestPrintActionProcess();
  void DoThreadBidirectionPrintDataProcess();
  void DoThreadBidirectionPrintActionProcess();
  // The board's turn-around operations of a rotary job (job/rotary_threads.cpp): the mode (head-board
  // register 4130), the print start in raster units (4131), the media axis armed to start on the X
  // raster. Each the board's result; 0 when not connected.
  int POCSetTurnAroundMode17(int nMode);
  int POCSetTurnAroundPrintStartPosition17(std::uint32_t dwPosition);
  int POCMotoYUseXRasterStart17();
  // Rotary job state (job/rotary_threads.cpp). Layers started by the action side (1 when a job
  // begins; the action thread raises it, the rotary threads wait on it); blocks the process thread put
  // into the pass-data ring (the blocks sent are the write thread's m_nPassesWritten); positions sent
  // (the action side's dwCurWriteHardBoardColumn) and bytes sent. All reset by the job start.
  std::atomic<std::int32_t> m_nTurnAroundLayer{1};
  std::atomic<std::int32_t> m_nRotateBlockCount{0};
  std::atomic<std::uint32_t> m_dwRotatePositionsSent{0};
  std::atomic<std::uint64_t> m_qwRotateBytesSent{0};
  // Sends length bytes to the board ring in pieces of at most dwPiece, each only while more than
  // 0x1100000 bytes are free there (else dwNoRoomMs and again; a pointer that cannot be read counts as
  // no room), dwAfterMs after each piece. A failed piece is sent again after the status test; the fifth
  // failure in a row gives kFailed (the caller posts 10008). kStopped on status 1, 4 or 5 after the
  // cancel routine. Not connected: kSent at once.
  enum class BulkResult { kSent, kStopped, kFailed };
  BulkResult POCWriteBulkWithRoom(const std::uint8_t* pData, std::uint64_t qwLength, std::uint32_t dwPiece,
                                  std::uint32_t dwNoRoomMs, std::uint32_t dwAfterMs);

  // --- UV lamps (job/uv_lamps.cpp; the positions in job/uv_light_range_manager.h, the choice in
  // job/uv_lamp_rules.h). Board forwards: 0 and nothing sent when not connected, else 1.
  int POCSetUVLightSwitch(std::uint32_t dwLeftOn, std::uint32_t dwLeftOff, std::uint32_t dwRightOn,
                          std::uint32_t dwRightOff);
  int POCSetLeftUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff);
  int POCSetRightUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff);  // the right lamp's own registers
  // Switches both lamps off, then lights those the move direction (wDirection of the record: 1 toward
  // the end side) and the layer kind allow, at the manager's positions. Nothing without bUVLightEnalbe.
  void POCOpenUVLightChoose(std::uint16_t wDirection, std::uint32_t dwLayerKind);
  // The curing passes after the last pass: 1 done (or not connected), 0 stopped by status 1, 4 or 5
  // (after the cancel clean-up). Origin and end are carriage positions in X pulses.
  int POCPrintFinishUVHot(int nOriginPosition, int nEndPosition, int nPassDirection, int nMediaDirection);

  // --- Pause, resume and cancel (job/pause_cancel.cpp). Run on the action thread (or the write
  // thread's board-data wait) while the operator's thread sets the status.
  // Makes the machine safe and parks the carriage: 1; 10054 when the Z axis must be lifted on machine
  // type 17 away from the ready position (Z then stays, the rotary axis is not stopped).
  int POCPausePrint();
  int POCResumePrint();  // restores what the pause changed; 1
  // The machine-specific clean-up of a stopped job (outputs only, no motor, no ring).
  void POCCallBackCancelPrinting();
  // The carriage raster read by the pause; the resume returns there (action thread only).
  std::atomic<std::int32_t> m_nPauseXRaster{0};
  // The begin command's spitting is left out (set by the action thread, read by the begin command);
  // the cancel clean-up clears it.
  std::atomic<std::int32_t> m_bSkipFlashBeforePrint{0};

  // --- Pass rings and their blocks (job/pass_records.cpp, job/pass_rings.cpp).
  // Reads one record in ring form into pRecord (its array valid for the channel count); the caller has
  // taken the header. A released ring leaves the record as it was.
  void ReadPrintParamBufferPoolManager(__PARAMS_PASS_INFO* pRecord);
  // Two records with zeroed arrays of nChannels ints into *ppFirst and *ppSecond: 1; 0 with nothing
  // allocated when *ppFirst is already set or memory runs out.
  int POCRequestParamsPassInfoMemory(int nChannels, __PARAMS_PASS_INFO** ppFirst,
                                     __PARAMS_PASS_INFO** ppSecond);
  void POCFreeParamsPassInfoMemory(__PARAMS_PASS_INFO* pFirst, __PARAMS_PASS_INFO* pSecond);
  // Builds the BEGIN record into pRecord (cleared first) and writes it; 1 written (pbOneDirection 1
  // when the direction mode is not 2), 0 when the printer status became 1, 4 or 5 first.
  int POCGenerateBeginPrintingParameters(__PARAMS_PASS_INFO* pRecord, std::uint32_t dwFCBStartPos,
                                         std::uint32_t dwFCBEdgeBegin, double dbPrintWidthMM,
                                         std::uint32_t dwFCBBackPrintEndPos, int nFirstDirection,
                                         int nDirectionMode, std::uint32_t dwRingLimit, int* pbOneDirection);
  // The record writer: waits in 20 ms steps until header and record fit below dwRingLimit unread bytes,
  // then writes both. 0, after POCCallBackCancelPrinting, when the status is 1, 4 or 5 (or the object
  // shuts down) first.
  int POCWritePassParamBlock(const __PARAMS_PASS_INFO* pRecord, std::uint32_t dwRingLimit);
  // The data writer: waits in 50 ms steps until the block fits the pass-data ring beside the data not
  // yet printed (m_ullPrintedDataBytes), then writes the header (pass count, board ring address, the
  // length raised to the transfer unit) and the data, zero-padded. 0 when the status is 1, 4 or 5 (or
  // the object shuts down) first. pdwBoardAddress, when given, gets the block's board address;
  // nPassNumber, when not negative, is the header's pass count (a block written after its pass).
  // pdwSum, when given, is the block's word sum (BlockWordSum), for the write thread to take.
  int POCWritePassDataBlock(const void* pData, std::uint32_t dwBytes, std::uint32_t* pdwBoardAddress,
                            int nPassNumber = -1, const std::uint32_t* pdwSum = nullptr);
  // POCWritePassDataBlock of a pass that ProcessingWriteBoardData lays out from pDirOut (regions of
  // nColumns) straight into the ring, where header, layout and padding lie before the ring's end; its
  // sum is queued as pdwSum's. 1 when written, 0 as POCWritePassDataBlock, -1 when the block is left
  // to the copying path (it would wrap, a length of 0 or beyond the job's pass, a layout refused, a
  // cancelled ring).
  int POCLayOutPassDataBlock(const std::uint8_t* pDirOut, int nColumns, std::uint32_t dwBytes,
                             int nPassNumber);
  // The data writers' wait for room beside the data not yet printed; false when the job stops first.
  bool WaitForPassDataRoom(std::uint64_t qwLength);
  __PASS_DATA_HEADER PassDataHeader(int nPassNumber, std::uint64_t qwLength) const;
  // Where the board places the next pass-data block.
  std::uint32_t POCPassDataBoardAddress() const;
  // The readers: wait in 50 ms steps for a whole header, then for its body. kStopped on status 1, 4 or
  // 5, the shutdown, or when the writer's exit flag is 1 with no whole block left; kBadBlock for a
  // magic other than 0x1111, a record of another size or data longer than dwCapacity (the caller
  // ends the job with 10011).
  // With pdwSum, the data's word sum (job_thread_rules.h).
  corvane::job::RingRead POCReadPassDataBlock(__PASS_DATA_HEADER* pHeader, std::uint8_t* pData,
                                              std::uint32_t dwCapacity,
                                              const std::atomic<std::int32_t>* pWriterExit,
                                              std::uint32_t* pdwSum = nullptr);
  // POCReadPassDataBlock without the copy: pView shows the block's bytes where they lie in the ring,
  // which keeps them until m_PassDataPool.DataRelease(pHeader->dwLength) (a block of 0 bytes holds
  // nothing).
  corvane::job::RingRead POCPeekPassDataBlock(__PASS_DATA_HEADER* pHeader, CBufferPoolManager::InPlace* pView,
                                              std::uint32_t dwCapacity,
                                              const std::atomic<std::int32_t>* pWriterExit);
  corvane::job::RingRead POCReadPassParamBlock(__PARAMS_PASS_INFO* pRecord,
                                               const std::atomic<std::int32_t>* pWriterExit);

  // --- Pass geometry (job/pass_geometry.cpp): the job values turned into the line and byte model of a
  // pass (rules in job/pass_geometry.h).
  void POCCalculateHorCombin(std::uint32_t* pdwCombin, std::uint32_t* pdwPassDivisor, int* pnDivisorOverride);
  void POCCalculatePrintDataLine(std::uint32_t dwPassDivisor, int* pnStepLines, int* pnFeatherLines,
                                 std::uint32_t* pdwPassLines, std::uint32_t* pdwNozzleRows, int* pnPartLines,
                                 int* pnPartStep, int* pnPartFeatherLines, std::uint32_t* pdwPartPassLines);
  void POCCalculateSourceWidth(int nSourceBits, std::uint32_t* pdwWidth, std::uint32_t* pdwRowBytes);
  void POCCalculatePartColorInfo(int nDotBits, std::uint32_t dwWidth, int* pnNozzleRows,
                                 std::uint32_t* pdwWidth, std::uint32_t* pdwRowBytes,
                                 std::uint32_t* pdwRowsPerHead, std::uint32_t* pdwPassSize,
                                 std::uint32_t* pdwWidth2);
  void POCCalculateColorBarInfo(int nDotBits, std::uint32_t dwWidthWithoutBar, std::uint32_t dwMultiple,
                                int nNozzleRows, std::uint32_t* pdwWidth, std::uint32_t* pdwRowBytes,
                                std::uint32_t* pdwPassSize);
  // Allocates the bit buffer (new[], the caller delete[]s it) when the dots are widened; always 1.
  int POCCalculateBitTransformationBuff(int nDotBits, std::uint32_t dwPassSize, std::uint32_t dwWidth,
                                        std::uint8_t** ppbyBitBuffer, std::uint8_t** ppbyData);
  void POCCalculateSetpBase(int nBaseStep, double* pdbStepPulses);
  void POCCalculatePrintEdge(std::uint32_t dwWidthPixels, std::uint32_t dwFCBEdgeBegin,
                             std::uint32_t dwFCBStartPos, std::uint32_t dwFCBBackPrintEndPos,
                             std::uint32_t dwFCBBackPrintEdgeBegin, double* pdbRunWidthMM, double* pdbStartMM,
                             double* pdbEnd, std::uint32_t* pdwDataStart, std::uint32_t* pdwDataEnd);
  void POCCalculateStartLine(std::uint32_t dwPassLines, int nFeatherLines, std::uint32_t* pdwLeadIn,
                             std::uint32_t* pdwReadLine, std::int64_t* pllPartLeadIn, const int* pnPartLines,
                             const int* pnPartCount, std::uint32_t* pdwPartReadLine);
  void POCCalculateVerInterpolationNum(int nPassCount, int* pnInterpolation);
  int POCIsUpdataStartLineMode(int bWhiteOn, std::uint16_t wRepeatMode, int nLayerRuns, int nWhiteRepeat,
                               int nVarnishRepeat, int nSubBlock, int nPlanIndex, int nStepIndex);
  void POCUpdataStartLine(int nMode, int nStepLines, std::uint32_t* pdwReadLine, std::uint32_t* pdwLeadIn,
                          std::int64_t* pllPartLeadIn, const int* pnPartStep, std::uint32_t* pdwPartReadLine);
  void POCClearNoPrintData(int nPlanPosition, std::uint8_t* pbyPass, std::uint32_t dwRowBytes,
                           std::uint32_t dwRowsPerChannel, std::uint32_t dwWidth);
  void POCDotTransformationProcess(int nDotBits, std::uint32_t dwPassSize, int nRowsPerChannel,
                                   std::uint32_t dwWidth, std::uint32_t dwSourceRowBytes,
                                   std::uint8_t* pbyBitBuffer, std::uint8_t* pbyPass, std::uint8_t* pbyData,
                                   std::uint32_t* pdwRowBytes, int nPassNumber);
  // The geometry rules' view of this object's job values.
  corvane::job::GeometryJob POCGeometryJob();

  // --- The read, process and write threads of a normal job (job/read_thread.cpp,
  // job/process_thread.cpp, job/write_thread.cpp; their decisions in job/job_thread_rules.h).
  // POCCalculateWhitePrintCount: the job's white-ink layer values (out pointers may be null).
  void POCCalculateWhitePrintCount(int* pbWhiteOn, int* pnWhiteType, int* pnWhiteRepeat, int* pnVarnishRepeat,
                                   int* pnLayerRuns);
  // The block rule over the caller's own counters: whether the block completes its pass; the
  // counters advanced (1 when the block completed); the plan position whose inks the block prints.
  int POCIsPassAdd(int nSubBlock, int nPlanIndex, int nStepIndex);
  int POCCalculateWillWritePass(int* pnSubBlock, int* pnPlanIndex, int* pnStepIndex);
  int POCCalculateReadColorPrintCount(int nSubBlock, int nPlanIndex, int nStepIndex);
  // 0 while a resumed job is below its resume pass (unless the Y-margin feature is on), else 1.
  int POCIsCurProcessData();
  // Blank and skip of the pass (the whole-pass test only where it decides).
  void POCCalculateJumpWhite(int bReadBlank, int bLeading, int nJumpWhiteMode, std::uint32_t dwRowBytes,
                             std::uint32_t dwNozzleRows, const std::uint8_t* pbyPass, int* pbBlank,
                             int* pbSkip);
  // The inks of the pass being processed (1, 2 or 3).
  int POCGetCurPrintColor();
  // The PRINT record of an uncropped pass, written, and its data arranged into pbyBoard; the block's
  // length through pdwLength. Arguments in the order of the job's description.
  void POCSetProcessNormalDataParam(std::uint8_t* pbyBoard, const std::uint8_t* pbyPass,
                                    double dbPrintWidthMM, int nDirection, std::uint32_t dwDataStart1,
                                    std::uint32_t dwDataStart0, int nDataOffset, int nWidthDivisor,
                                    std::uint32_t dwDataWidth, __PARAMS_PASS_INFO* pRecord, double dbYOffset,
                                    int bOneDirection, int nWhiteRepeat, int nVarnishRepeat, int nPlanIndex,
                                    int nStepIndex, int nSubBlock, int nLayerRuns, std::uint32_t* pdwLength,
                                    double dbYStep, int* pnYMoveState, int bPreviousComplete);
  // The PRINT writer of horizontal skip-blank: cropped passes, the deferred record, blank passes.
  void POCSetProcessJumpWhiteDataAndParam(std::uint8_t* pbyBoard, const std::uint8_t* pbyPass, int bForceSkip,
                                          std::uint32_t dwLeft, std::uint32_t dwRight, std::uint32_t dwWidth,
                                          int* pbRunPending, double* pdbYSum1, double* pdbYSum2,
                                          double dbYOffset, double dbYStep, int nDirection, int* pbDeferred,
                                          std::uint32_t dwDataStart1, std::uint32_t dwDataStart0,
                                          int nDataOffset, std::uint32_t dwHorCombin, double dbPrintWidthMM,
                                          __PARAMS_PASS_INFO* pDeferred, __PARAMS_PASS_INFO* pRecord,
                                          int bOneDirection, int nWhiteRepeat, int nVarnishRepeat,
                                          int nPlanIndex, int nStepIndex, int nSubBlock, int nLayerRuns,
                                          std::uint32_t* pdwLength, int bComplete, int* pbPassHeld,
                                          int* pnSkipped, int* pnYMoveState, int bPreviousComplete);
  // A skip-blank run: IN_JUMPWHITE, the SMALL_JUMPWHITE records (mode 2 one summed, else one per
  // queued move), OUT_JUMPWHITE; then the run's books are cleared.
  void POCWriteJumpWhiteInFormation(int* pbRunPending, int nChannels, __PARAMS_PASS_INFO* pRecord,
                                    std::uint32_t dwRingLimit, double* pdbYSum1, double* pdbYSum2,
                                    int* pnSkipped, const __PARAMS_PASS_INFO* pLastPrinted, int nSubBlock);
  // One block to the board with length and sum read back; the last attempt's result (1 when none
  // was made). Five failures of one kind in a row post 10008, 10045 or 10046 and set status 4.
  int POCWriteDataToBoard(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t dwAddress,
                          std::uint16_t wSubBlock);
  // The action thread's wait for the block it prints: 1 once the board holds it, 0 after the cancel
  // routine.
  int POCWaitWriteDataToBoard(std::uint32_t dwIgnored, std::uint32_t dwSubBlock);

  // The hand-over between the read and the process thread: the read thread fills its own pass and
  // swaps it with the hand-over pass while delivered equals consumed, then raises delivered
  // (release); the process thread swaps the hand-over pass with its own while delivered is above
  // consumed and raises consumed (nProcessedPasses) once the block completes its pass. The blank
  // flag is written before delivered. The job start resets the counters; the read thread allocates
  // the passes, the process thread frees them once the read thread has ended.
  std::unique_ptr<std::uint8_t[]> m_pbyHandOverPass;
  // The job threads' large buffers, handed back at a job's end for the next job's threads.
  hugepages::Kept m_KeptJobBuffers;
  std::atomic<std::int32_t> m_nPassesDelivered{0};
  std::atomic<std::int32_t> m_bHandOverBlank{0};
  // Wakes the hand-over waits (YieldUntil) after each change of the two counters or of the two
  // threads' exit flags; the waits test the job's status at every step of the process clock too.
  std::mutex m_HandOverMutex;
  std::condition_variable m_HandOverCv;
  void NotifyHandOver();
  // Passes the process thread has produced (read by the write thread), and 1 once its END record is in
  // the ring (process thread; write thread).
  std::atomic<std::int32_t> m_nPassesProduced{0};
  std::atomic<std::int32_t> m_bProcessDone{0};
  // Per block in ring order, as the process thread counted it: whether it completed its pass and the
  // sub-block counter after it. The write thread takes one per block it counts, so both count the
  // same blocks across layer runs (process thread; write thread).
  struct BlockBook {
    bool completes = true;
    std::int32_t subBlockAfter = 0;
  };
  std::mutex m_BlockBooksMutex;  // protects m_qBlockBooks and m_qBlockSums
  std::deque<BlockBook> m_qBlockBooks;
  void PushBlockBook(BlockBook book);
  bool TakeBlockBook(BlockBook& book);
  // Word sums of blocks, taken as they were written into the pass-data ring, by the ring's byte count
  // at their header (block writer; write thread).
  std::deque<std::pair<std::uint64_t, std::uint32_t>> m_qBlockSums;
  bool TakeBlockSum(std::uint64_t qwAt, std::uint32_t& dwSum);
  // Passes whose data the write thread has delivered, and the index of its next block of a pass sent
  // in several blocks (write thread; action thread).
  std::atomic<std::int32_t> m_nPassesWritten{0};
  std::atomic<std::int32_t> m_nSubBlockWritten{0};
  // Per job thread, the microseconds of real time it spent working (not waiting); the benchmark
  // reads them after the job.
  std::atomic<std::uint64_t> m_qwReadBusyUs{0}, m_qwProcessBusyUs{0}, m_qwWriteBusyUs{0};
  std::atomic<std::uint64_t> m_qwProcessWriterBusyUs{0};  // the process thread's block writer

  // --- Job state the job threads share. Each is written by the thread named and polled by others.
  // 1 once the action thread printed the job's first pass; 0 from the job start (job start, action).
  std::atomic<std::int32_t> m_bFirstPassPrinted{0};
  // 1 from the job start until the action thread ends (job start, action).
  std::atomic<std::int32_t> m_bJobActive{0};
  // The last printed pass of the job (action thread; write thread and main program read).
  std::atomic<std::int32_t> m_nPrintedPass{0};
  // The passes whose print command waited for data once the job's first pass was printed, by cause:
  // the block in the pass-data ring but not yet on the board (held at the write-enable gate or still
  // in its transfer), or a ring empty (the pass's record or block not processed yet); and the write
  // thread's lead in passes over the action thread at each pass start after the first. Reset when the
  // action thread starts, logged at its end (action thread; tests and the benchmark read them).
  struct DataWaits {
    std::int32_t gateWaits = 0, ringWaits = 0;
    std::uint64_t waitMs = 0;  // process-clock ms the waits took
    std::int32_t leadMin = 0, leadMax = 0, leadSamples = 0;
    double leadMean = 0;
  };
  DataWaits JobDataWaits() const;
  std::atomic<std::int32_t> m_nDataWaitsGate{0}, m_nDataWaitsRing{0};
  std::atomic<std::uint64_t> m_qwDataWaitMs{0};
  std::atomic<std::int32_t> m_nLeadMin{0}, m_nLeadMax{0}, m_nLeadSamples{0};
  std::atomic<std::int64_t> m_llLeadSum{0};
  // The action thread's pass counter of a type-17 job (action thread; the PRINT writer restarts the
  // pass-data ring unless it is 1).
  std::atomic<std::int32_t> m_nType17PassCounter{0};
  // 1 while a Y reposition before print runs (set by its starter, cleared by the thread).
  std::atomic<std::int32_t> m_bYRepositionBeforePrintBusy{0};
  // The ink marks of the pass being processed (process thread; the record's ink choice and the lamps).
  std::atomic<std::int32_t> m_bPassColorInk{0}, m_bPassWhiteInk{0}, m_bPassVarnishInk{0};
  std::atomic<std::uint32_t> m_dwPassInkBits{0};  // 1 colour or white, 2 varnish
  // The error code of the last refused job start (0: none), and the type-17 turn-around mode its width
  // check chose (job start thread).
  std::atomic<std::uint32_t> m_dwJobStartError{0};
  std::int32_t m_nTurnAroundMode = 0;
  // The last part's step lines of a pass split in parts (nPassStepRows holds the first part's).
  std::int32_t m_nLastPartStepRows = 0;
  // Per channel, the cone job's horizontal offsets (type 17, shape mode 1); made at the first such job.
  std::unique_ptr<std::int32_t[]> m_pnConeChannelHorOffset;

 private:
  // Job start steps (job/job_start.cpp).
  struct JobStart;
  bool JobStartIdle();
  bool JobStartTakeOver(JobStart& js);
  bool JobStartChecks(JobStart& js);
  bool JobStartRings(JobStart& js);
  void JobStartRecordAndOpen(JobStart& js);
  bool JobStartThreads();
  int JobStartRefuse(JobStart& js, std::uint32_t dwCode,
                     corvane::job::ColourForm form = corvane::job::ColourForm::kFits);
  int JobStartExit(JobStart& js);
  CThornbyVirtual* Statistics(const char* szOperation);
  // Status 1, 4 or 5, or the object shuts down: every job wait ends.
  bool JobStopped();

 public:
  // A job thread's verdict at its end: its code with status 4, or the clear of a thread that ended
  // with the job still running. One lock for both, so no clear lands between a code and its 4.
  void JobStopWithError(std::uint32_t dwCode);
  void JobClearErrorUnlessStopped();

 private:
  std::mutex m_JobVerdictLock;  // protects the pair of last error and status 4 at a job thread's end
  // The job threads' counters back to their start, before the threads of a job run.
  void ResetJobThreadCounters();
  // Thread steps (job/read_thread.cpp, job/process_thread.cpp, job/write_thread.cpp).
  struct ReadThread;
  struct ProcessThread;
  struct WriteThread;
  bool ReadSetUp(ReadThread& t);
  bool ReadWaitForData(ReadThread& t);
  bool ReadPass(ReadThread& t);
  bool ReadHandOver(ReadThread& t);
  bool ReadAdvance(ReadThread& t);
  void ReadEnd(ReadThread& t);
  bool ReadOffNozzleProcess(ReadThread& t);
  bool ProcessSetUp(ProcessThread& t);
  // The loop every process thread runs: the shared set-up, then its own; per pass the shared take and
  // process steps, then its own, until it is done or the job stops (a stop runs the cancel clean-up).
  // A fault ends it with the data-thread code. Defined in job/process_thread_state.h.
  template <typename SetUp, typename Step>
  void RunProcessLoop(ProcessThread& t, const char* szThread, SetUp ownSetUp, Step ownStep);
  bool ProcessTakePass(ProcessThread& t);
  bool ProcessPass(ProcessThread& t);
  bool ProcessRecordAndData(ProcessThread& t);
  bool ProcessLayerRunEnd(ProcessThread& t, bool& bDone);
  BlockBook NextBlockBook(const ProcessThread& t) const;
  void ProcessEnd(ProcessThread& t);
  // The decrypt-mode data thread's steps (job/decrypt_thread.cpp).
  struct DecryptThread;
  bool DecryptHandOver(DecryptThread& d);
  bool DecryptLayerEnd(DecryptThread& d, bool& bDone);
  // The END record with the thread's direction, then the data-finished flag (decrypt and bidirectional
  // threads).
  bool ProcessWriteEnd(ProcessThread& t);
  // The bidirectional test pair's steps (job/bidirection_threads.cpp); the job start's thread set is
  // theirs while m_bBidirectionJobStart is set (job start thread only).
  struct BidirectionThread;
  bool BidirectionRead(BidirectionThread& b);
  void BidirectionTakePass(BidirectionThread& b, int nPass);
  bool m_bBidirectionJobStart = false;
  // The rotary process thread's steps (job/rotary_threads.cpp).
  struct RotaryThread;
  bool RotarySetUp(RotaryThread& r);
  bool RotaryPlacePass(RotaryThread& r);
  bool RotaryEmitHalf(RotaryThread& r, int nHalf);
  bool RotaryLayerEnd(RotaryThread& r, bool& bDone);
  // The type-18 process thread's steps (job/type18_thread.cpp).
  struct Type18Thread;
  bool Type18SetUp(Type18Thread& d);
  bool Type18Pass(Type18Thread& d);
  bool Type18WriteChunks(Type18Thread& d);
  void RunProcessThread(bool bOffNozzle);
  void RunReadThread(bool bOffNozzle);
  bool WriteResumeSkip(WriteThread& t, bool& bSkip);
  // A block's transfer with its sum already taken.
  int WriteBlockToBoard(const std::uint8_t* pData, std::uint32_t dwLength, std::uint32_t dwAddress,
                        std::uint16_t wSubBlock, std::uint32_t dwSum);
  void DumpBlock(const std::uint8_t* pData, std::uint32_t dwLength, std::uint16_t wSubBlock);
  // A job thread's wait for a condition of the other side, woken by NotifyHandOver: false when the job
  // stops first.
  bool YieldUntil(const std::function<bool()>& ready);
  // The rotation thread's work: 0, or the code it stops the job with (job/rotate_prn.cpp).
  std::uint32_t RotatePrintFile();

 public:
  // The pass geometry the read and the process thread take at their start, by the geometry
  // functions in their order, and the buffer both hand a pass over in.
  struct PassShape {
    std::uint32_t combin = 1, passDivisor = 1;
    int divisorOverride = 0;
    int stepLines = 0, featherLines = 0;
    std::uint32_t passLines = 0, nozzleRows = 0;
    int partLines[4] = {}, partStep[4] = {}, partFeather[4] = {};
    std::uint32_t partPassLines[4] = {};
    std::uint32_t sourceWidth = 0, sourceRowBytes = 0;
    int rows = 0;
    std::uint32_t width = 0, rowBytes = 0, rowsPerHead = 0, passSize = 0, width2 = 0;
    std::uint32_t barWidth = 0, barRowBytes = 0, barPassSize = 0;
    dataproc::PassGeometry g;
    std::uint32_t outPixels = 0;  // the pass processor's output columns (with the colour bar)
    std::uint32_t slotCount = 0, slotRowBytes = 0;
    std::uint64_t slotBlock = 0;
    std::uint64_t passBytes = 0;  // a pass as read (with the off-nozzle twin: its slots)
  };
  // False (logged) when the job values give no pass geometry.
  bool JobPassShape(PassShape& s, bool bOffNozzle);

 private:
  // One pass on its way through the pass steps (process thread, off-nozzle read thread).
  struct PassWork {
    std::uint8_t* pass = nullptr;       // as read
    std::uint8_t* data = nullptr;       // after the dot widening (pass itself when none)
    std::uint8_t* bitBuffer = nullptr;  // the widening's output, or null
    void* scratch = nullptr;
    std::uint8_t* barOut = nullptr;
    std::uint8_t** slots = nullptr;
    std::uint32_t passBytes = 0, rowBytes = 0, sourceRowBytes = 0, barRowBytes = 0, lineBytes = 0;
    std::uint32_t width = 0, barWidth = 0;
    int rows = 0, plan = 0, passNumber = 0, reverse = 0, firstLineShift = 0;
    std::int64_t stepBase = 0;
    bool whiteOn = false;
    std::uint32_t OutPixels(bool bar) const { return bar ? barWidth : width; }
  };
  void PassInks(const PassWork& w);
  void PassDots(PassWork& w);
  // The head split and ink statistics spread over run's shares when it is given.
  int PassSlots(const PassWork& w, const ShareRunner* run = nullptr);
  corvane::job::BlockRuleJob BlockRuleJobOf(const corvane::job::LayerValues& layers) const;
  corvane::job::LayerValues JobLayerValues();
  corvane::job::ResumeState JobResumeState() const;
  // bYMove and nYMovePulse of a PRINT record.
  void SetRecordYMove(__PARAMS_PASS_INFO& r, const corvane::job::BlockRuleJob& rule,
                      const corvane::job::BlockCounters& b, double dbYOffset, double dbYStep,
                      int* pnYMoveState);
  // The board columns of a pass's direction output (process thread).
  std::int64_t m_nRegionColumns = 0;
  // Whether an uncropped PRINT block's data is the board layout of its direction output.
  bool JobLaysOutBoard() const;
  // The media moves queued by skip-blank mode 1 (process thread only).
  std::deque<std::int32_t> m_qJumpWhiteYMoves;
  // Set once a cropped pass met an origin side other than 0 or 1 in the current job.
  std::atomic<bool> m_bOriginPosLogged{false};
  // The scripted action body (neighbour_stubs.cpp).
  void ActionBodyStub(const char* szName);
  // The action thread's steps (job/action_thread.cpp: start, loop, end command, final media run, exit;
  // job/action_begin.cpp, job/action_print.cpp, job/action_skip.cpp; job/job_parking.cpp; rules in
  // job/action_rules.h). A command answers whether the loop reads the next record, runs the command
  // again with the same record (a transient failure) or leaves.
  struct ActionThread;
  enum class ActionStep { kNext, kAgain, kLeave };
  // The bidirectional test action thread's own loop, end command and exit (job/bidirection_threads.cpp).
  void BidirectionActionLoop(ActionThread& t);
  ActionStep BidirectionActionEnd(ActionThread& t);
  void BidirectionActionExit(ActionThread& t);
  bool ActionStart(ActionThread& t);
  // Shared by the normal, test and bidirectional action threads (job/action_thread.cpp).
  void RunActionGuarded(const char* szWhat, ActionThread& t, const std::function<bool()>& start,
                        const std::function<void()>& loop, const std::function<void()>& exit);
  bool ActionNextRecord(ActionThread& t);
  // The books of JobDataWaits (job/action_thread.cpp).
  void ActionResetDataWaits();
  void ActionSampleLead();
  void ActionCountDataWait(bool bInRing, std::uint64_t qwMs);
  __PRINT_PARAM PassPrintParam(const __PARAMS_PASS_INFO& r);
  bool ActionAllocChannels(ActionThread& t);
  void ActionExitVerdict(const ActionThread& t);
  void ActionReleaseRing();
  void ActionLoop(ActionThread& t);
  bool ActionWaitShortBreak(ActionThread& t);
  ActionStep ActionCommand(ActionThread& t);
  ActionStep ActionEnd(ActionThread& t);
  void ActionFinalMediaRun(ActionThread& t);
  void ActionExit(ActionThread& t);
  ActionStep ActionBegin(ActionThread& t);
  void ActionBeginPreparation(ActionThread& t);
  ActionStep ActionBeginFirstMove(ActionThread& t);
  void ActionBeginRotarySetUp();
  ActionStep ActionPrint(ActionThread& t);
  bool ActionPause();
  ActionStep ActionStartCheck(ActionThread& t, const __PRINT_PARAM& param);
  ActionStep ActionPrintingMove(ActionThread& t, double& dbSpeedMM);
  ActionStep ActionCompletionWait(ActionThread& t);
  void ActionRotaryStart(ActionThread& t);
  ActionStep ActionRotaryCompletionWait(ActionThread& t);
  ActionStep ActionType18Pass(ActionThread& t);
  ActionStep ActionOpticalCheck(ActionThread& t);
  void ActionReturn(ActionThread& t);
  ActionStep ActionSmallJumpWhite(ActionThread& t);
  void ActionInJumpWhite();
  void ActionOutJumpWhite(ActionThread& t);
  ActionStep ActionWhiteInkReturn(ActionThread& t);
  // The test-print threads' steps (job/test_data_thread.cpp; job/test_action_thread.cpp and
  // job/test_print_command.cpp, state in job/test_action_thread.h, rules in job/test_action_rules.h).
  bool TestDataRecordAndBlock(ProcessThread& t);
  bool TestDataEnd(ProcessThread& t, bool& bDone);
  struct TestActionThread;
  bool TestActionStart(TestActionThread& t);
  void TestActionLoop(TestActionThread& t);
  ActionStep TestActionBegin(TestActionThread& t);
  void TestActionRotarySetUp(TestActionThread& t, std::int64_t llPulse);
  void TestActionEnd(TestActionThread& t);
  void TestActionFinalMediaRun();
  void TestActionExit(TestActionThread& t);
  ActionStep TestActionPrint(TestActionThread& t);
  bool TestWaitForData();
  ActionStep TestCompletionWait(TestActionThread& t, std::uint32_t dwSpeed);
  void TestStepMove(TestActionThread& t, bool bAfter);
  void TestCarriageReturn(TestActionThread& t);
  void JobParking(ActionThread& t);
  void JobParkCarriage(ActionThread& t, bool bDue);
  void JobParkByMachine(ActionThread& t, bool bDue);
  void JobBottleRowSwitch(ActionThread& t);
  void JobBottleRowReset();
  void JobType8EndMove();
  void RowSwitchOutputs(int bOn);
  // Status 1, 4 or 5 (or the object shuts down): the cancel clean-up has run.
  bool ActionStopped();
  bool ActionRunAgain() const;  // a link break, or a short break seen since the command began
  // The job's progress in percent (the record's fPrintProgress, m_fPrintProgress), and its byte.
  void SetPrintProgress(float fPercent);
  float PrintProgress();
  // Set once the missing statistics plug-in was logged; once a plan index outside the layer plan was
  // logged in the current job.
  std::atomic<bool> m_bStatisticsMissingLogged{false};
  std::atomic<bool> m_bPlanIndexLogged{false};

 public:
  // ======================================================================================
  // ===== Motion (drive/motion/)
  // ======================================================================================
  // --- Motor primitives (motion/motor_primitives.cpp, rules in motion/motor_rules.h). Motors: 0 X,
  // 1 media (the scraping block when nMotoYUseMode is 1, its run count too), 2 ink stack, 3 scraper,
  // 4 Z. Without a connection every operation returns at once: runs and waits 0, the two
  // predicates 0 (1 for a motor above 4).
  int POCIsMotorStop(std::uint32_t dwMotor);          // 1 stopped; 0 running or not readable
  int POCIsMotorStopForLimit(std::uint32_t dwMotor);  // 1 when its last run ended at a limit
  int POCStopMotor(std::uint32_t dwMotor, int nTag);  // 0; the tag shows in the media motor's log line
  // 0 stopped (or the link is gone); 10002 when it did not stop in time (it is then stopped) or an
  // ink-stack wait meets a pending jog stop. Returned, not posted.
  int POCWaitMotoStop(std::uint32_t dwMotor, std::uint32_t dwSeconds);
  // 0 started; 10004 still running (nothing sent); 10005 the board refused the run; 10053 (X, and Y on
  // machine type 17) the collision input: lamps off, no move, posted by the carriage run only. Speed
  // and ramp 0 take the configured values; bounded lengths get 2 pulses more.
  int POCMotorXRunLen(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint32_t dwSpeed,
                      std::uint16_t wRamp, int bHold);
  int POCMotorYRunLen(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint32_t dwSpeed,
                      std::uint16_t wRamp, int bHold, int nSpare);
  // A run downward on the board with bMonitor 1 (or nAltimetryShowEnable) lights the height output
  // and starts the Z monitor.
  int POCMotorZRunLen(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint32_t dwSpeed,
                      std::uint16_t wRamp, int bMonitor, int bHold);
  int POCMotorInkStackRunLen(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint32_t dwSpeed,
                             std::uint16_t wRamp);
  int POCMotorScrapingRunLen(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint32_t dwSpeed,
                             std::uint16_t wRamp);
  // The pulses of each motor's last run, written while connected; 0 always.
  int POCMotorXGetRunCount(std::uint32_t* pdwCount);
  int POCMotorYGetRunCount(std::uint32_t* pdwCount);
  int POCMotorZGetRunCount(std::uint32_t* pdwCount);
  int POCMotorInkStackGetRunCount(std::uint32_t* pdwCount);
  int POCMotorScrapingGetRunCount(std::uint32_t* pdwCount);
  // Positions: 1 read; 0 not connected or the board read failed.
  int POCGetXRasterPosition(std::int32_t* pRaster);  // 0 when not connected
  int POCGetCurXPositionPulse(std::int32_t* pPulse);
  int POCGetCurYPositionPulse(std::int32_t* pPulse);
  int POCSetCurYPositionPulse(std::int32_t nPulse);
  int POCGetCurZPositionPulse(std::int32_t* pPulse);  // negated with Z polarity 1 or 4
  int POCSetCurZPositionPulse(std::int32_t nPulse);
  int POCGetZLimitStatus(std::uint8_t* pbyFirst, std::uint8_t* pbySecond);

  // The Z board selector (m_wZBoardSelect) is the base's m_wZMotorLocation.
  // Logical direction of the last Z run requested; Z runs write it, the Z monitor reads it.
  std::atomic<std::int32_t> m_nLastZDirection{0};
  // 1 from a watched Z run's start until its monitor ends; Z runs set it, the monitor clears it.
  std::atomic<std::int32_t> m_bZMonitorRunning{0};
  // Set by the jog stops (UI thread); every waiting thread reads it: an ink-stack wait gives up.
  std::atomic<std::int32_t> m_bJogStopPending{0};
  // 1 while no media homing runs; the homing thread clears and sets it, the end signal waits on it.
  std::atomic<std::int32_t> m_bYRepositionExit{1};

  // --- Moves around the passes and to stored positions (motion/positioning_moves.cpp, rules in
  // motion/motion_rules.h). Every poll "until it stands" also ends when the board no longer answers.
  // The media advance of one pass: stepPulses, runPaper and step are the pass record's nYMovePulse,
  // bYMove and dbYOffsetPulse; mode is bIsPrintEndAutoRunPaper, handed to the run as its hold flag.
  // baseStep is accepted and not used. The run's result; 0 when nothing moved.
  int POCPrintRunPaper(int nMode, int nBaseStep, std::int32_t lStepPulses, int* pnHeadYDistances,
                       int bRunPaper, double dbStep, int* pnOddAccumulator, int nDirection);
  void POCPrintbeforeMoveY();
  int POCMovePaperBeforePrint();      // 1 moved, 0 not
  int POCMoveZBeforePrint();          // the Z move's result; 0 off or not connected; 10054 refused
  int POCBeforePrintSpecialAction();  // 0, 1 or 10029
  // 1 at the target (or not connected), 0 still off after retries + 1 moves, 10009 on a fault.
  int POCXMoveToPosition(double dbPositionMM, double dbSpeed, int nTries);
  int POCYMoveToPosition(double dbPositionMM);  // 1; 0 stopped by status 4 or 5 or a lost board
  // The media of a bottle machine: motor is the gear set (1 normal, 2 bottle); with limitOutput the
  // output nSwitchingLimitSignal is on around the move. 1; 10009 on a fault.
  int POCWineBottleYMoveToPosition(double dbPositionMM, int nMotor, int bLimitOutput);
  int POCZMoveToPosition(double dbPositionMM);  // 1 not connected; 0 or a run or wait code; 10054 refused
  void POCLastPassJumpWhiteMoveX(std::uint16_t wDirection, int nOrigin, int nEnd, std::int32_t lOrigin,
                                 std::int32_t lEnd, std::uint32_t dwLastPass);
  std::int32_t POCGetPassPositionOffset(int nAxis);  // in pulses
  int POCSetDoubleSupplyYMotoChoose(int nValue);
  int POCGetDoubleSupplyYMotoChoose();
  int POCUpdataDoubleSupplyYMotoChoose();  // takes and clears the switched mark
  // The layer row (from 1) of a rotary job printed without stopping the carriage; also the white-ink
  // repeat mode of every job (job set-up reads it).
  void POCNotStopCarPrint(int nRow);
  int POCGetWhiteType();
  void POCTestPaterWidth();  // status 27 and the media-width thread

  // --- Hand moves and homing (motion/jog_homing.cpp). Start operations run on the caller's thread,
  // the moves on threads of their own; exit flags are 1 while no such thread runs.
  int POCMoveToLeft();  // 1 accepted (also while a jog thread runs); 0 refused
  int POCMoveToRight();
  int POCStopMoveToLeft();  // 0
  int POCStopMoveToRight();
  int POCMoveToAhead();  // 0 always
  int POCMoveToBackwards();
  int POCStopMoveToAhead();  // 0 stopped or not connected; 1 when the status was no longer 9
  int POCStopMoveToBackwards();
  int POCMoveToUp();  // the Z run's result; 0 refused or nothing to do
  int POCMoveToDown();
  int POCStopMoveToUp();  // 0
  int POCStopMoveToDown();
  int POCYMoveToAhead();  // 0 always
  int POCYMoveToBackwards();
  int POCReposition(int bShowStatus);              // 1 started; 0 not connected or status 16; 10004 moving
  int POCYReposition(int bShowStatus, int nMode);  // 1 started; 0 not connected or status 17; 10004 moving
  int POCZReposition();                            // also 10054 on type 17 away from the ready position
  int POCInitPrintReposition();                    // the X homing of the initialisation thread: 1 or 10054
  int POCYMoveEndPosition();                       // 1 at the end stop; 0 not connected, lost or given up
  std::uint32_t POCGetXProtectPosition();          // the protect limit L, mm

  // Jog and homing flags: exit flags 1 while no such thread runs (its start clears, the thread sets);
  // stop requests 1 until a start clears them (stops and the UI thread set them, threads read them).
  std::atomic<std::int32_t> m_bMoveLeftExit{1}, m_bStopMoveLeft{1};
  std::atomic<std::int32_t> m_bMoveRightExit{1}, m_bStopMoveRight{1};
  std::atomic<std::int32_t> m_bMoveAheadExit{1}, m_bStopMoveAhead{1};
  std::atomic<std::int32_t> m_bMoveBackwardsExit{1}, m_bStopMoveBackwards{1};
  std::atomic<std::int32_t> m_bYMoveAheadExit{1}, m_bYMoveBackwardsExit{1};
  // The homing arguments: written by the start operation before its thread starts, read by it.
  std::atomic<std::int32_t> m_bXRepositionShowStatus{0}, m_bYRepositionShowStatus{0}, m_nYRepositionMode{0};
  // Enables the Y limit watcher; the table moves to the ends clear it while they run.
  std::atomic<std::int32_t> m_bYLimitWatchEnable{1};
  // The media counter stored by the bottle move (bottle move's thread, read by the job start).
  std::atomic<std::int32_t> m_nBottleYPulse{0};
  // Machine type 17: the axial steps of the pass advances so far (action thread).
  std::atomic<std::int64_t> m_llRotateXStepCount{0};
  // The layer row of POCNotStopCarPrint: its layers, its first layer code (2 colour, 1 white, 3
  // varnish) and the two ink-stack values for POC17MotorInkStackRun (action thread).
  std::atomic<std::int32_t> m_bRowColorLayer{0}, m_bRowWhiteLayer{0}, m_bRowVarnishLayer{0};
  std::atomic<std::int32_t> m_nRowFirstLayer{0}, m_nRowInkStackFrom{0}, m_nRowInkStackTo{0};

  // --- Preparations before a job, media width and height measuring (motion/preprint_positioning.cpp,
  // rules in motion/preprint_rules.h). m_bBackPrint and m_nBackPrintMode are the job values
  // bJobBackPrint and nJobBackPrintMode; m_bShutdown is the base's m_bIsExitSoft.
  // On the caller's thread; nothing unless connected and nAltimetryShowEnable is set.
  void POCAltimetry();
  // 1 while a media positioning runs (set by its starter, cleared by the thread or its special
  // variant). m_bZPositioningBusy is the base's m_bIsZPositioning.
  std::atomic<std::int32_t> m_bYPositioningBusy{0};

  // --- Watchers (motion/watchers.cpp). Their running flags m_bYLimitCheckRunning,
  // m_bLimitMovingYRunning and m_bZAxisMoveRunning are the base's m_bIsYLimitSwitchCheck,
  // m_bIsLimitMovingYMotor and m_bIsZAxisMoveMent. The type-12 hand-over word: 0 idle, 1 the Z guard
  // asks for the axis, 2 the action thread has stopped the media and grants it (Z guard writes 0 and 1,
  // the action thread's print command 2).
  std::atomic<std::int32_t> m_nZHandOver{0};

  // --- Motor calibration (motion/calibration.cpp), on the caller's thread. The moves refuse (0,
  // nothing posted) unless the status is 1; a failed wait or run posts its code and gives 0.
  int POCXMotorCalibration(int nPulses, double* pdbRate);
  int POCXMotorCalibrationMoveX(double dbMM);
  int POCXMotorCalibrationXAccount(double dbNominal, double dbMeasured, double* pdbRate);  // 1
  int POCYMotorCalibrationMoveY(double dbMM);
  int POCYMotorCalibrationYAccount(double dbNominal, double dbMeasured, double* pdbRate);  // 1
  int POCZMotorCalibrationMoveZ(double dbMM);  // 1 started, without waiting for the move
  int POCZMotorCalibrationZAccount(double dbNominal, double dbMeasured, double* pdbRate);  // 1
  // The media's travel to its far limit in mm; 1. Gives up (logged, *pdbMM untouched) on a lost
  // connection, the shutdown, or after kMaxYTravelRuns runs that never reached the limit.
  int POCMaxDistanceOfYmove(double* pdbMM);
  static constexpr int kMaxYTravelRuns = 5;

  // --- Table-machine runs (motion/table_runs.cpp), on the pre-print thread.
  void POCRunMesaMachineDouble();  // a failed run posts 10029 and sets status 4
  void POCRunMesaMachineSingle();

  // --- Moves to the stored positions with the TCP peer of machine type 16 (motion/station_moves.cpp).
  int POCMoveToTheSpecifiedCoordinates(int nType, int s1, int s2, int s3, int s4, int s5);  // 1
  int POCMoveToTheSpecifiedCoordinatesUp(int nSpare, int a, int b, int nSpare2);            // 1
  int POCSocketMovePosition(int nCode);  // 1 when "EW,%d" and "TA" went out whole
  int POCSocketGetSuccess();             // 1 when the peer acknowledged
  int POCGetServerOnline();
  void DoThreadSocketCommunication();  // the accept thread's body
  // The server start of machine type 16: settings, bind, listen and the accept thread.
  void StartSocketServer(std::uint16_t wPort, const std::string& strAddress);

  // Launchers of the motion threads (job/job_threads.cpp; see the job pipeline's launchers).
  void CreateThreadMovetoLeft();
  void CreateThreadMovetoRight();
  void CreateThreadMovetoAhead();
  void CreateThreadMovetoBackwards();
  void CreateThreadYMovetoAhead();
  void CreateThreadYMovetoBackwards();
  void CreateThreadXReposition();  // nothing calls it: POCReposition starts the entry routine itself
  void CreateThreadYReposition();  // nothing calls it
  void CreateThreadZReposition();  // nothing calls it
  void CreateYLimitSwitchCheck();
  void CreateThreadLimitMovingYMotor();
  void CreateThreadZAxisMoveMent();
  void CreateThreadZMotoMonitor();
  void CreateThreadYRepositionBeforePrint();
  void CreateThreadYRepositionBeforePrintAndSpecialAction();
  void CreateThreadYPositioning();
  void CreateThreadYPositioningAndSpecialAction();
  void CreateThreadZPositioning();
  void CreateThreadXBackToOrigin();
  void CreateThreadTestPaperWidth();       // nothing calls it: POCTestPaterWidth starts the entry itself
  void CreateThreadSocketCommunication();  // the server start of machine type 16 (StartSocketServer)
  // Motion thread bodies: the jogs and homing in motion/jog_homing.cpp, the preparations before a job
  // and the media width in motion/preprint_positioning.cpp, the watchers in motion/watchers.cpp.
  void DoThreadMovetoLeft();
  void DoThreadMovetoRight();
  void DoThreadMovetoAhead();
  void DoThreadMovetoBackwards();
  void DoThreadYMovetoAhead();
  void DoThreadYMovetoBackwards();
  void DoThreadXReposition();
  void DoThreadYReposition();
  void DoThreadZReposition();
  void DoThreadYLimitSwitchCheck();
  void DoThreadLimitMovingYMotor();
  void DoThreadZAxisMoveMent();
  void DoThreadZMotoMonitor();
  void DoThreadYRepositionBeforePrint();
  void DoThreadYRepositionBeforePrintAndSpecialAction();
  void DoThreadYPositioning(int nMode);
  void DoThreadYPositioningAndSpecialAction();
  void DoThreadZPositioning();
  void DoThreadXBackToOrigin();
  void DoThreadTestPaperWidth();

 private:
  int ReadMotorState(std::uint32_t dwMotor, std::uint16_t* pwState);
  int ReadRunCount(std::uint32_t dwMotor, std::uint32_t* pdwCount);
  bool MediaOnScraper() const { return stPocPrintParam.nMotoYUseMode == 1; }
  std::uint16_t ZBoardSelect() const { return m_wZMotorLocation.load(); }
  void CollisionLampsOff();
  // A motor read as a poll sees it: a failed read asks the link, so a board that went away ends the
  // poll instead of reading as running for ever.
  enum class MotorPoll { kStopped, kRunning, kLost };
  MotorPoll PollMotor(std::uint32_t dwMotor);
  bool LinkLost();
  // Status 4 or 5.
  bool StopRequested();
  std::uint32_t PrintYSpeed();
  std::uint32_t XSpeedAt(std::uint16_t wIndex);
  double StencilOffsetMM() const;
  std::int32_t YMoveTarget(bool bBackPrint, double dbStencilMM);
  int MoveMediaBy(std::int64_t llPulses, std::uint32_t dwSpeed);
  double HoldYAcceleration(int nGearSet);
  int YHomeThenTarget(double dbPositionMM, int nGearSet);
  int TableToLimit();
  bool ZRefusedOnType17();
  int ZHomeAndZero(std::uint32_t dwLength, std::uint32_t dwWaitSeconds);
  // Jog and homing steps (motion/jog_homing.cpp).
  int CarriageJogStart(bool bLeft);
  void CarriageJogThread(bool bLeft);
  int CarriageJogStop(bool bLeft);
  int MediaMoveStart(bool bAhead, bool bToEnd);
  void MediaJogThread(bool bAhead);
  int MediaJogStop(bool bAhead);
  int HeightJog(bool bUp);
  int HeightJogStop(bool bUp);
  void TableEndThread(bool bAhead);
  int XHomingSequence(bool bInit, bool bShowStatus, int nSpitting);
  void InkStackUpAfterPark(bool bSpitting);
  std::uint32_t WaitMediaStands(int nPollMs);
  void WaitMediaHomed();
  // Preparation steps (motion/preprint_positioning.cpp).
  void YReferenceRun();
  bool WaitPreprintInput(const std::function<bool()>& ready, std::uint32_t dwPollMs);
  void StopMediaForStop();
  bool WaitReferenceRunDone();
  std::int64_t YPositioningTarget(double dbStencilMM);
  std::int64_t YTilePulses();
  void YPositioningMove();
  void YPositioningWithLoader(bool bRetention);
  void YPositioningFromTable();
  bool ProbeSweep(std::uint32_t dwDirection, std::uint32_t dwSpeed, std::uint16_t wRamp, int nAwaited,
                  const char* szLog, std::int32_t* pEdge);
  bool TestPaperSweeps(std::int32_t (&edges)[4]);
  // Watcher steps (motion/watchers.cpp).
  void ZGuardCycle();
  // Calibration steps (motion/calibration.cpp).
  bool CalibrationWait(std::uint32_t dwMotor);
  bool CalibrationRun(int nResult);
  void CalibrationPrepareCarriage();
  // Table-run steps (motion/table_runs.cpp).
  struct TableRun;
  bool TableRunReadInputs(TableRun& t);
  int TableRunAttempt(TableRun& t);
  void TableRunStopMedia();
  // Station-move steps (motion/station_moves.cpp).
  bool StationGo(double dbX, double dbY, int nCode);
  void StationMovesEnd(bool bOk);

 public:
  // ======================================================================================
  // ===== Head maintenance (drive/maintenance/)
  // ======================================================================================
  // --- Ink supply, ink stack and spitting (maintenance/ink_supply.cpp, tables in
  // maintenance/ink_supply_rules.h). Without a connection each does nothing and gives its listed
  // result; the ink-pressure forwarders and the fill-ink mode need no connection.
  int POCSetFlashSwitch(int bOn, std::uint16_t wFrequencyIndex);  // 0 when not connected
  int POCGetFlashSwitchStatus(int* pbOn);                         // *pbOn 0 when not connected
  int POCSetFlashArea(std::int32_t nStart, std::int32_t nEnd);
  int POCSetFlashPassageChoose(int nChannel, int bOn);
  int POCSetInkPumpSwitch(std::uint16_t wOutput, int bOn);       // board output 0..9; 1 always
  int POCGetInkPumpSwitch(std::uint16_t wOutput, int* pbOn);     // 1 always
  int POCSetSingleInkPumpSwitch(int nSignal, int bOn);           // signal 1..10 is output signal - 1
  int POCSetCleanPump(std::uint8_t byOn);                        // the clean pumps of the heads in use
  int POCSetInkPumpSw(std::uint32_t dwHead, std::uint8_t byOn);  // the clean pumps of one head index
  int POCStartLoadInk(std::uint32_t dwHead, int nIgnored);       // status 23
  int POCStopLoadInk(std::uint32_t dwHead, int bToSpittingPosition);
  // A full lowering (the configured travel) waits for the lower limit: 1 always; m_bInkStackDown 1 at
  // the limit, 0 with 10002 posted after six attempts that never reached it.
  int POCInkStackMoveDown(std::uint32_t dwDistance, int nSpeed, int nAcceleration);
  int POCInkStackMoveUp(std::uint32_t dwDistance, int nSpeed, int nAcceleration);  // 1 always
  void POC17MotorInkStackRun(int nFrom, int nTo);  // machine type 17: from one head height to another
  int POCGetInkStatus(std::uint16_t* pwBits);
  int POCGetInkAlarmStatus(int* pnAlarm);
  int POCGetFillInkMode();
  void POCSetWhiteInkMixingTime(std::uint16_t wWork, std::uint16_t wInterval);
  int POC_ZELQ_Init_Comm();
  int POC_ZELQ_Open_Comm();
  int POC_ZELQ_LineConnectionJudgment();
  int POC_ZELQ_GetPressureThresholdSet(float* pf0, float* pf1, float* pf2, float* pf3);
  int POC_ZELQ_SetPressureThresholdSet(float f0, float f1, float f2, float f3);
  int POC_ZELQ_SavePressureThresholdSet();
  int POC_ZELQ_GetPressureAcquisition(float* pf0, float* pf1, float* pf2, float* pf3);
  int POC_ZELQ_PushInkA();
  int POC_ZELQ_PushInkB();
  int POC_ZELQ_PushInkBoth();
  int POC_ZELQ_PushInkCancel();

  // The spitting state to restore (m_bFlashSwitchState) is the base's m_bFlashSwitch.
  // Ink-stack state: written by the maintenance sequences, the manual moves and the main window's
  // spitting toggle, read by the ink-stack status thread and the idle pumping.
  std::atomic<std::int32_t> m_bInkStackDown{0};     // 1 down at its limit, the heads uncovered
  std::atomic<std::int32_t> m_bInkStackProtect{0};  // 1 at its protective height
  std::atomic<std::uint32_t> m_dwInkStackTick{0};   // tick from which the carriage's rest is counted
  // Stored by the settings plug-in's slot, read back by it.
  std::atomic<std::int32_t> m_nFillInkMode{0};

  // --- Head wave and temperature (maintenance/head_wave.cpp, conversions in
  // maintenance/head_temperature.h).
  int POCSetWaveParam(std::uint16_t wIndex, float fValue);  // no connection test
  // Spitting off, the waveform of nPointMode, the wave mode (its DC component kept), the wave-change
  // pulse, and spitting back when bRestoreSpitting; 1 when every step whose result counts succeeded.
  int POCSetWave(int bRestoreSpitting);
  std::uint16_t POCGetDefaultDCcomponent();
  int POCSetWaveOffset(int nHead, std::uint16_t wOffset);
  // The head type's conversion of the raw reading; another head type leaves *pfDegrees alone.
  int POCGetHeadTemperature(int nHead, float* pfDegrees);
  float POCCalculatedTemperatureEPSON(std::uint16_t wRaw);
  float POCCalculatedTemperatureRICOH(std::uint16_t wRaw);
  // Written by POCSetWave, read by POCGetDefaultDCcomponent (any thread).
  std::atomic<std::uint16_t> m_wDCComponent{0};

  // --- Cleaning (maintenance/cleaning.cpp; the engine m_CleanPrintHeadProc in
  // maintenance/clean_print_head_proc.h, its rules in maintenance/clean_rules.h). The caller has set
  // status 19, 20 or 21. Starts the programme (mode, depth, menu head: 0 head 1, 1 head 2, 2 both,
  // 3 head 3, 4 head 4, 5 all) on a thread of its own; 1 always, nothing started while not
  // connected. 10019 posted when no programme file loads (the empty programme still parks).
  int POCCleaning(int nHead, int nMode, int nDepth);
  // The automatic cleaning between copies, on the action thread: spitting, or a programme of mode 1
  // whose end (status 2, or 1, 4, 5, the shutdown) it waits for; 1.
  int POCAutoCleanPrinting();
  // Percentage of the running cleaning, 0 to 100; written by the engine, read by the panel.
  std::atomic<std::int32_t> m_nCleanProgress{0};
  // The byte the panel shows: the job's progress during a job (action thread), the cleaning stage
  // 0 to 6 during a cleaning (the engine).
  std::atomic<std::uint8_t> m_byPrintProgress{0};

  // --- Calibration and test prints (maintenance/test_prints.cpp, rules in
  // maintenance/test_print_rules.h). The pattern file's name: the pattern name and the layout part
  // for the machine's heads, groups and colours.
  std::string POCMakeTestFileName(__PRINT_TYPE_DEFINED ptdPrintType, const std::string& strName);
  // The channel layouts of the patterns (maintenance/test_print_layouts.cpp), on the job start's
  // thread: they rewrite the first working channel table, the parity table, the colour count, the Y
  // base, the head groups and the job's colour mode, never past the configured channel count.
  void POCSetPrintCalibrationParam();
  void POCSetPrintHeadStatusParam();
  void POCSetPrintBetweenNozzlesVerticalCalibration();
  void POCSetPrintSpecialHeadStatus();
  void POCSetPrintSpecialImage();
  // The job's colour mode; the calibration layouts set it.
  std::int32_t nJobColorMode = 0;
  // The entry operations (maintenance/test_prints.cpp), on the caller's thread: 10021 posted and
  // returned while not connected or not ready; else 1 once the pattern is handed to POCPrintTask
  // (on machine type 17 several prints, each after the previous one's status 1; a lost link or the
  // shutdown ends the wait and the remaining prints are not started, logged).
  int POCPrintHeadStatus();
  int POCNozzlesAdjust();
  int POCPrintBidirectionCalibation();
  int POCPrintStepCalibration(int nPassCount);
  int POCPrintHorizontalCalibration();
  int POCPrintHorizontalCalibrationLeft();
  int POCPrintHorizontalCalibrationRight();
  int POCPrintHeadHorizontalCalibration();
  int POCPrintHeadVerticalCalibration();
  int POCPrintHeadDoubleHeadCalibration();
  int POCBetweenNozzlesCalibrationVertical(int nHeadIndex);  // stores the index even when refused
  int POCBetweenNozzlesCalibrationHorizontalLeft();
  int POCBetweenNozzlesCalibrationHorizontalRight();
  int POCPrintCircumferenceCalibration();
  // Starts SpecialPRN/<file> of the program folder as a job of that print type: POCPrintImage's
  // result; 0 when the file cannot be opened or its header read (logged); 10021 (not posted) while
  // not connected or not ready. The record stays in m_pTestPrintTask until the next test print.
  int POCPrintTask(const std::string& strFileName, __PRINT_TYPE_DEFINED ptdPrintType, int nUnused,
                   int nPrintIndex);
  std::unique_ptr<__PRINT_TASK_INFO> m_pTestPrintTask;
  // The bidirection and step patterns' pass count (read by the test action thread) and the head
  // distance the vertical between-nozzles pattern calibrates (read by job set-up); plain values
  // written by the entry operations before the job starts.
  std::int32_t m_nCalibrationPassCount = 0;
  std::int32_t m_nBetweenNozzlesHeadIndex = 0;
  // The rotary machine's leave-origin check of one head, 1 to 8, at its distance in ink-stack pulses
  // (maintenance/head_leave_origin.cpp), on the caller's thread: refused (logged) unless the status
  // is 1 or 15; 0 always.
  int POCHeadLeaveOriginWidthCalibration(int nHead, std::uint32_t dwDistance);

 private:
  using TestPrintLayout = void (*)(const corvane::testprint::LayoutMachine&,
                                   corvane::testprint::WorkingLayout&);
  void ApplyTestPrintLayout(TestPrintLayout pfnLayout);
  bool TestPrintReady();
  int StartTestPrint(__PRINT_TYPE_DEFINED ptdPrintType, int nValue, int nRotaryPrints,
                     std::int32_t* pnPassCount = nullptr);
  // Between the rotary machine's prints: true at status 1, false once the link or the object goes.
  bool WaitReadyForNextPrint();

 public:
  // Stand-ins (neighbour_stubs.cpp): each answers as the operation does with the board not connected.

  // Head code of the ink loading in progress and the printer status found before a manual action
  // began; written and read by the operator panel's thread and the settings pages.
  std::atomic<std::int32_t> nFillInkHead{0};
  std::atomic<std::int32_t> nStatusBeforeManualAction{0};

  // --- Idle-time maintenance (maintenance/idle_threads.cpp, decisions in maintenance/idle_rules.h).
  // Launchers: each starts its thread on the owner. Idle spitting, pumping and mixing start only
  // once the thread of the last connection has ended (waiting briefly for it); the others expect
  // their caller to have set the flag named with them.
  void CreateThreadFreeTimeFlash();
  void CreateThreadFreeTimePumpInk();
  void CreateThreadWhiteInkMixing();
  void CreateThreadInkStackStatus();     // m_bIsOpenInkStackStatus
  void CreateThreadProtectHead();        // m_bIsOpenProtectHead
  void CreateThreadNozzleMoisturizer();  // m_bIsNozzleMoisturizerOut cleared
  void CreateThreadFlashBeforePrint();   // m_bFlashBeforePrintBusy
  // Thread bodies. The first three end also when the link is lost; every one at the shutdown.
  void DoThreadFreeTimeFlash();
  void DoThreadFreeTimePumpInk();
  void DoThreadWhiteInkMixing();
  void DoThreadInkStackStatus();
  void DoThreadProtectHead();
  void DoThreadNozzleMoisturizer();
  void DoThreadFlashBeforePrint();
  // Mode non-zero covers the heads (status 24), 0 uncovers them (status 1 at the end); 0 when not
  // connected, else 1 with the thread started.
  int POCNozzleMoisturizer(int nMode);
  int POCIsKeepWetStatusReady();  // status 1 and the carriage at its ready position
  int POCIsThreadNozzleMoisturizerOut();
  // On the caller's thread: 0, or 10054 when machine type 17 refuses the Z move (nothing spat).
  int POCFlashBeforePrint();
  // Sleeps ms on the process clock in short steps; false when it ended early at the shutdown.
  bool MaintenanceSleep(std::uint32_t ms);

  // 1 when the moisturiser thread has ended; POCNozzleMoisturizer clears it, the thread sets it.
  std::atomic<std::int32_t> m_bIsNozzleMoisturizerOut{1};
  // The last POCNozzleMoisturizer's mode; read by the moisturiser and the idle pumping.
  std::atomic<std::int32_t> m_nMoisturizerMode{0};
  // 1 once the head protection acted in this ready period; its thread writes, idle pumping reads.
  std::atomic<std::int32_t> m_bHeadProtected{0};
  // (m_bStatusChanged is the base's m_bIsStatusChanged.) The begin command's preparation flags: it
  // sets each, its thread clears it; the spitting before print waits for the carriage's homing, the
  // Z move before print for the spitting.
  std::atomic<std::int32_t> m_bFlashBeforePrintBusy{0};
  std::atomic<std::int32_t> m_bXBackToOriginBusy{0};

 private:
  friend class CCleanPrintHeadProc;  // the engine drives the object as its owner
  bool IdleThreadMayRun() const;
  bool StartIdleThread(const char* szName, std::atomic<std::int32_t>& endFlag, void (CCorvanePoc::*body)());
  // bflashSwitch, which the main window, the ink-stack cover and the idle threads share.
  std::atomic_ref<std::int32_t> FlashSwitchSetting();
  int FlashSwitchOn();  // the board's spitting state
  void ZEndlessRun(std::uint32_t dwDirection);
  bool Type17AwayFromReady();
  void FreeTimeFlashOnce();
  void ToSpittingStation(double dbSpeed, std::uint32_t dwWaitSeconds);
  void FreeTimeSpit();
  void InkStackStatusCycle();
  void ProtectHeadOnce();
  void MoisturizerCover();
  void MoisturizerUncover();
  void UncoverHeads();
  void UncoverForPrint();
  void AutoCleanSpit();
  void AutoCleanProgramme();
  // A head count without programme head is logged once per object.
  std::atomic<bool> m_bIdleNoHeadLogged{false}, m_bAutoCleanNoHeadLogged{false};

 public:
  // ======================================================================================
  // ===== Companion files: forwards to corvaneconfig (companion_files.cpp)
  // ======================================================================================
  __POC_PRINT_PARAM* POCGetPrintParam();
  int POCReadMirrow(std::string strFolder, std::string& strLanguage, std::string& strName,
                    int& nShowConfigName);
  int POCGoReadVersionManagerParam(std::string strFolder);
  int POCReadConfigIni(std::string strFolder, std::string strFileName);
  int POCWriteConfigIni(std::string strFolder, std::string strFileName);
  void POCFreeConfigFile();
  int POCReadPrintOffset(std::string strFolder);
  int POCReadMediaIni(std::string strFolder, std::string strGroup, std::string strName);
  int POCWriteMediaIni(std::string strGroup, std::string strName, int bNewProfile);
  int POCReadSignalConfigIni(std::string strFolder);
  int POCReadSignalParametersfile(std::string strFolder);
  int POCWriteSignalParametersfile();
  int POCWritePowerFailureRecoveryPrintingFileInformation(__TASK_PARAM_TO_PRINT block);
  int POCWritePowerFailureRecoveryPrintingPrintInformation(int nPassNum, int nPrintStatus, int bRunPaper);
  int POCReadPowerFailureRecoveryPrintingFileInformation(__TASK_PARAM_TO_PRINT* pBlock);
  int POCReadPowerFailureRecoveryPrintingPrintInformation(int* pnPassNum, int* pnPrintStatus,
                                                          int* pbRunPaper);
  void POCPowerFailureRecoveryPrintingInit(int* pnPassNum, int* pnPrintStatus, int* pbRunPaper,
                                           __TASK_PARAM_TO_PRINT* pBlock);
  // Asks the operator through the language file given by POCSetIniFileLanguage.
  void POCPowerFailureRecoveryPrintingCheck(const __PRINT_TASK_INFO* pTask);
  int POCBackupConfigFile(std::string strChosenFolder);
  int POCLoadBackupConfigFile(std::string strChosenFolder);
  int POCReadMoveYStepPulse();
  int POCWriteMoveYStepPulse();
  int ReadCloseNozzleOptionConfigIni();
  void POCReadOffNozzleConfigFile();
  void POCReadOffHeadModeConfig(int nEpson4HSelectMode);
  int POCReadWhiteInkModeConfig(int nWhiteInkType, std::uint16_t wWhiteRepeat, std::uint16_t wVarnishRepeat);
  void POCFreeReadWhiteInkModeConfig();
  void POCReadPrintSpeedLimit(int* pnState, double* pdbSpeed, int nSpeedIndex);
};
