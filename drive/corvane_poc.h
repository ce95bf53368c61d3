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
  int Stub(const char* name, std::initializer_list<double> args, int fallback,
           std::initializer_list<std::int32_t*> outs = {});

  // Set by the first POCFreeCorvanePoc (main thread), read by the destructor.
  std::atomic<bool> m_bFreed{false};

 public:
  // ======================================================================================
  // ===== Start-up and task take-over
  // ======================================================================================

  // Stand-ins of the operations the main frame calls that other areas build (start-up and link state,
  // motion, head maintenance), for the lead to reconcile with them (neighbour_stubs.cpp). The three
  // link state ones already follow their operation on m_nUSBStatus; every other one is traced, logs
  // once and answers as with no board unless scripted.
  void POCSetPocPrintParam(std::int32_t* pbInitFenwold);  // keeps the address in m_pbInitFenwold
  void Init();
  int POCInitPrinterDrive();         // 0: as with no board
  int POCInitPrinter();              // 0: as with no board
  int POCReconnectionPrinter();      // 0: as with no board
  void POCSetUSBStatus(int nState);  // 2 also sets m_bIsUSBBreak
  int POCGetUSBStatus();
  int POCIsShortBreak();
  int POCGetCurZPositionPulse(std::int32_t* pPulse);
  int POCGetYRasterPosition(std::int32_t* pRaster);
  int POCGetFlashSwitchStatus(int* pState);  // *pState 0 unless scripted
  int POCGetInkStatus(std::uint16_t* pwBits);
  int POCGetInkAlarmStatus(int* pAlarm);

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
  void POCNozzleFillPointMode();
  void POCInitDataMode();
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
  void POCSetFillInkMode(int nMode) override;  // slot 17; stand-in (neighbour_stubs.cpp)
  // Slot 18: bytes of one pass record in the pass-record ring, 86 + 4 x dwChannelCount.
  int GetSizeParamsPassInfo() override;
  // Slot 19: appends one __PARAMS_PASS_INFO in ring form to the pass-record ring; the caller has
  // written its header. A null record writes nothing.
  void WritePrintParamBufferPoolManager(void* pRecord) override;

  // Copies of the task already done when its job started; written by the job start, read by
  // POCGetPrintDoneNum from the main program's timer.
  std::atomic<std::int32_t> m_nPrintDoneNumAtStart{0};

  // ======================================================================================
  // ===== Motion (drive/motion/)
  // ======================================================================================
  // Stand-ins (neighbour_stubs.cpp): each answers as the operation does with the board not connected.
  int POCReposition(int nMode);
  int POCXMoveToPosition(double dbPositionMM, double dbSpeed, int nTries);
  int POCZMoveToPosition(double dbPositionMM);
  int POCWaitMotoStop(std::uint32_t dwMotor, std::uint32_t dwSeconds);
  int POCGetXRasterPosition(std::int32_t* pRaster);
  int POCGetCurYPositionPulse(std::int32_t* pPulse);
  int POCSetCurYPositionPulse(std::int32_t nPulse);
  int POCWineBottleYMoveToPosition(double dbPositionMM, int nArg1, int nArg2);
  void CreateYLimitSwitchCheck();
  void CreateThreadLimitMovingYMotor();
  void CreateThreadZAxisMoveMent();

  // ======================================================================================
  // ===== Head maintenance (drive/maintenance/)
  // ======================================================================================
  // Stand-ins (neighbour_stubs.cpp): each answers as the operation does with the board not connected.
  int POCCleaning(int nSelection, int nMode, int nDepth);
  int POCSetCleanPump(std::uint8_t byOn);
  int POCSetFlashSwitch(int bOn, std::uint16_t wFrequencyIndex);
  int POCSetSingleInkPumpSwitch(int nOutput, int bOn);
  int POCInkStackMoveDown(std::uint32_t dwDistance, int nArg1, int nArg2);
  int POCInkStackMoveUp(std::uint32_t dwDistance, int nArg1, int nArg2);
  void CreateThreadInkStackStatus();
  void CreateThreadProtectHead();
  void DoThreadFreeTimePumpInk();
  void DoThreadFreeTimeFlash();
  void DoThreadWhiteInkMixing();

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
