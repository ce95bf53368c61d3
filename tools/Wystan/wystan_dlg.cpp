// The cleaning tool's main window and its action-list page (see wystan_dlg.h).
#include "tools/Wystan/wystan_dlg.h"

#include <cstring>
#include <numeric>
#include <utility>

#include "common/locale_free.h"
#include "platform/program_folder.h"
#include "tools/Wystan/dialog_action.h"
#include "tools/Wystan/dialog_add.h"
#include "tools/Wystan/wystan_texts.h"
#include "ui/controls.h"
#include "ui/services.h"

using ui::ControlKind;
using ui::Rect;

namespace {

// Edits cleaning programmes held in an ini file. OnInitDialog reads the name lists, then fills the
// head box and the stage tabs; after that RefreshLists loads the one programme that the selected
// mode, intensity and head point at into m_programme. That programme is a flat action array cut
// into stages by nStageNum, and the button handlers change it in memory, then have CPumpInkDlg
// redraw the rows of the selected stage. OnSave writes the result, using the two StoredAt vectors
// to move programmes along with entries whose positions changed.
struct Stage {
  const char* zh;
  const char* en;
};
// Row order is the stage order: tab t is made from row t, and SelectedStage hands the tab position
// back as the index into nStageNum. Rows 1 and 4 share a caption but are separate stages with
// separate actions.
const Stage kStages[kCleanStageCount] = {{"抽墨", "Pumping ink"},
                                         {"抽废墨", "Pumping waste ink"},
                                         {"刮墨", "Scraping head"},
                                         {"闪喷", "Flash"},
                                         {"抽废墨", "Pumping waste ink"}};

struct HeadEntry {
  const char* zh;
  const char* en;
};
// The position of an entry in the box is passed as the head index when a programme is read or
// written. With 16 as the usable number, "Head2" is index 1 and "All Heads" index 2, so reordering
// a table would make the same choice address a different programme.
const std::vector<HeadEntry> kHeads8 = {{"喷头", "Head"}};
const std::vector<HeadEntry> kHeads16 = {{"喷头1", "Head1"}, {"喷头2", "Head2"}, {"双头", "All Heads"}};
const std::vector<HeadEntry> kHeads32 = {
    {"喷头1", "Head1"}, {"喷头2", "Head2"}, {"喷头3", "Head3"}, {"喷头4", "Head4"}, {"四头", "All Heads"}};

const std::vector<CaptionPair> kMainCaptions = {
    {CWystanDlg::IDC_MODE_GROUP, "请选择清洗模式", "Select Clean Mode"},
    {CWystanDlg::IDC_MODE_ADD, "添加", "Add"},
    {CWystanDlg::IDC_MODE_EDIT, "编辑", "Edit"},
    {CWystanDlg::IDC_MODE_DELETE, "删除", "Delete"},
    {CWystanDlg::IDC_DEPTH_GROUP, "请选择清洗强度", "Select Clean\tIntensity"},
    {CWystanDlg::IDC_DEPTH_ADD, "添加", "Add"},
    {CWystanDlg::IDC_DEPTH_EDIT, "编辑", "Edit"},
    {CWystanDlg::IDC_DEPTH_DELETE, "删除", "Delete"},
    {CWystanDlg::IDC_HEAD_GROUP, "请选择喷头", "Select Head"},
    {CWystanDlg::IDC_ACTION_GROUP, "动作编辑", "Edit Action"},
    {CWystanDlg::IDC_ADD_ACTION, "添加动作", "Add Action"},
    {CWystanDlg::IDC_EDIT_ACTION, "编辑动作", "Edit Action"},
    {CWystanDlg::IDC_DELETE_ACTION, "删除动作", "Delete Action"},
    {CWystanDlg::IDC_MOVE_UP, "上移", "Move Up"},
    {CWystanDlg::IDC_MOVE_DOWN, "下移", "Move Down"},
    {CWystanDlg::IDC_COPY, "复制", "Copy"},
    {CWystanDlg::IDC_PASTE, "粘贴", "Paste"},
    {ui::IDOK, "保存", "Save"},
};

// Positions 0..count-1, the file positions of entries just saved.
std::vector<int> Identity(std::size_t count) {
  std::vector<int> v(count);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// CPumpInkDlg

CPumpInkDlg::CPumpInkDlg() : ui::Dialog({}, {476, 256}) {
  SetId(IDD);
  SetName("CPumpInkDlg");
}

void CPumpInkDlg::CreateControls() {
  ui::AddControls(
      *this, {
                 {ControlKind::ListView, IDC_LIST, "", Rect::FromSize(0, 0, 476, 256)},
                 {ControlKind::DropList, IDC_SHOWN_BOX, "", Rect::FromSize(0, 0, 80, 24), ui::kStyleHidden},
             });
}

bool CPumpInkDlg::OnInitDialog() {
  InitColumns();
  return false;
}

void CPumpInkDlg::InitColumns() {
  ui::ListView* list = List();
  list->SetGridLines(true);
  list->SetFullRowSelect(true);
  list->SetSingleSelection(true);
  list->InsertColumn(0, "ID", ui::Align::Left, 58);
  list->InsertColumn(1, Tr(m_nEnglish, "动作", "Action"), ui::Align::Left, 80);
  list->InsertColumn(2, Tr(m_nEnglish, "显示在清洗界面", "IsShowed"), ui::Align::Left, 80);
  list->InsertColumn(3, Tr(m_nEnglish, "备注", "Remark"), ui::Align::Left, 200);
  auto* box = Get<ui::ComboBox>(IDC_SHOWN_BOX);
  box->AddString(Tr(m_nEnglish, "否", "NO"));
  box->AddString(Tr(m_nEnglish, "是", "YES"));
}

// The rows are rebuilt from nothing, so the selection does not survive a call; callers that want
// one set it afterwards. For start 3 and end 5 the list gets rows 0 and 1, whose ID column shows 3
// and 4.
void CPumpInkDlg::FillActionList(const CCleanProgramme& programme, int start, int end) {
  ui::ListView* list = List();
  list->DeleteAllItems();
  // Bounds the loop by the number of actions, so an end beyond the programme lists fewer rows
  // instead of indexing past the array.
  end = std::min(end, programme.Total());
  for (int k = std::max(start, 0); k < end; ++k) {
    const __CLEAN_PRINT_CONFIG_STRUCT& r = programme.arrActions[static_cast<std::size_t>(k)];
    const int row = list->InsertItem(k - start, localefree::FormatInt(k));
    list->SetItemText(row, 1, CleanActionListName(r.nOutput, r.nWaitMotorStop, m_nEnglish));
    list->SetItemText(row, 2,
                      r.IsShowInCleanInterface ? Tr(m_nEnglish, "是", "YES") : Tr(m_nEnglish, "否", "NO"));
    // There may be no remark, which gives an empty cell. Otherwise at most 256 bytes are taken, so
    // the text needs no terminating zero within that length.
    const char* remark = CleanKindRemark(r, r.nOutput);
    list->SetItemText(row, 3, remark ? std::string(remark, strnlen(remark, 256)) : std::string());
  }
}

// ---------------------------------------------------------------------------------------------------
// CWystanDlg

CWystanDlg::CWystanDlg() : ui::Dialog(kWystanTitle, {620, 470}) {
  SetId(IDD);
  SetName("CWystanDlg");
}

CWystanDlg::~CWystanDlg() { m_share.Close(); }

void CWystanDlg::CreateControls() {
  // The three upper groups share one layout and differ only in x. For the intensity group at 215,
  // button 2 starts at 215 + 10 + 120 = 345 and ends at 400, inside the group's right edge at 410.
  auto group = [](int x) { return Rect::FromSize(x, 8, 195, 92); };
  auto box = [](int x) { return Rect::FromSize(x + 10, 30, 175, 24); };
  auto button = [](int x, int i) { return Rect::FromSize(x + 10 + i * 60, 64, 55, 26); };
  constexpr int kModeX = 10, kDepthX = 215, kHeadX = 420;
  auto side = [](int i) { return Rect::FromSize(515, 132 + i * 36, 90, 28); };
  ui::AddControls(
      *this, {
                 {ControlKind::GroupBox, IDC_MODE_GROUP, "请选择清洗模式", group(kModeX)},
                 {ControlKind::DropList, IDC_MODE, "", box(kModeX)},
                 {ControlKind::Button, IDC_MODE_ADD, "添加", button(kModeX, 0)},
                 {ControlKind::Button, IDC_MODE_EDIT, "编辑", button(kModeX, 1)},
                 {ControlKind::Button, IDC_MODE_DELETE, "删除", button(kModeX, 2)},
                 {ControlKind::GroupBox, IDC_DEPTH_GROUP, "请选择清洗强度", group(kDepthX)},
                 {ControlKind::DropList, IDC_DEPTH, "", box(kDepthX)},
                 {ControlKind::Button, IDC_DEPTH_ADD, "添加", button(kDepthX, 0)},
                 {ControlKind::Button, IDC_DEPTH_EDIT, "编辑", button(kDepthX, 1)},
                 {ControlKind::Button, IDC_DEPTH_DELETE, "删除", button(kDepthX, 2)},
                 {ControlKind::GroupBox, IDC_HEAD_GROUP, "请选择喷头", group(kHeadX)},
                 {ControlKind::DropList, IDC_HEAD, "", box(kHeadX)},
                 {ControlKind::GroupBox, IDC_ACTION_GROUP, "动作编辑", Rect::FromSize(10, 108, 600, 310)},
                 {ControlKind::Tab, IDC_STAGES, "", Rect::FromSize(20, 130, 485, 280)},
                 {ControlKind::Button, IDC_ADD_ACTION, "添加动作", side(0)},
                 {ControlKind::Button, IDC_EDIT_ACTION, "编辑动作", side(1)},
                 {ControlKind::Button, IDC_DELETE_ACTION, "删除动作", side(2)},
                 {ControlKind::Button, IDC_MOVE_UP, "上移", side(3)},
                 {ControlKind::Button, IDC_MOVE_DOWN, "下移", side(4)},
                 {ControlKind::Button, IDC_COPY, "复制", side(5)},
                 {ControlKind::Button, IDC_PASTE, "粘贴", side(6)},
                 {ControlKind::DefaultButton, ui::IDOK, "保存", Rect::FromSize(515, 428, 90, 30)},
             });
}

bool CWystanDlg::OnInitDialog() {
  m_nEnglish = LoadLanguage();
  ApplyEnglishCaptions(*this, kMainCaptions, m_nEnglish);

  BindClicked(IDC_MODE_ADD, [this] { OnAddMode(); });
  BindClicked(IDC_MODE_EDIT, [this] { OnEditMode(); });
  BindClicked(IDC_MODE_DELETE, [this] { OnDeleteMode(); });
  BindClicked(IDC_DEPTH_ADD, [this] { OnAddDepth(); });
  BindClicked(IDC_DEPTH_EDIT, [this] { OnEditDepth(); });
  BindClicked(IDC_DEPTH_DELETE, [this] { OnDeleteDepth(); });
  BindClicked(IDC_ADD_ACTION, [this] { OnAddAction(); });
  BindClicked(IDC_EDIT_ACTION, [this] { OnEditAction(); });
  BindClicked(IDC_DELETE_ACTION, [this] { OnDeleteAction(); });
  BindClicked(IDC_MOVE_UP, [this] { OnMoveUp(); });
  BindClicked(IDC_MOVE_DOWN, [this] { OnMoveDown(); });
  BindClicked(IDC_COPY, [this] { OnCopy(); });
  BindClicked(IDC_PASTE, [this] { OnPaste(); });
  // The box reports a negative index when nothing is selected; it is raised to 0 so that
  // m_nCurMode does not become negative here.
  BindSelChange(IDC_MODE, [this] {
    m_nCurMode = std::max(0, Get<ui::ComboBox>(IDC_MODE)->GetCurSel());
    RefreshLists();
  });
  BindSelChange(IDC_DEPTH, [this] {
    m_nCurDepth = std::max(0, Get<ui::ComboBox>(IDC_DEPTH)->GetCurSel());
    RefreshLists();
  });
  // The head has no member of its own: HeadIndex asks the box each time, so reloading is enough.
  BindSelChange(IDC_HEAD, [this] { RefreshLists(); });
  // Changing the stage redraws rows from m_programme without reading the file, so unsaved action
  // changes in the other stages stay.
  BindSelChange(IDC_STAGES, [this] { RefreshActionList(); });

  CIniFile ini;
  ini.SetFileName(ProgrammePath());
  ini.Load(0);
  LoadCleanModes(ini);
  // The head box and the tab page must be filled before RefreshLists, which reads the programme
  // under the selected head and then writes rows into the page's list.
  LoadHeadList();
  InitActionTabs();
  RefreshLists();
  // The printer creates the hand-over memory; when it does not run there is nothing to open yet.
  m_share.Open();
  return true;
}

std::string CWystanDlg::ProgrammePath() const { return platform::ProgramPath(kCleanProgrammeFile).string(); }

// At start each entry stands where the file has it, so both position vectors begin as 0, 1, 2 and
// so on. They must keep the same length and order as their name vectors from here on. A damaged
// count still lets the window open, but the flag makes OnSave refuse.
void CWystanDlg::LoadCleanModes(CIniFile& ini) {
  m_bNameListsDamaged = !ReadCleanNameLists(ini, &m_arrModes, &m_arrDepths);
  if (m_bNameListsDamaged) {
    ui::MessageBox(Tr(m_nEnglish, "清洗模式或强度的数量已损坏,文件不会被保存。",
                      "The number of cleaning modes or intensities is damaged; the file will not be saved."),
                   std::string(kWystanTitle), ui::MB_OK | ui::MB_ICONWARNING, this);
  }
  m_arrModeStoredAt = Identity(m_arrModes.size());
  m_arrDepthStoredAt = Identity(m_arrDepths.size());
  m_nCurMode = 0;
  m_nCurDepth = 0;
}

// The language configuration names the machine's ini file, with Config.ini as the default, and
// that file gives the usable head number. If the language configuration does not load, the method
// ends with the box untouched and the number at its initial 8. A number other than 8, 16 or 32
// leaves the box empty.
void CWystanDlg::LoadHeadList() {
  auto* box = Get<ui::ComboBox>(IDC_HEAD);
  CIniFile language;
  language.SetFileName(platform::ProgramPath("Language\\lgcfg.cfg").string());
  if (!language.Load(0)) return;
  CIniFile machine;
  machine.SetFileName(
      platform::ProgramPath(language.GetString("CONFIG_CFG", "strName", "Config.ini")).string());
  machine.Load(0);
  m_wUsableHeadNumber = machine.GetInt("PARAM_NOZZLE_HEAD", "wUsableHeadNumber", 0);
  box->ResetContent();
  const std::vector<HeadEntry>* entries = nullptr;
  if (m_wUsableHeadNumber == 8) entries = &kHeads8;
  if (m_wUsableHeadNumber == 16) entries = &kHeads16;
  if (m_wUsableHeadNumber == 32) entries = &kHeads32;
  if (entries != nullptr) {
    for (const HeadEntry& e : *entries) box->AddString(Tr(m_nEnglish, e.zh, e.en));
  }
  box->SetCurSel(0);
}

void CWystanDlg::InitActionTabs() {
  auto* tabs = Get<ui::TabControl>(IDC_STAGES);
  for (int t = 0; t < kCleanStageCount; ++t)
    tabs->InsertItem(t, Tr(m_nEnglish, kStages[t].zh, kStages[t].en));
  const Rect client = tabs->ClientRect();
  // The page's column titles and yes/no texts are set once, in its InitColumns, so the language
  // has to be known before the page is created.
  m_page.SetLanguage(m_nEnglish);
  m_page.Create(tabs, Rect{client.left + 1, client.top + 22, client.right - 1, client.bottom - 1});
  if (ui::Window* list = m_page.List()) list->Move(m_page.ClientRect());
  m_page.Show(true);
  tabs->SetCurSel(0);
}

// Falls back to stage 0 when no valid tab is selected, so callers can index nStageNum with the
// result without a check of their own.
int CWystanDlg::SelectedStage() const {
  const int t = Get<ui::TabControl>(IDC_STAGES)->GetCurSel();
  return t >= 0 && t < kCleanStageCount ? t : 0;
}

int CWystanDlg::HeadIndex() const { return Get<ui::ComboBox>(IDC_HEAD)->GetCurSel(); }

// Refills both name boxes from memory, restores the current positions and then reads the programme
// anew from the file. Action changes that were not saved are replaced by what the file holds, so
// call RefreshActionList instead when only actions changed.
void CWystanDlg::RefreshLists() {
  auto* modes = Get<ui::ComboBox>(IDC_MODE);
  modes->ResetContent();
  for (const __CLEAN_MODE& m : m_arrModes) modes->AddString(m.strCleanMode);
  modes->SetCurSel(m_nCurMode);
  auto* depths = Get<ui::ComboBox>(IDC_DEPTH);
  depths->ResetContent();
  for (const __CLEAN_DEPTH& d : m_arrDepths) depths->AddString(d.strCleanDepth);
  depths->SetCurSel(m_nCurDepth);
  LoadCleanActions();
  RefreshActionList();
}

// Starts from an empty, undamaged programme, so whatever ends the method early leaves a new entry
// with no actions rather than those of the entry shown before.
void CWystanDlg::LoadCleanActions() {
  m_programme = CCleanProgramme{};
  m_bProgrammeDamaged = false;
  // Entries added since the last save have no programmes in the file yet, whatever stands there.
  const auto storedAt = [](const std::vector<int>& at, int i) {
    return i >= 0 && i < static_cast<int>(at.size()) ? at[static_cast<std::size_t>(i)] : i;
  };
  // Translates list positions to file positions. If the second of three modes was deleted,
  // m_arrModeStoredAt is 0, 2, and choosing position 1 reads the programmes still stored under 2.
  const int m = storedAt(m_arrModeStoredAt, m_nCurMode);
  const int d = storedAt(m_arrDepthStoredAt, m_nCurDepth);
  // A -1 marks an entry added since the last save. Reading by its list position could pick up the
  // programmes of a deleted entry that the file still holds there.
  if (m < 0 || d < 0) return;
  CIniFile ini;
  ini.SetFileName(ProgrammePath());
  ini.Load(0);
  if (ReadCleanProgramme(ini, m, d, HeadIndex(), CleanKeyReader::Tool, &m_programme) ==
      CleanReadResult::Damaged) {
    m_bProgrammeDamaged = true;
    ui::MessageBox(
        Tr(m_nEnglish, "该清洗程序已损坏,未载入;保存时文件中的程序保持不变。",
           "This cleaning programme is damaged and was not loaded; saving leaves it in the file as it is."),
        std::string(kWystanTitle), ui::MB_OK | ui::MB_ICONWARNING, this);
  }
}

void CWystanDlg::RefreshActionList() {
  const int t = SelectedStage();
  m_page.FillActionList(m_programme, m_programme.StageStart(t), m_programme.StageEnd(t));
}

// The name and its -1 are appended together to keep the two vectors in step, and the new mode
// becomes the current one. RefreshLists runs after a cancel as well.
void CWystanDlg::OnAddMode() {
  CDialogAdd dlg(2, "");
  if (dlg.DoModal(this) == ui::IDOK) {
    m_arrModes.push_back({dlg.EnteredText(), static_cast<std::int32_t>(m_arrModes.size()) + 1});
    m_arrModeStoredAt.push_back(-1);
    m_nCurMode = static_cast<int>(m_arrModes.size()) - 1;
  }
  RefreshLists();
}

void CWystanDlg::OnEditMode() {
  auto* box = Get<ui::ComboBox>(IDC_MODE);
  const int sel = box->GetCurSel();
  if (sel < 0 || sel >= static_cast<int>(m_arrModes.size())) return;
  CDialogAdd dlg(3, box->GetLBText(sel));
  if (dlg.DoModal(this) != ui::IDOK) return;
  // Renaming leaves the entry's position alone, so its programmes need no move and
  // m_arrModeStoredAt stays as it is.
  m_arrModes[static_cast<std::size_t>(sel)].strCleanMode = dlg.EnteredText();
  RefreshLists();
}

// Removes the name and its file position together, then renumbers the remaining modes from 0. The
// programmes in the file stay untouched until OnSave, which uses the remaining file positions to
// move them.
void CWystanDlg::OnDeleteMode() {
  const int sel = Get<ui::ComboBox>(IDC_MODE)->GetCurSel();
  if (sel < 0 || sel >= static_cast<int>(m_arrModes.size())) return;
  m_arrModes.erase(m_arrModes.begin() + sel);
  m_arrModeStoredAt.erase(m_arrModeStoredAt.begin() + sel);
  for (std::size_t i = 0; i < m_arrModes.size(); ++i) m_arrModes[i].nModeNum = static_cast<std::int32_t>(i);
  m_nCurMode = 0;
  RefreshLists();
}

// Works as OnAddMode does, on the intensity vectors.
void CWystanDlg::OnAddDepth() {
  CDialogAdd dlg(4, "");
  if (dlg.DoModal(this) == ui::IDOK) {
    m_arrDepths.push_back({dlg.EnteredText(), static_cast<std::int32_t>(m_arrDepths.size()) + 1});
    m_arrDepthStoredAt.push_back(-1);
    m_nCurDepth = static_cast<int>(m_arrDepths.size()) - 1;
  }
  RefreshLists();
}

void CWystanDlg::OnEditDepth() {
  auto* box = Get<ui::ComboBox>(IDC_DEPTH);
  const int sel = box->GetCurSel();
  if (sel < 0 || sel >= static_cast<int>(m_arrDepths.size())) return;
  CDialogAdd dlg(5, box->GetLBText(sel));
  if (dlg.DoModal(this) != ui::IDOK) return;
  m_arrDepths[static_cast<std::size_t>(sel)].strCleanDepth = dlg.EnteredText();
  RefreshLists();
}

void CWystanDlg::OnDeleteDepth() {
  const int sel = Get<ui::ComboBox>(IDC_DEPTH)->GetCurSel();
  if (sel < 0 || sel >= static_cast<int>(m_arrDepths.size())) return;
  m_arrDepths.erase(m_arrDepths.begin() + sel);
  // Must follow the erase above with the same index; otherwise later intensities would be paired
  // with the programmes of their neighbours.
  m_arrDepthStoredAt.erase(m_arrDepthStoredAt.begin() + sel);
  for (std::size_t i = 0; i < m_arrDepths.size(); ++i)
    m_arrDepths[i].nDepthNum = static_cast<std::int32_t>(i);
  m_nCurDepth = 0;
  RefreshLists();
}

void CWystanDlg::OnAddAction() {
  __CLEAN_PRINT_CONFIG_STRUCT record{};
  CDialogAction dlg(&record, 0, &m_share);
  if (dlg.DoModal(this) != ui::IDOK) return;
  const int t = SelectedStage();
  // The new action goes behind the last one of its stage, and the count grows after the position
  // is taken. With 2 and 3 actions in the first two stages, an action added to the second lands at
  // index 5 and its count becomes 4.
  m_programme.arrActions.insert(m_programme.arrActions.begin() + m_programme.StageEnd(t), record);
  ++m_programme.nStageNum[t];
  RefreshActionList();
}

void CWystanDlg::OnEditAction() {
  const int t = SelectedStage();
  const int mark = m_page.List()->GetSelectionMark();
  if (mark < 0 || mark >= m_programme.nStageNum[t]) return;
  // A list row counts from the start of its stage. Behind a first stage of 2 actions, row 1 of the
  // second stage is array index 3.
  const auto pos = static_cast<std::size_t>(m_programme.StageStart(t) + mark);
  // The dialog works on the record inside the array through a pointer, so arrActions must not grow
  // or shrink while it is open.
  CDialogAction dlg(&m_programme.arrActions[pos], 1, &m_share);
  if (dlg.DoModal(this) == ui::IDOK) {
    const __CLEAN_PRINT_CONFIG_STRUCT& edited = m_programme.arrActions[pos];
    const std::int32_t tag = edited.nSameID;
    // A shared value is one value: every action of the programme with the tag carries it.
    for (__CLEAN_PRINT_CONFIG_STRUCT& r : m_programme.arrActions) {
      if (r.nSameID != tag || &r == &edited) continue;
      // The tag decides which fields are shared: 1 to 12 share the run distance, while 13, 14 and
      // 16 share the wait time and the pump times. An edit with tag 5 thus changes nRunDistance in
      // the other records tagged 5 and nothing else; tags such as 0 or 15 copy nothing.
      if (tag >= 1 && tag <= 12) r.nRunDistance = edited.nRunDistance;
      if (tag == 13 || tag == 14 || tag == 16) {
        r.dwWaitTime = edited.dwWaitTime;
        r.dwPumpInkTimes = edited.dwPumpInkTimes;
      }
    }
  }
  RefreshActionList();
}

// The array and the stage count must change together, since the count is what separates this stage
// from the next. Without the decrement the first action of the following stage would be taken for
// one of this stage.
void CWystanDlg::OnDeleteAction() {
  const int t = SelectedStage();
  const int mark = m_page.List()->GetSelectionMark();
  if (mark < 0 || mark >= m_programme.nStageNum[t]) return;
  m_programme.arrActions.erase(m_programme.arrActions.begin() + m_programme.StageStart(t) + mark);
  --m_programme.nStageNum[t];
  RefreshActionList();
}

// Clears the selected and focused state on all rows before setting it on one. The selection mark
// is set as well because the edit, delete and move handlers take their row from it.
void CWystanDlg::SelectRow(int row) {
  ui::ListView* list = m_page.List();
  list->SetFocus();
  list->SetItemState(-1, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  list->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  list->SetSelectionMark(row);
  list->EnsureVisible(row);
}

void CWystanDlg::OnMoveUp() {
  const int t = SelectedStage();
  const int mark = m_page.List()->GetSelectionMark();
  if (mark < 0 || mark >= m_programme.nStageNum[t]) return;
  // The first row has nothing above it in its stage: the array element before it belongs to an
  // earlier stage or does not exist. The row is just selected again.
  if (mark == 0) {
    SelectRow(0);
    return;
  }
  const auto p = static_cast<std::size_t>(m_programme.StageStart(t) + mark);
  std::swap(m_programme.arrActions[p - 1], m_programme.arrActions[p]);
  RefreshActionList();
  // Comes after the refresh, which deletes the rows. Following the moved action lets repeated
  // clicks carry it further up.
  SelectRow(mark - 1);
}

void CWystanDlg::OnMoveDown() {
  const int t = SelectedStage();
  const int mark = m_page.List()->GetSelectionMark();
  if (mark < 0 || mark >= m_programme.nStageNum[t]) return;
  // The last row of a stage stays put, since a swap would exchange it with the first action of a
  // later stage or reach past the array. With a count of 3, row 2 stops here and row 1 still
  // moves.
  if (mark + 1 >= m_programme.nStageNum[t]) {
    SelectRow(mark);
    return;
  }
  const auto p = static_cast<std::size_t>(m_programme.StageStart(t) + mark);
  std::swap(m_programme.arrActions[p], m_programme.arrActions[p + 1]);
  RefreshActionList();
  SelectRow(mark + 1);
}

// Takes the whole programme with all its stages, not just the selected row or stage. The copy is
// separate from m_programme, so it outlasts a change of mode, intensity or head and can be pasted
// there.
void CWystanDlg::OnCopy() {
  m_copy = m_programme;
  m_nCopyTotal = m_copy.Total();
}

void CWystanDlg::OnPaste() {
  // A total of 0 is a valid copy: pasting an empty programme empties the current one. The pasted
  // actions reach the file at the next save.
  if (m_nCopyTotal == -1) return;
  m_programme = m_copy;
  // The pasted programme replaces what was read, damaged or not.
  m_bProgrammeDamaged = false;
  RefreshActionList();
}

void CWystanDlg::OnSave() {
  // A save would write the lists the tool could not read in their place.
  if (m_bNameListsDamaged) {
    ui::MessageBox(Tr(m_nEnglish, "清洗模式或强度的数量已损坏,文件未保存。",
                      "The number of cleaning modes or intensities is damaged; the file was not saved."),
                   std::string(kWystanTitle), ui::MB_OK | ui::MB_ICONERROR, this);
    return;
  }
  CIniFile ini;
  ini.SetFileName(ProgrammePath());
  // The file is read again before it is changed because the dialog holds just one programme; the
  // others must come from the file to be kept or moved.
  ini.Load(0);
  // Must precede the write below. The programme in memory goes to the entry's new position, and a
  // later move based on the old positions could replace it.
  RemapCleanProgrammes(ini, m_arrModeStoredAt, m_arrDepthStoredAt);
  if (!m_bProgrammeDamaged) WriteCleanProgramme(ini, m_nCurMode, m_nCurDepth, HeadIndex(), m_programme);
  WriteCleanNameLists(ini, m_arrModes, m_arrDepths);
  if (!ini.Save()) {
    ui::MessageBox(Tr(m_nEnglish, "保存失败!", "Save failed!"), std::string(kWystanTitle),
                   ui::MB_OK | ui::MB_ICONERROR, this);
    // Leaves the position vectors as they are: the file still has its old order, so another
    // attempt has to move the programmes from the same places.
    return;
  }
  // The saved file now matches the list order, so the positions start over: 0, 2, -1 becomes 0, 1,
  // 2. Keeping the old values would make the next save move programmes a second time.
  m_arrModeStoredAt = Identity(m_arrModes.size());
  m_arrDepthStoredAt = Identity(m_arrDepths.size());
}
