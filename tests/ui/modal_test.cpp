// Modal dialogs: ended by scripted answers, handlers, timers and keys; nested boxes; workers.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "ui_fixture.h"

namespace {

using uitest::UiTest;

constexpr int kEndButton = 1001;
constexpr int kName = 1002;
constexpr int kNotes = 1003;

class SampleDialog : public ui::Dialog {
 public:
  // The window title and the name differ. Scripts and failure messages find the dialog by the
  // name.
  SampleDialog() : Dialog("Sample") { SetName("SampleDialog"); }
  std::string name;  // what OnOK accepted
  // Zero starts no timer.
  int timerMs = 0;

  void CreateControls() override {
    ui::AddControls(
        *this,
        {{ui::ControlKind::Edit, kName, "", {10, 10, 200, 30}},
         {ui::ControlKind::Edit, kNotes, "", {10, 40, 200, 90}, ui::kStyleMultiLine | ui::kStyleWantReturn},
         {ui::ControlKind::Button, kEndButton, "End", {10, 100, 80, 125}},
         {ui::ControlKind::DefaultButton, ui::IDOK, "OK", {100, 100, 170, 125}},
         {ui::ControlKind::Button, ui::IDCANCEL, "Cancel", {180, 100, 250, 125}}});
    // DoModal returns this number, which lets tests tell this button from OK and Cancel.
    BindClicked(kEndButton, [this] { EndDialog(42); });
  }
  bool OnInitDialog() override {
    if (timerMs) SetTimer(7, timerMs);
    return true;
  }
  void OnTimer(int id) override {
    // Ends the dialog directly without going through OnOK, so an empty name does not hold it open.
    if (id == 7) EndDialog(ui::IDOK);
  }
  // Validation keeps the dialog open.
  void OnOK() override {
    // The base OnOK ends the dialog, so it is called just when there is a name. A test that closes
    // with OK must therefore type one first.
    if (GetItemText(kName).empty()) {
      ui::MessageBox("Name required", std::string("Sample"), ui::MB_OK | ui::MB_ICONWARNING, this);
      return;
    }
    // Copied before the dialog closes, because the edit is gone once DoModal returns.
    name = GetItemText(kName);
    Dialog::OnOK();
  }
};

class Modal : public UiTest {};

TEST_F(Modal, ScriptedAnswerEndsItThroughAHandler) {
  SampleDialog dlg;
  // Queued in advance, since DoModal does not return until the dialog has ended. The second
  // argument limits the script to the dialog of that name.
  face.AnswerModal([&](ui::Dialog& d) { face.Click(d, kEndButton); }, "SampleDialog");
  EXPECT_EQ(dlg.DoModal(), 42);
  EXPECT_EQ(face.ModalsShown(), std::vector<std::string>{"SampleDialog"});
  EXPECT_FALSE(dlg.IsCreated());
  EXPECT_EQ(face.LiveWindows(), 0);
}

TEST_F(Modal, TimerEndsItInVirtualTime) {
  SampleDialog dlg;
  dlg.timerMs = 1500;
  const auto before = face.Now();
  const auto tickBefore = platform::clock::TickCount64();
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  // The face's clock moves by exactly the timer's 1500 ms. The platform clock follows it but may
  // gain some real time, hence the looser check below.
  EXPECT_EQ(face.Now() - before, 1500u);
  EXPECT_GE(platform::clock::TickCount64() - tickBefore, 1500u);
}

struct KeyCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use characters
  // that are valid there.
  const char* name;
  std::function<void(ui::Headless&, ui::Dialog&)> act;
  int result;
};

class ModalKeys : public UiTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ModalKeys, EndTheDialog) {
  SampleDialog dlg;
  face.AnswerModal([&](ui::Dialog& d) { GetParam().act(face, d); });
  EXPECT_EQ(dlg.DoModal(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModalKeys,
    ::testing::Values(
        KeyCase{"EnterPressesDefault",
                [](ui::Headless& f, ui::Dialog& d) {
                  // Without a name OnOK would refuse and the dialog would stay open.
                  f.Type(d, kName, "abc");
                  f.Key(d, kName, ui::VK_RETURN);
                },
                ui::IDOK},
        KeyCase{"EnterOnAButtonPressesIt",
                [](ui::Headless& f, ui::Dialog& d) { f.Key(d, kEndButton, ui::VK_RETURN); }, 42},
        KeyCase{"EscapeCancels", [](ui::Headless& f, ui::Dialog& d) { f.Key(d, kName, ui::VK_ESCAPE); },
                ui::IDCANCEL},
        KeyCase{"CloseBoxCancels", [](ui::Headless&, ui::Dialog& d) { ui::input::Close(d); }, ui::IDCANCEL},
        KeyCase{"EnterInMultiLineEditStaysThere",
                [](ui::Headless& f, ui::Dialog& d) {
                  f.Key(d, kNotes, ui::VK_RETURN);  // goes to the edit as a key, not to OK
                  f.Type(d, kNotes, "a\nb");
                  // A line feed typed into the edit is stored as CR LF. The Enter key sent before
                  // it added no text of its own.
                  EXPECT_EQ(d.GetItemText(kNotes), "a\r\nb");
                  EXPECT_FALSE(static_cast<ui::Dialog&>(d).ModalEnded());
                  // Return belongs to this edit, but Escape still cancels the dialog from here.
                  f.Key(d, kNotes, ui::VK_ESCAPE);
                },
                ui::IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Modal, OverriddenOkKeepsItOpenUntilValid) {
  SampleDialog dlg;
  face.AnswerModal([&](ui::Dialog& d) {
    face.Click(d, ui::IDOK);  // refused: a message box, answered from the queue
    EXPECT_FALSE(d.ModalEnded());
    face.Type(d, kName, "Ann");
    face.Click(d, ui::IDOK);
  });
  // Matched by part of the box's text. The box opens inside the first OK click, so its answer has
  // to be waiting already.
  face.AnswerMessageBox(ui::IDOK, "Name required");
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.name, "Ann");
  ASSERT_EQ(face.MessageBoxes().size(), 1u);
  EXPECT_EQ(face.MessageBoxes()[0].request.caption, std::optional<std::string>("Sample"));
  EXPECT_EQ(face.MessageBoxes()[0].request.owner, &dlg);
}

TEST_F(Modal, UnansweredDialogIsReportedAndCancelled) {
  SampleDialog dlg;
  // No script, timer or worker could end this dialog, so the face cancels it instead of hanging
  // and records a failure that names it.
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  ASSERT_EQ(face.Failures().size(), 1u);
  EXPECT_THAT(face.Failures()[0], ::testing::HasSubstr("SampleDialog"));
  face.ClearFailures();
}

TEST_F(Modal, WindowsBehindItTakeNoInput) {
  ui::Dialog behind("behind");
  behind.Create(nullptr);
  auto& button = behind.Add<ui::Button>(5, ui::Rect{0, 0, 10, 10});
  int clicks = 0;
  behind.BindClicked(5, [&] { ++clicks; });
  SampleDialog dlg;
  face.AnswerModal([&](ui::Dialog& d) {
    // The button is enabled and visible, but input to it is refused while the modal dialog is up.
    // The same click works after DoModal.
    EXPECT_FALSE(ui::input::Click(button));
    face.Click(d, ui::IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(ui::input::Click(button));
  EXPECT_EQ(clicks, 1);
}

// A progress-like dialog that waits for its worker: the modal loop keeps serving the worker's calls.
class WorkerDialog : public ui::Dialog {
 public:
  WorkerDialog() : Dialog("Working") {}
  // Destroys the window while the derived part still exists, because the worker and the closure it
  // posts reach the dialog through this.
  ~WorkerDialog() override { Destroy(); }
  int answer = 0;
  bool OnInitDialog() override {
    StartWorker([this](std::stop_token) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Called on the worker thread, which waits here for the answer. The box is served by the
      // modal loop, so a loop that merely waited for the worker would hang both.
      const int a = ui::MessageBox("Overwrite?", std::nullopt, ui::MB_YESNO);
      // Posting moves the result to the dialog's own thread. That is why answer needs no lock and
      // EndDialog is not called from the worker.
      Post([this, a] {
        answer = a;
        EndDialog(ui::IDOK);
      });
    });
    return true;
  }
};

TEST_F(Modal, DialogWaitingForItsWorkerDoesNotDeadlock) {
  WorkerDialog dlg;
  face.AnswerMessageBox(ui::IDYES, "Overwrite");
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.answer, ui::IDYES);
  EXPECT_EQ(face.MessageBoxes().at(0).request.caption, std::nullopt);
}

TEST_F(Modal, ModelessChildDialogLivesInsideAnotherWindow) {
  ui::Dialog host("host", {400, 300});
  host.Create(nullptr);
  SampleDialog page;
  ASSERT_TRUE(page.Create(&host, ui::Rect{10, 20, 210, 170}));
  EXPECT_EQ(page.Parent(), &host);
  // The search goes down into nested dialogs, so control ids should be unique across host and
  // page.
  EXPECT_EQ(host.Find(kName), page.Find(kName));
  page.Move(ui::Rect{50, 50, 250, 200});
  // The page's position is relative to the host, which itself sits at the screen's origin.
  EXPECT_EQ(page.ClientToScreen({0, 0}), (ui::Point{50, 50}));
  page.Show(false);
  // The button itself was not hidden; a hidden parent is enough to refuse the click.
  EXPECT_FALSE(ui::input::Click(*page.Find(kEndButton)));
  // Keys in a child dialog do not end it; they belong to the top-level window.
  page.Show(true);
  face.Key(page, kName, ui::VK_ESCAPE);
  EXPECT_TRUE(page.IsVisible());
}

}  // namespace
