// CMainBoardDefVirtual: the main board's register operations (registers 0 to 0xFFF), in slot order.
// The slot order is shared with the board command facade; the interface has no virtual destructor
// (its owner deletes the concrete object).
#pragma once

#include <cstdint>

// Fixes the call table through which the main board is driven, from state and print control
// through the motors, lamps and ink to diagnostics. SetTransport supplies the connection that the
// register operations work over, so it has to come before them. Getters hand their value out
// through a pointer and keep the return value for success, apart from a few that are marked at
// their slots. The numbers at the line ends are positions in the table, so the declaration order
// is itself part of the contract.
class CKestrinInfaceVirtual;
class CLogClient;

// Inserting, removing or moving a virtual function here shifts the slots after it, and callers
// built against the old order would then reach the wrong function. Implementations and callers
// must be rebuilt together after such a change.
class CMainBoardDefVirtual {
 public:
  // CMainBoardDefault delivers 1 for idle and 0 for busy, while the return value says whether the
  // register could be read.
  virtual int GetBoardState(std::uint16_t* pState) = 0;                                // 0
  // Returns nothing, so a caller cannot learn from it whether the reset reached the board.
  virtual void ResetPrintState() = 0;                                                  // 1
  virtual int GetBoardInfoWord(std::uint16_t* pInfo) = 0;                              // 2
  // Takes the transport alone; the head board's counterpart also takes a head type.
  virtual void SetTransport(CKestrinInfaceVirtual* pTransport) = 0;                    // 3
  virtual int GetBoardSystemTime(std::uint16_t* pTime) = 0;                            // 4
  virtual int SetPassStartParam(int nFlag) = 0;                                        // 5
  virtual int SetStartPrintSignal(int nFlag, int nFlag2) = 0;                          // 6
  // The return value is the signal itself. CMainBoardDefault returns 1 once printing has ended and
  // 0 both while it runs and when the read fails.
  virtual int GetPrintEndSignal() = 0;                                                 // 7
  virtual int SetWriteDataAddress(std::uint32_t dwAddress) = 0;                        // 8
  virtual int GetWriteDataAddress(std::uint32_t* pAddress) = 0;                        // 9
  virtual int GetPrintDataAddress(std::uint32_t* pAddress) = 0;                        // 10
  // The first value is the data address and the second the pass length, although CMainBoardDefault
  // sends them in the opposite order.
  virtual int SetPrintDataAddress(std::uint32_t dwFirst, std::uint32_t dwSecond) = 0;  // 11
  virtual int GetReceivedDataLength(std::uint32_t* pLength) = 0;                       // 12
  virtual int SetReceivedDataLength(std::uint32_t dwLength) = 0;                       // 13
  virtual int ResetDataCheck() = 0;                                                    // 14
  virtual int GetReceivedDataChecksum(std::uint32_t* pChecksum) = 0;                   // 15
  virtual int SetMainReg50(std::uint16_t wValue) = 0;                                  // 16
  virtual int SetOutputSwitch(int nOutput, int bOn) = 0;                               // 17
  // Success refers to the register read. CMainBoardDefault also reports it for an output number
  // outside its table and leaves the target as it was.
  virtual int GetOutputSwitch(int nOutput, int* pOn) = 0;                              // 18
  virtual int GetTestPaperStatus(int* pStatus) = 0;                                    // 19
  virtual int ApplyWaveBits() = 0;                                                     // 20
  virtual int GetMissingInkAlarm(int* pAlarm) = 0;                                     // 21
  virtual int SetMotoDriverGratingValue(std::uint32_t dwValue) = 0;                    // 22
  // Differs from slot 22 in what accompanies the value: CMainBoardDefault sends a check word here,
  // and two fixed constants there.
  virtual int SetMotoDriverGratingValue2(std::uint32_t dwValue) = 0;                   // 23
  virtual int GetMotoDriverGratingState(int* pState) = 0;                              // 24
  // The X, Y and Z runs share this parameter list, including bPrepareOnly; the ink stack and
  // scraping runs lack that last parameter.
  virtual int MotorXRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                        std::uint32_t dwSpeed, int bPrepareOnly) = 0;           // 25
  virtual int MotorXStop() = 0;                                                 // 26
  virtual int GetMotorXState(std::uint16_t* pState) = 0;                        // 27
  virtual int GetMotorXRunCount(std::uint32_t* pCount) = 0;                     // 28
  // CMainBoardDefault returns 0 whatever happens, so the result must not be read as a failure.
  virtual int SetMainReg4Bit(int nFlag) = 0;                                    // 29
  // Unlike slot 44, these two inputs are delivered without a polarity correction.
  virtual int GetLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) = 0;  // 30
  virtual int GetCurXPositionPulse(std::uint32_t* pPulse) = 0;                  // 31
  virtual int SetMainReg400(int nMode) = 0;                                     // 32
  // Again the return value is the status. A failed read gives 0 in CMainBoardDefault, the same as
  // an inactive input.
  virtual int GetAntiCollisionStatus() = 0;                                     // 33
  virtual int MotorYRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                        std::uint32_t dwSpeed, int bPrepareOnly) = 0;            // 34
  virtual int MotorYStop() = 0;                                                  // 35
  // Pulses a different control bit from slot 35, so the two stops are not interchangeable.
  virtual int MotorYStop2() = 0;                                                 // 36
  virtual int GetMotorYState(std::uint16_t* pState) = 0;                         // 37
  virtual int GetMotorYRunCount(std::uint32_t* pCount) = 0;                      // 38
  virtual int SetMainReg4Bits(int nFlag) = 0;                                    // 39
  virtual int GetCurYPositionPulse(std::uint32_t* pPulse) = 0;                   // 40
  virtual int SetCurYPositionPulse(std::uint32_t dwPulse) = 0;                   // 41
  virtual int GetYRasterPosition(std::uint32_t* pRaster) = 0;                    // 42
  virtual int SetYRasterPosition(std::uint32_t dwRaster) = 0;                    // 43
  // The Y axis keeps a raster position beside its pulse position, and each has its own getter and
  // setter.
  virtual int GetYLimitInputs(std::uint8_t* pFirst, std::uint8_t* pSecond) = 0;  // 44
  // Bits 10 and 11 of register 4, which slot 45 exposes, decide whether each input is inverted
  // before it is delivered.
  virtual int GetMainReg4Bits(std::uint8_t* pBit10, std::uint8_t* pBit11) = 0;   // 45
  // Delivers the two polarity settings themselves, not the limit inputs they apply to.
  virtual int PulseMainReg4() = 0;                                               // 46
  // CMainBoardDefault flips one bit per call and returns 1 even when the register cannot be read.
  virtual int GetMotorYControl(int* pDirection) = 0;                             // 47
  virtual int MotorYUseXRasterStart() = 0;                                       // 48
  // Has no prepare-only choice; CMainBoardDefault passes false for it, as it does for the scraping
  // motor.
  virtual int MotorInkStackRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                               std::uint32_t dwSpeed) = 0;          // 49
  virtual int MotorInkStackStop() = 0;                              // 50
  virtual int GetMotorInkStackState(std::uint16_t* pState) = 0;     // 51
  virtual int GetMotorInkStackRunCount(std::uint32_t* pCount) = 0;  // 52
  virtual int MotorScrapingRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                               std::uint32_t dwSpeed) = 0;          // 53
  virtual int MotorScrapingStop() = 0;                              // 54
  virtual int GetMotorScrapingState(std::uint16_t* pState) = 0;     // 55
  virtual int GetMotorScrapingRunCount(std::uint32_t* pCount) = 0;  // 56
  virtual int MotorZRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                        std::uint32_t dwSpeed, int bPrepareOnly) = 0;  // 57
  virtual int MotorZStop() = 0;                                        // 58
  virtual int GetMotorZState(std::uint16_t* pState) = 0;               // 59
  virtual int GetMotorZRunCount(std::uint32_t* pCount) = 0;            // 60
  virtual int GetMainReg5(std::uint16_t* pValue) = 0;                  // 61
  virtual int GetCurZPositionPulse(std::uint32_t* pPulse) = 0;         // 62
  virtual int SetCurZPositionPulse(std::uint32_t dwPulse) = 0;         // 63
  virtual int SetMainReg6Bit(int nValue) = 0;                          // 64
  // Sets the on and off positions of both lamps; slots 66 and 67 change one lamp and leave the
  // other alone.
  virtual int SetUVLightArea(std::uint32_t dwLeftOn, std::uint32_t dwLeftOff, std::uint32_t dwRightOn,
                             std::uint32_t dwRightOff) = 0;                              // 65
  virtual int SetLeftUVLightSwitch(std::uint32_t dwOn, std::uint32_t dwOff) = 0;         // 66
  virtual int SetRightUVLightArea(std::uint32_t dwOn, std::uint32_t dwOff) = 0;          // 67
  virtual int SetUVLightEnable(int bAll, int bLeft, int bRight) = 0;                     // 68
  virtual int SetWhiteInkMixing(int bOn) = 0;                                            // 69
  virtual int SetWhiteInkMixingTime(std::uint16_t wOnTime, std::uint16_t wOffTime) = 0;  // 70
  // Passes a plain pointer for diagnostic output such as slot 75, and the interface says nothing
  // that would hand over ownership.
  virtual void SetLogger(CLogClient* pLog) = 0;                                          // 71
  virtual int GetBoardKind(std::uint16_t* pKind) = 0;                                    // 72
  // Keeps position 73 occupied. Removing it would move GetRetentionInput from 74 to 73, and every
  // later slot with it.
  virtual int Reserved73() = 0;                                                          // 73
  virtual int GetRetentionInput(int* pInput) = 0;                                        // 74
  virtual int DumpRegisters() = 0;                                                       // 75
  virtual int SetMainReg16Fields(int nA, int nB) = 0;                                    // 76
  virtual int SetMainReg16Field(int nA) = 0;                                             // 77
  // A different source from slot 21: CMainBoardDefault reads this one from a register of its own
  // and inverts it.
  virtual int GetInkAlarmStatus(int* pAlarm) = 0;                                        // 78
  virtual int GetDdrDataLen(std::uint32_t* pLength) = 0;                                 // 79
  virtual int GetDdrDataCRC(std::uint32_t* pCrc) = 0;                                    // 80
  virtual int GetTouchScreenKeyCode(std::uint16_t* pKey) = 0;                            // 81
  virtual int WritePrinterStatusToTouchScreen(std::uint16_t wStatus) = 0;                // 82
  // Last slot in the table; a new operation can be appended after it without moving the existing
  // ones.
  virtual int ReadRegister(std::uint32_t dwRegister, std::uint16_t* pValue) = 0;         // 83

 protected:
  CMainBoardDefVirtual() = default;
  // Protected and not virtual, so deleting through a pointer to this interface does not compile. A
  // virtual destructor would add entries to the table and shift the slots.
  ~CMainBoardDefVirtual() = default;
};
