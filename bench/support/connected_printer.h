// The printer object of a benchmark connected to the simulated board on the bus: its plug-ins loaded,
// the board opened and its status words bound, ink counted as the statistics plug-in does (a test fake
// would keep a copy of every pass), the initialisation done.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/bench_support.h"
#include "bench/support/counting_thornby.h"
#include "bench/support/sim_board.h"
#include "drive/corvane_poc.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"

namespace benchsupport {

inline bool ConnectPrinter(CCorvanePoc& poc) {
  __POC_PRINT_PARAM& p = poc.stPocPrintParam;
  if (poc.InitDrumlin() != 1 || poc.InitGarnock() != 1) return false;
  if (poc.m_pDrumlin->InitDevice(0, 0, p.stVersionManagerParam.wHeadType, p.nReadRegisterMode,
                                 p.nCommunicationType) != 1 ||
      poc.m_pDrumlin->ConnectPrinter(0, &poc.m_nWriteEnable, &p.dwPrinterStatus) != 1)
    return false;
  poc.m_pThornby = std::make_unique<CountingThornby>();
  poc.POCSetInitPrinterStatus(1);
  return true;
}

// The printer object of a benchmark on a warmed USB 3.0 simulated board of config, alone on the bus,
// over a program folder of its own (the libraries of binDir and the default machine set-up). Made()
// is false when the folder could not be had.
class PrinterOnSimBoard {
 public:
  PrinterOnSimBoard(const std::filesystem::path& binDir, const boardsim::BoardConfig& config) : folder_(binDir) {
    if (!folder_.Made()) return;
    CopyMachineSetUp(binDir, folder_.Path());
    board_ = std::make_shared<boardsim::Board>(config);
    WarmRing(*board_);
    front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
    boardsim::Attach(front_);
    poc_ = std::make_unique<CCorvanePoc>();
  }
  ~PrinterOnSimBoard() {
    poc_.reset();  // its threads end before the board leaves the bus
    if (front_) boardsim::Detach(front_);
  }
  PrinterOnSimBoard(const PrinterOnSimBoard&) = delete;
  PrinterOnSimBoard& operator=(const PrinterOnSimBoard&) = delete;
  bool Made() const { return poc_ != nullptr; }
  CCorvanePoc& Poc() { return *poc_; }
  boardsim::Board& Board() { return *board_; }
  std::string Folder() const { return folder_.Path().string(); }

 private:
  LinkedProgramFolder folder_;
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  std::unique_ptr<CCorvanePoc> poc_;
};

}  // namespace benchsupport
