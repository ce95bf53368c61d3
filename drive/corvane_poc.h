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
#include <cstdint>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/print_task_info.h"
#include "common/task_param.h"
#include "dataproc/data_processing.h"
#include "drive/job/print_param.h"
#include "drive/job/socket_communication.h"
#include "drive/job/uv_light_range_manager.h"
#include "drive/maintenance/clean_print_head_proc.h"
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

  // Stand-ins until their areas land (neighbour_stubs.cpp); each answers as with no board.
  void POCSetPrintCalibrationParam();
  void POCSetPrintHeadStatusParam();
  void POCSetPrintBetweenNozzlesVerticalCalibration();
  void POCNotStopCarPrint(int nReCurPrintTimes);
  int POCGetDoubleSupplyYMotoChoose();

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
  // Stand-ins (neighbour_stubs.cpp): each answers as the operation does with the board not connected.
  void POCCallBackCancelPrinting();
  int POCCountRotatePRNWidthHeight17(_VUNT_Prn_Image_Info info, double dbAngle, std::uint32_t* pdwWidth,
                                     std::uint32_t* pdwHeight);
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

  // Stand-ins (neighbour_stubs.cpp): each answers as the operation does with the board not connected.
  int POCReposition(int nMode);
  int POCXMoveToPosition(double dbPositionMM, double dbSpeed, int nTries);
  int POCZMoveToPosition(double dbPositionMM);
  int POCWineBottleYMoveToPosition(double dbPositionMM, int nArg1, int nArg2);
  void CreateYLimitSwitchCheck();
  void CreateThreadLimitMovingYMotor();
  void CreateThreadZAxisMoveMent();
  void CreateThreadZMotoMonitor();  // its stand-in ends the watch at once (m_bZMonitorRunning 0)
  // Sets status 1 without motion, as the homing does at its end.
  int POCInitPrintReposition();
  int POCYReposition(int nArg1, int nArg2);

 private:
  int ReadMotorState(std::uint32_t dwMotor, std::uint16_t* pwState);
  int ReadRunCount(std::uint32_t dwMotor, std::uint32_t* pdwCount);
  bool MediaOnScraper() const { return stPocPrintParam.nMotoYUseMode == 1; }
  std::uint16_t ZBoardSelect() const { return m_wZMotorLocation.load(); }
  void CollisionLampsOff();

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

  // Stand-ins (neighbour_stubs.cpp): each answers as the operation does with the board not connected.
  int POCCleaning(int nSelection, int nMode, int nDepth);
  void CreateThreadInkStackStatus();
  void CreateThreadProtectHead();
  void DoThreadFreeTimePumpInk();
  void DoThreadFreeTimeFlash();
  void DoThreadWhiteInkMixing();
  // Sets status 1 without motion, as the moisturising does when done.
  int POCNozzleMoisturizer(int nArg);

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
