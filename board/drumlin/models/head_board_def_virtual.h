// CHeadBoardDefVirtual: the head board's register operations (registers from 0x1000) and its
// print-wave table, in slot order; slot 0 is the virtual destructor. The slot order is shared with the
// board command facade.
#pragma once

#include <cstdint>

// Abstract access to the head board, so that callers can drive it without knowing its register
// numbers. Values come back through pointers and the int result tells success (nonzero) from
// failure (0), though a few methods answer 1 whatever happened. SetTransport has to come before
// the register calls, and LoadWaveTable before SetWave can choose a waveform.
class CKestrinInfaceVirtual;
class CLogClient;

// Virtual slots follow the order of declaration. Inserting, removing or swapping a method shifts
// the ones behind it, and a caller built against the former order would then reach the wrong
// method, so new methods belong after slot 45.
class CHeadBoardDefVirtual {
 public:
  virtual ~CHeadBoardDefVirtual() = default;                                                  // 0
  virtual int ResetPrintState() = 0;                                                          // 1
  // The head type selects the entry of the wave table that SetWave looks up.
  virtual void SetTransport(CKestrinInfaceVirtual* pTransport, std::uint16_t wHeadType) = 0;  // 2
  // Also writes to the board, since the position has to be latched before it is read.
  virtual int GetXRasterPosition(std::uint32_t* pRaster) = 0;                                 // 3
  virtual int SetHeadReg4640(int nValue) = 0;                                                 // 4
  virtual int SetXMaxDistance(std::uint32_t dwRaster) = 0;                                    // 5
  virtual int GetXMaxDistance(std::uint32_t* pRaster) = 0;                                    // 6
  virtual int SetHeadReg4120(std::uint32_t dwValue) = 0;                                      // 7
  virtual int GetProbePaperStatus(int* pStatus) = 0;                                          // 8
  virtual int GetInkStatus(std::uint16_t* pStatus) = 0;                                       // 9
  virtual int SetWaveSelect(std::uint16_t wValue) = 0;                                        // 10
  virtual int ApplyWave(std::uint16_t wValue) = 0;                                            // 11
  // Either pointer may be null. Before a table is loaded the call returns 1 and leaves both values
  // alone, so callers should preset them.
  virtual int SetWave(int nDotMode, std::uint32_t* pWaveSel0, std::uint32_t* pWaveSel1) = 0;  // 12
  virtual int LoadWaveTable() = 0;                                                            // 13
  // Heads 2 to 8 have a register of their own; any other number reads one common register.
  virtual int GetHeadTemperature(int nHead, std::uint16_t* pTemperature) = 0;                 // 14
  virtual int SetWaveOffset(int nHead, std::uint16_t wValue) = 0;                             // 15
  // The result is 1 even when the read failed, so preset *pValue to tell the two apart.
  virtual int GetHeadReg4100(std::uint16_t* pValue) = 0;                                      // 16
  virtual int SetPassDotParam(int nValue) = 0;                                                // 17
  virtual int SetHeadReg4107(std::uint32_t dwValue) = 0;                                      // 18
  virtual int GetHeadReg4107(std::uint32_t* pValue) = 0;                                      // 19
  virtual int SetHeadReg4105(std::uint32_t dwValue) = 0;                                      // 20
  // Groups run from 1 to 8; another number writes nothing and still returns 1.
  virtual int SetHeadGroupParam(int nGroup, std::uint16_t wValue) = 0;                        // 21
  virtual int GetHeadReg4608(std::uint32_t* pValue) = 0;                                      // 22
  virtual int SetFlashSwitch(int bOn, std::uint16_t wFrequency) = 0;                          // 23
  // Tells whether flash jetting is switched on. *pOn keeps its old value when the read fails, and
  // the result does not show it.
  virtual int GetHeadStatusBits(int* pOn) = 0;                                                // 24
  virtual int SetFlashArea(std::uint32_t dwStart, std::uint32_t dwEnd) = 0;                   // 25
  virtual int SetFlashPassageChoose(int nChannel, int bOn) = 0;                               // 26
  virtual int GetHeadReg4102(int* pBit) = 0;                                                  // 27
  virtual int MotorZRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                        std::uint32_t dwSpeed, int bPrepareOnly) = 0;             // 28
  virtual int MotorZStop() = 0;                                                   // 29
  virtual int GetMotorZState(std::uint16_t* pState) = 0;                          // 30
  virtual int GetMotorZRunCount(std::uint32_t* pCount) = 0;                       // 31
  virtual int GetCurZPositionPulse(std::uint32_t* pPulse) = 0;                    // 32
  virtual int SetCurZPositionPulse(std::uint32_t dwPulse) = 0;                    // 33
  // Needs both pointers; with one of them null neither is filled.
  virtual int GetZLimitStatus(std::uint8_t* pFirst, std::uint8_t* pSecond) = 0;   // 34
  virtual int SetHeadReg4102Bit(int nValue) = 0;                                  // 35
  virtual int SetTurnAroundMode(int nMode) = 0;                                   // 36
  virtual int SetTurnAroundPrintStartPosition(std::uint32_t dwPosition) = 0;      // 37
  virtual int GetFiberOpticDataLen(std::uint32_t* pLength) = 0;                   // 38
  virtual int GetFiberOpticDataCRC(std::uint32_t* pCrc) = 0;                      // 39
  virtual int ReadRegister(std::uint32_t dwRegister, std::uint16_t* pValue) = 0;  // 40
  virtual int SetDecryptMode(int bOn) = 0;                                        // 41
  // dwD, wE and wF take effect in mode 2 and are ignored in other modes.
  virtual int SetDecryptWhiteParam(std::uint32_t dwA, std::uint16_t wB, std::uint16_t wC, std::uint32_t dwD,
                                   std::uint16_t wE, std::uint16_t wF, int nMode) = 0;  // 42
  virtual int SetDecryptType(int nType) = 0;                                            // 43
  virtual int DumpRegisters() = 0;                                                      // 44
  virtual void SetLogger(CLogClient* pLog) = 0;                                         // 45
};
