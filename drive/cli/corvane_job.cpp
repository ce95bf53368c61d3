// corvane_job --sim [--copies N] [--cycles N] [--cancel-at-pass P] [--write-fault]
//                   [--file PRN [--print-type T]] [--head-status]: a whole job on the simulated board. In a
//                   scratch program
// folder (as corvane_bringup --sim makes it) it writes a small print file in the machine's colours (or
// takes the one given, printed with the print type given), brings the printer up, starts the job with
// POCPrintImage and plays the main program's scheduler: 6 → 7, 22 → the next copy, 26 → the next
// cycle task. Every stored status and posted error is printed with its process-clock time, and every
// printed pass. --cancel-at-pass cancels the job (status 5) once that pass is printed; --write-fault
// makes the board refuse five bulk transfers in a row (the job ends with 10008) and then prints the
// same job again, clean. --head-status prints the head-status pattern of the program folder's
// SpecialPRN/ through POCPrintHeadStatus instead (a test print ends 6 then 1 by itself, with no
// scheduler). Exit 0 when every job ended and the printer is ready.
// --rotary prints the job on a rotary machine (type 17, rotated copy, a 20 mm object): the board's
// turn-around mode, each layer started with the blocks sent of it, and the job's blocks at its end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/prn_header.h"
#include "drive/cli/config_chain.h"
#include "drive/cli/sim_session.h"
#include "drive/corvane_poc.h"
#include "drive/printer_codes.h"
#include "outside/boardsim/registers.h"
#include "outside/boardsim/selector.h"

using namespace corvanecli;

namespace {

constexpr auto kJobWallLimit = std::chrono::seconds(120);
constexpr std::uint32_t kFileWidth = 720, kFileLines = 1440, kFileBits = 2;

struct Ask {
  int copies = 1;
  std::uint32_t cycles = 1;
  int cancelAtPass = 0;
  bool writeFault = false;
  std::string file;
  int printType = 0;
  bool headStatus = false;
  bool rotary = false;
};

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s --sim [--copies N] [--cycles N] [--cancel-at-pass P] [--write-fault] "
               "[--file PRN [--print-type T]] [--head-status] [--rotary]\n",
               program);
  return 2;
}

bool Number(const char* text, long long low, long long* value) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != 0 || v < low || v > 100000) return false;
  *value = v;
  return true;
}

// A small print file: every colour a ramp that changes along the line and from line to line.
bool WritePrintFile(const fs::path& path, std::uint32_t colours, _VUNT_Prn_Image_Info* header) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = h.dwYDpi = 720;
  h.dwWidth = kFileWidth;
  h.dwHeight = kFileLines;
  h.dwColorNum = colours;
  h.dwBitsPerPixel = kFileBits;
  h.dwBytesPerLine = (kFileWidth * kFileBits + 31) / 32 * 4;
  h.dwPassNum = 1;
  std::vector<std::uint8_t> head(prn::kLargestHeader);
  head.resize(prn::EncodeHeader(1, h, head.data()));
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::vector<char> row(h.dwBytesPerLine);
  for (std::uint32_t y = 0; y < h.dwHeight; ++y)
    for (std::uint32_t c = 0; c < colours; ++c) {
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>((i + y + 37 * c) & 0xFF);
      out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  *header = h;
  return static_cast<bool>(out);
}

// The header of a print file given: the reader plug-in's own header read.
bool ReadHeader(const std::string& path, _VUNT_Prn_Image_Info* header) {
  std::ifstream in(path, std::ios::binary);
  std::uint8_t bytes[prn::kLargestHeader] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  if (in.gcount() < 48) return false;
  std::uint32_t magic = 0;
  std::memcpy(&magic, bytes, sizeof magic);
  const int dialect = prn::DialectOf(magic);
  if (static_cast<std::size_t>(in.gcount()) < prn::HeaderSize(dialect)) return false;
  *header = prn::ConvertHeader(dialect, bytes);
  return header->dwWidth != 0 && header->dwHeight != 0;
}

// The scheduler's part of a job, as its 500 ms tick does it (every 10 ms here): true when the job (its
// copies and cycle tasks) ended with the printer ready.
class Scheduler {
 public:
  Scheduler(ObservedPoc& poc, __PRINT_TASK_INFO& task, int cancelAtPass)
      : poc_(poc), task_(task), cancelAtPass_(cancelAtPass) {}

  bool Run() {
    Line("POCPrintImage -> %d", poc_.POCPrintImage(&task_));
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kJobWallLimit) {
      ShowPass();
      const std::uint32_t s = poc_.POCGetPrinterStatus();
      __TASK_PARAM_TO_PRINT& job = task_.stTaskParam;
      if (s == PRINTER_STATUS_PRINTING && cancelAtPass_ > 0 && shownPass_ >= cancelAtPass_ && !cancelled_) {
        cancelled_ = true;
        Line("cancel after pass %d", shownPass_);
        poc_.POCSetPrinterStatus(PRINTER_STATUS_CANCEL);
      } else if (s == PRINTER_STATUS_JOB_DONE) {
        Line("scheduler: job done, taken");
        poc_.POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
      } else if (s == PRINTER_STATUS_COPY_DONE && poc_.m_bIsEndActionProcessThread.load() == 1) {
        std::atomic_ref<std::int32_t>(job.nPrintDoneNum).store(0);
        ++job.nReCurPrintTimes;
        shownPass_ = 0;
        Line("scheduler: copy %d, POCPrintImage -> %d", job.nReCurPrintTimes, poc_.POCPrintImage(&task_));
      } else if (s == PRINTER_STATUS_PAGE_DONE && poc_.m_bIsEndActionProcessThread.load() == 1) {
        std::atomic_ref<std::int32_t>(job.nPrintDoneNum).store(0);
        ++job.dwCyclePrintCurPrintTimes;
        job.nReCurPrintTimes = 1;
        shownPass_ = 0;
        Line("scheduler: cycle task %u, POCPrintImage -> %d", job.dwCyclePrintCurPrintTimes,
             poc_.POCPrintImage(&task_));
      } else if (s == PRINTER_STATUS_READY && poc_.m_bIsEndActionProcessThread.load() == 1 &&
                 poc_.m_bJobActive.load() == 0) {
        Line("job over");
        return true;
      }
      platform::clock::Sleep(kLoopMs);
    }
    Line("job not over within %lld s", static_cast<long long>(kJobWallLimit.count()));
    return false;
  }

 private:
  void ShowPass() {
    ShowLayer();
    const int pass = poc_.m_nPrintedPass.load();
    if (pass == shownPass_) return;
    shownPass_ = pass;
    if (pass > 0)
      Line("pass %d printed (%.0f%%)", pass,
           static_cast<double>(std::atomic_ref<float>(poc_.stPocPrintParam.fPrintProgress).load()));
  }

  // A rotary job: the layer the action side started and the blocks of it sent.
  void ShowLayer() {
    if (poc_.stPocPrintParam.nSpecialPrinterType != kRotaryMachine || poc_.bRotatePrint == 0) return;
    const int layer = poc_.m_nTurnAroundLayer.load(), sent = poc_.m_nPassesWritten.load();
    if (layer == shownLayer_ && sent == shownSent_) return;
    if (layer != shownLayer_) Line("layer %d started", layer);
    shownLayer_ = layer;
    shownSent_ = sent;
    if (sent > 0)
      Line("layer %d: %d blocks sent, %llu bytes, %u positions (%u a layer)", layer, sent,
           static_cast<unsigned long long>(poc_.m_qwRotateBytesSent.load()),
           poc_.m_dwRotatePositionsSent.load(), poc_.m_dwAllPassPrintColumn.load());
  }

  ObservedPoc& poc_;
  __PRINT_TASK_INFO& task_;
  const int cancelAtPass_;
  int shownPass_ = 0;
  int shownLayer_ = 0, shownSent_ = 0;
  bool cancelled_ = false;
};

// The head-status pattern as the main window's command starts it: true when it ended with the printer
// ready and its threads gone.
bool PrintHeadStatus(ObservedPoc& poc) {
  Line("POCPrintHeadStatus -> %d", poc.POCPrintHeadStatus());
  const __PRINT_TASK_INFO* task = poc.m_pTestPrintTask.get();
  if (task == nullptr) return false;
  Line("pattern %s, print type %d, pass mode %d", task->szTaskName,
       static_cast<int>(task->stTaskParam.ptdPrintType), task->stTaskParam.nPassMode);
  int shown = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < kJobWallLimit) {
    const int pass = poc.m_nPrintedPass.load();
    if (pass != shown && pass > 0) Line("pass %d of %d printed", pass, poc.nTotalPasses.load());
    shown = pass;
    if (poc.POCGetPrinterStatus() == PRINTER_STATUS_READY && poc.m_bIsEndActionProcessThread.load() == 1 &&
        poc.m_bJobActive.load() == 0) {
      std::int32_t raster = -1;
      poc.POCGetXRasterPosition(&raster);
      Line("pattern over, carriage at raster %d", raster);
      return true;
    }
    platform::clock::Sleep(kLoopMs);
  }
  Line("pattern not over within %lld s", static_cast<long long>(kJobWallLimit.count()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool sim = false;
  Ask ask;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    long long v = 0;
    if (a == "--sim") {
      sim = true;
    } else if (a == "--copies" && i + 1 < argc && Number(argv[++i], 1, &v)) {
      ask.copies = static_cast<int>(v);
    } else if (a == "--cycles" && i + 1 < argc && Number(argv[++i], 1, &v)) {
      ask.cycles = static_cast<std::uint32_t>(v);
    } else if (a == "--cancel-at-pass" && i + 1 < argc && Number(argv[++i], 1, &v)) {
      ask.cancelAtPass = static_cast<int>(v);
    } else if (a == "--write-fault") {
      ask.writeFault = true;
    } else if (a == "--rotary") {
      ask.rotary = true;
    } else if (a == "--file" && i + 1 < argc) {
      ask.file = argv[++i];
    } else if (a == "--print-type" && i + 1 < argc && Number(argv[++i], 0, &v)) {
      ask.printType = static_cast<int>(v);
    } else if (a == "--head-status") {
      ask.headStatus = true;
    } else {
      return Usage(argv[0]);
    }
  }
  if (!sim || (ask.printType != 0 && ask.file.empty())) return Usage(argv[0]);

  ScratchFolder scratch("corvane-job");
  if (!scratch.Ok()) return 1;
  LogChannel log("corvane-job");
  const std::shared_ptr<boardsim::UsbFront> device = boardsim::SelectedDevice();
  if (!device) {
    std::fprintf(stderr, "no simulated board: %s\n", boardsim::SelectorError().c_str());
    return 1;
  }
  auto poc = std::make_unique<ObservedPoc>();
  if (!ReadConfigurationChain(*poc, platform::ProgramFolder().string())) return 1;
  const __POC_PRINT_PARAM& c = *poc->POCGetPrintParam();

  __PRINT_TASK_INFO task;
  _VUNT_Prn_Image_Info header;
  std::string file = ask.file;
  if (file.empty()) {
    file = (scratch.Path() / "jobs" / "job.prn").string();
    if (!WritePrintFile(file, c.wColorNumber, &header)) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
  } else if (!ReadHeader(file, &header)) {
    std::fprintf(stderr, "%s: not a print file\n", file.c_str());
    return 1;
  }
  std::memcpy(task.byPrnFileHeader, &header, sizeof header);
  __TASK_PARAM_TO_PRINT& job = task.stTaskParam;
  job.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(ask.printType);
  job.nPassMode = 1;
  job.nRePrintCopys = ask.copies;
  job.dwCyclePrintPrintCopys = ask.cycles;
  job.uiSerialNumber = 1;
  std::snprintf(job.szPrnFilePath, sizeof job.szPrnFilePath, "%s", file.c_str());
  if (!ask.headStatus)
    Line("print file %u x %u pixels, %u colours, %u x %u dpi, print type %d, %d copies, %u cycle tasks",
         header.dwWidth, header.dwHeight, header.dwColorNum, header.dwXDpi, header.dwYDpi, ask.printType,
         ask.copies, ask.cycles);

  MainProgram main(*poc, device->Model(), false);
  poc->POCSetPocPrintParam(main.PanelFlag());
  poc->Init();
  bool ok = poc->POCInitPrinterDrive() != 0 && main.RunUntilReady(log);
  if (ok) {
    Line("ready");
    poc->POCSetTaskListTaskNum(1);
    if (ask.rotary) {
      __POC_PRINT_PARAM& r = poc->stPocPrintParam;
      r.nSpecialPrinterType = kRotaryMachine;
      r.stSignalPrintParam17.nPrintMode = 1;
      r.stSignalPrintParam17.dbObjectDiameter = 20;
      r.stSignalPrintParam17.nShapeTypePrintMode = 0;
      device->Model().SetLimits(boardsim::MotorId::kY, boardsim::MotorLimits{0, 0, 0, false});  // turns
      device->Model().SetMotorTimeScale(1);  // an endless turn fires its columns only in time
      Line("rotary machine, object of %.0f mm, rotated copy", r.stSignalPrintParam17.dbObjectDiameter);
    }
    if (ask.writeFault) {
      Line("board refuses the next 5 bulk transfers");
      device->Model().InjectFault(boardsim::Fault::kBulkFail, 5);
    }
    ok = ask.headStatus ? PrintHeadStatus(*poc) : Scheduler(*poc, task, ask.cancelAtPass).Run();
    if (ask.rotary)
      Line("rotary job: turn-around mode %u, %d blocks made, %d sent, %d layers printed",
           device->Model().Read16(boardsim::reg::kTurnAroundMode) & 7u, poc->m_nRotateBlockCount.load(),
           poc->m_nPassesWritten.load(), std::max(0, poc->m_nTurnAroundLayer.load() - 1));
    if (ok && ask.writeFault) {
      Line("the same job again");
      job.nReCurPrintTimes = 1;
      ok = Scheduler(*poc, task, 0).Run();
    }
    ok = ok && poc->POCGetPrinterStatus() == PRINTER_STATUS_READY;
  } else {
    Line("printer not ready");
  }
  poc->POCFreeCorvanePoc();
  poc.reset();
  Line("object destroyed");
  return ok ? 0 : 1;
}
