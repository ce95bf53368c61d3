// The parameter bar's handlers: what an edit's commit, a list's pick, a button or a check box does to
// the machine configuration, and the updates that enable each element and keep it in line with values
// changed elsewhere (operator panel, settings plug-in, print-drive library).
//
// The margin edits' updates write the typed number into the configuration at every idle pass, so a
// value takes effect before its commit, which only tells the settings plug-in. Configuration fields
// that the panel and the job threads read are written through std::atomic_ref.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/locale_free.h"
#include "mainapp/bars/bar_builders.h"
#include "mainapp/frame/main_frame.h"

namespace {

// Each value is both the command id a handler is bound to and the pane id its element is found by,
// so the two must stay equal. The circumference and grating edits have no handler in this group;
// ApplyObjectDiameter fills them.
enum : int {
  kXMarginEdit = 36000,
  kYMarginCheck = 36018,
  kYMarginEdit = 36017,
  kThicknessEdit = 36019,
  kStepAdd = 36001,
  kStepSubtract = 36004,
  kStepEdit = 36002,
  kBiDirectionAdd = 36005,
  kBiDirectionSubtract = 36008,
  kBiDirectionEdit = 36006,
  kSpeedList = 36009,
  kCylinderList = 36027,
  kDirectionList = 36010,
  kWhiteInkList = 36021,
  kMoisturizerList = 36024,
  kYMotorList = 36029,
  kStencilList = 36035,
  kMediaWidthEdit = 36032,
  kDiameterEdit = 36039,
  kCircumferenceEdit = 36040,
  kGratingEdit = 36041,
};
// A value of nDirectionMode, which is also the index in the direction list. The bidirectional edit
// is enabled only in this mode.
constexpr int kBiDirectionPrint = 2;
// A printer status as POCGetPrinterStatus returns it; the moisturizer can be switched off only in
// this status.
constexpr std::uint32_t kMoisturizing = 24;

// Gives one atomic access to a plain configuration field. It protects against a race only if the
// other threads also reach the field through atomic_ref while such references are in use.
template <class T>
std::atomic_ref<T> Shared(T& field) {
  return std::atomic_ref<T>(field);
}

// Machines whose margins are set by the library alone.
bool MarginsFixed(const __POC_PRINT_PARAM& p) {
  return p.nSpecialPrinterType == kStationTableMachine || p.nSpecialPrinterType == kMarginStationMachine ||
         p.nSpecialPrinterType == kDoubleStationMachine;
}

// A job is printing, paused or being cleaned during the print.
bool JobState(std::uint32_t status) { return status == 2 || status == 3 || status == 19 || status == 20; }

// The listed states are the ones that allow a change; a status not named here keeps the direction
// list disabled. That covers the four job states of JobState: 2, 3, 19 and 20.
bool DirectionChangeable(std::uint32_t status) {
  for (const std::uint32_t s : {0u, 1u, 8u, 9u, 10u, 11u, 12u, 15u, 16u})
    if (status == s) return true;
  return false;
}

// An edit's leading number as the C locale reads it; what is not a finite number reads as 0.
double EditNumber(const ui::Pane& pane) {
  const double v = localefree::ParseLeadingDouble(pane.editText);
  return std::isfinite(v) ? v : 0;
}
// Negative input becomes 0. A NaN would pass, because its comparison is false, so callers clamp
// what EditNumber has already made finite.
double Clamped(double v) { return v < 0 ? 0 : v; }

// The bar's elements by id; a bar that was not made has none.
ui::Pane* Element(CVUToolBar* bar, int id) { return bar != nullptr ? bar->FindPane(id) : nullptr; }
void SetEdit(CVUToolBar* bar, int id, const std::string& text) {
  if (bar != nullptr) bar->SetEditText(id, text);
}
void Select(CVUToolBar* bar, int id, int index) {
  if (bar != nullptr) bar->SelectItem(id, index);
}

}  // namespace

// Connects each element's command and its idle update. The handlers outlive this call, so they
// copy the local helpers and hold a reference only to the print-drive object, which is a member of
// the frame.
void CMainFrame::BindParameterBarCommands() {
  CCorvanePoc& poc = m_CorvanePoc;
  // Tells two cases apart: no value means the bar or list doesn't exist, a negative value means
  // the list has no item selected. Handlers ignore both.
  const auto selection = [this](int id) {
    const ui::Pane* pane = Element(m_pParameterBar, id);
    return pane != nullptr ? std::optional<int>(pane->selection) : std::nullopt;
  };
  // A list's pick into a configuration field, with the plug-in refreshed where it shows the field.
  const auto pick = [this, selection](int id, auto field, bool refresh) {
    BindCommand(id, [this, selection, id, field, refresh] {
      const std::optional<int> item = selection(id);
      // Without this test an empty selection of -1 would reach the unsigned fields as 65535.
      if (!item || *item < 0) return;
      field(*m_pPocPrintParam, *item);
      if (refresh) m_pSetView->RefreshPlugin();
    });
  };

  BindCommand(kXMarginEdit, [this] { OnXMarginCommit(); });
  BindUpdate(kXMarginEdit, [this](ui::CommandUpdate& u) { OnUpdateXMargin(u); });
  BindCommand(kYMarginCheck, [this] { OnYMarginSwitch(); });
  BindUpdate(kYMarginCheck, [this](ui::CommandUpdate& u) {
    u.Enable(!MarginsFixed(*m_pPocPrintParam));
    u.SetCheck(m_pPocPrintParam->bYMarginWidthEnable != 0 ? 1 : 0);
  });
  BindCommand(kYMarginEdit, [this] { OnYMarginCommit(); });
  BindUpdate(kYMarginEdit, [this](ui::CommandUpdate& u) { OnUpdateYMargin(u); });
  BindCommand(kThicknessEdit, [this] { OnThicknessCommit(); });
  BindUpdate(kThicknessEdit, [this](ui::CommandUpdate& u) { OnUpdateThickness(u); });

  BindCommand(kStepAdd, [this] { OnStepOffset(1); });
  BindCommand(kStepSubtract, [this] { OnStepOffset(-1); });
  for (const int id : {kStepAdd, kStepSubtract})
    BindUpdate(id, [&poc](ui::CommandUpdate& u) { u.Enable(poc.POCIsStepMicroAdjustStatusReady() != 0); });
  BindUpdate(kStepEdit, [this](ui::CommandUpdate& u) { OnUpdateStepOffsetEdit(u); });
  BindCommand(kBiDirectionAdd, [this] { OnBiDirectionOffset(1); });
  BindCommand(kBiDirectionSubtract, [this] { OnBiDirectionOffset(-1); });
  for (const int id : {kBiDirectionAdd, kBiDirectionSubtract})
    BindUpdate(id,
               [&poc](ui::CommandUpdate& u) { u.Enable(poc.POCIsBidirectionMicroAdjustStatusReady() != 0); });
  BindUpdate(kBiDirectionEdit, [this](ui::CommandUpdate& u) { OnUpdateBiDirectionEdit(u); });

  pick(
      kSpeedList,
      [](__POC_PRINT_PARAM& p, int i) { Shared(p.wXPrintSpeedIndex).store(static_cast<std::uint16_t>(i)); },
      true);
  BindUpdate(kSpeedList, [this](ui::CommandUpdate& u) {
    u.Enable(true);
    // The second source is asked only when the first reports no change, so a calibration change
    // arriving together with a panel change is picked up on a later pass.
    if (m_FenwoldProc.ListenPrintSpeedBeModify() != 0 || m_pSetView->TakeCalibrationChanged() != 0)
      Select(m_pParameterBar, kSpeedList, Shared(m_pPocPrintParam->wXPrintSpeedIndex).load());
  });
  pick(
      kCylinderList,
      [](__POC_PRINT_PARAM& p, int i) {
        Shared(p.wCylinderYPrintDirection).store(static_cast<std::uint16_t>(i));
      },
      true);
  pick(
      kDirectionList, [](__POC_PRINT_PARAM& p, int i) { Shared(p.nDirectionMode).store(i); }, false);
  // The selection follows a change made elsewhere even in a status where the list itself is
  // disabled, because the two steps are independent.
  BindUpdate(kDirectionList, [this, &poc](ui::CommandUpdate& u) {
    if (m_FenwoldProc.ListenPrintDirectionBeModify() != 0)
      Select(m_pParameterBar, kDirectionList, Shared(m_pPocPrintParam->nDirectionMode).load());
    u.Enable(DirectionChangeable(poc.POCGetPrinterStatus()));
  });
  pick(
      kWhiteInkList, [](__POC_PRINT_PARAM& p, int i) { Shared(p.bWhiteInkEnable).store(i); }, true);
  // Double-feed machines keep the stencil choice in a different parameter block, so the target
  // field is chosen at each pick, not when the handler is bound.
  pick(
      kStencilList,
      [](__POC_PRINT_PARAM& p, int i) {
        Shared(p.nSpecialPrinterType == kDoubleFeedMachine ? p.stSignalPrintParam8.nSelectStencil
                                                           : p.stSignalPrintParam.nSelectStencil)
            .store(i);
      },
      false);

  BindCommand(kMoisturizerList, [this] { OnMoisturizer(); });
  BindUpdate(kMoisturizerList, [this](ui::CommandUpdate& u) { OnUpdateMoisturizer(u); });
  // This doesn't use the pick helper because the choice goes to the print-drive object and not
  // into a configuration field.
  BindCommand(kYMotorList, [&poc, selection] {
    if (const std::optional<int> item = selection(kYMotorList); item && *item >= 0)
      poc.POCSetDoubleSupplyYMotoChoose(*item);
  });
  // The motor can be changed only when a media move could start in at least one direction. The
  // list is reselected only after the print-drive object reports an update, so a pick by the user
  // isn't overwritten at each pass.
  BindUpdate(kYMotorList, [this, &poc](ui::CommandUpdate& u) {
    u.Enable(poc.POCIsMoveBackStatusReady() != 0 || poc.POCIsMoveAheadStatusReady() != 0);
    if (poc.POCUpdataDoubleSupplyYMotoChoose() != 0)
      Select(m_pParameterBar, kYMotorList, poc.POCGetDoubleSupplyYMotoChoose());
  });
  // The edit is output only: each pass rewrites it from the two measured places. With left 100 and
  // right 130 the unsigned difference wraps, and the cast turns it back into -30.
  BindUpdate(kMediaWidthEdit, [this](ui::CommandUpdate& u) {
    const __POC_PRINT_PARAM& p = *m_pPocPrintParam;
    if (p.bTestPaperWidth != 0) u.Enable(false);
    // The measured places are unsigned; their difference shows as a signed number.
    SetEdit(m_pParameterBar, kMediaWidthEdit,
            localefree::FormatInt(static_cast<std::int32_t>(p.uiTestPaperLeft - p.uiTestPaperRight)));
  });
  BindCommand(kDiameterEdit, [this] { OnObjectDiameterCommit(); });
  BindUpdate(kDiameterEdit, [this](ui::CommandUpdate& u) { OnUpdateObjectDiameter(u); });
}

// A typed -3 is stored as 0, and the plug-in gets the same clamped value as the configuration.
void CMainFrame::OnXMarginCommit() {
  const ui::Pane* edit = Element(m_pParameterBar, kXMarginEdit);
  if (edit == nullptr) return;
  const double margin = Clamped(EditNumber(*edit));
  Shared(m_pPocPrintParam->dbXMarginWidth).store(margin);
  m_pSetView->SetXMarginWidth(margin);
}

// The value flows in one direction per pass: after a change elsewhere the configuration is written
// to the edit, otherwise the edit is written to the configuration. Without the first branch, the
// old text in the edit would overwrite the new value on the next pass.
void CMainFrame::OnUpdateXMargin(ui::CommandUpdate& u) {
  const ui::Pane* edit = Element(m_pParameterBar, kXMarginEdit);
  if (edit == nullptr) return;
  std::atomic_ref<double> margin(m_pPocPrintParam->dbXMarginWidth);
  // On these machines the edit is never read back, so a number left in it can't replace the margin
  // the library set.
  if (MarginsFixed(*m_pPocPrintParam)) {
    u.Enable(false);
    if (m_CorvanePoc.POCUpdatedPrintMarginWidth() != 0)
      SetEdit(m_pParameterBar, kXMarginEdit, lumvexbars::FormatMm(margin.load()));
    return;
  }
  u.Enable(true);
  // The panel's mark first: it is shared with the thickness edit, whose update comes later.
  if (m_FenwoldProc.ListenPrintMarginWidth() != 0 || m_CorvanePoc.POCUpdatedPrintMarginWidth() != 0)
    SetEdit(m_pParameterBar, kXMarginEdit, lumvexbars::FormatMm(margin.load()));
  else
    margin.store(Clamped(EditNumber(*edit)));
}

void CMainFrame::OnYMarginSwitch() {
  if (Element(m_pParameterBar, kYMarginCheck) == nullptr) return;
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  // Any nonzero value counts as on and turns to 0, so after a switch the field holds exactly 0 or
  // 1.
  p.bYMarginWidthEnable = p.bYMarginWidthEnable != 0 ? 0 : 1;
  if (p.nDifferentLeaveOriginWidthMode != 0) m_pSetView->SetYMarginWidthEnable(p.bYMarginWidthEnable);
}

void CMainFrame::OnYMarginCommit() {
  const ui::Pane* edit = Element(m_pParameterBar, kYMarginEdit);
  if (edit == nullptr) return;
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  // Switched off, the margin keeps its sign: it only matters once the margin is switched on.
  const double v = p.bYMarginWidthEnable != 0 ? Clamped(EditNumber(*edit)) : EditNumber(*edit);
  Shared(p.dbYMarginWidth).store(v);
  if (p.bBackPrintCtrlShowEnable != 0) m_pSetView->SetYMarginWidth(v);
}

// Three cases: on fixed-margin machines the edit only displays, while the selected task can be
// edited it is merely enabled, and otherwise its number goes into the configuration at each pass.
// The task list must exist by the time this runs.
void CMainFrame::OnUpdateYMargin(ui::CommandUpdate& u) {
  const ui::Pane* edit = Element(m_pParameterBar, kYMarginEdit);
  if (edit == nullptr) return;
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  if (MarginsFixed(p)) {
    u.Enable(false);
    if (m_CorvanePoc.POCUpdatedPrintYMarginWidth() != 0)
      SetEdit(m_pParameterBar, kYMarginEdit, lumvexbars::FormatMm(Shared(p.dbYMarginWidth).load()));
    return;
  }
  // The early return keeps the idle pass from copying the typed number into the configuration
  // while a task is being edited; only OnYMarginCommit stores it then.
  if (m_pTaskList->CanEditSelectedTask() != 0) {
    u.Enable(true);
    return;
  }
  // Switching the margin off disables the edit but doesn't stop the store below, so the number is
  // already in place when the margin is switched on again.
  u.Enable(p.bYMarginWidthEnable != 0);
  Shared(p.dbYMarginWidth).store(Clamped(EditNumber(*edit)));
}

// Unlike the margin commits, this one only stores the value and makes no call to the settings
// view.
void CMainFrame::OnThicknessCommit() {
  const ui::Pane* edit = Element(m_pParameterBar, kThicknessEdit);
  if (edit == nullptr) return;
  Shared(m_pPocPrintParam->dbZMarginWidth).store(Clamped(EditNumber(*edit)));
}

// Works like the X margin update, with m_nZMarginChanged as a second sign that the value was
// changed elsewhere.
void CMainFrame::OnUpdateThickness(ui::CommandUpdate& u) {
  const ui::Pane* edit = Element(m_pParameterBar, kThicknessEdit);
  if (edit == nullptr) return;
  u.Enable(true);
  std::atomic_ref<double> thickness(m_pPocPrintParam->dbZMarginWidth);
  if (m_FenwoldProc.ListenPrintMarginWidth() != 0 || m_nZMarginChanged == 1) {
    SetEdit(m_pParameterBar, kThicknessEdit, lumvexbars::FormatMm(thickness.load()));
    // Cleared once the new value is shown; left at 1, it would rewrite the edit at every pass and
    // the typed thickness would never be stored.
    m_nZMarginChanged = 0;
  } else {
    thickness.store(Clamped(EditNumber(*edit)));
  }
}

// Returns the place in the configuration table that belongs to the running job's pass mode, or
// null outside a job. Callers must test for null and access the entry through atomic_ref.
std::int32_t* CMainFrame::StepOffsetEntry() {
  if (!JobState(m_CorvanePoc.POCGetPrinterStatus())) return nullptr;
  const int mode = m_CorvanePoc.POCGetJobPassMode();
  auto& table = m_pPocPrintParam->nPassStepOffset;
  // The pass mode comes from the job: one outside the table changes nothing.
  if (mode < 0 || mode >= static_cast<int>(std::size(table))) return nullptr;
  return &table[mode];
}

// The row comes from the job and the column from the speed selected in the configuration, so
// picking another speed during a job moves the buttons and the edit to another entry. Both indices
// are checked, and null means there is nothing to show or change.
std::int16_t* CMainFrame::BiDirectionEntry() {
  if (!JobState(m_CorvanePoc.POCGetPrinterStatus())) return nullptr;
  const int factor = m_CorvanePoc.POCGetHorCombinPrintXDPI();
  const int speed = Shared(m_pPocPrintParam->wXPrintSpeedIndex).load();
  auto& table = m_pPocPrintParam->nBiDirection;
  if (factor < 0 || factor >= static_cast<int>(std::size(table)) || speed < 0 ||
      speed >= static_cast<int>(std::size(table[0])))
    return nullptr;
  return &table[factor][speed];
}

// The sign of the step also selects the button whose presence is required, so a command for a
// button this bar lacks changes nothing. Outside a job there is no entry and the press has no
// effect.
void CMainFrame::OnStepOffset(int nDelta) {
  if (Element(m_pParameterBar, nDelta > 0 ? kStepAdd : kStepSubtract) == nullptr) return;
  std::int32_t* entry = StepOffsetEntry();
  if (entry == nullptr) return;
  // One atomic addition, so a change by another thread between a separate read and write can't be
  // lost. An entry of 5 becomes 4 with a step of -1.
  std::atomic_ref<std::int32_t>(*entry).fetch_add(nDelta);
  m_pSetView->RefreshPlugin();
}

void CMainFrame::OnBiDirectionOffset(int nDelta) {
  if (Element(m_pParameterBar, nDelta > 0 ? kBiDirectionAdd : kBiDirectionSubtract) == nullptr) return;
  std::int16_t* entry = BiDirectionEntry();
  if (entry == nullptr) return;
  // The entry has 16 bits, unlike the step offset, so the step is narrowed to the entry's type
  // before it is added.
  std::atomic_ref<std::int16_t>(*entry).fetch_add(static_cast<std::int16_t>(nDelta));
  m_pSetView->RefreshPlugin();
}

// Display only: the number comes from the table at each pass, and text typed into the edit is
// never read.
void CMainFrame::OnUpdateStepOffsetEdit(ui::CommandUpdate& u) {
  if (!JobState(m_CorvanePoc.POCGetPrinterStatus())) {
    u.Enable(false);
    SetEdit(m_pParameterBar, kStepEdit, "0");
    return;
  }
  u.Enable(true);
  const std::int32_t* entry = StepOffsetEntry();
  // Pass mode 0 shows as 0 whatever its table entry holds; from mode 1 on the entry itself is
  // shown.
  const bool shown = entry != nullptr && m_CorvanePoc.POCGetJobPassMode() >= 1;
  SetEdit(m_pParameterBar, kStepEdit,
          localefree::FormatInt(shown ? std::atomic_ref<const std::int32_t>(*entry).load() : 0));
}

// The correction is shown only while a job is active and the direction mode is bidirectional; in
// any other case the edit is disabled and reads 0.
void CMainFrame::OnUpdateBiDirectionEdit(ui::CommandUpdate& u) {
  if (!JobState(m_CorvanePoc.POCGetPrinterStatus()) ||
      Shared(m_pPocPrintParam->nDirectionMode).load() != kBiDirectionPrint) {
    u.Enable(false);
    SetEdit(m_pParameterBar, kBiDirectionEdit, "0");
    return;
  }
  u.Enable(true);
  // BiDirectionEntry reads the printer status again, so it can return null even though the test
  // above passed; the edit then shows 0.
  const std::int16_t* entry = BiDirectionEntry();
  SetEdit(m_pParameterBar, kBiDirectionEdit,
          localefree::FormatInt(entry != nullptr ? std::atomic_ref<const std::int16_t>(*entry).load() : 0));
}

// Item 0 stops moisturizing and item 1 starts it, each only in a status that fits. A pick that
// doesn't fit the status is ignored, and the list's selection isn't corrected here.
void CMainFrame::OnMoisturizer() {
  const ui::Pane* list = Element(m_pParameterBar, kMoisturizerList);
  if (list == nullptr) return;
  CCorvanePoc& poc = m_CorvanePoc;
  if (list->selection == 0 && poc.POCGetPrinterStatus() == kMoisturizing)
    poc.POCNozzleMoisturizer(0);
  else if (list->selection == 1 && poc.POCIsKeepWetStatusReady() != 0)
    poc.POCNozzleMoisturizer(1);
}

void CMainFrame::OnUpdateMoisturizer(ui::CommandUpdate& u) {
  CCorvanePoc& poc = m_CorvanePoc;
  u.Enable(poc.POCIsThreadNozzleMoisturizerOut() != 0);
  // If the printer is neither ready to moisturize nor moisturizing, no call is made and the mark
  // stays as it was.
  if (poc.POCIsKeepWetStatusReady() != 0)
    u.SetCheck(0);
  else if (poc.POCGetPrinterStatus() == kMoisturizing)
    u.SetCheck(1);
}

// Derives the circumference, the counts of one turn and the gear rate from the diameter. Both
// tests come before the first write, so on false nothing has changed.
bool CMainFrame::ApplyObjectDiameter(double dbDiameter) {
  __POC_PRINT_PARAM& p = *m_pPocPrintParam;
  __PARAMS_SIGNAL_PRINT_PARAM_17& r = p.stSignalPrintParam17;
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(dbDiameter > 0)) return false;
  // A diameter whose counts of one turn leave 32 bits would hand the driver a cut value.
  const std::optional<std::int32_t> counts =
      lumvexbars::TurnGratingCounts(dbDiameter, p.dwXUseGratingPrecision);
  if (!counts) return false;
  const double circumference = dbDiameter * lumvexbars::kPi;
  SetEdit(m_pParameterBar, kCircumferenceEdit, lumvexbars::FormatMm(circumference));
  // The count is stored only where the bar has the grating edit; on other bars dwObjectRoundOptic
  // keeps its earlier value.
  if (Element(m_pParameterBar, kGratingEdit) != nullptr) {
    r.dwObjectRoundOptic = static_cast<std::uint32_t>(*counts);
    SetEdit(m_pParameterBar, kGratingEdit, localefree::FormatInt(*counts));
  }
  // The rate is pulses per unit of circumference: a diameter of 100 gives about 314.16, and 31416
  // pulses per turn then give a rate of about 100. The diameter is positive here, so the divisor
  // isn't zero.
  r.dbObjectGearRate = r.dwObjectRoundPulse / circumference;
  // The Y motor's rate is kept equal to the object's rate; changing one without the other would
  // leave the two fields in disagreement.
  p.dbYMotorGearRate = r.dbObjectGearRate;
  return true;
}

void CMainFrame::OnObjectDiameterCommit() {
  if (m_pPocPrintParam->nSpecialPrinterType != kRotaryMachine) return;
  const ui::Pane* edit = Element(m_pParameterBar, kDiameterEdit);
  if (edit == nullptr) return;
  const double d = EditNumber(*edit);
  // The same conditions as in ApplyObjectDiameter, tested here because the diameter is stored
  // before that call. A refused number leaves the stored diameter and the driver as they were.
  if (!(d > 0) || !lumvexbars::TurnGratingCounts(d, m_pPocPrintParam->dwXUseGratingPrecision)) return;
  m_pPocPrintParam->stSignalPrintParam17.dbObjectDiameter = d;
  ApplyObjectDiameter(d);
  // Must follow ApplyObjectDiameter, which computes the count that is sent here.
  m_CorvanePoc.POCSetMotoDriverGratingValue(m_pPocPrintParam->stSignalPrintParam17.dwObjectRoundOptic);
}

// Unlike the margin updates, this one never takes the typed text into the configuration; a new
// diameter counts only after its commit. The edit is rewritten only when the print-drive object
// reports a changed diameter, so typing isn't disturbed.
void CMainFrame::OnUpdateObjectDiameter(ui::CommandUpdate& u) {
  u.Enable(true);
  if (m_pPocPrintParam->nSpecialPrinterType != kRotaryMachine) return;
  if (m_CorvanePoc.POCUpdatedObjectDiameter() == 0) return;
  const double d = m_pPocPrintParam->stSignalPrintParam17.dbObjectDiameter;
  SetEdit(m_pParameterBar, kDiameterEdit, lumvexbars::FormatMm(d));
  // Only the commit hands the grating value to the driver.
  ApplyObjectDiameter(d);
}
