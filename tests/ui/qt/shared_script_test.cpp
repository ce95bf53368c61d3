// One script of clicks, typing and selections, run against the headless face and against the Qt face
// (real Qt mouse and key events on the widgets): the handlers see the same calls and the dialog ends
// in the same state.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "qt_fixture.h"
#include "ui/headless.h"

namespace {

// The two radio ids must stay next to each other, since the dialog passes them as the first and
// last id of a range. Counting from 1001, IDC_SCRIPT_BI is 1006, the number expected in the
// "radio=" entry.
enum : int {
  IDC_SCRIPT_NAME = 1001,
  IDC_SCRIPT_SPEED,
  IDC_SCRIPT_MODE,
  IDC_SCRIPT_FAST,
  IDC_SCRIPT_UNI,
  IDC_SCRIPT_BI,
  IDC_SCRIPT_HEADS
};

// Declared without coordinates: the Qt face lays it out by itself.
class SampleDialog : public ui::Dialog {
 public:
  // The dialog keeps a reference to the log, so the vector must outlive it. Both runners declare
  // their Outcome before the dialog for that reason.
  explicit SampleDialog(std::vector<std::string>& log) : Dialog("Print settings", {360, 10}), log_(log) {
    // The headless runner passes this same name to AnswerModal, so the two strings must be changed
    // together.
    SetName("SampleDialog");
  }
  void CreateControls() override {
    using K = ui::ControlKind;
    ui::AddControls(*this, {{K::GroupBox, ui::IDC_STATIC, "Job", {}},
                            {K::Static, ui::IDC_STATIC, "Name", {}},
                            {K::Edit, IDC_SCRIPT_NAME, "", {}},
                            {K::Static, ui::IDC_STATIC, "Speed", {}},
                            {K::Edit, IDC_SCRIPT_SPEED, "", {}, ui::kStyleDigits},
                            {K::Static, ui::IDC_STATIC, "Mode", {}},
                            {K::DropList, IDC_SCRIPT_MODE, "", {}},
                            {K::GroupBox, ui::IDC_STATIC, "Options", {}},
                            {K::CheckBox, IDC_SCRIPT_FAST, "Fast pass", {}},
                            {K::RadioButton, IDC_SCRIPT_UNI, "Unidirectional", {}, ui::kStyleGroup},
                            {K::RadioButton, IDC_SCRIPT_BI, "Bidirectional", {}},
                            {K::ListBox, IDC_SCRIPT_HEADS, "", {}},
                            {K::DefaultButton, ui::IDOK, "OK", {}},
                            {K::Button, ui::IDCANCEL, "Cancel", {}}});
    // The handlers read the control at the moment they are called, so each keystroke logs the text
    // it left behind: typing "Job 7" gives five entries, from "name=J" to "name=Job 7".
    BindChange(IDC_SCRIPT_NAME, [this] { log_.push_back("name=" + GetItemText(IDC_SCRIPT_NAME)); });
    BindChange(IDC_SCRIPT_SPEED, [this] { log_.push_back("speed=" + GetItemText(IDC_SCRIPT_SPEED)); });
    BindSelChange(IDC_SCRIPT_MODE, [this] { log_.push_back("mode=" + GetItemText(IDC_SCRIPT_MODE)); });
    BindClicked(IDC_SCRIPT_FAST, [this] {
      log_.push_back("fast=" + std::to_string(Get<ui::CheckBox>(IDC_SCRIPT_FAST)->GetCheck()));
    });
    // Both radio buttons log the checked id of the whole range instead of their own id, so the
    // entry shows whether the group had already switched when the handler ran.
    BindClicked(IDC_SCRIPT_UNI, [this] {
      log_.push_back("radio=" + std::to_string(GetCheckedRadioButton(IDC_SCRIPT_UNI, IDC_SCRIPT_BI)));
    });
    BindClicked(IDC_SCRIPT_BI, [this] {
      log_.push_back("radio=" + std::to_string(GetCheckedRadioButton(IDC_SCRIPT_UNI, IDC_SCRIPT_BI)));
    });
    BindSelChange(IDC_SCRIPT_HEADS, [this] {
      log_.push_back("heads=" + std::to_string(Get<ui::ListBox>(IDC_SCRIPT_HEADS)->GetCurSel()));
    });
  }
  // Starts from mode 1 and the first radio button, so that the script's choice of mode 2 and of
  // the other button are real changes. What is set here must stay out of the log, whose first
  // expected entry is "name=J".
  bool OnInitDialog() override {
    auto* mode = Get<ui::ComboBox>(IDC_SCRIPT_MODE);
    for (const char* m : {"draft", "normal", "fine"}) mode->AddString(m);
    mode->SetCurSel(1);
    auto* heads = Get<ui::ListBox>(IDC_SCRIPT_HEADS);
    for (const char* h : {"head 1", "head 2", "head 3", "head 4"}) heads->AddString(h);
    CheckRadioButton(IDC_SCRIPT_UNI, IDC_SCRIPT_BI, IDC_SCRIPT_UNI);
    return true;
  }
  // The controls go with the window: their state is read when the dialog ends.
  void OnOK() override {
    log_.push_back("ok");
    final = StateNow();
    Dialog::OnOK();
  }
  // The order of these six strings is the order the test expects: name, speed, mode index, fast,
  // id of the checked radio button, head index. The controls must still exist when it is called.
  std::vector<std::string> StateNow() {
    return {GetItemText(IDC_SCRIPT_NAME),
            GetItemText(IDC_SCRIPT_SPEED),
            std::to_string(Get<ui::ComboBox>(IDC_SCRIPT_MODE)->GetCurSel()),
            std::to_string(Get<ui::CheckBox>(IDC_SCRIPT_FAST)->GetCheck()),
            std::to_string(GetCheckedRadioButton(IDC_SCRIPT_UNI, IDC_SCRIPT_BI)),
            std::to_string(Get<ui::ListBox>(IDC_SCRIPT_HEADS)->GetCurSel())};
  }
  // Filled in OnOK alone. If the dialog ends another way, such as through the hang guard, it stays
  // empty and the state comparison fails.
  std::vector<std::string> final;

 private:
  std::vector<std::string>& log_;
};

// One action on the control with this id. Type and Retype use the text, Select uses the index, and
// Click and Enter need the id alone.
struct Step {
  enum Op { Type, Retype, Select, Click, Enter } op;
  int id;
  std::string text{};
  int index = 0;
};

// The steps build on each other: Retype replaces "Job 7", and the second click on the fast box
// takes it from 1 back to 0. Enter must come last because it ends the dialog.
const std::vector<Step> kScript = {
    {Step::Type, IDC_SCRIPT_NAME, "Job 7"},
    {Step::Type, IDC_SCRIPT_SPEED, "12a3"},  // the letter is refused
    {Step::Retype, IDC_SCRIPT_NAME, "Bottle"},
    {Step::Select, IDC_SCRIPT_MODE, "", 2},
    {Step::Click, IDC_SCRIPT_FAST},
    {Step::Click, IDC_SCRIPT_BI},
    {Step::Select, IDC_SCRIPT_HEADS, "", 3},
    {Step::Click, IDC_SCRIPT_FAST},
    {Step::Enter, IDC_SCRIPT_SPEED},  // Enter in a field presses the default button
};

// The log is filled through the dialog's reference while it runs; state and result are set after
// DoModal returns.
struct Outcome {
  std::vector<std::string> log;
  std::vector<std::string> state;
  int result = 0;
};

// The script has to be handed to AnswerModal before DoModal, which blocks until the dialog ends.
// It runs inside that call, and its last step presses the default button, which leads through OnOK
// to the result.
Outcome RunHeadless() {
  Outcome out;
  ui::Application app;
  auto& face = *ui::Headless::Current();
  SampleDialog dlg(out.log);
  face.AnswerModal(
      [&](ui::Dialog& d) {
        for (const Step& s : kScript) {
          switch (s.op) {
            case Step::Type:
              face.Type(d, s.id, s.text);
              break;
            case Step::Retype:
              face.Retype(d, s.id, s.text);
              break;
            case Step::Select:
              face.Select(d, s.id, s.index);
              break;
            case Step::Click:
              face.Click(d, s.id);
              break;
            case Step::Enter:
              face.Key(d, s.id, ui::VK_RETURN);
              break;
          }
        }
      },
      "SampleDialog");
  out.result = dlg.DoModal();
  out.state = dlg.final;
  // Collects what the headless face noted as failed during the script, so that a step that could
  // not be carried out fails here as well.
  EXPECT_THAT(face.Failures(), ::testing::IsEmpty());
  return out;
}

// What a person does with the mouse and keyboard, step by step, on the real widgets.
void PlayOnWidgets(ui::qt::QtFace& face, ui::Dialog& d, const Step& s) {
  // Finishes pending work first, so that the widget and its contents are up to date before
  // positions are taken from them.
  face.ProcessEvents();
  QWidget* w = ui::qt::WidgetOf(*d.Find(s.id));
  // The ASSERT leaves this function alone; the loop in RunQt goes on with the next step.
  ASSERT_NE(w, nullptr) << s.id;
  switch (s.op) {
    case Step::Type:
      QTest::mouseClick(w, Qt::LeftButton);
      // The mouse click may put the cursor anywhere in the text. End moves it behind the last
      // character, so the typed text is appended.
      QTest::keyClick(w, Qt::Key_End);
      QTest::keyClicks(w, QString::fromStdString(s.text));
      break;
    case Step::Retype:
      QTest::mouseClick(w, Qt::LeftButton);
      // With everything selected, the first key replaces the old text in a single change. That is
      // why the log goes straight to "name=B" with no entry for an empty name.
      QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(w, QString::fromStdString(s.text));
      break;
    case Step::Select:
      if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // The rows have a usable position once the popup is open and its events have been handled,
        // so the rectangle is asked for after both.
        cb->showPopup();
        face.ProcessEvents();
        QAbstractItemView* view = cb->view();
        const QRect r = view->visualRect(view->model()->index(s.index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
      } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
        QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(lw->item(s.index)).center());
      }
      break;
    case Step::Click:
      // Boxes take clicks on their mark and caption only: near the left end.
      QTest::mouseClick(w, Qt::LeftButton, {},
                        qobject_cast<QPushButton*>(w) ? w->rect().center() : QPoint(8, w->height() / 2));
      break;
    case Step::Enter:
      QTest::keyClick(w, Qt::Key_Return);
      break;
  }
  // Lets the handlers run before the next step. Enter may have ended the dialog by now, so nothing
  // after the switch touches the widget or the dialog.
  face.ProcessEvents();
}

Outcome RunQt() {
  Outcome out;
  qttest::QtApp qt;
  SampleDialog dlg(out.log);
  qt.face->WhenModalShown([&](ui::Dialog& d) {
    for (const Step& s : kScript) {
      // PlayOnWidgets dereferences the control it finds, so the script must stop as soon as the
      // dialog has ended.
      if (d.ModalEnded()) break;
      PlayOnWidgets(*qt.face, d, s);
    }
  });
  // Hang guard: a script that does not end the dialog must not hang the suite.
  QTimer::singleShot(30000, [&] {
    if (dlg.IsCreated()) dlg.EndDialog(-99);
  });
  out.result = dlg.DoModal();
  out.state = dlg.final;
  return out;
}

// The headless run is checked against written values first, and the Qt run is then compared with
// it. If both differ from the lists, the model's behaviour has changed; if just the Qt comparisons
// fail, the face has.
TEST(SharedScript, SameHandlerCallsAndStateOnBothFaces) {
  const Outcome headless = RunHeadless();
  const Outcome qt = RunQt();
  EXPECT_EQ(headless.log,
            (std::vector<std::string>{"name=J",    "name=Jo",    "name=Job",
                                      "name=Job ", "name=Job 7",               //
                                      "speed=1",   "speed=12",   "speed=123",  //
                                      "name=B",    "name=Bo",    "name=Bot",
                                      "name=Bott", "name=Bottl", "name=Bottle",  //
                                      "mode=fine", "fast=1",     "radio=" + std::to_string(IDC_SCRIPT_BI),
                                      "heads=3",   "fast=0",     "ok"}));
  // "12a3" ends as "123" without the refused letter, mode is index 2, the fast box is back at 0
  // after two clicks, and head index 3 is the fourth entry.
  EXPECT_EQ(headless.state,
            (std::vector<std::string>{"Bottle", "123", "2", "0", std::to_string(IDC_SCRIPT_BI), "3"}));
  EXPECT_EQ(headless.result, ui::IDOK);
  EXPECT_EQ(qt.log, headless.log);
  EXPECT_EQ(qt.state, headless.state);
  EXPECT_EQ(qt.result, headless.result);
}

}  // namespace
