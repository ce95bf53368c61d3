// The action editor: what each page stores for new and edited actions, and the live try of its
// values into a hand-over memory that the test holds as the printer would.
#include <unistd.h>

#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "wystan_fixture.h"

namespace wystantest {
namespace {

// Shared by the page tests and the live tries. The caller's record goes to the editor by pointer,
// so a test reads the stored result straight from its own variable.
class ActionEditorTest : public WystanTest {
 protected:
  // Runs the editor modally on record (editFlag 1 when given), as the main window does.
  int RunEditor(__CLEAN_PRINT_CONFIG_STRUCT* record, int editFlag, std::function<void(CDialogAction&)> edit,
                int button = ui::IDOK) {
    // Queued before DoModal, which does not return until the dialog has ended: the edit runs
    // inside the modal loop, then the given button closes it.
    AnswerEditor(std::move(edit), button);
    CDialogAction dlg(record, editFlag, &share);
    return dlg.DoModal();
  }
  CCleanShareMemory share;
};

TEST_F(ActionEditorTest, PagesStoreTheirFieldsAndKeepTheRest) {
  // One edit of one record: start is what the editor opens on, edit works the controls, and check
  // looks at the record after OK. A null edit presses OK on the untouched page.
  struct Case {
    const char* name;
    std::optional<__CLEAN_PRINT_CONFIG_STRUCT> start;  // none: a new action
    std::function<void(ui::Headless&, CDialogAction&)> edit;
    std::function<void(const __CLEAN_PRINT_CONFIG_STRUCT&)> check;
  };
  // Builds a record of the given kind and tag with marker 5, which is what later shows up as
  // nRunDistance 5 and as the remark "动作5".
  auto with = [](std::int32_t kind, std::int32_t tag,
                 std::function<void(__CLEAN_PRINT_CONFIG_STRUCT&)> more = nullptr) {
    __CLEAN_PRINT_CONFIG_STRUCT r = Marked(kind, 5, tag);
    if (more) more(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"new action unchanged is an X move", std::nullopt, nullptr,
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) {
         // Compared byte by byte, so a field set by the editor beyond these two would fail the
         // case.
         __CLEAN_PRINT_CONFIG_STRUCT expected{};
         expected.IsShowInCleanInterface = 1;
         expected.bMoveLenEditable = 1;
         EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
       }},
      {"flash always carries tag 15", with(0, 3),
       [](ui::Headless& f, CDialogAction& a) { f.Select(a, CDialogAction::IDC_KIND, CLEAN_ACTION_FLASH); },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) {
         // The record began as kind 0 with tag 3; choosing the flash kind replaces the tag, while
         // the distance from the old kind is left alone.
         EXPECT_EQ(r.nOutput, 15);
         EXPECT_EQ(r.nSameID, 15);
         EXPECT_EQ(r.nFlashGapTime, 100);
         EXPECT_EQ(r.nRunDistance, 5) << "fields of other kinds stay";
       }},
      {"wait after pumping is tag 14", with(17, 0),
       [](ui::Headless& f, CDialogAction& a) { f.Select(*a.VisiblePage(), IDC_ACTION_POSITION, 2); },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) { EXPECT_EQ(r.nSameID, 14); }},
      {"waste-ink pumping is tag 16", with(17, 0),
       [](ui::Headless& f, CDialogAction& a) { f.Select(*a.VisiblePage(), IDC_ACTION_POSITION, 3); },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) { EXPECT_EQ(r.nSameID, 16); }},
      {"X move at the moisturising position keeps it", with(0, 21),
       [](ui::Headless& f, CDialogAction& a) {
         EXPECT_EQ(f.TextOf(*a.VisiblePage(), IDC_ACTION_POSITION), "X保湿位置");
       },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) { EXPECT_EQ(r.nSameID, 21); }},
      {"Y move keeps whatever tag it has", with(1, 9),
       [](ui::Headless&, CDialogAction& a) {
         EXPECT_FALSE(a.VisiblePage()->Find(IDC_ACTION_POSITION)->IsVisible());
       },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) { EXPECT_EQ(r.nSameID, 9); }},
      {"a tag the page does not offer survives an edit", with(17, 22),
       [](ui::Headless& f, CDialogAction& a) { f.Retype(*a.VisiblePage(), 1036, "42"); },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) {
         // The position list has no entry for 22, so the tag must come from the opened record and
         // not from the list's selection.
         EXPECT_EQ(r.nSameID, 22);
         EXPECT_EQ(r.dwWaitTime, 42u);
       }},
      {"an unknown motor opens and saves as X", with(16, 0, [](auto& r) { r.nWaitMotorStop = 7; }),
       [](ui::Headless&, CDialogAction& a) {
         EXPECT_EQ(a.VisiblePage()->Get<ui::RadioButton>(1032)->GetCheck(), ui::BST_CHECKED);
       },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) { EXPECT_EQ(r.nWaitMotorStop, 0); }},
      {"the placeholder is no remark, the other language's is", with(5, 0),
       [](ui::Headless& f, CDialogAction& a) {
         // This is the page for kind 5. After the kind changes, another page is visible, so
         // VisiblePage is asked again before typing the second remark.
         ui::Window& page = *a.VisiblePage();
         EXPECT_EQ(f.TextOf(page, 1039), "动作5");
         f.Retype(page, 1039, "请添加备注");
         f.Select(a, CDialogAction::IDC_KIND, CLEAN_ACTION_WAIT_MOTOR_STOP);
         f.Retype(*a.VisiblePage(), 1041, "Please add a note");
       },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) {
         EXPECT_STREQ(r.strRemarkSwitch, "动作5")
             << "the output page's remark is not saved for a wait-motor action";
         EXPECT_STREQ(r.strRemarkWaitMotoStop, "Please add a note");
       }},
      {"pulse motors are labelled in pulses", with(3, 8),
       [](ui::Headless& f, CDialogAction& a) {
         EXPECT_EQ(f.TextOf(*a.VisiblePage(), 1043), "电机运行距离(脉冲)");
         EXPECT_EQ(f.TextOf(*a.VisiblePage(), IDC_ACTION_POSITION), "抽墨高度");
       },
       [](const __CLEAN_PRINT_CONFIG_STRUCT& r) { EXPECT_EQ(r.nSameID, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a start value the record is all zero and the edit flag below is 0, which makes it a
    // new action.
    __CLEAN_PRINT_CONFIG_STRUCT record = c.start.value_or(__CLEAN_PRINT_CONFIG_STRUCT{});
    const auto edit = c.edit;
    EXPECT_EQ(RunEditor(&record, c.start ? 1 : 0,
                        [this, edit](CDialogAction& a) {
                          if (edit) edit(face, a);
                        }),
              ui::IDOK);
    c.check(record);
  }

  // Cancel leaves the record as it was.
  __CLEAN_PRINT_CONFIG_STRUCT record = with(0, 2);
  // The whole record is compared with this copy, so a cancelled edit that touches another field is
  // caught too.
  const __CLEAN_PRINT_CONFIG_STRUCT before = record;
  RunEditor(
      &record, 1, [this](CDialogAction& a) { face.Retype(*a.VisiblePage(), 1027, "999"); }, ui::IDCANCEL);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

// Plays the printer's side of the hand-over. The test owns the mutex and the shared memory and
// looks at what the editor's try buttons leave there.
class LiveTryTest : public ActionEditorTest {
 protected:
  // The process id in the namespace keeps test processes running side by side from meeting in the
  // same memory or mutex.
  LiveTryTest() { platform::SetIpcNamespace("wystan-" + std::to_string(::getpid())); }
  ~LiveTryTest() override {
    // Removed while the namespace is still set, since the name has to resolve to the one used by
    // the test.
    platform::SharedMemory::Remove(kCleanPrintConfigSharedMemory);
    platform::ClearIpcNamespace();
  }
  // Sets up both things the tool looks for: the mutex shows that the printer is running, the
  // memory takes the action. A failed ASSERT here returns from this helper only; the test that
  // called it goes on.
  void StartPrinter() {
    printerMutex = platform::NamedMutex::Create(kCleanPartnerMutex);
    memory =
        platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, sizeof(__CLEAN_PRINT_CONFIG_STRUCT));
    ASSERT_TRUE(printerMutex && memory);
  }
  // Valid only after memory has been created.
  __CLEAN_PRINT_CONFIG_STRUCT& Shared() { return *static_cast<__CLEAN_PRINT_CONFIG_STRUCT*>(memory->Data()); }

  std::optional<platform::NamedMutex> printerMutex;
  std::optional<platform::SharedMemory> memory;
};

TEST_F(LiveTryTest, TriesReachThePrinterOneAtATime) {
  StartPrinter();
  // 1 means the printer is ready for the next action. A try is written only in that state and sets
  // the value to 0, so the test puts 1 back each time it acts as a printer that has finished.
  Shared().nReMark = 1;
  // These two are planted to see what becomes of old contents: the pumping switch must survive the
  // try, while the remark is overwritten by the page's empty one.
  Shared().bOpenPumpingInk = 1;
  SetCleanRemark(Shared().strRemarkMoto, "printer's");
  __CLEAN_PRINT_CONFIG_STRUCT record{};
  RunEditor(
      &record, 0,
      [this](CDialogAction& a) {
        ui::Window& page = *a.VisiblePage();
        face.Retype(page, 1027, "5");
        face.Retype(page, 1026, "30");
        // Test and Return send the same page values and differ in direction: nRunDir is 0 for Test
        // and 1 for Return.
        face.Click(page, IDC_ACTION_TEST);
        EXPECT_EQ(Shared().nOutput, 0);
        EXPECT_EQ(Shared().nRunDistance, 5);
        EXPECT_EQ(Shared().nRunSpeed, 30);
        EXPECT_EQ(Shared().nRunDir, 0);
        EXPECT_EQ(Shared().nReMark, 0);
        EXPECT_STREQ(Shared().strRemarkMoto, "");
        EXPECT_EQ(Shared().bOpenPumpingInk, 1);

        // The printer has not run it yet: the second try is dropped.
        face.Retype(page, 1027, "9");
        // nReMark is still 0 from the first try, so distance 9 is not written and 5 stays.
        face.Click(page, IDC_ACTION_RETURN);
        EXPECT_EQ(Shared().nRunDistance, 5);

        Shared().nReMark = 1;
        // The same click as before, now accepted because nReMark is 1 again.
        face.Click(page, IDC_ACTION_RETURN);
        EXPECT_EQ(Shared().nRunDistance, 9);
        EXPECT_EQ(Shared().nRunDir, 1);

        Shared().nReMark = 1;
        face.Select(a, CDialogAction::IDC_KIND, 12);
        face.Click(*a.VisiblePage(), IDC_ACTION_RETURN);  // "开" is checked: Return switches off
        EXPECT_EQ(Shared().nOutput, 12);
        EXPECT_EQ(Shared().bSwitch, 0);

        Shared().nReMark = 1;
        face.Select(a, CDialogAction::IDC_KIND, CLEAN_ACTION_FLASH);
        face.Click(*a.VisiblePage(), IDC_ACTION_RETURN);
        // Return on the flash page sends a flash time of 0, with the frequency and the gap time
        // still at 100.
        EXPECT_EQ(Shared().nFlashTime, 0);
        EXPECT_EQ(Shared().nMicrofrequency, 100);
        EXPECT_EQ(Shared().nFlashGapTime, 100);

        Shared().nReMark = 1;
        face.Select(a, CDialogAction::IDC_KIND, CLEAN_ACTION_X_REPOSITION);
        face.Click(*a.VisiblePage(), IDC_ACTION_TEST);
        EXPECT_EQ(Shared().nOutput, 18);
        EXPECT_EQ(Shared().nFlashGapTime, 100) << "what the printer last held travels along";
        // Repositioning has no way back, so only Test is offered.
        EXPECT_FALSE(a.VisiblePage()->Find(IDC_ACTION_RETURN)->IsEnabled());
      },
      ui::IDCANCEL);
  EXPECT_EQ(record.nRunDistance, 0) << "a try never changes the action being edited";
}

TEST_F(LiveTryTest, WithoutThePrinterTheToolSaysSoAndWritesNothing) {
  // The memory exists but the mutex does not: memory alone must not pass for a running printer.
  memory = platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, sizeof(__CLEAN_PRINT_CONFIG_STRUCT));
  ASSERT_TRUE(memory);
  // Ready, so the tries below are refused for the missing printer and not because an action is
  // pending.
  Shared().nReMark = 1;
  __CLEAN_PRINT_CONFIG_STRUCT record{};
  // One answer for each of the two tries, which come from different pages.
  face.AnswerMessageBox(ui::IDOK, "请打开Varnick!");
  face.AnswerMessageBox(ui::IDOK, "请打开Varnick!");
  RunEditor(
      &record, 0,
      [this](CDialogAction& a) {
        face.Click(*a.VisiblePage(), IDC_ACTION_TEST);
        face.Select(a, CDialogAction::IDC_KIND, CLEAN_ACTION_X_REPOSITION);
        face.Click(*a.VisiblePage(), IDC_ACTION_TEST);
      },
      ui::IDCANCEL);
  ASSERT_EQ(face.MessageBoxes().size(), 2u);
  EXPECT_EQ(face.MessageBoxes()[0].request.caption, std::optional<std::string>("Wystan"));
  // Still 1: a write would have set it to 0.
  EXPECT_EQ(Shared().nReMark, 1);
  EXPECT_EQ(Shared().nOutput, 0);
}

}  // namespace
}  // namespace wystantest
