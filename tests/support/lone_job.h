// The same job printed by the print-drive library alone on a board of this process, to hold the main
// program's passes (support/pass_log.h) against. Header only: the suites
// that include it link the print-drive library and the simulated board.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/prn_header.h"
#include "drive/cli/config_chain.h"
#include "drive/cli/sim_session.h"
#include "outside/boardsim/selector.h"
#include "support/pass_log.h"

namespace testsupport {

// The job as the print-drive library alone prints it from its job record on the board that the
// program folder's config/boardsim.ini selects, the scheduler's part played here. False when it never
// ended ready.
inline bool PrintAlone(const std::filesystem::path& folder, const __TASK_PARAM_TO_PRINT& job) {
  corvanecli::LogChannel log("system-alone");
  if (boardsim::SelectedDevice() == nullptr) return false;
  auto poc = std::make_unique<corvanecli::ObservedPoc>();
  if (!corvanecli::ReadConfigurationChain(*poc, folder.string())) return false;
  corvanecli::MainProgram main(*poc, boardsim::SelectedDevice()->Model(), false);
  poc->POCSetPocPrintParam(main.PanelFlag());
  poc->Init();
  bool ok = poc->POCInitPrinterDrive() != 0 && main.RunUntilReady(log);
  __PRINT_TASK_INFO task;
  task.stTaskParam = job;
  task.stTaskParam.nPrintDoneNum = 0;
  std::uint8_t header[prn::kLargestHeader] = {};
  std::ifstream(job.szPrnFilePath, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
  const _VUNT_Prn_Image_Info h = prn::ConvertHeader(1, header);
  std::memcpy(task.byPrnFileHeader, &h, sizeof h);
  if (ok) {
    poc->POCSetTaskListTaskNum(1);
    ok = poc->POCPrintImage(&task) != 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      const std::uint32_t s = poc->POCGetPrinterStatus();
      if (s == PRINTER_STATUS_JOB_DONE) poc->POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
      if (s == PRINTER_STATUS_READY && poc->m_bIsEndActionProcessThread.load() == 1 &&
          poc->m_bJobActive.load() == 0)
        break;
      if (!ok || std::chrono::steady_clock::now() > end) {
        ok = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  poc->POCFreeCorvanePoc();
  return ok;
}

}  // namespace testsupport
