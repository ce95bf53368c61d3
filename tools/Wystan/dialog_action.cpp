// The action editor and its six pages (see dialog_action.h).
#include "tools/Wystan/dialog_action.h"

#include <cstring>
#include <vector>

#include "common/clean_programme_file.h"
#include "common/locale_free.h"
#include "tools/Wystan/wystan_texts.h"
#include "ui/controls.h"
#include "ui/services.h"

using ui::ControlKind;
using ui::Rect;

namespace {

// Holds every control the six pages lay out: the buttons at the bottom end at y 300 (274 + 26) and
// the widest controls at x 480. A control placed beyond 496 by 317 would fall outside the page.
constexpr ui::Size kPageSize{496, 317};

// One choice of a position list: the text shown and the number stored as nSameID in the record.
// The tag, not the place in the list, is what gets saved, so entries may be reordered without
// changing saved actions, except in kWaitPositions.
struct Position {
  const char* name;
  std::int32_t tag;
};
// Apart from 0, no tag occurs in two of these lists, so a tag alone tells which list it came from.
// Equal names do not: "闪喷高度" is 18 for the Z motor and 7 for the ink stack. Keep a new tag unique,
// and leave tag 0 first in each list, because FillPositions selects entry 0.
const std::vector<Position> kXPositions = {{"无", 0},
                                           {"闪喷位置", 1},
                                           {"移出刮片距离", 2},
                                           {"移到刮片1位置", 3},
                                           {"移到刮片2位置", 4},
                                           {"移到刮片3位置", 5},
                                           {"移到刮片4位置", 6},
                                           {"X保湿位置", 21}};
const std::vector<Position> kZPositions = {{"无", 0}, {"闪喷高度", 18}, {"抽墨高度", 19}, {"刮墨高度", 20}};
const std::vector<Position> kInkStackPositions = {
    {"无", 0}, {"闪喷高度", 7}, {"抽墨高度", 8}, {"刮墨高度", 17}};
const std::vector<Position> kWiperPositions = {
    {"无", 0}, {"刮片移出1距离", 9}, {"刮片移出2距离", 10}, {"刮片移出3距离", 11}, {"刮片移出4距离", 12}};
// The order matters here: CDialogWaitTime::SelectPosition recognises the pumping time (tag 13) by
// its being entry 1.
const std::vector<Position> kWaitPositions = {
    {"无", 0}, {"抽墨时间", 13}, {"抽墨后等待时间", 14}, {"抽废墨时间", 16}};

// The Y motor has no list of its own and falls to the X list. That does no harm, because
// CDialogAction hides the box for Y and CDialogMoto neither loads nor saves a tag for it.
const std::vector<Position>& PositionsOfMotor(std::int32_t kind) {
  switch (kind) {
    case CLEAN_ACTION_MOTOR_Z:
      return kZPositions;
    case CLEAN_ACTION_MOTOR_INKSTACK:
      return kInkStackPositions;
    case CLEAN_ACTION_MOTOR_SCRAPING:
      return kWiperPositions;
    default:
      return kXPositions;
  }
}

// Empties the box first, since the motor page refills it at each change of motor kind. The tag
// travels as item data, and the selection ends on entry 0, which means no position. Any earlier
// selection is lost, as is an extra entry made by SelectTag.
void FillPositions(ui::ComboBox* box, const std::vector<Position>& entries) {
  box->ResetContent();
  for (const Position& p : entries) box->SetItemData(box->AddString(p.name), p.tag);
  box->SetCurSel(0);
}

// Selects the entry of the tag. A tag the box does not offer (set on the settings pages, or by an
// older tool) gets an entry of its own, so that saving the action keeps it.
void SelectTag(ui::ComboBox* box, std::int32_t tag, int english) {
  // Compares the stored tags and not the texts, so the language and the wording of the entries
  // play no part.
  for (int i = 0; i < box->GetCount(); ++i) {
    if (box->GetItemData(i) == tag) {
      box->SetCurSel(i);
      return;
    }
  }
  // For example, tag 21 in the Z list, which holds 0, 18, 19 and 20, adds "Other 21" as entry 4
  // and selects it. SelectedTag then gives 21 back on saving.
  const int at = box->AddString(Tr(english, "其他 ", "Other ") + localefree::FormatInt(tag));
  box->SetItemData(at, tag);
  box->SetCurSel(at);
}

// Counterpart of SelectTag: with entry 2 of the Z list selected it returns 19. With no selection
// it returns 0, the same as choosing no position.
std::int32_t SelectedTag(const ui::ComboBox* box) {
  const int sel = box->GetCurSel();
  return sel < 0 ? 0 : static_cast<std::int32_t>(box->GetItemData(sel));
}

// Takes y before x, so that a label in the left column needs its height alone. Row(44, 240, 120,
// 24) is a field 120 wide and 24 high at x 240, y 44.
Rect Row(int y, int x = 10, int w = 220, int h = 22) { return Rect::FromSize(x, y, w, h); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// CActionPage

CActionPage::CActionPage(int idd, std::string name, CCleanShareMemory* share)
    : ui::Dialog({}, kPageSize), m_pShare(share) {
  SetId(idd);
  SetName(std::move(name));
}

// The common end of initialising a page. Each page calls it last from its own OnInitDialog,
// because the captions here need m_nEnglish, which the page loads first.
bool CActionPage::OnInitDialog() {
  // The operation is asked for anew at each click, and the functions it returns read the controls
  // when they run. A try therefore uses what the page shows at that moment, not what it showed
  // when the button was bound.
  BindClicked(IDC_ACTION_TEST, [this] { RunTry(TestFields()); });
  BindClicked(IDC_ACTION_RETURN, [this] { RunTry(ReturnFields()); });
  // A button stays usable only where it has an operation on this page.
  EnableItem(IDC_ACTION_TEST, TestFields() != nullptr);
  // The function is built here just to see whether it is null; it is not run. The wait-time and
  // carriage pages do not override ReturnFields, so their Return button is disabled.
  EnableItem(IDC_ACTION_RETURN, ReturnFields() != nullptr);
  ApplyEnglishCaptions(*this, {{IDC_ACTION_TEST, "测试", "Test"}, {IDC_ACTION_RETURN, "返回", "Return"}},
                       m_nEnglish);
  return false;
}

// Reads at most 256 bytes, so a remark field without a terminating zero is cut there. An empty
// remark shows the placeholder in the current language, which means m_nEnglish has to be loaded
// before the first call.
void CActionPage::ShowRemark(int id, const char* remark) {
  const std::string text(remark, strnlen(remark, 256));
  SetItemText(id, text.empty() ? RemarkPlaceholder(m_nEnglish) : text);
}

// Recognises the placeholder by its text, so m_nEnglish must be the same as when ShowRemark put it
// there; otherwise the hint itself would be stored as a remark. A user who types exactly the
// placeholder also gets an empty remark.
void CActionPage::StoreRemark(int id, char* field) {
  const std::string text = GetItemText(id);
  SetCleanRemark(field, text == RemarkPlaceholder(m_nEnglish) ? std::string() : text);
}

std::int32_t CActionPage::ItemNumber(int id) const { return localefree::ParseLeadingInt32(GetItemText(id)); }

// Hands the page's kind and its field function to the shared memory object. Without an operation
// or without that object the click does nothing. Of the results, just NoPrinter is reported to the
// user. The record being edited is not involved.
void CActionPage::RunTry(const TryFill& fill) {
  if (!fill || m_pShare == nullptr) return;
  if (m_pShare->TryAction(m_nKind, fill) == CCleanShareMemory::TryResult::NoPrinter) {
    ui::MessageBox(kNoPrinterMessage, std::string(kWystanTitle), ui::MB_OK, this);
  }
}

// ---------------------------------------------------------------------------------------------------
// CDialogMoto

CDialogMoto::CDialogMoto(CCleanShareMemory* share) : CActionPage(IDD, "CDialogMoto", share) {}

// Captions are created in Chinese and replaced in OnInitDialog when the language is English. The
// group style on the first direction radio and again on the check box after the second one marks
// where the radio group begins and ends.
void CDialogMoto::CreateControls() {
  ui::AddControls(
      *this, {
                 {ControlKind::Static, IDC_SPEED_LABEL, "电机运行速度(mm/s)", Row(12)},
                 {ControlKind::Edit, IDC_SPEED, "0", Row(10, 240, 120, 24)},
                 {ControlKind::CheckBox, IDC_SPEED_EDITABLE, "", Row(12, 370, 20, 20)},
                 {ControlKind::Static, IDC_DISTANCE_LABEL, "电机运行距离(mm)", Row(46)},
                 {ControlKind::Edit, IDC_DISTANCE, "0", Row(44, 240, 120, 24)},
                 {ControlKind::CheckBox, IDC_DISTANCE_EDITABLE, "", Row(46, 370, 20, 20)},
                 {ControlKind::Static, IDC_ACC_LABEL, "电机加减速距离(mm)", Row(80)},
                 {ControlKind::Edit, IDC_ACC_DISTANCE, "0", Row(78, 240, 120, 24)},
                 {ControlKind::CheckBox, IDC_ACC_EDITABLE, "", Row(80, 370, 20, 20)},
                 {ControlKind::Static, IDC_DIRECTION_LABEL, "电机方向", Row(114)},
                 {ControlKind::RadioButton, IDC_DIRECTION_END, "End", Row(114, 240, 80, 20), ui::kStyleGroup},
                 {ControlKind::RadioButton, IDC_DIRECTION_ORIGIN, "Origin", Row(114, 330, 80, 20)},
                 {ControlKind::CheckBox, IDC_ACTION_SHOWN, "在清洗界面上显示", Row(148), ui::kStyleGroup},
                 {ControlKind::DropList, IDC_ACTION_POSITION, "", Row(146, 240, 200, 24)},
                 {ControlKind::Edit, IDC_REMARK, "", Rect::FromSize(10, 182, 470, 80),
                  ui::kStyleMultiLine | ui::kStyleWantReturn},
                 {ControlKind::Button, IDC_ACTION_TEST, "测试", Rect::FromSize(280, 274, 90, 26)},
                 {ControlKind::Button, IDC_ACTION_RETURN, "返回", Rect::FromSize(390, 274, 90, 26)},
             });
}

// The order counts: the language comes first because all texts depend on it, then SetMotorKind
// fills the position box, and then SetStartValues selects an entry in it.
bool CDialogMoto::OnInitDialog() {
  m_nEnglish = LoadLanguage();
  ApplyEnglishCaptions(*this,
                       {{IDC_DIRECTION_LABEL, "电机方向", "Motor direction"},
                        {IDC_ACTION_SHOWN, "在清洗界面上显示", "Show In Cleaning Interface"}},
                       m_nEnglish);
  BindClicked(IDC_DIRECTION_END,
              [this] { CheckRadioButton(IDC_DIRECTION_END, IDC_DIRECTION_ORIGIN, IDC_DIRECTION_END); });
  BindClicked(IDC_DIRECTION_ORIGIN,
              [this] { CheckRadioButton(IDC_DIRECTION_END, IDC_DIRECTION_ORIGIN, IDC_DIRECTION_ORIGIN); });
  SetMotorKind();
  SetStartValues();
  return CActionPage::OnInitDialog();
}

// Reads m_nKind, so SetKind must come before it. It changes the units in the labels but converts
// nothing: a distance of 100 entered as mm for the X motor reads as 100 pulses after switching to
// the ink stack.
void CDialogMoto::SetMotorKind() {
  // The ink stack and the wiper are given in pulses; the X, Y and Z motors in mm.
  const bool pulses = m_nKind == CLEAN_ACTION_MOTOR_INKSTACK || m_nKind == CLEAN_ACTION_MOTOR_SCRAPING;
  if (pulses) {
    SetItemText(IDC_DISTANCE_LABEL, Tr(m_nEnglish, "电机运行距离(脉冲)", "Motor running distance(Pulse)"));
    SetItemText(IDC_SPEED_LABEL, Tr(m_nEnglish, "电机运行速度(脉冲/s)", "Motor running Speed(Pulse/s)"));
    SetItemText(IDC_ACC_LABEL,
                Tr(m_nEnglish, "电机加减速距离(脉冲)", "Motor running Acceleration Region(Pulse)"));
  } else {
    SetItemText(IDC_DISTANCE_LABEL, Tr(m_nEnglish, "电机运行距离(mm)", "Motor running distance(mm)"));
    SetItemText(IDC_SPEED_LABEL, Tr(m_nEnglish, "电机运行速度(mm/s)", "Motor running Speed(mm/s)"));
    SetItemText(IDC_ACC_LABEL,
                Tr(m_nEnglish, "电机加减速距离(mm)", "Motor running distance Acceleration Region(mm)"));
  }
  // Puts the selection back to entry 0, so a record's tag has to be selected after this call, as
  // LoadRecord does by calling OnKindChanged before LoadFrom.
  FillPositions(Get<ui::ComboBox>(IDC_ACTION_POSITION), PositionsOfMotor(m_nKind));
}

// What a new action begins with: a run of 0 towards End, shown in the cleaning interface, with the
// distance marked editable there but not the speed or the acceleration distance.
void CDialogMoto::SetStartValues() {
  for (int id : {IDC_SPEED, IDC_DISTANCE, IDC_ACC_DISTANCE}) SetItemText(id, "0");
  CheckRadioButton(IDC_DIRECTION_END, IDC_DIRECTION_ORIGIN, IDC_DIRECTION_END);
  Get<ui::CheckBox>(IDC_ACTION_SHOWN)->SetCheck(ui::BST_CHECKED);
  Get<ui::CheckBox>(IDC_DISTANCE_EDITABLE)->SetCheck(ui::BST_CHECKED);
  Get<ui::CheckBox>(IDC_SPEED_EDITABLE)->SetCheck(ui::BST_UNCHECKED);
  Get<ui::CheckBox>(IDC_ACC_EDITABLE)->SetCheck(ui::BST_UNCHECKED);
  Get<ui::ComboBox>(IDC_ACTION_POSITION)->SetCurSel(0);
  ShowRemark(IDC_REMARK, "");
}

void CDialogMoto::LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& r) {
  SetItemText(IDC_SPEED, localefree::FormatInt(r.nRunSpeed));
  SetItemText(IDC_DISTANCE, localefree::FormatInt(r.nRunDistance));
  SetItemText(IDC_ACC_DISTANCE, localefree::FormatInt(r.nRunAccDistance));
  ShowRemark(IDC_REMARK, r.strRemarkMoto);
  // Any value other than 0 counts as Origin. A stored 5 is therefore shown as Origin and becomes 1
  // when the action is saved.
  CheckRadioButton(IDC_DIRECTION_END, IDC_DIRECTION_ORIGIN,
                   r.nRunDir != 0 ? IDC_DIRECTION_ORIGIN : IDC_DIRECTION_END);
  Get<ui::CheckBox>(IDC_ACTION_SHOWN)
      ->SetCheck(r.IsShowInCleanInterface ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  Get<ui::CheckBox>(IDC_SPEED_EDITABLE)->SetCheck(r.bSpeedEditable ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  Get<ui::CheckBox>(IDC_DISTANCE_EDITABLE)
      ->SetCheck(r.bMoveLenEditable ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  Get<ui::CheckBox>(IDC_ACC_EDITABLE)->SetCheck(r.bMotoAccEditable ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  // The position box has to hold the list of this motor kind already; against another motor's
  // list, a normal tag would be added as an "Other" entry. Y is left out because its box is
  // hidden.
  if (m_nKind != CLEAN_ACTION_MOTOR_Y)
    SelectTag(Get<ui::ComboBox>(IDC_ACTION_POSITION), r.nSameID, m_nEnglish);
}

void CDialogMoto::SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& r) {
  r.nRunSpeed = ItemNumber(IDC_SPEED);
  r.nRunDistance = ItemNumber(IDC_DISTANCE);
  r.nRunAccDistance = ItemNumber(IDC_ACC_DISTANCE);
  // Tests for End alone, so a page with neither radio checked would save as Origin (1).
  r.nRunDir = GetCheckedRadioButton(IDC_DIRECTION_END, IDC_DIRECTION_ORIGIN) == IDC_DIRECTION_END ? 0 : 1;
  r.IsShowInCleanInterface = Get<ui::CheckBox>(IDC_ACTION_SHOWN)->GetCheck() == ui::BST_CHECKED ? 1 : 0;
  r.bSpeedEditable = Get<ui::CheckBox>(IDC_SPEED_EDITABLE)->GetCheck() == ui::BST_CHECKED ? 1 : 0;
  r.bMoveLenEditable = Get<ui::CheckBox>(IDC_DISTANCE_EDITABLE)->GetCheck() == ui::BST_CHECKED ? 1 : 0;
  r.bMotoAccEditable = Get<ui::CheckBox>(IDC_ACC_EDITABLE)->GetCheck() == ui::BST_CHECKED ? 1 : 0;
  // The Y motor offers no positions: its tag stays what it was.
  if (m_nKind != CLEAN_ACTION_MOTOR_Y) r.nSameID = SelectedTag(Get<ui::ComboBox>(IDC_ACTION_POSITION));
  StoreRemark(IDC_REMARK, r.strRemarkMoto);
}

// A try carries just the four values of the movement. The editable flags, the position tag and the
// remark describe the stored action and are left as they are in the record passed in.
CActionPage::TryFill CDialogMoto::TestFields() {
  return [this](__CLEAN_PRINT_CONFIG_STRUCT& r) {
    r.nRunSpeed = ItemNumber(IDC_SPEED);
    r.nRunDistance = ItemNumber(IDC_DISTANCE);
    r.nRunAccDistance = ItemNumber(IDC_ACC_DISTANCE);
    r.nRunDir = GetCheckedRadioButton(IDC_DIRECTION_END, IDC_DIRECTION_ORIGIN) == IDC_DIRECTION_END ? 0 : 1;
  };
}

CActionPage::TryFill CDialogMoto::ReturnFields() {
  return [this](__CLEAN_PRINT_CONFIG_STRUCT& r) {
    // Runs the Test function first, because the next line turns round the direction it has just
    // written. A Test of 50 towards End (0) gives a Return of 50 towards Origin (1), at the same
    // speed and acceleration distance.
    TestFields()(r);
    r.nRunDir = r.nRunDir == 0 ? 1 : 0;
  };
}

// ---------------------------------------------------------------------------------------------------
// CDialogOutput24V

CDialogOutput24V::CDialogOutput24V(CCleanShareMemory* share) : CActionPage(IDD, "CDialogOutput24V", share) {
  // A starting value only: this page serves the whole range of output kinds, and
  // CDialogAction::OnKindChanged sets the chosen one. RunTry passes that kind on, so it decides
  // which output a try is for.
  m_nKind = CLEAN_ACTION_OUTPUT_FIRST;
}

void CDialogOutput24V::CreateControls() {
  ui::AddControls(
      *this, {
                 {ControlKind::GroupBox, IDC_SWITCH_GROUP, "24V信号开关", Rect::FromSize(10, 8, 470, 70)},
                 {ControlKind::RadioButton, IDC_SWITCH_ON, "开", Row(36, 30, 100, 20), ui::kStyleGroup},
                 {ControlKind::RadioButton, IDC_SWITCH_OFF, "关", Row(36, 160, 100, 20)},
                 {ControlKind::Edit, IDC_REMARK, "", Rect::FromSize(10, 92, 470, 120),
                  ui::kStyleMultiLine | ui::kStyleWantReturn | ui::kStyleGroup},
                 {ControlKind::Button, IDC_ACTION_TEST, "测试", Rect::FromSize(280, 274, 90, 26)},
                 {ControlKind::Button, IDC_ACTION_RETURN, "返回", Rect::FromSize(390, 274, 90, 26)},
             });
}

bool CDialogOutput24V::OnInitDialog() {
  m_nEnglish = LoadLanguage();
  ApplyEnglishCaptions(*this,
                       {{IDC_SWITCH_GROUP, "24V信号开关", "Signal output switch"},
                        {IDC_SWITCH_ON, "开", "Open"},
                        {IDC_SWITCH_OFF, "关", "Close"}},
                       m_nEnglish);
  BindClicked(IDC_SWITCH_ON, [this] { CheckRadioButton(IDC_SWITCH_ON, IDC_SWITCH_OFF, IDC_SWITCH_ON); });
  BindClicked(IDC_SWITCH_OFF, [this] { CheckRadioButton(IDC_SWITCH_ON, IDC_SWITCH_OFF, IDC_SWITCH_OFF); });
  SetStartValues();
  return CActionPage::OnInitDialog();
}

void CDialogOutput24V::SetStartValues() {
  CheckRadioButton(IDC_SWITCH_ON, IDC_SWITCH_OFF, IDC_SWITCH_ON);
  ShowRemark(IDC_REMARK, "");
}

// The page shows the switch state and remark but not which output they belong to; that is chosen
// in the surrounding dialog and saved there as nOutput.
void CDialogOutput24V::LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& r) {
  CheckRadioButton(IDC_SWITCH_ON, IDC_SWITCH_OFF, r.bSwitch ? IDC_SWITCH_ON : IDC_SWITCH_OFF);
  ShowRemark(IDC_REMARK, r.strRemarkSwitch);
}

void CDialogOutput24V::SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& r) {
  r.bSwitch = GetCheckedRadioButton(IDC_SWITCH_ON, IDC_SWITCH_OFF) == IDC_SWITCH_ON ? 1 : 0;
  StoreRemark(IDC_REMARK, r.strRemarkSwitch);
}

CActionPage::TryFill CDialogOutput24V::TestFields() {
  return [this](__CLEAN_PRINT_CONFIG_STRUCT& r) {
    r.bSwitch = GetCheckedRadioButton(IDC_SWITCH_ON, IDC_SWITCH_OFF) == IDC_SWITCH_ON ? 1 : 0;
  };
}

// Sends the opposite of the selected state: with On selected, Test writes bSwitch 1 and Return
// writes 0. The radios themselves do not change.
CActionPage::TryFill CDialogOutput24V::ReturnFields() {
  return [this](__CLEAN_PRINT_CONFIG_STRUCT& r) {
    r.bSwitch = GetCheckedRadioButton(IDC_SWITCH_ON, IDC_SWITCH_OFF) == IDC_SWITCH_ON ? 0 : 1;
  };
}

// ---------------------------------------------------------------------------------------------------
// CDialogWaitMoto

namespace {
// Radio ids in motor order: X, Y, Z, ink stack, wiper.
constexpr int kMotorRadios[] = {CDialogWaitMoto::IDC_MOTOR_X, CDialogWaitMoto::IDC_MOTOR_Y,
                                CDialogWaitMoto::IDC_MOTOR_Z, CDialogWaitMoto::IDC_MOTOR_INKSTACK,
                                CDialogWaitMoto::IDC_MOTOR_WIPER};
}  // namespace

CDialogWaitMoto::CDialogWaitMoto(CCleanShareMemory* share) : CActionPage(IDD, "CDialogWaitMoto", share) {
  m_nKind = CLEAN_ACTION_WAIT_MOTOR_STOP;
}

void CDialogWaitMoto::CreateControls() {
  ui::AddControls(
      *this, {
                 {ControlKind::GroupBox, IDC_MOTOR_GROUP, "等待电机停止", Rect::FromSize(10, 8, 470, 100)},
                 {ControlKind::RadioButton, IDC_MOTOR_X, "MotoX", Row(34, 30, 120, 20), ui::kStyleGroup},
                 {ControlKind::RadioButton, IDC_MOTOR_Y, "MotoY", Row(34, 170, 120, 20)},
                 {ControlKind::RadioButton, IDC_MOTOR_Z, "MotoZ", Row(34, 310, 120, 20)},
                 {ControlKind::RadioButton, IDC_MOTOR_INKSTACK, "Moto Inkstack ", Row(70, 30, 120, 20)},
                 {ControlKind::RadioButton, IDC_MOTOR_WIPER, "Moto Scraping", Row(70, 170, 120, 20)},
                 {ControlKind::Edit, IDC_REMARK, "", Rect::FromSize(10, 122, 470, 120),
                  ui::kStyleMultiLine | ui::kStyleWantReturn | ui::kStyleGroup},
                 {ControlKind::Button, IDC_ACTION_TEST, "测试", Rect::FromSize(280, 274, 90, 26)},
                 {ControlKind::Button, IDC_ACTION_RETURN, "返回", Rect::FromSize(390, 274, 90, 26)},
             });
}

bool CDialogWaitMoto::OnInitDialog() {
  m_nEnglish = LoadLanguage();
  ApplyEnglishCaptions(*this, {{IDC_MOTOR_GROUP, "等待电机停止", "Wait For The Motor Stops"}}, m_nEnglish);
  // Each handler captures its own copy of motor, so it keeps its number after the loop has moved
  // on. The bound 5 here and in SelectMotor is the length of kMotorRadios and must change with it.
  for (std::int32_t motor = 0; motor < 5; ++motor) {
    BindClicked(kMotorRadios[motor], [this, motor] { SelectMotor(motor); });
  }
  SetStartValues();
  return CActionPage::OnInitDialog();
}

// m_nMotor holds the choice, and the radios merely display it; SaveTo and TestFields read the
// member. The radios are set one by one through the table because their ids do not follow motor
// order: the wiper, motor 4, has 1037, and the ink stack, motor 3, has 1038.
void CDialogWaitMoto::SelectMotor(std::int32_t motor) {
  m_nMotor = motor;
  for (std::int32_t i = 0; i < 5; ++i) {
    Get<ui::RadioButton>(kMotorRadios[i])->SetCheck(i == motor ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  }
}

void CDialogWaitMoto::SetStartValues() {
  SelectMotor(0);
  ShowRemark(IDC_REMARK, "");
}

void CDialogWaitMoto::LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& r) {
  // A number outside 0 to 4 would match no radio and leave all of them unchecked, so it opens as
  // motor 0, X. A stored 7 is thus saved as 0 if the user confirms.
  SelectMotor(r.nWaitMotorStop >= 0 && r.nWaitMotorStop < 5 ? r.nWaitMotorStop : 0);
  ShowRemark(IDC_REMARK, r.strRemarkWaitMotoStop);
}

void CDialogWaitMoto::SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& r) {
  r.nWaitMotorStop = m_nMotor;
  StoreRemark(IDC_REMARK, r.strRemarkWaitMotoStop);
}

// Return uses this same function, since the header forwards ReturnFields to it; both buttons send
// the same wait.
CActionPage::TryFill CDialogWaitMoto::TestFields() {
  return [this](__CLEAN_PRINT_CONFIG_STRUCT& r) { r.nWaitMotorStop = m_nMotor; };
}

// ---------------------------------------------------------------------------------------------------
// CDialogFlash

CDialogFlash::CDialogFlash(CCleanShareMemory* share) : CActionPage(IDD, "CDialogFlash", share) {
  m_nKind = CLEAN_ACTION_FLASH;
}

void CDialogFlash::CreateControls() {
  ui::AddControls(*this,
                  {
                      {ControlKind::GroupBox, IDC_FLASH_GROUP, "闪喷", Rect::FromSize(10, 8, 470, 150)},
                      {ControlKind::Static, IDC_FLASH_TIME_LABEL, "消耗时间:", Row(36, 30, 150)},
                      {ControlKind::Edit, IDC_FLASH_TIME, "", Row(34, 190, 120, 24)},
                      {ControlKind::Static, IDC_FLASH_FREQUENCY_LABEL, "闪喷频率:", Row(70, 30, 150)},
                      {ControlKind::Edit, IDC_FLASH_FREQUENCY, "", Row(68, 190, 120, 24)},
                      {ControlKind::Static, IDC_FLASH_GAP_LABEL, "闪喷间隔:", Row(104, 30, 150)},
                      {ControlKind::Edit, IDC_FLASH_GAP, "", Row(102, 190, 120, 24)},
                      {ControlKind::CheckBox, IDC_OPEN_PUMP, "是否抽墨", Row(134, 30, 300)},
                      {ControlKind::Edit, IDC_REMARK, "", Rect::FromSize(10, 170, 470, 90),
                       ui::kStyleMultiLine | ui::kStyleWantReturn},
                      {ControlKind::Button, IDC_ACTION_TEST, "测试", Rect::FromSize(280, 274, 90, 26)},
                      {ControlKind::Button, IDC_ACTION_RETURN, "返回", Rect::FromSize(390, 274, 90, 26)},
                  });
}

bool CDialogFlash::OnInitDialog() {
  m_nEnglish = LoadLanguage();
  ApplyEnglishCaptions(*this,
                       {{IDC_FLASH_GROUP, "闪喷", "Flash"},
                        {IDC_FLASH_TIME_LABEL, "消耗时间:", "Flash Time"},
                        {IDC_FLASH_FREQUENCY_LABEL, "闪喷频率:", "Flash Frequency"},
                        {IDC_FLASH_GAP_LABEL, "闪喷间隔:", "Flash Gaptime"},
                        {IDC_OPEN_PUMP, "是否抽墨", "Whether to open the ink pump"}},
                       m_nEnglish);
  SetStartValues();
  return CActionPage::OnInitDialog();
}

// The edits are created empty, so these values are what a new flash action offers. They also stay
// on the page while a motor action is being edited, because LoadRecord then fills the motor page
// alone.
void CDialogFlash::SetStartValues() {
  SetItemText(IDC_FLASH_TIME, "1000");
  SetItemText(IDC_FLASH_FREQUENCY, "100");
  SetItemText(IDC_FLASH_GAP, "100");
  Get<ui::CheckBox>(IDC_OPEN_PUMP)->SetCheck(ui::BST_CHECKED);
  ShowRemark(IDC_REMARK, "");
}

void CDialogFlash::LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& r) {
  SetItemText(IDC_FLASH_TIME, localefree::FormatInt(r.nFlashTime));
  SetItemText(IDC_FLASH_FREQUENCY, localefree::FormatInt(r.nMicrofrequency));
  SetItemText(IDC_FLASH_GAP, localefree::FormatInt(r.nFlashGapTime));
  Get<ui::CheckBox>(IDC_OPEN_PUMP)->SetCheck(r.bOpenPumpingInk ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  ShowRemark(IDC_REMARK, r.strRemarkFlash);
}

void CDialogFlash::SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& r) {
  r.nFlashTime = ItemNumber(IDC_FLASH_TIME);
  r.nMicrofrequency = ItemNumber(IDC_FLASH_FREQUENCY);
  r.nFlashGapTime = ItemNumber(IDC_FLASH_GAP);
  r.bOpenPumpingInk = Get<ui::CheckBox>(IDC_OPEN_PUMP)->GetCheck() == ui::BST_CHECKED ? 1 : 0;
  // Flash has no position box, so its tag is fixed. 15 is the one number from 1 to 21 that none of
  // the position lists uses, which keeps it distinct from every position offered there.
  r.nSameID = 15;
  StoreRemark(IDC_REMARK, r.strRemarkFlash);
}

// The pump check box is not part of a try: bOpenPumpingInk keeps the value it has in the record
// passed in, and the box takes effect through SaveTo.
CActionPage::TryFill CDialogFlash::TestFields() {
  return [this](__CLEAN_PRINT_CONFIG_STRUCT& r) {
    r.nFlashTime = ItemNumber(IDC_FLASH_TIME);
    r.nMicrofrequency = ItemNumber(IDC_FLASH_FREQUENCY);
    r.nFlashGapTime = ItemNumber(IDC_FLASH_GAP);
  };
}

CActionPage::TryFill CDialogFlash::ReturnFields() {
  return [this](__CLEAN_PRINT_CONFIG_STRUCT& r) {
    // Return differs from Test in this field alone: the flash time is 0 whatever the edit says,
    // while frequency and gap are read from the page as before.
    r.nFlashTime = 0;
    r.nMicrofrequency = ItemNumber(IDC_FLASH_FREQUENCY);
    r.nFlashGapTime = ItemNumber(IDC_FLASH_GAP);
  };
}

// ---------------------------------------------------------------------------------------------------
// CDialogWaitTime

CDialogWaitTime::CDialogWaitTime(CCleanShareMemory* share) : CActionPage(IDD, "CDialogWaitTime", share) {
  m_nKind = CLEAN_ACTION_WAIT;
}

void CDialogWaitTime::CreateControls() {
  ui::AddControls(*this,
                  {
                      {ControlKind::GroupBox, IDC_WAIT_GROUP, "", Rect::FromSize(10, 8, 470, 150)},
                      {ControlKind::DropList, IDC_ACTION_POSITION, "", Row(30, 30, 200, 24)},
                      {ControlKind::Edit, IDC_WAIT_TIME, "", Row(66, 30, 150, 24)},
                      {ControlKind::Static, IDC_WAIT_UNIT, "ms", Row(68, 190, 40)},
                      {ControlKind::Static, IDC_PUMP_COUNT_LABEL, "抽墨次数:", Row(68, 250, 100)},
                      {ControlKind::Edit, IDC_PUMP_COUNT, "", Row(66, 350, 100, 24)},
                      {ControlKind::CheckBox, IDC_ACTION_SHOWN, "在清洗界面上显示", Row(104, 30, 300)},
                      {ControlKind::Edit, IDC_REMARK, "", Rect::FromSize(10, 170, 470, 90),
                       ui::kStyleMultiLine | ui::kStyleWantReturn},
                      {ControlKind::Button, IDC_ACTION_TEST, "测试", Rect::FromSize(280, 274, 90, 26)},
                      {ControlKind::Button, IDC_ACTION_RETURN, "返回", Rect::FromSize(390, 274, 90, 26)},
                  });
}

bool CDialogWaitTime::OnInitDialog() {
  m_nEnglish = LoadLanguage();
  ApplyEnglishCaptions(
      *this,
      {{IDC_WAIT_GROUP, "", "Wait"}, {IDC_ACTION_SHOWN, "在清洗界面上显示", "Show In Cleaning Interface"}},
      m_nEnglish);
  // Must come before SetStartValues, which selects entry 0 of this list. Unlike the motor page,
  // the list is filled once, as it does not depend on the kind.
  FillPositions(Get<ui::ComboBox>(IDC_ACTION_POSITION), kWaitPositions);
  // The user's choice goes through SelectPosition, as the starting and loaded values do, so that
  // the pump count is shown or hidden by one rule.
  BindSelChange(IDC_ACTION_POSITION,
                [this] { SelectPosition(Get<ui::ComboBox>(IDC_ACTION_POSITION)->GetCurSel()); });
  SetStartValues();
  return CActionPage::OnInitDialog();
}

// Takes the index of an entry, not its tag. Code that changes the selection in another way must
// call this afterwards, or the pump count fields keep their old visibility.
void CDialogWaitTime::SelectPosition(int entry) {
  Get<ui::ComboBox>(IDC_ACTION_POSITION)->SetCurSel(entry);
  // The pump count belongs to the pumping time only.
  ShowItem(IDC_PUMP_COUNT_LABEL, entry == 1);
  ShowItem(IDC_PUMP_COUNT, entry == 1);
}

void CDialogWaitTime::SetStartValues() {
  SetItemText(IDC_WAIT_TIME, "1000");
  Get<ui::CheckBox>(IDC_ACTION_SHOWN)->SetCheck(ui::BST_CHECKED);
  SetItemText(IDC_PUMP_COUNT, "1");
  SelectPosition(0);
  ShowRemark(IDC_REMARK, "");
}

void CDialogWaitTime::LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& r) {
  SetItemText(IDC_WAIT_TIME, localefree::FormatInt(r.dwWaitTime));
  SetItemText(IDC_PUMP_COUNT, localefree::FormatInt(r.dwPumpInkTimes));
  ShowRemark(IDC_REMARK, r.strRemarkWaitTime);
  Get<ui::CheckBox>(IDC_ACTION_SHOWN)
      ->SetCheck(r.IsShowInCleanInterface ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  auto* box = Get<ui::ComboBox>(IDC_ACTION_POSITION);
  // SelectTag may append an entry, so the index is read back from the box on the next line. Tag 13
  // gives entry 1 and shows the pump count; an unlisted tag such as 15 becomes entry 4 and hides
  // it.
  SelectTag(box, r.nSameID, m_nEnglish);
  SelectPosition(box->GetCurSel());
}

void CDialogWaitTime::SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& r) {
  r.nSameID = SelectedTag(Get<ui::ComboBox>(IDC_ACTION_POSITION));
  r.dwWaitTime = static_cast<std::uint32_t>(ItemNumber(IDC_WAIT_TIME));
  // Saved even while the field is hidden. The count loaded from a record therefore survives an
  // edit with another position selected.
  r.dwPumpInkTimes = static_cast<std::uint32_t>(ItemNumber(IDC_PUMP_COUNT));
  r.IsShowInCleanInterface = Get<ui::CheckBox>(IDC_ACTION_SHOWN)->GetCheck() == ui::BST_CHECKED ? 1 : 0;
  StoreRemark(IDC_REMARK, r.strRemarkWaitTime);
}

// A try sends the waiting time alone; the position and the pump count are left as they are in the
// record passed in.
CActionPage::TryFill CDialogWaitTime::TestFields() {
  return [this](__CLEAN_PRINT_CONFIG_STRUCT& r) {
    r.dwWaitTime = static_cast<std::uint32_t>(ItemNumber(IDC_WAIT_TIME));
  };
}

// ---------------------------------------------------------------------------------------------------
// CDialogXReposition

CDialogXReposition::CDialogXReposition(CCleanShareMemory* share)
    : CActionPage(IDD, "CDialogXReposition", share) {
  m_nKind = CLEAN_ACTION_X_REPOSITION;
}

void CDialogXReposition::CreateControls() {
  ui::AddControls(
      *this, {
                 {ControlKind::GroupBox, IDC_REPOSITION_GROUP, "小车复位", Rect::FromSize(10, 8, 470, 70)},
                 {ControlKind::Static, IDC_REPOSITION_NOTE,
                  "注意:本动作仅仅只支持小车回到原点.不执行其他操作.", Row(36, 30, 440)},
                 {ControlKind::Edit, IDC_REMARK, "", Rect::FromSize(10, 92, 470, 120),
                  ui::kStyleMultiLine | ui::kStyleWantReturn},
                 {ControlKind::Button, IDC_ACTION_TEST, "测试", Rect::FromSize(280, 274, 90, 26)},
                 {ControlKind::Button, IDC_ACTION_RETURN, "返回", Rect::FromSize(390, 274, 90, 26)},
             });
}

bool CDialogXReposition::OnInitDialog() {
  m_nEnglish = LoadLanguage();
  ApplyEnglishCaptions(*this, {{IDC_REPOSITION_GROUP, "小车复位", "XReposition"}}, m_nEnglish);
  // The note has no English text, so it is hidden in English instead of being shown in Chinese.
  ShowItem(IDC_REPOSITION_NOTE, m_nEnglish == 0);
  SetStartValues();
  return CActionPage::OnInitDialog();
}

void CDialogXReposition::SetStartValues() { ShowRemark(IDC_REMARK, ""); }

void CDialogXReposition::LoadFrom(const __CLEAN_PRINT_CONFIG_STRUCT& r) {
  // Reading and writing both find the remark through CleanXRepositionRemark, so they agree on
  // where it lies in the record. Keep SaveTo on the same helper.
  ShowRemark(IDC_REMARK, CleanXRepositionRemark(r));
}

void CDialogXReposition::SaveTo(__CLEAN_PRINT_CONFIG_STRUCT& r) {
  StoreRemark(IDC_REMARK, CleanXRepositionRemark(r));
}

CActionPage::TryFill CDialogXReposition::TestFields() {
  // Writes nothing but is not null, and that difference matters: the Test button stays enabled and
  // RunTry goes ahead. The action has no values of its own, so its kind is all that a try needs.
  return [](__CLEAN_PRINT_CONFIG_STRUCT&) {};
}

// ---------------------------------------------------------------------------------------------------
// CDialogAction

CDialogAction::CDialogAction(__CLEAN_PRINT_CONFIG_STRUCT* record, int editFlag, CCleanShareMemory* share)
    : ui::Dialog("Dialog", {520, 470}),
      m_pRecord(record),
      m_nEdit(editFlag),
      m_pShare(share),
      m_pageMoto(share),
      m_pageOutput(share),
      m_pageFlash(share),
      m_pageWaitMoto(share),
      m_pageWaitTime(share),
      m_pageXReposition(share) {
  SetId(IDD);
  SetName("CDialogAction");
}

// The tab control serves as the frame of the pages: they are created as its children in
// OnInitDialog, and the kind box decides which one is visible.
void CDialogAction::CreateControls() {
  ui::AddControls(*this,
                  {
                      {ControlKind::GroupBox, IDC_KIND_GROUP, "请选择动作", Rect::FromSize(10, 8, 500, 60)},
                      {ControlKind::DropList, IDC_KIND, "", Rect::FromSize(20, 30, 250, 24)},
                      {ControlKind::Tab, IDC_PAGE_AREA, "", Rect::FromSize(10, 76, 500, 340)},
                      {ControlKind::DefaultButton, ui::IDOK, "确定", Rect::FromSize(300, 428, 90, 28)},
                      {ControlKind::Button, ui::IDCANCEL, "取消", Rect::FromSize(410, 428, 90, 28)},
                  });
}

// Fills the kind box, creates all six pages, and then loads the record if there is one. From then
// on OnKindChanged switches pages and OnOK writes the result back.
bool CDialogAction::OnInitDialog() {
  m_nEnglish = LoadLanguage();
  ApplyEnglishCaptions(*this,
                       {{IDC_KIND_GROUP, "请选择动作", "Select The Action"},
                        {ui::IDOK, "确定", "OK"},
                        {ui::IDCANCEL, "取消", "Cancel"}},
                       m_nEnglish);
  auto* kinds = Get<ui::ComboBox>(IDC_KIND);
  // Entries are added in the order of the kinds, because an entry's index is used directly as the
  // kind in OnKindChanged and LoadRecord. A sorted box or a skipped kind would break both.
  for (std::int32_t k = CLEAN_ACTION_MOTOR_X; k <= CLEAN_ACTION_X_REPOSITION; ++k) {
    kinds->AddString(CleanActionChooserName(k, m_nEnglish));
  }
  kinds->SetCurSel(0);
  BindSelChange(IDC_KIND, [this] { OnKindChanged(); });

  ui::Window* area = Find(IDC_PAGE_AREA);
  const Rect client = area->ClientRect();
  // Leaves 20 units at the top and a thin border on the other sides. If the client area is the
  // full 500 by 340 of the tab control, this gives left 1, top 20, right 497, bottom 337, which is
  // exactly kPageSize, 496 by 317.
  const Rect pageRect{client.left + 1, client.top + 20, client.right - 3, client.bottom - 3};
  for (CActionPage* page :
       {static_cast<CActionPage*>(&m_pageMoto), static_cast<CActionPage*>(&m_pageOutput),
        static_cast<CActionPage*>(&m_pageFlash), static_cast<CActionPage*>(&m_pageWaitMoto),
        static_cast<CActionPage*>(&m_pageWaitTime), static_cast<CActionPage*>(&m_pageXReposition)}) {
    page->Create(area, pageRect);
    // The motor page is visible first, matching entry 0 of the kind box and the initial m_nKind of
    // 0. All pages exist from the start and are just shown or hidden, so what was typed on one is
    // still there when the user comes back to it.
    page->Show(page == &m_pageMoto);
  }
  // Comes after the creation of the pages, since loading writes into their controls. With any
  // other flag the pages keep their starting values and the record is not read.
  if (m_nEdit == 1) LoadRecord();
  return true;
}

// Outputs are a range of kinds sharing one page, so they are tested before the switch. Whatever is
// not named, which includes all the motor kinds, goes to the motor page.
CActionPage* CDialogAction::PageOfKind(std::int32_t kind) {
  if (kind >= CLEAN_ACTION_OUTPUT_FIRST && kind <= CLEAN_ACTION_OUTPUT_LAST) return &m_pageOutput;
  switch (kind) {
    case CLEAN_ACTION_FLASH:
      return &m_pageFlash;
    case CLEAN_ACTION_WAIT_MOTOR_STOP:
      return &m_pageWaitMoto;
    case CLEAN_ACTION_WAIT:
      return &m_pageWaitTime;
    case CLEAN_ACTION_X_REPOSITION:
      return &m_pageXReposition;
    default:
      return &m_pageMoto;
  }
}

CActionPage* CDialogAction::VisiblePage() { return PageOfKind(m_nKind); }

// Brings the member, the page's kind and the visible page in line with the kind box. LoadRecord
// calls it as well, after setting the box itself.
void CDialogAction::OnKindChanged() {
  const int sel = Get<ui::ComboBox>(IDC_KIND)->GetCurSel();
  m_nKind = sel < 0 ? CLEAN_ACTION_MOTOR_X : sel;
  CActionPage* shown = PageOfKind(m_nKind);
  // Has to come before SetMotorKind, which picks its units and positions by the page's kind. It
  // also makes a Test or Return from this page use the new kind.
  shown->SetKind(m_nKind);
  if (shown == &m_pageMoto) {
    // Runs for each change to a motor kind, since the motors share the page. Speed, distance and
    // remark stay as typed, but the chosen position falls back to none because the list is
    // refilled.
    m_pageMoto.SetMotorKind();
    m_pageMoto.ShowItem(IDC_ACTION_POSITION, m_nKind != CLEAN_ACTION_MOTOR_Y);
  }
  for (CActionPage* page :
       {static_cast<CActionPage*>(&m_pageMoto), static_cast<CActionPage*>(&m_pageOutput),
        static_cast<CActionPage*>(&m_pageFlash), static_cast<CActionPage*>(&m_pageWaitMoto),
        static_cast<CActionPage*>(&m_pageWaitTime), static_cast<CActionPage*>(&m_pageXReposition)}) {
    page->Show(page == shown);
  }
}

void CDialogAction::LoadRecord() {
  const std::int32_t kind = m_pRecord->nOutput;
  // A kind no editor offers opens as an X move; only OK would store that.
  Get<ui::ComboBox>(IDC_KIND)->SetCurSel(
      kind >= CLEAN_ACTION_MOTOR_X && kind <= CLEAN_ACTION_X_REPOSITION ? kind : 0);
  // Must run before any LoadFrom: it sets m_nKind, which is tested next, and refills the motor
  // positions, which would wipe out a tag selected earlier.
  OnKindChanged();
  // Relies on the motor kinds coming first, with the wiper as the last of them. A motor record
  // fills the motor page alone, so the other pages keep their starting values.
  if (m_nKind <= CLEAN_ACTION_MOTOR_SCRAPING) {
    m_pageMoto.LoadFrom(*m_pRecord);
    return;
  }
  // Any other record fills all five remaining pages, not just the visible one. If the user then
  // switches, say from flash to wait, that page shows the record's values for it.
  for (CActionPage* page :
       {static_cast<CActionPage*>(&m_pageOutput), static_cast<CActionPage*>(&m_pageFlash),
        static_cast<CActionPage*>(&m_pageWaitMoto), static_cast<CActionPage*>(&m_pageWaitTime),
        static_cast<CActionPage*>(&m_pageXReposition)}) {
    page->LoadFrom(*m_pRecord);
  }
}

// The one place where the edited record is written, so Cancel leaves it as it was. Just the kind
// and the fields of the visible page are stored; values typed on other pages are dropped. The base
// call comes last, once the record is complete.
void CDialogAction::OnOK() {
  m_pRecord->nOutput = m_nKind;
  PageOfKind(m_nKind)->SaveTo(*m_pRecord);
  ui::Dialog::OnOK();
}
