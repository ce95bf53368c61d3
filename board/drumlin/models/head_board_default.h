// CHeadBoardDefault: the head board's register model (registers from 0x1000) and the owner of the
// print-wave table. The table is loaded once at start-up from system/PW.bat; SetWave looks the
// machine's head type and a dot mode up in it and sends the selection to the board.
#pragma once

#include <cstdint>
#include <vector>

#include "board/drumlin/models/head_board_def_virtual.h"
#include "board/drumlin/models/wave_table.h"

// Carries out the head board operations of CHeadBoardDefVirtual through a transport that is handed
// in after construction, so a new object has no transport, no logger and no wave table. SetWave
// depends on two earlier steps: SetTransport, which also brings the head type, and LoadWaveTable,
// which brings the rows to search. The table and the head type stay in the object and can be
// inspected through read-only accessors. Transport and logger are plain pointers that the
// defaulted destructor does not delete, so both must outlive their use here.
class CHeadBoardDefault final : public CHeadBoardDefVirtual {
 public:
  CHeadBoardDefault() = default;
  ~CHeadBoardDefault() override = default;
  // Copying is disabled, so the loaded table and the two borrowed pointers stay with one object.
  CHeadBoardDefault(const CHeadBoardDefault&) = delete;
  CHeadBoardDefault& operator=(const CHeadBoardDefault&) = delete;

  // Each override takes its slot from the base class, so reordering these lines changes nothing
  // for callers, while a changed signature stops the build.
  int ResetPrintState() override;
  void SetTransport(CKestrinInfaceVirtual* pTransport, std::uint16_t wHeadType) override;
  int GetXRasterPosition(std::uint32_t* pRaster) override;
  int SetHeadReg4640(int nValue) override;
  int SetXMaxDistance(std::uint32_t dwRaster) override;
  int GetXMaxDistance(std::uint32_t* pRaster) override;
  int SetHeadReg4120(std::uint32_t dwValue) override;
  int GetProbePaperStatus(int* pStatus) override;
  int GetInkStatus(std::uint16_t* pStatus) override;
  int SetWaveSelect(std::uint16_t wValue) override;
  int ApplyWave(std::uint16_t wValue) override;
  int SetWave(int nDotMode, std::uint32_t* pWaveSel0, std::uint32_t* pWaveSel1) override;
  int LoadWaveTable() override;
  int GetHeadTemperature(int nHead, std::uint16_t* pTemperature) override;
  int SetWaveOffset(int nHead, std::uint16_t wValue) override;
  int GetHeadReg4100(std::uint16_t* pValue) override;
  int SetPassDotParam(int nValue) override;
  int SetHeadReg4107(std::uint32_t dwValue) override;
  int GetHeadReg4107(std::uint32_t* pValue) override;
  int SetHeadReg4105(std::uint32_t dwValue) override;
  int SetHeadGroupParam(int nGroup, std::uint16_t wValue) override;
  int GetHeadReg4608(std::uint32_t* pValue) override;
  int SetFlashSwitch(int bOn, std::uint16_t wFrequency) override;
  int GetHeadStatusBits(int* pOn) override;
  int SetFlashArea(std::uint32_t dwStart, std::uint32_t dwEnd) override;
  int SetFlashPassageChoose(int nChannel, int bOn) override;
  int GetHeadReg4102(int* pBit) override;
  int MotorZRun(std::uint32_t dwDirection, std::uint32_t dwLength, std::uint16_t wAccDistance,
                std::uint32_t dwSpeed, int bPrepareOnly) override;
  int MotorZStop() override;
  int GetMotorZState(std::uint16_t* pState) override;
  int GetMotorZRunCount(std::uint32_t* pCount) override;
  int GetCurZPositionPulse(std::uint32_t* pPulse) override;
  int SetCurZPositionPulse(std::uint32_t dwPulse) override;
  int GetZLimitStatus(std::uint8_t* pFirst, std::uint8_t* pSecond) override;
  int SetHeadReg4102Bit(int nValue) override;
  int SetTurnAroundMode(int nMode) override;
  int SetTurnAroundPrintStartPosition(std::uint32_t dwPosition) override;
  int GetFiberOpticDataLen(std::uint32_t* pLength) override;
  int GetFiberOpticDataCRC(std::uint32_t* pCrc) override;
  int ReadRegister(std::uint32_t dwRegister, std::uint16_t* pValue) override;
  int SetDecryptMode(int bOn) override;
  int SetDecryptWhiteParam(std::uint32_t dwA, std::uint16_t wB, std::uint16_t wC, std::uint32_t dwD,
                           std::uint16_t wE, std::uint16_t wF, int nMode) override;
  int SetDecryptType(int nType) override;
  int DumpRegisters() override;
  // Stores the pointer without taking ownership; passing null returns the object to its initial
  // state without a logger.
  void SetLogger(CLogClient* pLog) override { m_pLog = pLog; }

  // Inspection for the facade and tests.
  bool IsWaveTableLoaded() const { return m_bWaveTableLoaded != 0; }
  // Returns a reference to the member itself, not a copy. It ends with this object, and iterators
  // taken from it can become invalid if the table is filled again.
  const std::vector<PRINT_WAVE_PARAM>& WaveTable() const { return m_WaveTable; }
  std::uint16_t HeadType() const { return m_wHeadType; }

 private:
  int Read16Out(std::uint32_t reg, std::uint16_t* out);
  int Read32Out(std::uint32_t reg, std::uint32_t* out);

  CKestrinInfaceVirtual* m_pTransport = nullptr;
  CLogClient* m_pLog = nullptr;
  std::vector<PRINT_WAVE_PARAM> m_WaveTable;
  // Zero until a load succeeds; IsWaveTableLoaded treats any nonzero value as loaded.
  int m_bWaveTableLoaded = 0;
  // Kept beside the vector, which has its own size, so code that changes the table has to keep the
  // two in step.
  int m_nWaveTableCount = 0;
  std::uint16_t m_wHeadType = 0;
};
