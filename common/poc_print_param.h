// __POC_PRINT_PARAM: the machine configuration of the printer held in memory. There is one, inside
// the print-drive object; the configuration files fill it at start-up, the main program, the panel and
// the settings plug-in edit its fields in place through its address, and it is written back at every
// job start and at shutdown. Field names are the key names of the files that fill them.
//
// Only the version part (__VERSION_MANAGER_PARAM) travels as bytes (the 548-byte version-manager
// file), so only it has a fixed layout. The per-channel arrays are owned by the record: the readers of
// the machine configuration and media files allocate them with dwChannelCount elements and
// FreeChannelArrays (PCFFreeConfigFile) releases them.
//
// The record has no lock: fields are written by one component and read by others, as plain values. A
// field polled across threads (dwPrinterStatus, fPrintProgress) is accessed through std::atomic_ref.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kPocTextSize = 260;  // every text field: 259 characters and a zero

// The image of the version-manager file (stored inverted on disk).
struct __VERSION_MANAGER_PARAM {
  std::uint16_t wBitsPerDot = 2;
  std::uint16_t wHeadType = 257;
  std::uint16_t wNozzlesPerRow = 180;
  std::uint16_t wHeadResolution = 180;  // dpi for vertical offsets, a row count for feathering
  std::uint16_t wSkipNozzlesTop = 0;
  std::uint16_t wSkipNozzlesBottom = 0;
  std::uint16_t wResolutionX = 360;
  std::uint16_t wResolutionY = 360;
  std::uint16_t wViewLayout = 0;
  std::uint16_t wReserved = 0;  // padding in the file
  std::uint32_t dwChannelCount = 16;
  std::uint32_t dwHeadGroupFlags = 0;
  char szTitle1[kPocTextSize] = {};
  char szTitle2[kPocTextSize] = {};
};
static_assert(sizeof(__VERSION_MANAGER_PARAM) == 548);
static_assert(offsetof(__VERSION_MANAGER_PARAM, wViewLayout) == 16);
static_assert(offsetof(__VERSION_MANAGER_PARAM, dwChannelCount) == 20);
static_assert(offsetof(__VERSION_MANAGER_PARAM, dwHeadGroupFlags) == 24);
static_assert(offsetof(__VERSION_MANAGER_PARAM, szTitle1) == 28);
static_assert(offsetof(__VERSION_MANAGER_PARAM, szTitle2) == 288);

// Signal configuration file, section PARAMS_SIGNAL_PARAM.
struct __PARAMS_SIGNAL_PARAM {
  std::int32_t nAltimetrySignal = 0;
  std::int32_t nHeatingSignal = 0;
  std::int32_t nSuckWindSignal = 0;
  std::int32_t nSetPrintEndSignal = 0;
  std::int32_t nLeftUVLightSignal = 0;
  std::int32_t nRightUVLightSignal = 0;
};

// Special printer parameters of machine types 5, 6, 10, 13 and 15.
struct __PARAMS_SIGNAL_PRINT_PARAM {
  double dbXMarginWidth1 = 0;
  double dbXMarginWidth2 = 0;
  double dbYMarginWidth1 = 0;
  double dbYMarginWidth2 = 0;
  std::int32_t bWhiteInkBackPrint1 = 0;
  std::int32_t bWhiteInkBackPrint2 = 0;
  std::int32_t nSelectStencil = 0;
  double dbStencilSize[4] = {};
  double dbStencilYMarginWidth[4] = {};
  std::int32_t bIsStencilCentered = 0;
  double dbLimitImageHeight = 0;
  double dbPrintCompletionRollbackLenght = 0;
  std::int32_t bShowDryingCtrlShowEnable = 0;
  std::int32_t bDryingEnable = 0;
  std::int32_t nPositivePrintDryingSignal = 0;
  std::int32_t nReversePrintDryingSignal = 0;
  std::int32_t nHorMirror1 = 0;
  std::int32_t nHorMirror2 = 0;
  std::int32_t nRunMesaMachineMode = 0;
  std::int32_t nPropertyPage = 0;
};

// Machine type 8.
struct __PARAMS_SIGNAL_PRINT_PARAM_8 {
  std::int32_t nDoubleSupplyYMotoChoose = 0;
  std::int32_t nSelectStencil = 0;
  double dbStencilSize[4] = {};
  double dbStencilYMarginWidth[4] = {};
  std::int32_t bIsStencilCentered = 0;
  std::int32_t bOpenStencilMode = 0;
  std::int32_t nPrintBeforeSingleCheck = 0;
};

// Machine types 9 and 14.
struct __PARAMS_SIGNAL_PRINT_PARAM_9 {
  std::int32_t nCurSpecialPrinterMode = 0;
  std::int32_t nSwitchingMotoSignal = 0;
  std::int32_t nSwitchingMotoSignal2 = 0;
  std::int32_t nSwitchingMotoSignal3 = 0;
  std::int32_t nSwitchingMotoSignal4 = 0;
  std::int32_t nSwitchingMotoSignal5 = 0;
  double dbSwitchModelsMoveYLen = 0;
  std::int32_t bSynchronizeYRate = 0;
  std::int32_t nCloseNozzleOptiondefault = 0;
  std::int32_t bSwitchModelsMoveEnable = 0;
  std::int32_t nMultipleRowsPrintNum = 0;
  double dbMultipleRowsPrintMoveLen = 0;
  std::int32_t nSwitchingLimitSignal = 0;
  std::int32_t nSwitchingMotoSignalMode = 0;
  std::uint16_t wNozzlePositionJudgment = 0;  // its own field, not the print group's
};

// Machine type 16.
struct __PARAMS_SIGNAL_PRINT_PARAM_16 {
  double db1PositionX = 0, db1PositionY = 0;
  double db2PositionX = 0, db2PositionY = 0;
  double db3PositionX = 0, db3PositionY = 0;
  double db4PositionX = 0, db4PositionY = 0;
  double db5PositionX = 0, db5PositionY = 0;
  double db6PositionX = 0, db6PositionY = 0;
  std::int32_t nVerticalNumber = 0;
  std::int32_t nHorizontalNumber = 0;
  std::int32_t nCountNumber = 0;
  std::int32_t nMultipleSeamlessEclosionMode = 0;
  std::uint32_t dwMultipleSeamlessEclosionLine = 0;
  std::uint32_t dwMultipleSeamlessEclosionColumns = 0;
};

// Machine type 17 (rotary): the special printer file's keys, then the object and cone fields that the
// media profile fills.
struct __PARAMS_SIGNAL_PRINT_PARAM_17 {
  std::uint32_t dwObjectRoundPulse = 0;
  std::uint32_t dwObjectRoundOptic = 0;
  std::int32_t nRePrintCopys = 0;
  std::int32_t bUVLightOpenEnable = 0;
  std::int32_t nUVLightSignal = 0;
  std::int32_t nMotoMotoDriverSignal = 0;
  std::uint32_t dwPrintStartPositionOffset = 0;
  std::int32_t nPrintMode = 0;
  std::uint32_t dwUVLightPrintEndWaitTime = 0;
  std::int32_t nPrintVOpenUVIntervalPass = 0;
  std::uint32_t dwUVLightPrintEndWCWaitTime = 0;
  std::int32_t nPrintWCOpenUVIntervalPass = 0;
  std::int32_t nMultiplePrintMode = 0;
  std::int32_t nVerSeamlessEclosionMode = 0;
  std::int32_t nVerSeamlessEclosionColumns = 0;
  std::int32_t nWhiteAndColorPrintMode = 0;
  std::int32_t nDriverChoose = 0;
  std::int32_t nMotoMotoSwitchSignal = 0;
  std::int32_t nShapeTypePrintMode = 0;
  double dbObjectDiameter = 0;
  double dbObjectGearRate = 0;
  std::uint32_t dwHeadLeaveOriginWidth1 = 0;
  std::uint32_t dwHeadLeaveOriginWidth2 = 0;
  std::uint32_t dwHeadLeaveOriginWidth3 = 0;
  std::uint32_t dwHeadLeaveOriginWidth4 = 0;
  std::uint32_t dwHeadLeaveOriginWidth5 = 0;
  std::uint32_t dwHeadLeaveOriginWidth6 = 0;
  std::uint32_t dwHeadLeaveOriginWidth7 = 0;
  std::uint32_t dwHeadLeaveOriginWidth8 = 0;
  double dbConeMinDiameter = 0;
  double dbConeHeight = 0;
};

// Machine type 19.
struct __PARAMS_SIGNAL_PRINT_PARAM_19 {
  std::int32_t nPrintBeginSignal = 0;
  std::int32_t nPrintEndSignal = 0;
  std::int32_t nErrorSignal = 0;
};

// Entries of the Y read-data offset tables of the print offset file, one table per X pass count
// (N = 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 16 passes per band; no N = 9 for three and four X passes).
inline constexpr std::size_t kYReadDataOffsetEntries12 = 76;
inline constexpr std::size_t kYReadDataOffsetEntries34 = 67;

// The machine types (values of nSpecialPrinterType) that the code tells apart; every other value is
// a machine without special behaviour there.
enum SpecialPrinterType : std::int32_t {
  kBackPrintCopiesMachine = 1,   // a repeated job prints every second copy as a back print
  kSpecialActionMachine = 2,     // a special action before each print; board output 7 during jobs
  kLoaderMachine = 3,            // a test print waits for the pumped object, as types 1 and 10 do
  kStationTableMachine = 5,      // two print stations: the job's margins, a mirror per station
  kStencilMachine = 6,           // stencil positions from the general stencil tables
  kDoubleFeedMachine = 8,        // two print stations fed by two Y motors, stencils of its own
  kBottleMachine = 9,            // bottles, with a second set-up (nCurSpecialPrinterMode 1)
  kMarginStationMachine = 10,    // two print stations: the job's margins, no limit-switch watcher
  kBackPrintOutputMachine = 11,  // back prints: board output 4 until the media homing has ended
  kLimitStationMachine = 13,     // two print stations: the machine's margins, Y limit switches watched
  kBottleMachine2 = 14,          // a second bottle machine, on type 9's parameter file
  kDoubleStationMachine = 15,    // table with two work stations (left and right)
  kTileMachine = 16,             // tiles at up to six positions, with a TCP peer
  kRotaryMachine = 17,           // bottles and cones turned on the rotary axis
  kDirectionMachine = 18,  // its processing thread writes to the board; nDirectionMode 1 reverses every pass
  kSignalMachine = 19,     // hands jobs over with print-begin, print-end and error signal outputs
};

// Both bottle machines share the second set-up and its parameters.
constexpr bool IsBottleMachine(std::int32_t type) {
  return type == kBottleMachine || type == kBottleMachine2;
}

struct __POC_PRINT_PARAM {
  // 1. Version part.
  __VERSION_MANAGER_PARAM stVersionManagerParam;

  // 2. Nozzle and head group.
  std::uint16_t wStepOffsetBase = 0;
  std::int16_t nBiDirectionBase[3] = {};
  std::int16_t nBiDirection[6][3] = {};          // media
  std::int32_t nPassStepOffset[33] = {};         // media
  float fPassStepOffset[33] = {};                // media
  std::int32_t* nHeadOffsetBaseLeftX = nullptr;  // per channel
  std::int32_t* nHeadOffsetBaseRightX = nullptr;
  std::int32_t* nHeadOffsetLeftX = nullptr;  // per channel, media
  std::int32_t* nHeadOffsetRightX = nullptr;
  std::int32_t* nHeadOffsetY = nullptr;
  std::int32_t* nHeadOffsetBaseY = nullptr;
  std::int32_t nYReadDataOffset1x[kYReadDataOffsetEntries12] = {};  // print offset file
  std::int32_t nYReadDataOffset2x[kYReadDataOffsetEntries12] = {};
  std::int32_t nYReadDataOffset3x[kYReadDataOffsetEntries34] = {};
  std::int32_t nYReadDataOffset4x[kYReadDataOffsetEntries34] = {};
  float* fHeadOffsetVolt = nullptr;  // per channel
  float* fBaseHeadVolt = nullptr;
  float* fSetTemperature = nullptr;
  std::int32_t* nNozzlesAdjustArray = nullptr;
  std::int32_t nNozzlesAdjustUnit = 0;
  std::int32_t* nColorChannel = nullptr;  // per channel
  std::uint16_t* wColorParity = nullptr;
  std::int32_t* bColorChannelSwitch = nullptr;  // per channel, filled by the media profile
  std::uint8_t bySelectHead = 0;
  std::uint16_t wUsableHeadNumber = 0;
  std::uint16_t wColorNumber = 0;
  std::int32_t nSingleRowNozzleDPI = 0;
  std::uint16_t wHeadGroupNums = 0;
  std::int32_t nEpson4HSelectMode = 0;
  std::int32_t nHeadsDistance1 = 0;
  std::int32_t nHeadsDistance2 = 0;
  std::int32_t nHeadsDistance3 = 0;
  std::int32_t nHeadsDistanceRight1 = 0;
  std::int32_t nHeadsDistanceRight2 = 0;
  std::int32_t nHeadsDistanceRight3 = 0;
  std::int32_t nHeadsYDistance1 = 0;  // media
  std::int32_t nHeadsYDistance2 = 0;
  std::int32_t nHeadsYDistance3 = 0;
  std::int32_t nHeadsYDistance = 0;
  std::int16_t nHeadsYDistanceOffset = 0;  // media
  std::int16_t nHeadsYDistanceOffset1 = 0;
  std::int16_t nHeadsYDistanceOffset2 = 0;
  std::int32_t nCloseNozzleOption = 0;

  // 3. Print group.
  std::int32_t bStepStandard = 0;
  double dbXMarginWidth = 0;
  double dbXMarginWidthOffset = 0;
  double dbDoubleSupplyXSpacing = 0;
  double dbSingleStationWidth = 0;
  double dbFenwoldXMarginWidthOffset = 0;
  std::int32_t bYMarginWidthShowEnable = 0;
  std::int32_t bYMarginWidthEnable = 0;
  double dbYMarginWidth = 0;
  double dbYMarginWidthOffset = 0;
  double dbYBackPrintMarginWidthOffset = 0;
  double dbZMarginWidth = 0;
  double dbZMarginWidthOffset = 0;
  std::int32_t nPrinterOriginPos = 0;
  std::int32_t nBitTransformationMode = 0;
  std::int32_t nWhiteInkDotConversionMode = 0;
  std::int32_t nVerticalWidthLimit = 0;
  std::int32_t nHorizontalWidthLimit = 0;
  std::int32_t nColorBarPosition = 0;
  std::int32_t nColorBarWidth = 0;
  std::int32_t nColorBarDistance = 0;
  std::int32_t nColorBarDeepness = 0;
  std::int32_t nColorBarMode = 0;
  std::int32_t bFlashTankMode = 0;
  std::uint32_t dwFCBEdgeBegin = 0;
  std::uint32_t dwFCBEdgeEnd = 0;
  std::uint32_t dwFCBStartPos = 0;
  std::uint32_t dwFCBBackPrintEdgeBegin = 0;
  std::uint32_t dwFCBBackPrintEdgeEnd = 0;
  std::uint32_t dwFCBBackPrintEndPos = 0;
  std::int32_t bWhiteInkCtrlShowEnable = 0;
  std::int32_t bWhiteInkEnable = 0;
  std::int32_t bWhiteInkIndentationEnable = 0;
  std::uint16_t wWhiteInkBottomIndentation = 0;
  std::uint16_t wWhiteInkTopIndentation = 0;
  std::uint16_t wWhiteInkLeftIndentation = 0;
  std::uint16_t wWhiteInkRightIndentation = 0;
  std::int32_t bWhiteInkAutoFill = 0;
  std::int32_t bWhiteInkBackPrint = 0;
  std::int32_t bBackPrintCtrlShowEnable = 0;
  std::int32_t nBackPrintMode = 0;
  std::uint16_t wWhiteInkType = 0;
  std::uint16_t wWhiteInkRepeatCount = 0;
  std::uint16_t wColorInkRepeatCount = 0;
  std::uint16_t wVarnishInkRepeatCount = 0;
  std::uint16_t wGlossOilnumber = 0;
  std::int32_t nWhiteInkMixingWorkTime = 0;
  std::int32_t nWhiteInkMixingIntervalTime = 0;
  std::int32_t nColorMode = 0;
  std::uint16_t wNozzlePositionJudgment = 0;
  std::uint16_t wWhiteInkRepeatPrintMode = 0;
  std::uint16_t wWhiteInkPrintTypeMode = 0;
  std::int32_t nWhiteInkMixingSignal = 0;
  std::int32_t nWhiteInkMixingMode = 0;
  std::uint16_t wflashFrequency = 0;
  std::int32_t bflashSwitch = 0;
  std::int32_t bShowflashSwitchEnable = 0;
  double dbMicroWidth = 0;
  std::int32_t nIsFlashBeforePrintMode = 0;
  std::uint16_t wflashFrequencyBeforePrint = 0;
  std::uint16_t wflashTimesBeforePrint = 0;
  std::uint16_t wflashEachTimeBeforePrint = 0;
  double dbFreeTimeFlash = 0;
  std::uint32_t dwFreeFlashTime = 0;
  std::uint32_t dwFreeTimePumpInk = 0;
  std::uint32_t dwFreePumpInkTime = 0;
  std::int32_t nTemplateCombinMode = 0;
  std::int32_t nDirectionMode = 0;
  std::int32_t bEdgeEclosionPrintEnable = 0;
  std::uint16_t wEclosionDstPercent = 0;
  std::int32_t bFirstPassEclosionEnable = 0;
  std::int32_t bSeamlessEclosionEnable = 0;
  std::uint32_t dwSeamlessEclosionLine = 0;
  std::int32_t nJumpWhitePrintMode = 0;
  std::int32_t nFirstJumpWhiteMode = 0;
  std::int32_t bQueuePrintEnable = 0;
  std::int32_t bQueuePrintShowEnable = 0;
  std::int32_t bDeletePrnAfterTaskFinish = 0;
  std::int32_t bAutoRIPPrintTask = 0;
  std::int32_t nRipDataPercentNeedToPrint = 0;
  std::int32_t bDefaultSaveInkEnable = 0;
  std::int32_t nDefaultInkLevelPerColor[10] = {};
  char strPrnFileFolderPath[kPocTextSize] = {};
  std::int32_t bAutoCleanEnable = 0;
  std::uint16_t wFlashCleanFrequency = 0;
  std::uint8_t byCleaningMode = 0;
  std::uint16_t wCleaningPrintCountInterval = 0;
  std::uint16_t wCleaningPrintNumInterval = 0;
  std::int32_t nCleaningPrintIntervalMode = 0;
  std::uint16_t wCleaningTimeMode = 0;
  std::uint32_t uOpenCleanInkPump[4] = {};
  std::int32_t nCloseSoftWareActionMode = 0;
  std::int32_t bFreeCleanEnale = 0;
  std::int32_t nCleanModeSelect = 0;
  std::uint32_t dwFillInkWaitTime = 0;
  std::uint16_t nPointMode = 0;
  char szDPIName[16][kPocTextSize] = {};
  std::uint16_t nDPIPointMode[16] = {};
  std::uint16_t nDPIModeNumber = 0;
  std::int32_t bTestPaperEnable = 0;
  std::int32_t bTestPaperPolarity = 0;
  std::int32_t bUVLightEnalbe = 0;
  std::uint32_t dwUVLightDelayTime = 0;
  std::uint32_t dwDistanceBetweenLeftUVLightToNozzle = 0;
  std::uint32_t dwDistanceBetweenLeftUVLightToRightUVLight = 0;
  std::uint32_t dwUVLightShineRange = 0;
  double dbUVLightPrintEndMoveYdistance = 0;
  double dbUVLightPrintEndMoveYdistanceV = 0;
  std::int32_t bMoveToLeftOpenLeftLight = 0;
  std::int32_t bMoveToLeftOpenRightLight = 0;
  std::int32_t bMoveToRightOpenLeftLight = 0;
  std::int32_t bMoveToRightOpenRightLight = 0;
  std::int32_t bUVWhiteOrColorMoveYMode = 0;
  std::int32_t bVarnishOpenLeftLight = 0;
  std::int32_t bVarnishOpenRightLight = 0;
  std::int32_t bWhiteAndColorOpenLeftLight = 0;
  std::int32_t bWhiteAndColorOpenRightLight = 0;
  std::int32_t bNozzleMoisturizerCtrlShowEnable = 0;
  std::int32_t nReadRegisterMode = 0;
  std::int32_t nSpecialPrinterType = 0;  // machine type
  std::int32_t nRunMesaMachineXlimitCheckMode = 0;
  std::int32_t nCheckPrintEndSignal = 0;
  std::int32_t bEnableNozzlesAdjust = 0;
  std::int32_t nWriteDataMode = 0;
  std::int32_t nHardWareMemorySizeMultiple = 0;
  std::int32_t nPrintDataBufPoolSizeMultiple = 0;
  std::int32_t nDecryptMode = 0;
  std::int32_t nHeatingMode = 0;
  std::int32_t nDataMode = 0;
  std::int32_t bDoubleEpsonHead720Mode = 0;
  std::int32_t bDoubleEpsonHeadHorizontal720Mode = 0;
  std::int32_t nInkStatusCtrlShowMode = 0;
  std::int32_t nUSBVersion = 0;
  std::int32_t nHorMirror = 0;
  std::int32_t nOpenPanelEnable = 0;
  std::int32_t nSuckWindMode = 0;
  std::int32_t nPrintQuantityDisplayMode = 0;
  std::int32_t nReconnectOfflineMode = 0;
  std::int32_t nMultipleImagesMode = 0;
  std::uint32_t dwJumpWhiteEndWaitTime = 0;
  std::int32_t nCleanFileChoose = 0;
  std::int32_t nCleanFileCount = 0;
  std::int32_t nNetworkPrinting = 0;
  double dbPrinterBoardLength = 0;
  std::int32_t nWaitYPositionMode = 0;
  std::int32_t nPrintSpecialPictureMode = 0;
  std::int32_t nReadPrintFileDataMode = 0;
  std::int32_t nPrintHeadStatusMode = 0;
  std::int32_t nPowerFailureRecoveryPrintingMode = 0;
  std::int32_t nDifferentLeaveOriginWidthMode = 0;
  std::int32_t nExternalDeviceMode = 0;
  std::int32_t nSqueezeInkTime = 0;
  std::int32_t nCommunicationType = 0;
  std::int32_t nCloseNozzleArrangementMode = 0;

  // 4. Movement group.
  std::uint32_t dwMaxDistanceOfXMove = 0;
  std::uint32_t uiFlashPoPosition = 0;
  std::uint32_t uiXProtectPosition = 0;
  double dbXMoveSpeedProtection = 0;
  double dbXMoveSpeedWhenReady = 0;
  double dbXMoveSpeedReposition = 0;
  double dbXMotorGearRate = 0;
  double dbXMotorMMRate = 0;
  std::uint32_t dwXGratingPrecision = 0;
  std::uint32_t dwXUseGratingPrecision = 0;
  double dbXAcceDistance = 0;
  double dbXRunLenAddByPassLeft = 0;
  double dbXRunLenAddByPassRight = 0;
  double dbXMoveSpeed[3] = {};
  std::uint16_t wXPrintSpeedIndex = 0;
  double dbXPrintReturnMoveSpeed = 0;
  double dbXMoveSpeedTest = 0;
  std::int32_t nIPrintEndXRepositionMode = 0;
  std::int32_t nXMotoDirectionPol = 0;
  double dbYMoveSpeed[3] = {};
  std::uint16_t wYPrintSpeedIndex = 0;
  std::int32_t bIsPrintEndWaitMoveY = 0;
  std::int32_t bIsPrintEndAutoRunPaper = 0;
  double dbMaxDistanceOfYMove = 0;
  double dbYMotorGearRate = 0;
  double dbYAdjustMotorGearRate = 0;  // media
  double dbYMotorGearRate2 = 0;
  double dbYAdjustMotorGearRate2 = 0;  // media
  double dbYMoveSpeedWhenReady = 0;
  double dbYAcceDistance = 0;
  double dbYAcceDistance2 = 0;
  std::uint32_t dwPrintedAutoStep = 0;
  double dbPrintBeforeMoveOrigin = 0;
  double dbPrintBeforeMoveEnd = 0;
  std::int32_t nYLocateMode = 0;
  std::uint32_t dwYGratingPrecision = 0;
  std::int32_t bIsInitYRepositionEnable = 0;
  std::int32_t nYMotoDirectionPol = 0;
  std::int32_t nIPrintEndYRepositionMode = 0;
  std::int32_t nMotoYUseMode = 0;
  double dbZMotorGearRate = 0;
  double dbZMoveSpeed = 0;
  double dbZAcceDistance = 0;
  double dbZCurrent = 0;
  double dbMaxDistanceOfZMove = 0;
  std::int32_t nZMotoDirectionPol = 0;
  double dbZFlashPosition = 0;
  double dbJogDistance = 0;
  std::uint32_t uiInkstackAcceDistance = 0;
  std::uint32_t uiInkstackSpeed = 0;
  std::uint32_t uiMaxDistanceOfInkstackMove = 0;
  std::uint32_t uiInkstackMoveUpProtectHead = 0;
  std::uint32_t uiInkstackMoveUpFlashPosition = 0;
  std::uint32_t dwTimeInkstackMoveUp = 0;
  std::uint32_t uiScrapingAcceDistance = 0;
  std::uint32_t uiScrapingSpeed = 0;
  double dbNozzleMoisturizerXPosition = 0;
  double dbNozzleMoisturizerZPosition = 0;
  std::int32_t nInkStackType = 0;
  std::int32_t nLiftingMode = 0;
  std::int32_t nFreeTimeProtectHead = 0;
  std::uint16_t wBoardsType = 0;
  std::int32_t nLimitMovingYMotorMode = 0;
  std::int32_t nAltimetryShowEnable = 0;
  std::int32_t nAltimetryXOffset = 0;
  std::int32_t nAltimetryYOffset = 0;
  std::int32_t nAltimetryZOffset = 0;
  double dbAltimetryEndZOffset = 0;
  std::uint16_t wCylinderYPrintDirection = 0;
  std::int32_t bTestPaperWidth = 0;
  double dbXMoveToTestPaperSpeed = 0;
  double dbXTestPaperAcceDistance = 0;
  std::uint32_t uiTestPaperLeft = 0;
  std::int32_t nTestPaperOffset = 0;
  std::uint32_t uiTestPaperRight = 0;
  double dbTestPaperWidthStartXPosition = 0;
  std::int32_t nYRepositionAutoMoveZMode = 0;

  // 5. Run-time fields that no file holds.
  std::uint32_t dwPrinterStatus = 0;  // written by POCSetPrinterStatus, polled by many threads
  float fPrintProgress = 0;           // percent; written by the action threads, read by the scheduler

  // 6. Media selection.
  char szCurMediaType[kPocTextSize] = {};
  char szMediaStorePath[kPocTextSize] = {};

  // 7. Signal sub-records, in the order of their file sections.
  __PARAMS_SIGNAL_PARAM stSignalParam;
  __PARAMS_SIGNAL_PRINT_PARAM stSignalPrintParam;
  __PARAMS_SIGNAL_PRINT_PARAM_8 stSignalPrintParam8;
  __PARAMS_SIGNAL_PRINT_PARAM_9 stSignalPrintParam9;
  __PARAMS_SIGNAL_PRINT_PARAM_16 stSignalPrintParam16;
  __PARAMS_SIGNAL_PRINT_PARAM_17 stSignalPrintParam17;
  __PARAMS_SIGNAL_PRINT_PARAM_19 stSignalPrintParam19;
};

// The thirteen per-channel arrays, for code that walks them all.
// clang-format off
#define POC_PER_CHANNEL_ARRAYS(X)                                                              \
  X(nColorChannel) X(nHeadOffsetBaseLeftX) X(nHeadOffsetBaseRightX) X(nNozzlesAdjustArray)     \
  X(bColorChannelSwitch) X(wColorParity) X(fHeadOffsetVolt) X(fBaseHeadVolt) X(fSetTemperature)  \
  X(nHeadOffsetLeftX) X(nHeadOffsetRightX) X(nHeadOffsetY) X(nHeadOffsetBaseY)
// clang-format on

// Sets the thirteen pointers to null without releasing anything.
void PocNullChannelArrays(__POC_PRINT_PARAM& p);
// Releases each array that is allocated and nulls its pointer; a second call finds only nulls.
void PocFreeChannelArrays(__POC_PRINT_PARAM& p);
// Replaces *array by a new zeroed array of count elements (releasing the old one); count 0 leaves null.
template <typename T>
void PocAllocChannelArray(T*& array, std::uint32_t count) {
  delete[] array;
  array = count == 0 ? nullptr : new T[count]();
}
