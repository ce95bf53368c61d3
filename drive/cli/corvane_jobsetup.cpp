// corvane_jobsetup <print file> [print type]: the job set-up of one print file on the machine set-up of
// the program folder, without a board. Reads the configuration chain as the main program does, takes a
// task of the file over, runs the job start's steps before set-up and POCInitPrintParam, then prints
// every job value and both offset tables, or the refusal and its code. Exit 0 when set up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "drive/cli/config_chain.h"
#include "drive/corvane_poc.h"
#include "platform/program_folder.h"

namespace {

// The task record of the file: the header as the reader converts it and a job block for it.
bool ReadHeader(const std::string& path, _VUNT_Prn_Image_Info& header) {
  // The buffer is zeroed and sized for the largest header, since the dialect is known only after
  // the first bytes are in. A file shorter than that sets the stream's fail state, so the checks
  // go by the number of bytes read; a file that cannot be opened gives 0 and is refused.
  std::ifstream in(path, std::ios::binary);
  std::uint8_t bytes[prn::kLargestHeader] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  if (in.gcount() < 4) return false;
  std::uint32_t magic = 0;
  std::memcpy(&magic, bytes, 4);
  const int dialect = prn::DialectOf(magic);
  // The second length check needs the dialect, because each has its own header size. A file of
  // just 4 bytes with a known magic passes the first check and is refused here, so ConvertHeader
  // never sees a header cut short.
  if (dialect == 0 || static_cast<std::size_t>(in.gcount()) < prn::HeaderSize(dialect)) return false;
  header = prn::ConvertHeader(dialect, bytes);
  return true;
}

// Names are padded to 28 columns so that the values line up, and long long takes members of
// different integer types through one format.
void Row(const char* name, long long value) { std::printf("%-28s %lld\n", name, value); }
void Real(const char* name, double value) { std::printf("%-28s %.6f\n", name, value); }

// A null table prints n zeros, so in the output an array that was never allocated looks the same
// as one filled with zeros. The caller must pass an n no larger than the array.
void Table(const char* name, const std::int32_t* values, int n) {
  std::printf("%-28s", name);
  for (int i = 0; i < n; ++i) std::printf(" %d", values != nullptr ? values[i] : 0);
  std::printf("\n");
}

// Draws on three places: members of the object itself, its copy of the job block (labels ending in
// "(job)") and the machine's parameter record. Meant for after a set-up that succeeded, as main
// does; before that the members hold no finished job.
void PrintJobValues(const CCorvanePoc& p) {
  const auto& job = p.stTaskParam;
  const auto& c = p.stPocPrintParam;
  const int n = static_cast<int>(c.stVersionManagerParam.dwChannelCount);
// The macros make the label from the member's name, so the two cannot drift apart when a member is
// renamed. They expand to p.x and so serve only direct members of the object; values from the job
// block or the record need a written-out Row or Real.
#define ROW(x) Row(#x, static_cast<long long>(p.x))
#define REAL(x) Real(#x, static_cast<double>(p.x))
  ROW(nYInterlaceCount);
  ROW(nXPassCount);
  ROW(nBandPassCount);
  Row("nPassMode (job)", job.nPassMode);
  ROW(wJobNozzles);
  ROW(wCloseNozzleStart);
  ROW(wCloseNozzleEnd);
  ROW(wValidNozzleRemainder);
  ROW(wSpotGroup1Num);
  ROW(nSpotGroup2Num);
  ROW(wSpotGroup3Num);
  ROW(wSpotGroup4Num);
  ROW(wSpotGroup5Num);
  ROW(nColorGroupNum);
  ROW(wWhiteChannelNum);
  ROW(nVarnishChannelNum);
  ROW(wSpotGroup3JobNum);
  ROW(wSpotGroup4JobNum);
  ROW(wSpotGroup5JobNum);
  ROW(nColorJobNum);
  ROW(bWhiteInkJob);
  Row("wWhiteInkType (job)", job.wWhiteInkType);
  ROW(wJobWhiteRepeatPrintMode);
  ROW(nWhiteRepeat);
  ROW(nVarnishRepeat);
  ROW(nColorRepeat);
  ROW(nWhiteLayerCount);
  ROW(wJobNozzlePositionJudgment);
  ROW(bWhiteChannelFirst);
  ROW(bCloseNozzleByGroup);
  ROW(bHorMirror);
  ROW(nRepeatWidthMM);
  ROW(nReadFileDataMode);
  REAL(dbJobXAcceDistance);
  Real("dbXAcceDistance", c.dbXAcceDistance);
  ROW(bFirstPassEclosion);
  ROW(bEdgeEclosion);
  ROW(bSeamlessEclosion);
  ROW(bMultipleSeamless);
  ROW(bConeExtra);
  ROW(nMsepLines);
  ROW(nMsepPixels);
  ROW(nConeExtraPixels);
  ROW(nEclosionTemplateWidth);
  ROW(nEclosionTemplateParam);
  ROW(nEclosionTemplateHeight);
  ROW(nAdjustTemplateWidth);
  ROW(nAdjustTemplateParam);
  ROW(nAdjustTemplateHeight);
  ROW(byXDpiDivisor);
  REAL(dbJobXMargin);
  REAL(dbJobYMargin);
  ROW(bJobYMarginEnable);
  Row("bYMarginWidthEnable (job)", job.bYMarginWidthEnable);
  ROW(nChannelNum);
  ROW(nChannelNumWhite5);
  ROW(bJobBackPrint);
  ROW(nJobBackPrintMode);
  ROW(bJobWhiteAutoFill);
  ROW(nVerOffsetMax);
  ROW(nHorOffsetMaxA);
  ROW(nHorOffsetMaxB);
  ROW(wFirstPassShift);
  ROW(wYMirror);
  ROW(nRepeatFactor);
  ROW(nFirstPassShift);
  REAL(dbUVLeftDistance);
  REAL(dbUVRightDistance);
  ROW(dwPrintWidth);
  ROW(dwRotateWidth);
  ROW(dwRotateDataWidth);
  ROW(dwRotateTotalWidth);
  ROW(dwPassDataBytes);
  ROW(nChannelsPerGroup);
  REAL(dbXStartPosition);
  ROW(nFlashTankMode);
  ROW(nColorBarSides);
  ROW(nColorBarWidthPixels);
  ROW(nColorBarDistancePixels);
  ROW(nColorBarExtraWidth);
  Row("dwFCBStartPos", c.dwFCBStartPos);
  ROW(nJumpWhiteMode);
  ROW(nJobFirstJumpWhiteMode);
  ROW(dwXCopyPitch);
  ROW(dwXCopyPitchNext);
  ROW(wXCopyPitch);
  ROW(nTemplateCombineMode);
  ROW(nJobDecryptMode);
  Row("nYPrintSpace (job)", job.nYPrintSpace);
  ROW(dwJobLines);
  ROW(nTileLines);
  ROW(dwCopyLines);
  ROW(nPrintDirection);
  ROW(bDirectionReverse);
  ROW(nTotalPasses);
#undef ROW
#undef REAL
  // All five tables print one entry for each channel, n being the channel count main also used as
  // the length when it allocated them.
  Table("pChannelOrder", p.pChannelOrder.get(), n);
  Table("pChannelDataSlot", p.pChannelDataSlot.get(), n);
  Table("pnChannelYOffset", p.pnChannelYOffset.get(), n);
  Table("ppnChannelXOffset[0]", p.ppnChannelXOffset[0].get(), n);
  Table("ppnChannelXOffset[1]", p.ppnChannelXOffset[1].get(), n);
}

}  // namespace

// Exit code 2 means wrong usage; 1 means the file, the configuration chain or the set-up itself
// was refused.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <print file> [print type]\n", argv[0]);
    return 2;
  }
  const std::string folder = platform::ProgramFolder().string();
  auto task = std::make_unique<__PRINT_TASK_INFO>();
  _VUNT_Prn_Image_Info header;
  if (!ReadHeader(argv[1], header)) {
    std::fprintf(stderr, "%s: not a print file\n", argv[1]);
    return 1;
  }
  // What goes into the task is the converted header, not the file's raw bytes, so later steps see
  // one layout whatever the dialect. The task's byte field must hold at least sizeof header bytes.
  std::memcpy(task->byPrnFileHeader, &header, sizeof header);
  std::snprintf(task->stTaskParam.szPrnFilePath, sizeof task->stTaskParam.szPrnFilePath, "%s", argv[1]);
  // Text that is no number gives 0 from atoi, the same print type as leaving the argument out.
  const int printType = argc == 3 ? std::atoi(argv[2]) : 0;
  task->stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(printType);
  // A header with a pass count of 0 becomes a one-pass job; a count of 4 stays 4.
  task->stTaskParam.nPassMode = static_cast<std::int32_t>(header.dwPassNum > 0 ? header.dwPassNum : 1);

  auto poc = std::make_unique<CCorvanePoc>();
  // The chain has to be read before anything below: the channel count that sizes the arrays, the
  // white ink type and the head mode all come from the record it fills.
  if (!corvanecli::ReadConfigurationChain(*poc, folder)) return 1;
  poc->InitGarnock();
  __POC_PRINT_PARAM& c = poc->stPocPrintParam;
  task->stTaskParam.wWhiteInkType = c.wWhiteInkType;
  const std::size_t n = c.stVersionManagerParam.dwChannelCount;

  // The job start, in its order, up to set-up.
  poc->POCReadOffNozzleConfigFile();
  // make_unique zeroes each array, so the Y and X offset tables start at 0 for every channel; only
  // order, data slot and parity get starting values in the loop below.
  poc->pChannelOrder = std::make_unique<std::int32_t[]>(n);
  poc->pChannelDataSlot = std::make_unique<std::int32_t[]>(n);
  poc->pwColorParity = std::make_unique<std::uint16_t[]>(n);
  poc->pnChannelYOffset = std::make_unique<std::int32_t[]>(n);
  for (auto& x : poc->ppnChannelXOffset) x = std::make_unique<std::int32_t[]>(n);
  // Order and data slot start out identical, both from the machine's channel table. A source table
  // that is null leaves 0 in each entry.
  for (std::size_t i = 0; i < n; ++i) {
    poc->pChannelOrder[i] = poc->pChannelDataSlot[i] = c.nColorChannel != nullptr ? c.nColorChannel[i] : 0;
    poc->pwColorParity[i] = c.wColorParity != nullptr ? c.wColorParity[i] : 0;
  }
  // From here on the steps use the object's own stTaskParam and stPrnImageInfo instead of the
  // task, so the job must be taken over before the print type and the Y resolution are read from
  // them.
  poc->POCCopyPrintParam(task.get());
  poc->POCReadOffHeadModeConfig(c.nEpson4HSelectMode);
  const auto type = poc->stTaskParam.ptdPrintType;
  poc->POCInitDoubleHeadMergeMode(0, static_cast<int>(poc->stPrnImageInfo.dwYDpi), type, 0);
  poc->POCEpsonModeChangeSet(type);
  poc->POCInitNozzlesAdjust(type);
  // Both conditions are needed: print type 1 with head status mode 1 gives a width of 64, while
  // type 1 with mode 0, or type 0 with mode 1, gives 0.
  poc->nTimeStampWidth = (printType == 1 && c.nPrintHeadStatusMode == 1) ? 64 : 0;

  std::printf("print file %s: %u pixels by %u lines, %u x %u dpi, %u colours, %u bits, print type %d\n",
              argv[1], poc->stPrnImageInfo.dwWidth, poc->stPrnImageInfo.dwHeight, poc->stPrnImageInfo.dwXDpi,
              poc->stPrnImageInfo.dwYDpi, poc->stPrnImageInfo.dwColorNum, poc->stPrnImageInfo.dwBitsPerPixel,
              printType);
  poc->POCGetLastError();
  // Here 0 means refused, the reverse of the program's exit code. The job values are printed only
  // after a success.
  if (poc->POCInitPrintParam() == 0) {
    std::printf("set-up refused: error %u\n", poc->POCGetLastError());
    return 1;
  }
  std::printf("set up\n");
  PrintJobValues(*poc);
  return 0;
}
