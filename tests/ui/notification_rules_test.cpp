// The notification rules of the model: which program changes and which user actions notify the parent.
#include <functional>

#include "ui_fixture.h"

namespace {

using ui::Notify;
using uitest::UiTest;
using Strings = std::vector<std::string>;

// Checks which notifications a parent window receives from its controls, and what happens when a
// handler changes the model while it is being notified. The table-driven part builds one control
// per row in a fresh dialog, starts recording, performs one action and compares the ordered log
// with the row's expectation. The later tests bind real handlers that rewrite text, detach the
// control, override a radio click, veto a tab change or scale a spin step. The last test follows
// the focus as it moves between two edits.
constexpr int kId = 100;

// One row of the table. The name becomes part of the generated test's name, so it must be unique
// and hold only letters, digits or underscores. Anything done in make goes unrecorded; only what
// act causes is compared.
struct RuleCase {
  const char* name;
  std::function<ui::Window&(ui::Window& host)> make;
  std::function<void(ui::Window& control)> act;
  // Compared exactly, in order and with repeats; an empty list demands that the action stay
  // silent.
  Strings expected;
};

// Two strings are added so that the rows can select index 0 or 1.
ui::ComboBox& Combo(ui::Window& host, ui::ComboStyle style) {
  auto& c = host.Add<ui::ComboBox>(kId, ui::Rect{0, 0, 100, 20}, style);
  c.AddString("alpha");
  c.AddString("beta");
  return c;
}

template <class T>
T& As(ui::Window& w) {
  // A reference cast throws std::bad_cast on a mismatch, so a row that pairs the wrong maker and
  // action fails instead of calling into an unrelated type.
  return dynamic_cast<T&>(w);
}

class NotificationRules : public UiTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(NotificationRules, FireAsTheModelSays) {
  const RuleCase& c = GetParam();
  ui::Dialog host("host");
  ASSERT_TRUE(host.Create(nullptr));
  ui::Window& control = c.make(host);
  Strings log;
  // Recording starts after make and before act: strings, rows, limits and flags set up by the
  // maker must not appear in the log. It listens on kId, so each maker has to create its control
  // under that id.
  uitest::RecordAll(host, kId, log);
  c.act(control);
  EXPECT_EQ(log, c.expected);
}

auto MakeEdit = [](ui::Window& h) -> ui::Window& { return h.Add<ui::Edit>(kId, ui::Rect{0, 0, 100, 20}); };
auto MakeList = [](ui::Window& h) -> ui::Window& {
  auto& l = h.Add<ui::ListBox>(kId, ui::Rect{0, 0, 100, 100});
  l.AddString("a");
  l.AddString("b");
  return l;
};
// No tab is selected here, yet the first one is current: the veto test below expects index 0 after
// a refused move to index 1.
auto MakeTab = [](ui::Window& h) -> ui::Window& {
  auto& t = h.Add<ui::TabControl>(kId, ui::Rect{0, 0, 200, 100});
  t.InsertItem(-1, "one");
  t.InsertItem(-1, "two");
  return t;
};
// Two rows, because both report cases act on row 1.
auto MakeReport = [](ui::Window& h) -> ui::Window& {
  auto& l = h.Add<ui::ListView>(kId, ui::Rect{0, 0, 200, 200});
  l.InsertColumn(0, "c");
  l.InsertItem(-1, "r0");
  l.InsertItem(-1, "r1");
  return l;
};

// Scroll entries carry their code as a number after the colon, so the expected text is built from
// the constants. One user line step on a slider logs two entries, the step and then the end of
// scrolling.
const std::string kLineDown = "Scroll:" + std::to_string(ui::SB_LINEDOWN);
const std::string kEnd = "Scroll:" + std::to_string(ui::SB_ENDSCROLL);
const std::string kThumb = "Scroll:" + std::to_string(ui::SB_THUMBPOSITION);

INSTANTIATE_TEST_SUITE_P(
    Table, NotificationRules,
    ::testing::Values(
        RuleCase{"EditSetText", MakeEdit, [](ui::Window& w) { w.SetText("x"); }, {"Update", "Change"}},
        RuleCase{"EditSetSameText", MakeEdit, [](ui::Window& w) { w.SetText(""); }, {"Update", "Change"}},
        RuleCase{"EditTyping",
                 MakeEdit,
                 [](ui::Window& w) { ui::input::Type(w, "ab"); },
                 {"Update", "Change", "Update", "Change"}},
        RuleCase{"EditWholeTextByUser",
                 MakeEdit,
                 [](ui::Window& w) { ui::input::EditText(w, "abc"); },
                 {"Update", "Change"}},
        RuleCase{"EditTypingReadOnly",
                 [](ui::Window& h) -> ui::Window& {
                   auto& e = h.Add<ui::Edit>(kId, ui::Rect{0, 0, 100, 20});
                   // Set before recording, so the typing meets a field that already refuses it;
                   // both characters are dropped without a notification.
                   e.SetReadOnly(true);
                   return e;
                 },
                 [](ui::Window& w) { ui::input::Type(w, "ab"); },
                 {}},
        RuleCase{"EditTypingOverLimit",
                 [](ui::Window& h) -> ui::Window& {
                   auto& e = h.Add<ui::Edit>(kId, ui::Rect{0, 0, 100, 20});
                   // With a limit of 1, typing "ab" lets "a" in, which gives Update and Change,
                   // while "b" is refused and gives only MaxText.
                   e.SetLimitText(1);
                   return e;
                 },
                 [](ui::Window& w) { ui::input::Type(w, "ab"); },
                 {"Update", "Change", "MaxText"}},
        RuleCase{"ComboSetCurSel",
                 [](ui::Window& h) -> ui::Window& { return Combo(h, ui::ComboStyle::DropDownList); },
                 [](ui::Window& w) { As<ui::ComboBox>(w).SetCurSel(1); },
                 {}},
        RuleCase{"ComboUserSelect",
                 [](ui::Window& h) -> ui::Window& { return Combo(h, ui::ComboStyle::DropDownList); },
                 [](ui::Window& w) { ui::input::Select(As<ui::ComboBox>(w), 1); },
                 {"SelChange"}},
        RuleCase{"ComboEditProgramText",
                 [](ui::Window& h) -> ui::Window& { return Combo(h, ui::ComboStyle::DropDown); },
                 [](ui::Window& w) { w.SetText("typed"); },
                 {}},
        RuleCase{"ComboEditTyping",
                 [](ui::Window& h) -> ui::Window& { return Combo(h, ui::ComboStyle::DropDown); },
                 [](ui::Window& w) { ui::input::Type(w, "xy"); },
                 {"EditChange", "EditChange"}},
        RuleCase{"ComboEditUserSelect",
                 [](ui::Window& h) -> ui::Window& { return Combo(h, ui::ComboStyle::DropDown); },
                 [](ui::Window& w) { ui::input::Select(As<ui::ComboBox>(w), 0); },
                 {"SelChange"}},
        RuleCase{"SliderSetPos",
                 [](ui::Window& h) -> ui::Window& { return h.Add<ui::Slider>(kId, ui::Rect{}); },
                 [](ui::Window& w) { As<ui::Slider>(w).SetPos(40); },
                 {}},
        RuleCase{"SliderUserLine",
                 [](ui::Window& h) -> ui::Window& { return h.Add<ui::Slider>(kId, ui::Rect{}); },
                 [](ui::Window& w) { ui::input::Scroll(As<ui::Slider>(w), ui::SB_LINEDOWN); },
                 {kLineDown, kEnd}},
        RuleCase{"CheckSetCheck",
                 [](ui::Window& h) -> ui::Window& { return h.Add<ui::CheckBox>(kId, ui::Rect{}); },
                 [](ui::Window& w) { As<ui::CheckBox>(w).SetCheck(1); },
                 {}},
        RuleCase{"CheckUserClick",
                 [](ui::Window& h) -> ui::Window& { return h.Add<ui::CheckBox>(kId, ui::Rect{}); },
                 [](ui::Window& w) { ui::input::Click(w); },
                 {"Clicked"}},
        RuleCase{"RadioSetCheck",
                 [](ui::Window& h) -> ui::Window& { return h.Add<ui::RadioButton>(kId, ui::Rect{}); },
                 [](ui::Window& w) { As<ui::RadioButton>(w).SetCheck(1); },
                 {}},
        RuleCase{"ListBoxSetCurSel", MakeList, [](ui::Window& w) { As<ui::ListBox>(w).SetCurSel(1); }, {}},
        RuleCase{"ListBoxUserSelect",
                 MakeList,
                 [](ui::Window& w) { ui::input::Select(As<ui::ListBox>(w), 1); },
                 {"SelChange"}},
        RuleCase{"TabSetCurSel", MakeTab, [](ui::Window& w) { As<ui::TabControl>(w).SetCurSel(1); }, {}},
        RuleCase{"TabUserSelect",
                 MakeTab,
                 [](ui::Window& w) { ui::input::Select(As<ui::TabControl>(w), 1); },
                 {"SelChanging", "SelChange"}},
        RuleCase{"SpinSetPos",
                 [](ui::Window& h) -> ui::Window& { return h.Add<ui::Spin>(kId, ui::Rect{}); },
                 [](ui::Window& w) { As<ui::Spin>(w).SetPos(5); },
                 {}},
        RuleCase{"SpinUserStep",
                 [](ui::Window& h) -> ui::Window& { return h.Add<ui::Spin>(kId, ui::Rect{}); },
                 [](ui::Window& w) { ui::input::Step(As<ui::Spin>(w), 1); },
                 {"DeltaPos", kThumb}},
        // The report list notifies row state changes made by the program too.
        RuleCase{
            "ReportSetItemState",
            MakeReport,
            [](ui::Window& w) { As<ui::ListView>(w).SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED); },
            {"ItemChanged"}},
        RuleCase{"ReportUserClick",
                 MakeReport,
                 [](ui::Window& w) { ui::input::ClickRow(As<ui::ListView>(w), 1); },
                 {"ItemChanged", "ItemClick"}},
        RuleCase{"DisabledControlTakesNoInput",
                 [](ui::Window& h) -> ui::Window& {
                   auto& b = h.Add<ui::CheckBox>(kId, ui::Rect{});
                   // The same click on an enabled check box logs "Clicked" in CheckUserClick, so
                   // the empty log here comes from the disabling alone.
                   b.Enable(false);
                   return b;
                 },
                 [](ui::Window& w) { ui::input::Click(w); },
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

class Reentrancy : public UiTest {};

TEST_F(Reentrancy, HandlerNormalisingItsEditSeesTheResultOnce) {
  ui::Dialog host("host");
  host.Create(nullptr);
  auto& edit = host.Add<ui::Edit>(kId, ui::Rect{0, 0, 100, 20});
  std::vector<std::string> seen;
  // Typing "a" calls this with "a", which sets "A"; the second call sees "A", finds nothing to
  // change and stops. That is why seen holds exactly two entries.
  host.BindChange(kId, [&] {
    seen.push_back(edit.Text());
    std::string upper = edit.Text();
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, which a plain char may hold.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The comparison ends the chain. Setting the same text still notifies, as the EditSetSameText
    // row shows, so an unconditional call would keep triggering itself.
    if (upper != edit.Text()) edit.SetText(upper);  // notifies again, after this handler returns
  });
  face.Type(host, kId, "a");
  EXPECT_EQ(edit.Text(), "A");
  EXPECT_EQ(seen, (Strings{"a", "A"}));
}

TEST_F(Reentrancy, HandlerThatAlwaysChangesIsBounded) {
  ui::Dialog host("host");
  host.Create(nullptr);
  auto& edit = host.Add<ui::Edit>(kId, ui::Rect{0, 0, 100, 20});
  int calls = 0;
  host.BindChange(kId, [&] {
    ++calls;
    // Each call makes the text longer, so there is always another change to report and the handler
    // never settles by itself.
    edit.SetText(edit.Text() + "x");
  });
  // The edit is already empty, but setting it to the same text still notifies and so starts the
  // chain.
  edit.SetText("");
  // The two bounds show that the handler is notified again and that the chain ends, without tying
  // the test to the model's exact limit.
  EXPECT_GT(calls, 1);
  EXPECT_LT(calls, 100);
}

TEST_F(Reentrancy, HandlerMayDestroyTheControlThatNotified) {
  ui::Dialog host("host");
  host.Create(nullptr);
  host.Add<ui::Button>(kId, ui::Rect{0, 0, 50, 20});
  // Removes the control while its own click is still being delivered; the click must nevertheless
  // report success and the id must no longer be found.
  host.BindClicked(kId, [&] { host.Child(kId)->Detach(); });
  EXPECT_TRUE(face.Click(host, kId));
  EXPECT_EQ(host.Child(kId), nullptr);
}

TEST_F(Reentrancy, HandlerTicksOneRadioAndClearsTheOthers) {
  ui::Dialog host("host");
  host.Create(nullptr);
  // The group style starts a new group, so 11 to 13 belong together and 14 stands alone.
  ui::AddControls(host, {{ui::ControlKind::RadioButton, 11, "a", {}, ui::kStyleGroup},
                         {ui::ControlKind::RadioButton, 12, "b", {}},
                         {ui::ControlKind::RadioButton, 13, "c", {}},
                         {ui::ControlKind::RadioButton, 14, "other group", {}, ui::kStyleGroup}});
  // Ticked beforehand as a witness: if the click on 12 cleared beyond its own group, 14 would lose
  // its tick.
  host.Get<ui::RadioButton>(14)->SetCheck(1);
  face.Click(host, 12);  // an automatic radio clears its own group only
  EXPECT_EQ(host.GetCheckedRadioButton(11, 13), 12);
  EXPECT_EQ(host.Get<ui::RadioButton>(14)->GetCheck(), 1);
  // Bound to 13 only, after the automatic behaviour has been checked. Clicking 13 ends with 11
  // ticked, because the handler's choice outlasts the click's own, and 12 from the earlier click
  // is cleared.
  host.BindClicked(13, [&] { host.CheckRadioButton(11, 13, 11); });  // a handler overrides the click
  face.Click(host, 13);
  EXPECT_EQ(host.GetCheckedRadioButton(11, 13), 11);
  EXPECT_EQ(host.Get<ui::RadioButton>(12)->GetCheck(), 0);
}

TEST_F(Reentrancy, VetoAndDeltaComeBackFromHandlers) {
  ui::Dialog host("host");
  host.Create(nullptr);
  auto& tab = dynamic_cast<ui::TabControl&>(MakeTab(host));
  // SelChanging comes before the selection moves, and the notification is passed by reference, so
  // the veto written here reaches the sender and the tab stays at index 0.
  host.BindNotify(kId, Notify::SelChanging, [](ui::Notification& n) { n.veto = true; });
  face.Select(host, kId, 1);
  EXPECT_EQ(tab.GetCurSel(), 0);

  // A different id from the tab's, since both controls live in the same host and handlers are
  // bound by id.
  auto& spin = host.Add<ui::Spin>(200, ui::Rect{});
  spin.SetRange(0, 100);
  // The handler rewrites the step before it is applied: a step of 1 becomes 10, taking the
  // position from 0 to 10, which the range of 0 to 100 allows.
  host.BindNotify(200, Notify::DeltaPos, [](ui::Notification& n) { n.delta *= 10; });
  ui::input::Step(spin, 1);
  EXPECT_EQ(spin.GetPos(), 10);
}

}  // namespace

namespace {

class Focus : public uitest::UiTest {};

// Fields are validated when the person leaves them: moving the focus notifies the one left.
TEST_F(Focus, LeavingAFieldNotifiesKillFocusOnce) {
  ui::Dialog host("host");
  host.Create(nullptr);
  host.Add<ui::Edit>(1, ui::Rect{});
  host.Add<ui::Edit>(2, ui::Rect{});
  std::vector<int> left;
  host.BindKillFocus(1, [&] { left.push_back(1); });
  host.BindKillFocus(2, [&] { left.push_back(2); });
  // Typing twice into field 1 must not count as leaving it in between. Only the move to field 2
  // does, so the list ends as {1}.
  face.Type(host, 1, "a");
  face.Type(host, 1, "b");
  face.Type(host, 2, "c");
  EXPECT_EQ(left, std::vector<int>{1});
  // Field 2 still holds the focus, which is why its own handler has added nothing to the list.
  EXPECT_TRUE(host.Child(2)->HasFocus());
}

}  // namespace
