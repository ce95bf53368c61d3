// CDrumlinVirtual: the board command interface, the only way of the printer software to the control
// board (registers, motors, UV lamps, the print-data ring, flash, the panel channel, the print-wave
// manager and the ink-pressure controller), and the factory of Drumlin.so.
//
// Drumlin.so is built apart from its callers (print-drive library, panel, settings plug-in, service
// tool), so the order of the virtual functions is the contract: 152 slots, slot 0 the virtual
// destructor, then the slots in their numbered order. Never add, remove or reorder one.
//
// Results are int, non-zero for success, unless a comment says otherwise. Every slot returns 0 when
// the object it forwards to is missing (before InitDevice, or the ink-pressure slots before
// ZELQ_Init_Comm). Registers are 16-bit words, main board from 0, head board from 0x1000. A Z-board
// selector chooses the main board when its low 16 bits are non-zero, else the head board.
#pragma once

#include <cstdint>

class CLogClient;

class CDrumlinVirtual {
 public:
  virtual ~CDrumlinVirtual() = default;  // 0: waits for callers still inside, then frees everything

  // 1: keeps each address that is not null (write-enable gate 1 open / 0 closed, printer status);
  // returns the transport's link check.
  virtual int ConnectPrinter(int nIgnored, int* pWriteEnable, std::uint32_t* pPrinterStatus) = 0;
  // 2: creates the board objects, loads Wendrel and Kestrin and opens the board; 0 when the board cannot
  // be opened or a library or factory is missing (nothing is bound then).
  virtual int InitDevice(int nIgnored1, int nIgnored2, std::uint16_t wHeadType, int nReadRegisterMode,
                         int nCommunicationType) = 0;
  virtual int GetBoardState(std::uint16_t* pState) = 0;    // 3
  virtual void ResetPrintState() = 0;                      // 4
  virtual int GetBoardInfoWord(std::uint16_t* pInfo) = 0;  // 5
  virtual int SetHeadReg4120(std::uint32_t dwValue) = 0;   // 6
  // 7: streams one block into the board ring (flow control when nWriteMode is 1 and the first pass has
  // printed). 1 also when the printer status stops it (1, 4, 5); 0 when a chunk fails or the ring size
  // is 0.
  virtual int WritePrintData(const void* pData, std::uint32_t dwLength, std::uint32_t dwRingSize,
                             std::uint32_t dwPassNumber, int nWriteMode, int bFirstPassPrinted) = 0;
  virtual int WriteBulkData(const void* pData, std::uint32_t dwLength) = 0;                   // 8
  virtual int ReadBulkData(void* pBuffer, std::uint32_t dwLength) = 0;                        // 9
  virtual int GetBoardSystemTime(std::uint16_t* pTime) = 0;                                   // 10
  virtual int SetXMaxDistance(std::uint32_t dwRaster) = 0;                                    // 11
  virtual int GetXMaxDistance(std::uint32_t* pRaster) = 0;                                    // 12
  virtual int GetHeadReg4100(std::uint16_t* pValue) = 0;                                      // 13
  virtual int SetPassDotParam(int nValue) = 0;                                                // 14
  virtual int SetPassStartParam(int nFlag) = 0;                                               // 15
  virtual int SetHeadReg4107(std::uint32_t dwValue) = 0;                                      // 16
  virtual int GetHeadReg4107(std::uint32_t* pValue) = 0;                                      // 17
  virtual int SetHeadReg4105(std::uint32_t dwValue) = 0;                                      // 18
  virtual int SetHeadGroupParam(int nGroup, std::uint16_t wValue) = 0;                        // 19
  virtual int SetStartPrintSignal(int nFlag, int nFlag2) = 0;                                 // 20
  virtual int GetPrintEndSignal() = 0;                                                        // 21: 1 or 0
  virtual int GetHeadReg4608(std::uint32_t* pValue) = 0;                                      // 22
  virtual int SetWriteDataAddress(std::uint32_t dwAddress) = 0;                               // 23
  virtual int GetWriteDataAddress(std::uint32_t* pAddress) = 0;                               // 24
  virtual int GetPrintDataAddress(std::uint32_t* pAddress) = 0;                               // 25
  virtual int SetPrintDataAddress(std::uint32_t dwReadPointer, std::uint32_t dwValue) = 0;    // 26
  virtual int GetReceivedDataLength(std::uint32_t* pLength) = 0;                              // 27
  virtual int SetReceivedDataLength(std::uint32_t dwLength) = 0;                              // 28
  virtual int ResetDataCheck() = 0;                                                           // 29
  virtual int GetReceivedDataChecksum(std::uint32_t* pChecksum) = 0;                          // 30
  virtual int SetMainReg50(std::uint16_t wValue) = 0;                                         // 31
  virtual int SetFlashSwitch(int bOn, std::uint16_t wFrequency) = 0;                          // 32
  virtual int GetHeadStatusBits(int* pOn) = 0;                                                // 33
  virtual int SetFlashArea(std::uint32_t dwStart, std::uint32_t dwEnd) = 0;                   // 34
  virtual int SetFlashPassageChoose(int nChannel, int bOn) = 0;                               // 35
  virtual int SetOutputSwitch(int nOutput, int bOn) = 0;                                      // 36
  virtual int GetOutputSwitch(int nOutput, int* pOn) = 0;                                     // 37
  virtual int GetTestPaperStatus(int* pStatus) = 0;                                           // 38
  virtual int GetProbePaperStatus(int* pStatus) = 0;                                          // 39
  virtual int GetMissingInkAlarm(int* pAlarm) = 0;                                            // 40
  virtual int GetInkStatus(std::uint16_t* pStatus) = 0;                                       // 41
  virtual int SetWaveSelect(std::uint16_t wValue) = 0;                                        // 42
  virtual int ApplyWave(std::uint16_t wValue) = 0;                                            // 43
  virtual int SetWave(int nDotMode, std::uint32_t* pWaveSel0, std::uint32_t* pWaveSel1) = 0;  // 44
  virtual int LoadWaveTable() = 0;                                   // 45: system\PW.bat
  virtual int SetWaveParam(std::uint16_t wIndex, float fValue) = 0;  // 46
  virtual int SetWaveMode(std::uint32_t dwWaveSel0, std::uint32_t dwWaveSel1,
                          std::uint16_t* pwMode) = 0;                          // 47
  virtual int ApplyWaveBits() = 0;                                             // 48
  virtual int GetHeadTemperature(int nHead, std::uint16_t* pTemperature) = 0;  // 49
  virtual int SetWaveOffset(int nHead, std::uint16_t wValue) = 0;              // 50
  virtual int SetMotoDriverGratingValue(std::uint32_t dwValue) = 0;            // 51
  virtual int SetMotoDriverGratingValue2(std::uint32_t dwValue) = 0;           // 52
  virtual int GetMotoDriverGratingState(int* pState) = 0;                      // 53
  virtual int GetXRasterPosition(std::uint32_t* pRaster) = 0;                  // 54
  virtual int SetMainReg400(int nMode) = 0;                                    // 55
  virtual int SetHeadReg4640(int nValue) = 0;                                  // 56
  virtual int GetAntiCollisionStatus() = 0;                                    // 57: 1 or 0
  virtual int MotorXRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                        std::uint32_t dwSpeed, int bPrepareOnly) = 0;           // 58
  virtual int MotorXStop() = 0;                                                 // 59
  virtual int GetMotorXState(std::uint16_t* pState) = 0;                        // 60
  virtual int GetMotorXRunCount(std::uint32_t* pCount) = 0;                     // 61
  virtual int SetMainReg4Bit(int nFlag) = 0;                                    // 62
  virtual int GetLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) = 0;  // 63
  virtual int GetCurXPositionPulse(std::uint32_t* pPulse) = 0;                  // 64
  virtual int MotorYRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                        std::uint32_t dwSpeed, int bPrepareOnly) = 0;            // 65
  virtual int MotorYStop() = 0;                                                  // 66
  virtual int MotorYStop2() = 0;                                                 // 67
  virtual int GetMotorYState(std::uint16_t* pState) = 0;                         // 68
  virtual int GetMotorYRunCount(std::uint32_t* pCount) = 0;                      // 69
  virtual int SetMainReg4Bits(int nFlag) = 0;                                    // 70
  virtual int GetCurYPositionPulse(std::uint32_t* pPulse) = 0;                   // 71
  virtual int SetCurYPositionPulse(std::uint32_t dwPulse) = 0;                   // 72
  virtual int GetYRasterPosition(std::uint32_t* pRaster) = 0;                    // 73
  virtual int SetYRasterPosition(std::uint32_t dwRaster) = 0;                    // 74
  virtual int GetYLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) = 0;  // 75
  virtual int GetMainReg4Bits(std::uint8_t* pBit10, std::uint8_t* pBit11) = 0;   // 76
  virtual int PulseMainReg4() = 0;                                               // 77
  virtual int GetMotorYControl(int* pDirection) = 0;                             // 78
  virtual int MotorYUseXRasterStart() = 0;                                       // 79
  virtual int MotorInkStackRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                               std::uint32_t dwSpeed) = 0;          // 80
  virtual int MotorInkStackStop() = 0;                              // 81
  virtual int GetMotorInkStackState(std::uint16_t* pState) = 0;     // 82
  virtual int GetMotorInkStackRunCount(std::uint32_t* pCount) = 0;  // 83
  virtual int MotorScrapingRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                               std::uint32_t dwSpeed) = 0;          // 84
  virtual int MotorScrapingStop() = 0;                              // 85
  virtual int GetMotorScrapingState(std::uint16_t* pState) = 0;     // 86
  virtual int GetMotorScrapingRunCount(std::uint32_t* pCount) = 0;  // 87
  virtual int MotorZRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                        std::uint32_t dwSpeed, int nOnMainBoard, int bPrepareOnly) = 0;            // 88
  virtual int MotorZStop(int nOnMainBoard) = 0;                                                    // 89
  virtual int GetMotorZState(std::uint16_t* pState, int nOnMainBoard) = 0;                         // 90
  virtual int GetMotorZRunCount(std::uint32_t* pCount, int nOnMainBoard) = 0;                      // 91
  virtual int GetCurZPositionPulse(std::uint32_t* pPulse, int nOnMainBoard) = 0;                   // 92
  virtual int SetCurZPositionPulse(std::uint32_t dwPulse, int nOnMainBoard) = 0;                   // 93
  virtual int GetMainReg5(std::uint16_t* pValue) = 0;                                              // 94
  virtual int GetZLimitStatus(std::uint8_t* pFirst, std::uint8_t* pSecond, int nOnMainBoard) = 0;  // 95
  virtual int SetReg6Bit(int nOnMainBoard, int nValue) = 0;                                        // 96
  virtual int ReadBoardInformation(void* pBuffer, int nLength) = 0;                                // 97
  // 98: erases every 4096-byte sector the range touches and writes the data, the lock taken per step.
  virtual int WriteFlash(std::uint32_t dwAddress, const std::uint8_t* pData, std::uint32_t dwLength) = 0;
  virtual int ReadFlash(std::uint32_t dwAddress, std::uint8_t* pBuffer, std::uint32_t dwLength) = 0;  // 99
  virtual int EraseFlashSector(std::uint32_t dwAddress) = 0;                                          // 100
  // 101, 102: the operator-panel word memory, without the facade lock.
  virtual int WriteFenwold(std::uint32_t dwAddress, const std::uint16_t* pWords, std::uint32_t dwCount) = 0;
  virtual int ReadFenwold(std::uint32_t dwAddress, std::uint16_t* pWords, std::uint32_t dwCount) = 0;
  virtual int SetUVLightArea(std::uint32_t dwLeftOn, std::uint32_t dwLeftOff, std::uint32_t dwRightOn,
                             std::uint32_t dwRightOff) = 0;                              // 103
  virtual int SetLeftUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff) = 0;         // 104
  virtual int SetRightUVLightArea(std::uint32_t dwOn, std::uint32_t dwOff) = 0;          // 105
  virtual int SetUVLightEnable(int bAll, int bLeft, int bRight) = 0;                     // 106
  virtual int SetWhiteInkMixing(int bOn) = 0;                                            // 107
  virtual int SetWhiteInkMixingTime(std::uint16_t wOnTime, std::uint16_t wOffTime) = 0;  // 108
  virtual CLogClient* GetLogger() = 0;                                                   // 109: never null
  virtual int GetBoardKind(std::uint16_t* pKind) = 0;                                    // 110
  virtual int Reserved111() = 0;                                                         // 111: returns 0
  virtual int WriteRegister(const std::uint16_t* pRegister, const void* pData, int nBytes) = 0;         // 112
  virtual int ReadRegister(const std::uint16_t* pRegister, void* pOut, int nBytes) = 0;                 // 113
  virtual int ReadReg16(std::uint32_t dwRegister, std::uint16_t* pwValue) = 0;                          // 114
  virtual int WriteReg16(std::uint32_t dwRegister, std::uint16_t wValue) = 0;                           // 115
  virtual int ReadReg32(std::uint32_t dwRegister, std::uint32_t* pdwValue) = 0;                         // 116
  virtual int WriteReg32(std::uint32_t dwRegister, std::uint32_t dwValue) = 0;                          // 117
  virtual int TransportCall17(std::uint32_t dwAddress, void* pBuffer, std::uint32_t dwLength) = 0;      // 118
  virtual int TransportCall18(std::uint32_t dwAddress, const void* pData, std::uint32_t dwLength) = 0;  // 119
  virtual int TransportCall19() = 0;                                                                    // 120
  virtual int SetDecryptMode(int bOn) = 0;                                                              // 121
  virtual int SetDecryptType(int nType) = 0;                                                            // 122
  virtual int SetDecryptWhiteParam(std::uint32_t dwA, std::uint16_t wB, std::uint16_t wC, std::uint32_t dwD,
                                   std::uint16_t wE, std::uint16_t wF, int nMode) = 0;  // 123
  virtual int GetHeadReg4102(int* pBit) = 0;                                            // 124
  virtual int GetRetentionInput(int* pInput) = 0;                                       // 125
  virtual void DumpAllRegisters() = 0;                                                  // 126
  virtual int SetMainReg16Fields(int nA, int nB) = 0;                                   // 127
  virtual int SetMainReg16Field(int nA) = 0;                                            // 128
  virtual int GetInkAlarmStatus(int* pAlarm) = 0;                                       // 129
  // 130 to 140: the ink-pressure controller through Tamsel, without the facade lock.
  virtual int ZELQ_Init_Comm() = 0;               // 130
  virtual int ZELQ_Open_Comm() = 0;               // 131: COM0..COM254
  virtual int ZELQ_LineConnectionJudgment() = 0;  // 132
  virtual int ZELQ_GetPressureThresholdSet(float* pf0, float* pf1, float* pf2, float* pf3) = 0;  // 133
  virtual int ZELQ_SetPressureThresholdSet(float f0, float f1, float f2, float f3) = 0;          // 134
  virtual int ZELQ_SavePressureThresholdSet() = 0;                                               // 135
  virtual int ZELQ_GetPressureAcquisition(float* pf0, float* pf1, float* pf2, float* pf3) = 0;   // 136
  virtual int ZELQ_PushInkA() = 0;                                                               // 137
  virtual int ZELQ_PushInkB() = 0;                                                               // 138
  virtual int ZELQ_PushInkBoth() = 0;                                                            // 139
  virtual int ZELQ_PushInkCancel() = 0;                                                          // 140
  virtual int GetNetworkPortConnectionStatus() = 0;                                        // 141: no lock
  virtual int GetDdrDataLen(std::uint32_t* pLength) = 0;                                   // 142
  virtual int GetDdrDataCRC(std::uint32_t* pCrc) = 0;                                      // 143
  virtual int GetFiberOpticDataLen(std::uint32_t* pLength) = 0;                            // 144
  virtual int GetFiberOpticDataCRC(std::uint32_t* pCrc) = 0;                               // 145
  virtual int GetTouchScreenKeyCode(std::uint16_t* pKey) = 0;                              // 146
  virtual int WritePrinterStatusToTouchScreen(std::uint16_t wStatus) = 0;                  // 147
  virtual int SetTurnAroundMode(int nMode) = 0;                                            // 148
  virtual int SetTurnAroundPrintStartPosition(std::uint32_t dwPosition) = 0;               // 149
  virtual int ReadMainBoardRegister(std::uint32_t dwRegister, std::uint16_t* pValue) = 0;  // 150
  virtual int ReadHeadBoardRegister(std::uint32_t dwRegister, std::uint16_t* pValue) = 0;  // 151
};

// The factory: stores a new facade through the pointer (null when it cannot be made) and returns 1 in
// both cases; the loader tests the pointer.
extern "C" {
typedef int (*PFN_CreateObject_DRUMLINVIRTUAL)(CDrumlinVirtual** ppObject);
}
inline constexpr const char* kDrumlinFactoryName = "CreateObject_DRUMLINVIRTUAL";

// The board ring size WritePrintData takes, from nHardWareMemorySizeMultiple (units of 128 MiB). Only
// 1 to 31 fit the 32-bit size: false for anything else, which callers must refuse.
inline bool DrumlinBoardRingBytes(int nMultiple, std::uint32_t& dwBytes) {
  if (nMultiple < 1 || nMultiple > 31) return false;
  dwBytes = static_cast<std::uint32_t>(nMultiple) << 27;
  return true;
}
