// CBasicPrintVirtual: the driver callbacks through which the pass operations reach the print-drive
// object (unit conversions, printer status, error codes, pass records). The print-drive object
// implements slots 0 to 19, the data-processing object slot 20. The slot order is a contract between
// separately built libraries. The interface has no virtual destructor: objects are never deleted
// through it.
#pragma once

#include <cstdint>

class CBasicPrintVirtual {
 public:
  virtual int POCSetPrinterStatus(std::uint32_t status) = 0;                         // 0
  virtual std::uint32_t POCGetPrinterStatus() = 0;                                   // 1
  virtual std::uint16_t POCGetHorCombinPrintXDPI() = 0;                              // 2
  virtual std::uint32_t POCGetCommonMultiple(std::uint32_t a, std::uint32_t b) = 0;  // 3: a x b
  virtual std::int32_t POCXPulsetoOptic(std::int32_t pulses) = 0;                    // 4
  virtual double POCXPulsetoMM(std::int32_t pulses) = 0;                             // 5
  virtual double POCXMMtoPixel(double mm) = 0;                                       // 6
  virtual std::int32_t POCXOptictoPulse(std::int32_t raster) = 0;                    // 7
  virtual std::int32_t POCXMMtoPulse(double mm) = 0;                                 // 8
  virtual std::int32_t POCXMMtoOptic(double mm) = 0;                                 // 9
  virtual double POCXPixeltoMM(std::int32_t pixels) = 0;                             // 10
  virtual std::int32_t POCXPixeltoOptic(double pixels) = 0;                          // 11
  virtual double POCYMMtoPixel(double mm) = 0;                                       // 12
  virtual double POCYPixeltoPulse(double pixels) = 0;                                // 13
  virtual double POCYMMtoPulse(double mm, int withAdjust, int gearSet) = 0;          // 14
  virtual std::uint32_t POCGetLastError() = 0;                                       // 15
  virtual std::uint32_t POCSetLastError(std::uint32_t code) = 0;                     // 16
  virtual void POCSetFillInkMode(int mode) = 0;                                      // 17
  virtual int GetSizeParamsPassInfo() = 0;                                           // 18
  virtual void WritePrintParamBufferPoolManager(void* record) = 0;                   // 19
  virtual int POCIsMultipleSeamlessEclosion(const char* fileName) = 0;               // 20

 protected:
  CBasicPrintVirtual() = default;
  ~CBasicPrintVirtual() = default;
  CBasicPrintVirtual(const CBasicPrintVirtual&) = default;
  CBasicPrintVirtual& operator=(const CBasicPrintVirtual&) = default;
};
