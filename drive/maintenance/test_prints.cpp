// The calibration and test prints of head maintenance: the entry operations that pick the pattern
// file of the machine's heads and colours, and POCPrintTask, which starts a pattern of the program
// folder's SpecialPRN/ as a job of its own print type.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/log_client.h"
#include "common/prn_header.h"
#include "drive/corvane_poc.h"
#include "drive/maintenance/test_print_rules.h"
#include "platform/clock.h"
#include "platform/program_folder.h"

namespace {

constexpr std::uint32_t kReadyPollMs = 100;
constexpr int kUnread = 1;  // the argument of POCPrintTask nothing reads

}  // namespace

std::string CCorvanePoc::POCMakeTestFileName(__PRINT_TYPE_DEFINED ptdPrintType, const std::string& strName) {
  return corvane::testprint::TestFileName(stPocPrintParam, static_cast<int>(ptdPrintType), strName);
}

bool CCorvanePoc::TestPrintReady() { return Connected() && POCGetPrinterStatus() == PRINTER_STATUS_READY; }

int CCorvanePoc::StartTestPrint(__PRINT_TYPE_DEFINED ptdPrintType, int nValue, int nRotaryPrints,
                                std::int32_t* pnPassCount) {
  if (!TestPrintReady()) {
    POCSetLastError(pocerror::kCalibrationPrint);
    return static_cast<int>(pocerror::kCalibrationPrint);
  }
  if (pnPassCount != nullptr) m_nCalibrationPassCount = *pnPassCount;
  const std::string file = POCMakeTestFileName(
      ptdPrintType, corvane::testprint::PatternName(stPocPrintParam, static_cast<int>(ptdPrintType), nValue));
  if (stPocPrintParam.nSpecialPrinterType != kRotaryMachine) {
    POCPrintTask(file, ptdPrintType, kUnread, 1);
    return 1;
  }
  for (int k = 1; k <= nRotaryPrints; ++k) {
    if (k > 1 && !WaitReadyForNextPrint()) {
      PocLog(LOG_LEVEL_ERROR, "test print %s: prints %d to %d not started", file.c_str(), k, nRotaryPrints);
      return 1;
    }
    POCPrintTask(file, ptdPrintType, kUnread, k);
  }
  return 1;
}

// Each print's threads end with status 1; a lost link or the shutdown never gives it. The link is
// asked first: a print that ends ready after the link went must not start the next one.
bool CCorvanePoc::WaitReadyForNextPrint() {
  for (;;) {
    if (!Connected() || m_bIsExitSoft.load() != 0) return false;
    if (POCGetPrinterStatus() == PRINTER_STATUS_READY) return true;
    platform::clock::Sleep(kReadyPollMs);
  }
}

int CCorvanePoc::POCPrintHeadStatus() {
  const std::uint16_t head = stPocPrintParam.stVersionManagerParam.wHeadType;
  return StartTestPrint(PTD_HEAD_STATUS, 0, head == 513 || head == 514 ? 1 : 4);
}

int CCorvanePoc::POCNozzlesAdjust() { return StartTestPrint(PTD_NOZZLES_ADJUST, 0, 3); }

int CCorvanePoc::POCPrintBidirectionCalibation() {
  std::int32_t passes = 2;
  return StartTestPrint(PTD_BIDIRECTION, 0, 3, &passes);
}

int CCorvanePoc::POCPrintStepCalibration(int nPassCount) {
  return StartTestPrint(PTD_STEP, nPassCount, 1, &nPassCount);
}

int CCorvanePoc::POCPrintHorizontalCalibration() { return StartTestPrint(PTD_HORIZONTAL, 0, 3); }

int CCorvanePoc::POCPrintHorizontalCalibrationLeft() { return StartTestPrint(PTD_HORIZONTAL_LEFT, 0, 3); }

int CCorvanePoc::POCPrintHorizontalCalibrationRight() { return StartTestPrint(PTD_HORIZONTAL_RIGHT, 0, 3); }

int CCorvanePoc::POCPrintHeadHorizontalCalibration() { return StartTestPrint(PTD_HEAD_HORIZONTAL, 0, 3); }

int CCorvanePoc::POCPrintHeadVerticalCalibration() { return StartTestPrint(PTD_HEAD_VERTICAL, 0, 4); }

int CCorvanePoc::POCPrintHeadDoubleHeadCalibration() { return StartTestPrint(PTD_DOUBLE_HEAD, 0, 3); }

int CCorvanePoc::POCBetweenNozzlesCalibrationVertical(int nHeadIndex) {
  m_nBetweenNozzlesHeadIndex = nHeadIndex;
  return StartTestPrint(PTD_BETWEEN_NOZZLES_VERTICAL, nHeadIndex, 3);
}

int CCorvanePoc::POCBetweenNozzlesCalibrationHorizontalLeft() {
  return StartTestPrint(PTD_BETWEEN_NOZZLES_LEFT, 0, 3);
}

int CCorvanePoc::POCBetweenNozzlesCalibrationHorizontalRight() {
  return StartTestPrint(PTD_BETWEEN_NOZZLES_RIGHT, 0, 3);
}

int CCorvanePoc::POCPrintCircumferenceCalibration() { return StartTestPrint(PTD_CIRCUMFERENCE, 0, 1); }

int CCorvanePoc::POCPrintTask(const std::string& strFileName, __PRINT_TYPE_DEFINED ptdPrintType,
                              int /*nUnused*/, int nPrintIndex) {
  const std::filesystem::path name(strFileName);
  // The name is one file of the pattern folder, never a way out of it.
  if (strFileName.empty() || name != name.filename() || name == "." || name == "..") {
    PocLog(LOG_LEVEL_ERROR, "test print: no pattern file name \"%s\"", strFileName.c_str());
    return 0;
  }
  const std::filesystem::path path = platform::ProgramFolder() / "SpecialPRN" / name;
  if (!TestPrintReady()) return static_cast<int>(pocerror::kCalibrationPrint);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    PocLog(LOG_LEVEL_ERROR, "test print: cannot open %s", path.c_str());
    return 0;
  }
  auto task = std::make_unique<__PRINT_TASK_INFO>();
  m_pTestPrintTask.reset();  // its job has ended: a test print starts only at status 1
  std::uint8_t bytes[prn::kLargestHeader] = {};
  if (!file.read(reinterpret_cast<char*>(bytes), 4)) return 0;
  std::uint32_t magic = 0;
  std::memcpy(&magic, bytes, 4);
  const int dialect = prn::DialectOf(magic);
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes), prn::HeaderSize(dialect))) {
    PocLog(LOG_LEVEL_ERROR, "test print: short header in %s", path.c_str());
    return 0;
  }
  const _VUNT_Prn_Image_Info header = prn::ConvertHeader(dialect, bytes);
  const std::string full = path.string();
  if (full.size() >= sizeof task->stTaskParam.szPrnFilePath ||
      strFileName.size() >= sizeof task->szTaskName) {
    PocLog(LOG_LEVEL_ERROR, "test print: path too long: %s", full.c_str());
    return 0;
  }
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  file.close();
  std::memcpy(task->byPrnFileHeader, &header, sizeof header);
  std::strncpy(task->szTaskName, strFileName.c_str(), sizeof task->szTaskName - 1);
  __TASK_PARAM_TO_PRINT& p = task->stTaskParam;
  std::strncpy(p.szPrnFilePath, full.c_str(), sizeof p.szPrnFilePath - 1);
  task->dwPrnFileSize = static_cast<std::uint32_t>(ec ? 0 : size);
  task->dwPrnFileSizeHigh = static_cast<std::uint32_t>(ec ? 0 : size >> 32);
  p.uiSerialNumber = platform::clock::TickCount();
  p.dwRealPrintLeft = 0;
  p.dwRealPrintTop = 0;
  p.dwRealPrintRight = header.dwWidth;
  p.dwRealPrintBottom = header.dwHeight;
  p.nPassMode = 1;
  p.ptdPrintType = ptdPrintType;
  p.nReCurPrintTimes = nPrintIndex;
  task->nTaskState = TASK_WAITING;
  // Job start hands the record to the statistics plug-in, which reads it while the job runs.
  m_pTestPrintTask = std::move(task);
  return POCPrintImage(m_pTestPrintTask.get());
}
