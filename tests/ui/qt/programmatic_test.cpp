// Changes made by the program reach the widgets with their signals blocked: exactly the notifications
// the model's rules give fire, the same as headless, and the widget shows the new state.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "qt_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/headless.h"

namespace {

// The ids run without a gap from IDC_EDIT to IDC_BAR, and CreateControls walks that range to
// attach the recorders. A new control's id belongs between those two, or its notifications will
// not be logged.
enum : int {
  IDC_EDIT = 10,
  IDC_COMBO,
  IDC_LIST,
  IDC_CHECK,
  IDC_RADIO,
  IDC_SLIDER,
  IDC_TABS,
  IDC_REPORT,
  IDC_SPIN,
  IDC_BAR
};

// One dialog holding a control of each kind that the cases change. The same class runs on both
// faces, so a difference between the logs comes from the face and not from the setup.
class Panel : public ui::Dialog {
 public:
  Panel() : Dialog("Panel", {400, 400}) {}
  void CreateControls() override {
    using K = ui::ControlKind;
    ui::AddControls(*this, {{K::Edit, IDC_EDIT, "", {10, 10, 200, 34}},
                            {K::DropList, IDC_COMBO, "", {10, 40, 200, 64}},
                            {K::ListBox, IDC_LIST, "", {10, 70, 200, 150}},
                            {K::CheckBox, IDC_CHECK, "Check", {210, 10, 390, 34}},
                            {K::RadioButton, IDC_RADIO, "Radio", {210, 40, 390, 64}, ui::kStyleGroup},
                            {K::Slider, IDC_SLIDER, "", {210, 70, 390, 100}},
                            {K::Tab, IDC_TABS, "", {10, 160, 390, 220}},
                            {K::ListView, IDC_REPORT, "", {10, 230, 390, 330}},
                            {K::Spin, IDC_SPIN, "", {10, 340, 30, 370}},
                            {K::Progress, IDC_BAR, "", {40, 340, 390, 360}}});
    // Recording starts before OnInitDialog fills the controls, so the log may hold entries before
    // the first case runs. The loops over the cases clear it each time for that reason.
    for (int id = IDC_EDIT; id <= IDC_BAR; ++id) uitest::RecordAll(*this, id, log);
  }
  bool OnInitDialog() override {
    // The cases select index 2 in the drop list and index 1 in the list box and the tabs, so these
    // three entries must exist. The report likewise needs its second row for the row state case.
    for (const char* s : {"a", "b", "c"}) {
      Get<ui::ComboBox>(IDC_COMBO)->AddString(s);
      Get<ui::ListBox>(IDC_LIST)->AddString(s);
      Get<ui::TabControl>(IDC_TABS)->InsertItem(-1, s);
    }
    auto* report = Get<ui::ListView>(IDC_REPORT);
    report->InsertColumn(0, "Name", ui::Align::Left, 120);
    report->InsertItem(-1, "row 0");
    report->InsertItem(-1, "row 1");
    return false;  // no focus changes in the log
  }
  std::vector<std::string> log;
};

// One change made through the model, the notifications it must cause in order, and a check on the
// resulting widget. An empty list means that the change must stay silent. The widget check is
// called in the Qt pass alone, as the headless face has no widgets.
struct Case {
  const char* name;
  std::function<void(Panel&)> change;
  std::vector<std::string> notifications;
  std::function<bool(Panel&)> shown;  // what the Qt widget shows afterwards
};

// Gives null when the control is missing or its widget is of another type. The cases use the
// result without a check, while the owner-drawn test relies on the null to see that a widget was
// replaced.
template <class W>
W* Q(Panel& p, int id) {
  return qttest::WidgetAs<W>(p, id);
}

// The cases run in this order on one panel and each leaves its state behind. The second edit case
// depends on that: the field already holds "42", and setting it again must still give Update and
// Change. Moving or removing the first case would change what the second one tests.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"edit text",
       [](Panel& p) { p.SetItemText(IDC_EDIT, "42"); },
       {"Update", "Change"},
       [](Panel& p) { return Q<QLineEdit>(p, IDC_EDIT)->text() == "42"; }},
      {"edit, the same text again",
       [](Panel& p) { p.SetItemText(IDC_EDIT, "42"); },
       {"Update", "Change"},
       [](Panel& p) { return Q<QLineEdit>(p, IDC_EDIT)->text() == "42"; }},
      {"drop list selection",
       [](Panel& p) { p.Get<ui::ComboBox>(IDC_COMBO)->SetCurSel(2); },
       {},
       [](Panel& p) { return Q<QComboBox>(p, IDC_COMBO)->currentIndex() == 2; }},
      {"list box selection",
       [](Panel& p) { p.Get<ui::ListBox>(IDC_LIST)->SetCurSel(1); },
       {},
       [](Panel& p) { return Q<QListWidget>(p, IDC_LIST)->item(1)->isSelected(); }},
      {"check state",
       [](Panel& p) { p.Get<ui::CheckBox>(IDC_CHECK)->SetCheck(ui::BST_CHECKED); },
       {},
       [](Panel& p) { return Q<QCheckBox>(p, IDC_CHECK)->isChecked(); }},
      {"radio state",
       [](Panel& p) { p.Get<ui::RadioButton>(IDC_RADIO)->SetCheck(ui::BST_CHECKED); },
       {},
       [](Panel& p) { return Q<QRadioButton>(p, IDC_RADIO)->isChecked(); }},
      {"slider position",
       [](Panel& p) { p.Get<ui::Slider>(IDC_SLIDER)->SetPos(40); },
       {},
       [](Panel& p) { return Q<QSlider>(p, IDC_SLIDER)->value() == 40; }},
      {"tab selection",
       [](Panel& p) { p.Get<ui::TabControl>(IDC_TABS)->SetCurSel(1); },
       {},
       [](Panel& p) { return Q<QWidget>(p, IDC_TABS)->findChild<QTabBar*>()->currentIndex() == 1; }},
      {"spin position",
       [](Panel& p) { p.Get<ui::Spin>(IDC_SPIN)->SetPos(3); },
       {},
       [](Panel& p) { return Q<QWidget>(p, IDC_SPIN)->toolTip() == "3"; }},
      {"progress position",
       [](Panel& p) { p.Get<ui::Progress>(IDC_BAR)->SetPos(50); },
       {},
       [](Panel& p) { return Q<QProgressBar>(p, IDC_BAR)->value() == 50; }},
      {"report row state",
       [](Panel& p) {
         // Unlike the selection calls on the drop list, the list box and the tabs, selecting a
         // report row through its state is announced, with one ItemChanged.
         p.Get<ui::ListView>(IDC_REPORT)->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
       },
       {"ItemChanged"},
       [](Panel& p) { return Q<QTreeWidget>(p, IDC_REPORT)->topLevelItem(1)->isSelected(); }},
      {"report cell text",
       [](Panel& p) { p.Get<ui::ListView>(IDC_REPORT)->SetItemText(0, 0, "renamed"); },
       {},
       [](Panel& p) { return Q<QTreeWidget>(p, IDC_REPORT)->topLevelItem(0)->text(0) == "renamed"; }},
  };
  return cases;
}

// The headless pass checks each case against its written list and keeps the log. The Qt pass is
// then compared with those logs, so a notification that a widget adds or loses shows up as a
// difference between the faces.
TEST(ProgrammaticChanges, FireOnlyTheModelsNotificationsOnBothFaces) {
  std::vector<std::vector<std::string>> headless;
  {
    // The inner block destroys the headless application and its panel before QtApp creates the
    // next application.
    ui::Application app;
    Panel panel;
    panel.Create(nullptr);
    for (const Case& c : Cases()) {
      panel.log.clear();
      c.change(panel);
      // Work that the change has queued must run before the log is copied, or its notifications
      // would be missing from this case.
      ui::Headless::Current()->Pump();
      // The log is stored even when the check below fails, so entry i stays the log of case i for
      // the Qt pass.
      headless.push_back(panel.log);
      EXPECT_EQ(panel.log, c.notifications) << c.name;
    }
  }
  qttest::QtApp qt;
  Panel panel;
  panel.Create(nullptr);
  // Gets the work left over from creating the panel out of the way before the first case clears
  // the log.
  qt.face->ProcessEvents();
  std::size_t i = 0;
  for (const Case& c : Cases()) {
    panel.log.clear();
    c.change(panel);
    qt.face->ProcessEvents();  // deferred list contents, and any signal a widget might still send
    EXPECT_EQ(panel.log, headless[i++]) << c.name;
    EXPECT_TRUE(c.shown(panel)) << c.name;
  }
}

// Turning owner-drawn changes the widget only of kinds that then show as a canvas; a text field keeps
// its widget (and with it the person's cursor and selection) however often it is repainted.
TEST(ProgrammaticChanges, OnlyKindsThatDrawAsACanvasChangeWidgetWhenOwnerDrawn) {
  qttest::QtApp qt;
  Panel panel;
  panel.Create(nullptr);
  qt.face->ProcessEvents();
  // The address is kept to compare identity later: a new line edit with the same text would pass a
  // type check but not this one.
  QLineEdit* edit = Q<QLineEdit>(panel, IDC_EDIT);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(Q<QCheckBox>(panel, IDC_CHECK), nullptr);
  for (int id : {IDC_EDIT, IDC_CHECK}) panel.Find(id)->SetOwnerDrawn(true);
  // The first round makes the check box change its widget. The second repaints with nothing left
  // to change, and the line edit must still be the same object.
  for (int round = 0; round < 2; ++round) {
    for (int id : {IDC_EDIT, IDC_CHECK}) panel.Find(id)->Invalidate();
    qt.face->ProcessEvents();
    EXPECT_EQ(Q<QLineEdit>(panel, IDC_EDIT), edit) << round;
    // Null here together with a non-null QWidget on the next line means that the control still has
    // a widget, but no longer a check box.
    EXPECT_EQ(Q<QCheckBox>(panel, IDC_CHECK), nullptr) << "the model paints it: " << round;
    EXPECT_NE(Q<QWidget>(panel, IDC_CHECK), nullptr);
  }
  // The change also has to work backwards: after a repaint without owner-drawn, the control shows
  // as a real check box again.
  panel.Find(IDC_CHECK)->SetOwnerDrawn(false);
  panel.Find(IDC_CHECK)->Invalidate();
  qt.face->ProcessEvents();
  EXPECT_NE(Q<QCheckBox>(panel, IDC_CHECK), nullptr);
}

}  // namespace
