// CDrumlinProc: the board command facade behind CDrumlinVirtual (Drumlin.so). It owns the register
// models, the transport and wave-manager objects of the outside libraries, the ink-pressure controller
// object and the process's logger, and forwards every slot to one of them.
//
// One lock serialises the board traffic of the process, so that the read-modify-write steps of one
// operation never interleave with another's. Long transfers (print data, flash) take it per step.
// The panel channel, the ink-pressure controller, the network link query, ConnectPrinter, InitDevice
// and LoadWaveTable run without it. A slot whose object is missing returns 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "board/drumlin/models/flash_default.h"
#include "board/drumlin/models/head_board_default.h"
#include "board/drumlin/models/main_board_default.h"
#include "board/drumlin_virtual.h"
#include "common/log_client.h"
#include "common/transport_log.h"
#include "outside/kestrin/kestrin_interface.h"
#include "outside/tamsel/print_device_serial_port_virtual.h"
#include "outside/wendrel/wendrel_manager.h"
#include "platform/dynamic_library.h"

namespace drumlin {

// Print-data streaming.
inline constexpr std::uint32_t kMaxChunkBytes = 0x160000;
inline constexpr std::int64_t kFreeThresholdBytes = 0x1100000;
inline constexpr std::int64_t kAllowanceBytes = 0x400000;
inline constexpr std::uint32_t kChunkPauseMs = 5;
inline constexpr std::uint32_t kRingFullPauseMs = 300;
inline constexpr std::uint32_t kGateClosedPauseMs = 10;

// Destruction: waits for callers still inside.
inline constexpr int kDestructorWaits = 3;
inline constexpr std::uint32_t kDestructorWaitMs = 1000;

// Ink-pressure controller search.
inline constexpr int kSerialPortCount = 255;
inline constexpr int kSerialBaudRate = 115200;

// Free bytes of the ring from the two pointers (each taken modulo the ring size); equal pointers are
// an empty ring. ringSize must not be 0.
inline std::int64_t RingFreeBytes(std::uint32_t writePointer, std::uint32_t readPointer,
                                  std::uint32_t ringSize) {
  const std::int64_t w = writePointer % ringSize;
  const std::int64_t r = readPointer % ringSize;
  return w < r ? r - w : r - w + ringSize;
}

}  // namespace drumlin

class CDrumlinProc final : public CDrumlinVirtual {
 public:
  CDrumlinProc();
  ~CDrumlinProc() override;
  CDrumlinProc(const CDrumlinProc&) = delete;
  CDrumlinProc& operator=(const CDrumlinProc&) = delete;

  int ConnectPrinter(int nIgnored, int* pWriteEnable, std::uint32_t* pPrinterStatus) override;
  int InitDevice(int nIgnored1, int nIgnored2, std::uint16_t wHeadType, int nReadRegisterMode,
                 int nCommunicationType) override;
  int GetBoardState(std::uint16_t* pState) override;
  void ResetPrintState() override;
  int GetBoardInfoWord(std::uint16_t* pInfo) override;
  int SetHeadReg4120(std::uint32_t dwValue) override;
  int WritePrintData(const void* pData, std::uint32_t dwLength, std::uint32_t dwRingSize,
                     std::uint32_t dwPassNumber, int nWriteMode, int bFirstPassPrinted) override;
  int WriteBulkData(const void* pData, std::uint32_t dwLength) override;
  int ReadBulkData(void* pBuffer, std::uint32_t dwLength) override;
  int GetBoardSystemTime(std::uint16_t* pTime) override;
  int SetXMaxDistance(std::uint32_t dwRaster) override;
  int GetXMaxDistance(std::uint32_t* pRaster) override;
  int GetHeadReg4100(std::uint16_t* pValue) override;
  int SetPassDotParam(int nValue) override;
  int SetPassStartParam(int nFlag) override;
  int SetHeadReg4107(std::uint32_t dwValue) override;
  int GetHeadReg4107(std::uint32_t* pValue) override;
  int SetHeadReg4105(std::uint32_t dwValue) override;
  int SetHeadGroupParam(int nGroup, std::uint16_t wValue) override;
  int SetStartPrintSignal(int nFlag, int nFlag2) override;
  int GetPrintEndSignal() override;
  int GetHeadReg4608(std::uint32_t* pValue) override;
  int SetWriteDataAddress(std::uint32_t dwAddress) override;
  int GetWriteDataAddress(std::uint32_t* pAddress) override;
  int GetPrintDataAddress(std::uint32_t* pAddress) override;
  int SetPrintDataAddress(std::uint32_t dwReadPointer, std::uint32_t dwValue) override;
  int GetReceivedDataLength(std::uint32_t* pLength) override;
  int SetReceivedDataLength(std::uint32_t dwLength) override;
  int ResetDataCheck() override;
  int GetReceivedDataChecksum(std::uint32_t* pChecksum) override;
  int SetMainReg50(std::uint16_t wValue) override;
  int SetFlashSwitch(int bOn, std::uint16_t wFrequency) override;
  int GetHeadStatusBits(int* pOn) override;
  int SetFlashArea(std::uint32_t dwStart, std::uint32_t dwEnd) override;
  int SetFlashPassageChoose(int nChannel, int bOn) override;
  int SetOutputSwitch(int nOutput, int bOn) override;
  int GetOutputSwitch(int nOutput, int* pOn) override;
  int GetTestPaperStatus(int* pStatus) override;
  int GetProbePaperStatus(int* pStatus) override;
  int GetMissingInkAlarm(int* pAlarm) override;
  int GetInkStatus(std::uint16_t* pStatus) override;
  int SetWaveSelect(std::uint16_t wValue) override;
  int ApplyWave(std::uint16_t wValue) override;
  int SetWave(int nDotMode, std::uint32_t* pWaveSel0, std::uint32_t* pWaveSel1) override;
  int LoadWaveTable() override;
  int SetWaveParam(std::uint16_t wIndex, float fValue) override;
  int SetWaveMode(std::uint32_t dwWaveSel0, std::uint32_t dwWaveSel1, std::uint16_t* pwMode) override;
  int ApplyWaveBits() override;
  int GetHeadTemperature(int nHead, std::uint16_t* pTemperature) override;
  int SetWaveOffset(int nHead, std::uint16_t wValue) override;
  int SetMotoDriverGratingValue(std::uint32_t dwValue) override;
  int SetMotoDriverGratingValue2(std::uint32_t dwValue) override;
  int GetMotoDriverGratingState(int* pState) override;
  int GetXRasterPosition(std::uint32_t* pRaster) override;
  int SetMainReg400(int nMode) override;
  int SetHeadReg4640(int nValue) override;
  int GetAntiCollisionStatus() override;
  int MotorXRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                std::uint32_t dwSpeed, int bPrepareOnly) override;
  int MotorXStop() override;
  int GetMotorXState(std::uint16_t* pState) override;
  int GetMotorXRunCount(std::uint32_t* pCount) override;
  int SetMainReg4Bit(int nFlag) override;
  int GetLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) override;
  int GetCurXPositionPulse(std::uint32_t* pPulse) override;
  int MotorYRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                std::uint32_t dwSpeed, int bPrepareOnly) override;
  int MotorYStop() override;
  int MotorYStop2() override;
  int GetMotorYState(std::uint16_t* pState) override;
  int GetMotorYRunCount(std::uint32_t* pCount) override;
  int SetMainReg4Bits(int nFlag) override;
  int GetCurYPositionPulse(std::uint32_t* pPulse) override;
  int SetCurYPositionPulse(std::uint32_t dwPulse) override;
  int GetYRasterPosition(std::uint32_t* pRaster) override;
  int SetYRasterPosition(std::uint32_t dwRaster) override;
  int GetYLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) override;
  int GetMainReg4Bits(std::uint8_t* pBit10, std::uint8_t* pBit11) override;
  int PulseMainReg4() override;
  int GetMotorYControl(int* pDirection) override;
  int MotorYUseXRasterStart() override;
  int MotorInkStackRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                       std::uint32_t dwSpeed) override;
  int MotorInkStackStop() override;
  int GetMotorInkStackState(std::uint16_t* pState) override;
  int GetMotorInkStackRunCount(std::uint32_t* pCount) override;
  int MotorScrapingRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                       std::uint32_t dwSpeed) override;
  int MotorScrapingStop() override;
  int GetMotorScrapingState(std::uint16_t* pState) override;
  int GetMotorScrapingRunCount(std::uint32_t* pCount) override;
  int MotorZRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                std::uint32_t dwSpeed, int nOnMainBoard, int bPrepareOnly) override;
  int MotorZStop(int nOnMainBoard) override;
  int GetMotorZState(std::uint16_t* pState, int nOnMainBoard) override;
  int GetMotorZRunCount(std::uint32_t* pCount, int nOnMainBoard) override;
  int GetCurZPositionPulse(std::uint32_t* pPulse, int nOnMainBoard) override;
  int SetCurZPositionPulse(std::uint32_t dwPulse, int nOnMainBoard) override;
  int GetMainReg5(std::uint16_t* pValue) override;
  int GetZLimitStatus(std::uint8_t* pFirst, std::uint8_t* pSecond, int nOnMainBoard) override;
  int SetReg6Bit(int nOnMainBoard, int nValue) override;
  int ReadBoardInformation(void* pBuffer, int nLength) override;
  int WriteFlash(std::uint32_t dwAddress, const std::uint8_t* pData, std::uint32_t dwLength) override;
  int ReadFlash(std::uint32_t dwAddress, std::uint8_t* pBuffer, std::uint32_t dwLength) override;
  int EraseFlashSector(std::uint32_t dwAddress) override;
  int WriteFenwold(std::uint32_t dwAddress, const std::uint16_t* pWords, std::uint32_t dwCount) override;
  int ReadFenwold(std::uint32_t dwAddress, std::uint16_t* pWords, std::uint32_t dwCount) override;
  int SetUVLightArea(std::uint32_t dwLeftOn, std::uint32_t dwLeftOff, std::uint32_t dwRightOn,
                     std::uint32_t dwRightOff) override;
  int SetLeftUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff) override;
  int SetRightUVLightArea(std::uint32_t dwOn, std::uint32_t dwOff) override;
  int SetUVLightEnable(int bAll, int bLeft, int bRight) override;
  int SetWhiteInkMixing(int bOn) override;
  int SetWhiteInkMixingTime(std::uint16_t wOnTime, std::uint16_t wOffTime) override;
  CLogClient* GetLogger() override { return &m_LogClient; }
  int GetBoardKind(std::uint16_t* pKind) override;
  int Reserved111() override { return 0; }
  int WriteRegister(const std::uint16_t* pRegister, const void* pData, int nBytes) override;
  int ReadRegister(const std::uint16_t* pRegister, void* pOut, int nBytes) override;
  int ReadReg16(std::uint32_t dwRegister, std::uint16_t* pwValue) override;
  int WriteReg16(std::uint32_t dwRegister, std::uint16_t wValue) override;
  int ReadReg32(std::uint32_t dwRegister, std::uint32_t* pdwValue) override;
  int WriteReg32(std::uint32_t dwRegister, std::uint32_t dwValue) override;
  int TransportCall17(std::uint32_t dwAddress, void* pBuffer, std::uint32_t dwLength) override;
  int TransportCall18(std::uint32_t dwAddress, const void* pData, std::uint32_t dwLength) override;
  int TransportCall19() override;
  int SetDecryptMode(int bOn) override;
  int SetDecryptType(int nType) override;
  int SetDecryptWhiteParam(std::uint32_t dwA, std::uint16_t wB, std::uint16_t wC, std::uint32_t dwD,
                           std::uint16_t wE, std::uint16_t wF, int nMode) override;
  int GetHeadReg4102(int* pBit) override;
  int GetRetentionInput(int* pInput) override;
  void DumpAllRegisters() override;
  int SetMainReg16Fields(int nA, int nB) override;
  int SetMainReg16Field(int nA) override;
  int GetInkAlarmStatus(int* pAlarm) override;
  int ZELQ_Init_Comm() override;
  int ZELQ_Open_Comm() override;
  int ZELQ_LineConnectionJudgment() override;
  int ZELQ_GetPressureThresholdSet(float* pf0, float* pf1, float* pf2, float* pf3) override;
  int ZELQ_SetPressureThresholdSet(float f0, float f1, float f2, float f3) override;
  int ZELQ_SavePressureThresholdSet() override;
  int ZELQ_GetPressureAcquisition(float* pf0, float* pf1, float* pf2, float* pf3) override;
  int ZELQ_PushInkA() override;
  int ZELQ_PushInkB() override;
  int ZELQ_PushInkBoth() override;
  int ZELQ_PushInkCancel() override;
  int GetNetworkPortConnectionStatus() override;
  int GetDdrDataLen(std::uint32_t* pLength) override;
  int GetDdrDataCRC(std::uint32_t* pCrc) override;
  int GetFiberOpticDataLen(std::uint32_t* pLength) override;
  int GetFiberOpticDataCRC(std::uint32_t* pCrc) override;
  int GetTouchScreenKeyCode(std::uint16_t* pKey) override;
  int WritePrinterStatusToTouchScreen(std::uint16_t wStatus) override;
  int SetTurnAroundMode(int nMode) override;
  int SetTurnAroundPrintStartPosition(std::uint32_t dwPosition) override;
  int ReadMainBoardRegister(std::uint32_t dwRegister, std::uint16_t* pValue) override;
  int ReadHeadBoardRegister(std::uint32_t dwRegister, std::uint16_t* pValue) override;

 private:
  // Freed through the serial library's destroy function.
  using SerialPtr = platform::ObjectPtr<CPrintDeviceSerialPortVirtual>;

  // Counts the caller busy for as long as it is inside the facade (waiting callers included).
  class BusyScope {
   public:
    explicit BusyScope(std::atomic<int>& n) : n_(n) { n_.fetch_add(1); }
    ~BusyScope() { n_.fetch_sub(1); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    std::atomic<int>& n_;
  };

  // The locked-slot pattern: busy, lock, call, unlock, not busy. The call gets the object, or the slot
  // returns 0 (void slots do nothing) when it is missing.
  template <typename F>
  int OnMain(F&& f);
  template <typename F>
  int OnHead(F&& f);
  template <typename F>
  int OnFlash(F&& f);
  template <typename F>
  int OnTransport(F&& f);
  template <typename F>
  int OnWave(F&& f);
  template <typename M, typename H>
  int OnZBoard(int nOnMainBoard, M&& onMain, H&& onHead);
  template <typename F>
  int OnSerial(F&& f);

  // Print-data streaming steps.
  bool TransferStopped() const;
  bool WriteEnabled() const;
  struct PointerReading {
    bool ok = false;
    std::uint32_t write = 0;
    std::uint32_t read = 0;
    std::int64_t free = 0;
  };
  PointerReading ReadRingPointers(std::uint32_t dwRingSize);
  void LogRingWait(const PointerReading& reading);
  int SendChunk(const std::uint8_t* data, std::uint32_t bytes);

  std::unique_ptr<CKestrinInfaceVirtual> m_pTransport;  // deleted through slot 0
  std::unique_ptr<CWendrelManager> m_pWaveManager;      // deleted through slot 0
  CLogClient m_LogClient;
  std::unique_ptr<CMainBoardDefault> m_pMainBoard;
  std::unique_ptr<CHeadBoardDefault> m_pHeadBoard;
  std::unique_ptr<CFlashDefault> m_pFlash;
  PFN_SetTransportLogger m_pfnSetTransportLogger = nullptr;

  // Written by ConnectPrinter, read by WritePrintData on the write thread.
  std::atomic<int*> m_pWriteEnable{nullptr};
  std::atomic<std::uint32_t*> m_pPrinterStatus{nullptr};

  // Board traffic of the process; also the held board objects above (the destructor frees them under
  // it; InitDevice creates them before other threads use the facade).
  std::mutex m_csLock;
  std::atomic<int> m_nBusyCount{0};        // callers inside or waiting; any thread, polled by the destructor
  std::atomic<bool> m_bDeviceOpen{false};  // set by InitDevice once the board is open and bound

  // The ink-pressure controller: its own guard, so serial traffic never waits for board traffic.
  std::mutex m_csSerial;  // protects m_pSerial and serialises calls into it
  SerialPtr m_pSerial;
};
