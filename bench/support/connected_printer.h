// The printer object of a benchmark connected to the simulated board on the bus: its plug-ins loaded,
// the board opened and its status words bound, ink counted as the statistics plug-in does (a test fake
// would keep a copy of every pass), the initialisation done.
#pragma once

#include <memory>

#include "bench/support/counting_thornby.h"
#include "drive/corvane_poc.h"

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

}  // namespace benchsupport
