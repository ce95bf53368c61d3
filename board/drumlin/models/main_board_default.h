// CMainBoardDefault: the main board's register model. Turns each main-board operation of the board
// command facade into reads and writes of registers 0 to 0xFFF through the transport; it keeps no board
// state of its own, so every call goes to the board at once. Called under the facade's lock.
#pragma once

#include <cstdint>

#include "board/drumlin/models/main_board_def_virtual.h"

// Puts the main board's operations behind the CMainBoardDefVirtual interface, so a caller can work
// through the base type without knowing which registers a call touches. The whole state of an
// object is two borrowed pointers, the transport and the logger, both null until SetTransport and
// SetLogger fill them. SetTransport has to come before any operation that is to reach the board,
// because the shared register steps fail on a null transport. Many readings come back through a
// pointer parameter beside an int result, and the private Out helpers have that same shape.
class CMainBoardDefault final : public CMainBoardDefVirtual {
 public:
  CMainBoardDefault() = default;
  ~CMainBoardDefault() = default;
  // Deleting the copy operations also keeps the compiler from supplying moves, so an object stays
  // where it was built and must be passed by pointer or reference.
  CMainBoardDefault(const CMainBoardDefault&) = delete;
  CMainBoardDefault& operator=(const CMainBoardDefault&) = delete;

  int GetBoardState(std::uint16_t* pState) override;
  // Returns void, so a caller learns nothing about failure here, unlike the operations that return
  // an int.
  void ResetPrintState() override;
  int GetBoardInfoWord(std::uint16_t* pInfo) override;
  // Only swaps the pointer: the previous transport is neither closed nor deleted, and the new one
  // must stay alive for as long as it is set. Passing null puts the object back in its initial
  // state, where the register steps report failure.
  void SetTransport(CKestrinInfaceVirtual* pTransport) override { m_pTransport = pTransport; }
  int GetBoardSystemTime(std::uint16_t* pTime) override;
  int SetPassStartParam(int nFlag) override;
  int SetStartPrintSignal(int nFlag, int nFlag2) override;
  // There is no output parameter, so the returned int is all the caller gets;
  // GetAntiCollisionStatus has the same form.
  int GetPrintEndSignal() override;
  int SetWriteDataAddress(std::uint32_t dwAddress) override;
  int GetWriteDataAddress(std::uint32_t* pAddress) override;
  int GetPrintDataAddress(std::uint32_t* pAddress) override;
  int SetPrintDataAddress(std::uint32_t dwFirst, std::uint32_t dwSecond) override;
  int GetReceivedDataLength(std::uint32_t* pLength) override;
  int SetReceivedDataLength(std::uint32_t dwLength) override;
  int ResetDataCheck() override;
  int GetReceivedDataChecksum(std::uint32_t* pChecksum) override;
  int SetMainReg50(std::uint16_t wValue) override;
  int SetOutputSwitch(int nOutput, int bOn) override;
  int GetOutputSwitch(int nOutput, int* pOn) override;
  int GetTestPaperStatus(int* pStatus) override;
  int ApplyWaveBits() override;
  int GetMissingInkAlarm(int* pAlarm) override;
  int SetMotoDriverGratingValue(std::uint32_t dwValue) override;
  int SetMotoDriverGratingValue2(std::uint32_t dwValue) override;
  int GetMotoDriverGratingState(int* pState) override;
  // bPrepareOnly is an int, while RunMotorBlock takes a bool for the same choice, so any non-zero
  // value converts to true there. With it set, that function loads the block and leaves the motor
  // unstarted.
  int MotorXRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                std::uint32_t dwSpeed, int bPrepareOnly) override;
  int MotorXStop() override;
  int GetMotorXState(std::uint16_t* pState) override;
  int GetMotorXRunCount(std::uint32_t* pCount) override;
  int SetMainReg4Bit(int nFlag) override;
  int GetLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) override;
  int GetCurXPositionPulse(std::uint32_t* pPulse) override;
  int SetMainReg400(int nMode) override;
  int GetAntiCollisionStatus() override;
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
  // Has no bPrepareOnly, so a caller cannot ask for a load without a start, as it can for X, Y and
  // Z. MotorScrapingRun is the same.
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
                std::uint32_t dwSpeed, int bPrepareOnly) override;
  int MotorZStop() override;
  int GetMotorZState(std::uint16_t* pState) override;
  int GetMotorZRunCount(std::uint32_t* pCount) override;
  int GetMainReg5(std::uint16_t* pValue) override;
  int GetCurZPositionPulse(std::uint32_t* pPulse) override;
  int SetCurZPositionPulse(std::uint32_t dwPulse) override;
  int SetMainReg6Bit(int nValue) override;
  int SetUVLightArea(std::uint32_t dwLeftOn, std::uint32_t dwLeftOff, std::uint32_t dwRightOn,
                     std::uint32_t dwRightOff) override;
  int SetLeftUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff) override;
  int SetRightUVLightArea(std::uint32_t dwOn, std::uint32_t dwOff) override;
  int SetUVLightEnable(int bAll, int bLeft, int bRight) override;
  int SetWhiteInkMixing(int bOn) override;
  int SetWhiteInkMixingTime(std::uint16_t wOnTime, std::uint16_t wOffTime) override;
  // Stores the pointer without taking ownership; the logger must outlive its use here or be
  // replaced first.
  void SetLogger(CLogClient* pLog) override { m_pLog = pLog; }
  int GetBoardKind(std::uint16_t* pKind) override;
  // Does no register access and works without a transport. The 0 equals what Result gives for
  // failure, so a caller that tests for non-zero sees the operation as not done.
  int Reserved73() override { return 0; }
  int GetRetentionInput(int* pInput) override;
  int DumpRegisters() override;
  int SetMainReg16Fields(int nA, int nB) override;
  int SetMainReg16Field(int nA) override;
  int GetInkAlarmStatus(int* pAlarm) override;
  int GetDdrDataLen(std::uint32_t* pLength) override;
  int GetDdrDataCRC(std::uint32_t* pCrc) override;
  int GetTouchScreenKeyCode(std::uint16_t* pKey) override;
  int WritePrinterStatusToTouchScreen(std::uint16_t wStatus) override;
  int ReadRegister(std::uint32_t dwRegister, std::uint16_t* pValue) override;

  // Lends the pointer as it stands, which is null before SetTransport; the caller must not delete
  // it on this object's behalf.
  CKestrinInfaceVirtual* GetTransport() const { return m_pTransport; }

 private:
  // These three take a pointer and return an int, where Read16, Read32 and ReadBit in
  // register_access take a reference and return a bool.
  int Read16Out(std::uint32_t reg, std::uint16_t* out);
  int Read32Out(std::uint32_t reg, std::uint32_t* out);
  int ReadBitOut(std::uint32_t reg, std::uint16_t mask, int* out);

  // Not owned: the defaulted destructor leaves it alone. The null default matters, since the
  // register steps test for it and would otherwise call through an indeterminate pointer.
  CKestrinInfaceVirtual* m_pTransport = nullptr;
  // Not owned either, and null until SetLogger is called, so code that uses it has to allow for
  // having no logger.
  CLogClient* m_pLog = nullptr;
};
