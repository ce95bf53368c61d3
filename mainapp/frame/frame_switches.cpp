// The machine switches of the parameter bar that the frame changes in place (queue print, stencil
// centred, bottle set-up, drying, cone printing and the cone's two sizes) with their check marks, the
// calibration prints of the test menus, and the advanced settings behind the engineer password.
#include <cmath>

#include "common/locale_free.h"
#include "mainapp/frame/main_frame.h"

namespace {

bool Flip(std::int32_t v) { return v == 0; }

// The number in a cone edit: locale-free, and a text that is not a finite number counts as 0.
double EditNumber(const std::string& text) {
  const double v = localefree::ParseLeadingDouble(text);
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

// ----- Queue print, stencil centred, drying.

void CMainFrame::OnQueuePrint() {
  m_pPocPrintParam->bQueuePrintEnable = Flip(m_pPocPrintParam->bQueuePrintEnable);
}

void CMainFrame::OnUpdateQueuePrint(ui::CommandUpdate& u) {
  u.SetCheck(m_pPocPrintParam->bQueuePrintEnable != 0);
}

namespace {

std::int32_t& StencilCentered(__POC_PRINT_PARAM& p) {
  return p.nSpecialPrinterType == kDoubleFeedMachine ? p.stSignalPrintParam8.bIsStencilCentered
                                                     : p.stSignalPrintParam.bIsStencilCentered;
}

}  // namespace

void CMainFrame::OnStencilCentered() {
  std::int32_t& field = StencilCentered(*m_pPocPrintParam);
  field = Flip(field);
}

void CMainFrame::OnUpdateStencilCentered(ui::CommandUpdate& u) {
  u.SetCheck(StencilCentered(*m_pPocPrintParam) != 0);
}

void CMainFrame::OnDryingMode() {
  std::int32_t& field = m_pPocPrintParam->stSignalPrintParam.bDryingEnable;
  field = Flip(field);
}

void CMainFrame::OnUpdateDryingMode(ui::CommandUpdate& u) {
  u.SetCheck(m_pPocPrintParam->stSignalPrintParam.bDryingEnable != 0);
}

// ----- Bottle set-up.

void CMainFrame::OnSwitchModels() {
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  __PARAMS_SIGNAL_PRINT_PARAM_9& bottle = p.stSignalPrintParam9;
  const int mode = bottle.nCurSpecialPrinterMode == 0 ? 1 : 0;
  if (m_CorvanePoc.POCSwitchModels(mode, bottle.dbSwitchModelsMoveYLen) == 1)
    bottle.nCurSpecialPrinterMode = mode;
  if (!IsBottleMachine(p.nSpecialPrinterType) || m_pSetView == nullptr) return;
  // The settings pages follow the set-up: its nozzle option and media entry.
  if (bottle.nCurSpecialPrinterMode == 0) {
    m_pSetView->SelectCloseNozzleOption(0);
    m_pSetView->SelectMedia(0);
  } else {
    m_pSetView->SelectCloseNozzleOption(bottle.nCloseNozzleOptiondefault);
    m_pSetView->SelectMedia(1);
  }
}

void CMainFrame::OnUpdateSwitchModels(ui::CommandUpdate& u) {
  u.SetCheck(m_pPocPrintParam->stSignalPrintParam9.nCurSpecialPrinterMode != 0);
}

// ----- Cone printing (machine type 17 only).

void CMainFrame::OnConePrintMode() {
  if (m_pPocPrintParam->nSpecialPrinterType != kRotaryMachine) return;
  std::int32_t& field = m_pPocPrintParam->stSignalPrintParam17.nShapeTypePrintMode;
  field = Flip(field);
}

void CMainFrame::OnUpdateConePrintMode(ui::CommandUpdate& u) {
  if (m_pPocPrintParam->nSpecialPrinterType != kRotaryMachine) return;
  u.SetCheck(m_pPocPrintParam->stSignalPrintParam17.nShapeTypePrintMode != 0);
}

namespace {

// A cone size from its edit: only a number above 0 is taken.
void TakeConeSize(CVUToolBar* bar, int nId, double& field) {
  const ui::Pane* pane = bar != nullptr ? bar->FindPane(nId) : nullptr;
  if (pane == nullptr) return;
  const double v = EditNumber(pane->editText);
  if (v > 0) field = v;
}

}  // namespace

void CMainFrame::OnConeMinDiameter() {
  if (m_pPocPrintParam->nSpecialPrinterType != kRotaryMachine) return;
  TakeConeSize(m_pParameterBar, 36042, m_pPocPrintParam->stSignalPrintParam17.dbConeMinDiameter);
}

void CMainFrame::OnConeHeight() {
  if (m_pPocPrintParam->nSpecialPrinterType != kRotaryMachine) return;
  TakeConeSize(m_pParameterBar, 36043, m_pPocPrintParam->stSignalPrintParam17.dbConeHeight);
}

namespace {

// The edit is on while cone printing is; it shows the size again when the drive reports a change.
void UpdateConeEdit(ui::CommandUpdate& u, CVUToolBar* bar, const __POC_PRINT_PARAM& p, int nId, bool changed,
                    double value) {
  u.Enable(p.stSignalPrintParam17.nShapeTypePrintMode != 0);
  if (bar == nullptr || bar->FindPane(nId) == nullptr || !changed) return;
  bar->SetEditText(nId, localefree::FormatFixed(value, 2));
}

}  // namespace

void CMainFrame::OnUpdateConeMinDiameter(ui::CommandUpdate& u) {
  const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  if (p.nSpecialPrinterType != kRotaryMachine) return;
  // The take-and-clear query runs only where the edit exists.
  const bool exists = m_pParameterBar != nullptr && m_pParameterBar->FindPane(36042) != nullptr;
  UpdateConeEdit(u, m_pParameterBar, p, 36042, exists && m_CorvanePoc.POCUpdatedConeMinDiameter() != 0,
                 p.stSignalPrintParam17.dbConeMinDiameter);
}

void CMainFrame::OnUpdateConeHeight(ui::CommandUpdate& u) {
  const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  if (p.nSpecialPrinterType != kRotaryMachine) return;
  const bool exists = m_pParameterBar != nullptr && m_pParameterBar->FindPane(36043) != nullptr;
  UpdateConeEdit(u, m_pParameterBar, p, 36043, exists && m_CorvanePoc.POCUpdatedConeHeight() != 0,
                 p.stSignalPrintParam17.dbConeHeight);
}

// ----- Calibration prints of the test menus (their results are the drive's to report).

void CMainFrame::OnHeadStatus() { m_CorvanePoc.POCPrintHeadStatus(); }
void CMainFrame::OnHorizontalCalibration() { m_CorvanePoc.POCPrintHeadHorizontalCalibration(); }
void CMainFrame::OnVerticalCalibration() { m_CorvanePoc.POCPrintHeadVerticalCalibration(); }
void CMainFrame::OnDoubleHeadCalibration() { m_CorvanePoc.POCPrintHeadDoubleHeadCalibration(); }
void CMainFrame::OnNozzleSpacingCalibration() { m_CorvanePoc.POCNozzlesAdjust(); }

// ----- Advanced settings.

void CMainFrame::OnAdvancedSettings() {
  if (m_pRibbon != nullptr) m_pRibbon->ResetHover();
  if (m_pSetView == nullptr) return;
  // The password goes to the settings plug-in only, which asks the operator and compares.
  if (m_pSetView->CheckEngineerPassword(m_strEngineerPassword, m_pPocPrintParam, &m_Font,
                                        &m_LanguageIniFile) == 0)
    return;
  m_pSetView->ShowAdvancedSettings(m_pPocPrintParam, &m_Font, &m_LanguageIniFile);
  if (m_pPocPrintParam->nDecryptMode != 0) {
    m_pTaskList->SetAllTasksWhiteInkRepeatCount(1);
    m_pSetView->EnableEditing(1);
  }
}
