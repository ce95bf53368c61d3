// CFenwoldProc, the least operator panel (see fenwold_proc.h).
#include "panel/fenwold_proc.h"

#include "common/poc_print_param.h"

void CFenwoldProc::InitFenwold(CCorvanePoc* pPoc, __POC_PRINT_PARAM* pPrintParam) {
  m_pPoc = pPoc;
  m_pPrintParam = pPrintParam;
  std::atomic_ref<std::int32_t>(m_bInitFenwold).store(1);
}

void CFenwoldProc::InitFenwold() {
  if (m_pPrintParam == nullptr) return;
  const std::int32_t panel = std::atomic_ref<std::int32_t>(m_pPrintParam->nOpenPanelEnable).load();
  if (panel != 1 && panel != 2) return;
  std::atomic_ref<std::int32_t> written(m_bInitFenwold);
  written.store(0);
  m_nReinitCount.fetch_add(1);
  written.store(1);
}
