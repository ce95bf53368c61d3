// corvane_bringup --sim [--pull-cable] [--clean H,M,D [--programme FILE]]: the printer's start-up and
// shutdown on the simulated board, as
// the main program runs them. --sim copies the default program folder (the data beside this program,
// the plug-ins linked) into a scratch folder with a config/boardsim.ini, reads the configuration chain,
// plays the operator panel (its panel-written flag is set once the board is connected) and runs
// POCSetPocPrintParam, Init and POCInitPrinterDrive, waits for status 1, then POCFreeCorvanePoc and
// destroys the object. Every stored status and posted error is printed with its process-clock time.
// --pull-cable pulls the simulated cable while the start-up waits for the panel and returns it half a
// second later, the program taking the printer down and initialising it again as the main program
// does on a lost USB device. --clean runs one cleaning of menu head H, mode M and depth D on the ready
// printer, as the cleaning menu does (status 21, then POCCleaning), and prints each action with its
// stage and percentage, then the final status. The programme comes from FILE, copied to config/chac.c
// of the scratch folder, or else from a small sample written there with every block. Exit 0 only when
// the printer was ready, the cleaning (if asked) gave status 1 back and the shutdown returned.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clean_programme_file.h"
#include "common/ini_file.h"
#include "common/log_client.h"
#include "common/log_memory.h"
#include "drive/cli/config_chain.h"
#include "drive/cli/sim_session.h"
#include "drive/corvane_poc.h"
#include "drive/maintenance/clean_rules.h"
#include "outside/boardsim/selector.h"
#include "platform/clock.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "platform/program_folder.h"
#include "platform/shared_memory.h"

namespace fs = std::filesystem;

namespace {

using namespace corvanecli;

constexpr auto kCleaningWallLimit = std::chrono::seconds(120);

// What is asked of the cleaning: the menu head, mode and depth, and where the programme comes from.
struct CleaningAsk {
  int head = 0, mode = 0, depth = 0;
  std::string programme;  // empty: the sample
};

bool ParseCleaning(std::string_view text, CleaningAsk* ask) {
  return std::sscanf(std::string(text).c_str(), "%d,%d,%d", &ask->head, &ask->mode, &ask->depth) == 3 &&
         ask->head >= 0 && ask->head <= 5 && ask->mode >= 0 && ask->depth >= 0;
}

__CLEAN_PRINT_CONFIG_STRUCT Action(std::int32_t kind) {
  __CLEAN_PRINT_CONFIG_STRUCT a{};
  a.nOutput = kind;
  return a;
}
__CLEAN_PRINT_CONFIG_STRUCT Output(std::int32_t kind, std::int32_t on) {
  __CLEAN_PRINT_CONFIG_STRUCT a = Action(kind);
  a.bSwitch = on;
  return a;
}
__CLEAN_PRINT_CONFIG_STRUCT Wait(std::uint32_t ms, std::int32_t sameId = 0, std::uint32_t times = 0) {
  __CLEAN_PRINT_CONFIG_STRUCT a = Action(CLEAN_ACTION_WAIT);
  a.dwWaitTime = ms;
  a.nSameID = sameId;
  a.dwPumpInkTimes = times;
  return a;
}

// A short programme with every block: pumping (to the spitting position, pump on, the pump wait, pump
// off, run twice), waste pumping, scraping, spitting, a second waste pumping.
CCleanProgramme SampleProgramme() {
  CCleanProgramme p;
  __CLEAN_PRINT_CONFIG_STRUCT toStation = Action(CLEAN_ACTION_MOTOR_X);
  toStation.nSameID = 1;
  __CLEAN_PRINT_CONFIG_STRUCT scrape = Action(CLEAN_ACTION_MOTOR_SCRAPING);
  scrape.nRunDistance = 2000;
  scrape.nRunSpeed = 4000;
  __CLEAN_PRINT_CONFIG_STRUCT waitScraper = Action(CLEAN_ACTION_WAIT_MOTOR_STOP);
  waitScraper.nWaitMotorStop = 4;
  __CLEAN_PRINT_CONFIG_STRUCT spit = Action(CLEAN_ACTION_FLASH);
  spit.nFlashTime = 400;
  spit.nMicrofrequency = 3;
  spit.nFlashGapTime = 50;
  p.arrActions = {toStation,    Output(5, 1), Wait(300, 14), Output(5, 0), Wait(0, 13, 2),
                  Output(6, 1), Wait(200),    Output(6, 0),  scrape,       waitScraper,
                  spit,         Output(6, 1), Wait(100),     Output(6, 0), Action(CLEAN_ACTION_X_REPOSITION)};
  const std::int32_t blocks[kCleanStageCount] = {5, 3, 2, 1, 3};
  for (int i = 0; i < kCleanStageCount; ++i) p.nStageNum[i] = blocks[i];
  return p;
}

// Puts the programme file in place: the one asked for, or the sample for the programme asked.
bool PlaceProgramme(const CleaningAsk& ask, const fs::path& folder, const __POC_PRINT_PARAM& c) {
  const fs::path file = folder / "config" / "chac.c";
  std::error_code ec;
  if (!ask.programme.empty()) {
    fs::copy_file(ask.programme, file, fs::copy_options::overwrite_existing, ec);
    if (ec) std::fprintf(stderr, "cannot copy %s: %s\n", ask.programme.c_str(), ec.message().c_str());
    return !ec;
  }
  CIniFile ini;
  ini.SetFileName(file.string());
  ini.Load(0);
  WriteCleanProgramme(ini, ask.mode, ask.depth, corvane::clean::ProgrammeHead(c.wUsableHeadNumber, ask.head),
                      SampleProgramme());
  return ini.Save() != 0;
}

// What an action asks for, in the values its kind uses.
std::string Describe(const __CLEAN_PRINT_CONFIG_STRUCT& a) {
  char text[160];
  const std::int32_t k = a.nOutput;
  if (k >= CLEAN_ACTION_MOTOR_X && k <= CLEAN_ACTION_MOTOR_SCRAPING)
    std::snprintf(text, sizeof text, "motor run: distance %d, speed %d, direction %d, acceleration %d",
                  a.nRunDistance, a.nRunSpeed, a.nRunDir, a.nRunAccDistance);
  else if (const auto output = corvane::clean::OutputOfKind(k))
    std::snprintf(text, sizeof text, "output %u %s", static_cast<unsigned>(*output),
                  a.bSwitch ? "on" : "off");
  else if (k == CLEAN_ACTION_FLASH)
    std::snprintf(text, sizeof text, "spitting %d ms, frequency code %d, half period %d ms", a.nFlashTime,
                  a.nMicrofrequency, a.nFlashGapTime);
  else if (k == CLEAN_ACTION_WAIT_MOTOR_STOP)
    std::snprintf(text, sizeof text, "wait for motor code %d", a.nWaitMotorStop);
  else if (k == CLEAN_ACTION_WAIT)
    std::snprintf(text, sizeof text, "wait %u ms (sub-code %d, repeats %u)", a.dwWaitTime, a.nSameID,
                  a.dwPumpInkTimes);
  else if (k == CLEAN_ACTION_X_REPOSITION)
    std::snprintf(text, sizeof text, "carriage home");
  else
    std::snprintf(text, sizeof text, "no such kind");
  return text;
}

// Runs the cleaning as the cleaning menu does and prints it action by action; true when it gave the
// printer status 1 back.
bool RunCleaning(ObservedPoc& poc, const CleaningAsk& ask) {
  poc.m_CleanPrintHeadProc.SetActionObserver([](const CCleanPrintHeadProc::ActionReport& r) {
    Line("action %d: kind %d (%s), stage %u during, %u after, %d%%", r.k, r.action->nOutput,
         Describe(*r.action).c_str(), static_cast<unsigned>(r.stageDuring),
         static_cast<unsigned>(r.stageAfter), r.progress);
  });
  Line("cleaning head %d, mode %d, depth %d", ask.head, ask.mode, ask.depth);
  poc.POCSetPrinterStatus(PRINTER_STATUS_CLEANING);
  Line("POCCleaning -> %d", poc.POCCleaning(ask.head, ask.mode, ask.depth));
  const auto start = std::chrono::steady_clock::now();
  while (poc.m_CleanPrintHeadProc.IsProgrammeRunning() != 0) {
    if (std::chrono::steady_clock::now() - start > kCleaningWallLimit) {
      Line("cleaning not ended within %lld s", static_cast<long long>(kCleaningWallLimit.count()));
      return false;
    }
    platform::clock::Sleep(kLoopMs);
  }
  const std::uint32_t status = poc.POCGetPrinterStatus();
  Line("cleaning ended: stage %u, %d%%, status %u", static_cast<unsigned>(poc.m_byPrintProgress.load()),
       poc.m_nCleanProgress.load(), status);
  return status == PRINTER_STATUS_READY;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s --sim [--pull-cable] [--clean head,mode,depth [--programme file]]\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool sim = false, pullCable = false;
  std::optional<CleaningAsk> cleaning;
  std::string programme;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--sim") {
      sim = true;
    } else if (a == "--pull-cable") {
      sim = pullCable = true;
    } else if (a == "--clean" && i + 1 < argc) {
      cleaning.emplace();
      if (!ParseCleaning(argv[++i], &*cleaning)) return Usage(argv[0]);
    } else if (a == "--programme" && i + 1 < argc) {
      programme = argv[++i];
    } else {
      return Usage(argv[0]);
    }
  }
  if (!sim || (!programme.empty() && !cleaning)) return Usage(argv[0]);
  if (cleaning) cleaning->programme = programme;

  ScratchFolder scratch("corvane-bringup");
  if (!scratch.Ok()) return 1;
  LogChannel log("corvane-bringup");
  const std::shared_ptr<boardsim::UsbFront> device = boardsim::SelectedDevice();
  if (!device) {
    std::fprintf(stderr, "no simulated board: %s\n", boardsim::SelectorError().c_str());
    return 1;
  }
  std::printf("program folder %s, simulated board %s\n", scratch.Path().c_str(),
              device->ProductName().c_str());

  auto poc = std::make_unique<ObservedPoc>();
  const std::string folder = platform::ProgramFolder().string();
  if (!corvanecli::ReadConfigurationChain(*poc, folder)) return 1;
  poc->POCWriteMoveYStepPulse();
  const __POC_PRINT_PARAM& c = *poc->POCGetPrintParam();
  Line("configuration read: machine type %d, keypad panel %d, head type %u, %u channels",
       c.nSpecialPrinterType, c.nOpenPanelEnable, c.stVersionManagerParam.wHeadType,
       c.stVersionManagerParam.dwChannelCount);

  MainProgram main(*poc, device->Model(), pullCable);
  poc->POCSetPocPrintParam(main.PanelFlag());
  poc->Init();
  const int found = poc->POCInitPrinterDrive();
  Line("POCInitPrinterDrive -> %d", found);
  bool ready = false;
  if (found == 0) {
    std::printf("未找到打印机!\nPrinter not found!\n");
  } else {
    ready = main.RunUntilReady(log);
    if (ready) {
      Line("ready");
      if (cleaning) ready = PlaceProgramme(*cleaning, scratch.Path(), c) && RunCleaning(*poc, *cleaning);
    } else {
      Line("not ready within %lld s", static_cast<long long>(kReadyWallLimit.count()));
    }
  }

  Line("POCFreeCorvanePoc");
  poc->POCFreeCorvanePoc();
  Line("shutdown returned");
  poc.reset();  // its logger sends what is queued as it goes
  Line("object destroyed");
  log.Drain();
  std::printf("log (channel 0x4000 progress, 0x1 errors):\n");
  for (const auto& [level, text] : log.Lines()) std::printf("  %#06x %s\n", level, text.c_str());
  return ready ? 0 : 1;
}
