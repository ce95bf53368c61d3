// CPrintEclosionVirtual: the interface of the outside feathering library Ostrel.so, as the print-drive
// object and the pass-data library use it. At job start the print-drive object initialises it with the
// job's head values, sets the feathering amount and pass values, asks for the mask sizes and has it
// fill the masks that the pass stages AND over the first and last rows of every band (and over the
// rows where two heads overlap). The library keeps no pass state; one caller at a time.
//
// Slot order is a contract between separately built libraries: slot 0 is the virtual destructor,
// then slots 1 to 17 in the order below. Never reorder, insert or remove a slot.
//
// Masks are rows of whole pixels packed most significant bit first: every bit of a kept pixel is set,
// every bit of a dropped one clear. A row of the band-start mask and the same row of the band-end mask
// are complementary, so the end of one pass and the start of the pass that prints over it lay each
// dot once.
#pragma once

#include <cstdint>

class CPrintEclosionVirtual {
 public:
  /* 0 */ virtual ~CPrintEclosionVirtual() = default;
  // 1 when the values describe a job the library can feather (bitsPerDot 1 or 2, nozzles and heads
  // per colour above 0); edgeFeathering 0 initialises for the nozzle-adjust masks only.
  /* 1 */ virtual int Initialize(int headType, int jobNozzles, int bitsPerDot, int usableHeads,
                                 int colorNumber, int headsPerColor, int edgeFeathering) = 0;
  // Feathering amount in percent of the head's rows (0 to 100; larger values count as 100).
  /* 2 */ virtual void SetFeatheringPercent(int percent) = 0;
  /* 3 */ virtual void SetPassCount(int passes) = 0;
  /* 4 */ virtual void SetHeadRowMode(int mode) = 0;
  /* 5 */ virtual void SetDoubleHeadMerge(int on) = 0;
  // Band masks: rows (the band is width / 2 × 2 rows long), pattern width in pixels (a mask row
  // repeats every bitsPerDot × param / 8 bytes across a line), bytes per mask row. 0 before Initialize.
  /* 6 */ virtual int GetTemplateWidth() = 0;
  /* 7 */ virtual int GetTemplateParam() = 0;
  /* 8 */ virtual int GetTemplateHeight() = 0;
  // Fill width × height bytes of band-start (resp. band-end) mask rows; 0 (nothing written) when
  // bytes is smaller than that or buffer is null.
  /* 9 */ virtual int FillStartMask(std::uint8_t* buffer, int bytes) = 0;
  /* 10 */ virtual int FillEndMask(std::uint8_t* buffer, int bytes) = 0;
  // Nozzle-adjust masks for the rows above and below a head boundary: rows, pattern width in bytes,
  // bytes per row. Prepare first; 0 when not initialised.
  /* 11 */ virtual int PrepareNozzleAdjustMasks() = 0;
  /* 12 */ virtual int GetAdjustTemplateWidth() = 0;
  /* 13 */ virtual int GetAdjustTemplateParam() = 0;
  /* 14 */ virtual int GetAdjustTemplateHeight() = 0;
  /* 15 */ virtual int FillAdjustMaskAbove(std::uint8_t* buffer, int bytes) = 0;
  /* 16 */ virtual int FillAdjustMaskBelow(std::uint8_t* buffer, int bytes) = 0;
  // End of the job's set-up: the library forgets the job; the masks already filled stay valid.
  /* 17 */ virtual void Finish() = 0;
};

extern "C" {

// The factory: stores a new object through out and returns 1 (0 and null when it cannot be made).
int CreateObject_PRINTECLOSIONVIRTUAL(CPrintEclosionVirtual** out);
using CreateObject_PRINTECLOSIONVIRTUAL_Fn = int (*)(CPrintEclosionVirtual** out);

}  // extern "C"
