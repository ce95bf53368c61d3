// The binding QuorlInterface.so between the settings view and a settings plug-in: every operation of
// the view arrives with its arguments on the plug-in's slot of the same meaning, and without a plug-in
// nothing is called and every forward answers 0.
#include <functional>

#include "views_fixture.h"

namespace {

using quorltest::Num;
using quorltest::Ptr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The tests drive the settings view built by Row(), or the binding library directly, and read in
// Rec() which plug-in slot was reached and with which arguments. The plug-in is chosen from
// config/QuorlInterface.ini when the binding is set up, so a test that needs another choice
// changes that file first.
class QuorlInterfaceTest : public viewstest::ViewsTest {};

TEST_F(QuorlInterfaceTest, EveryOperationArrivesOnThePluginSlotOfItsMeaning) {
  CMainSetForm& set = *Row().set;
  __PRINT_TASK_INFO task;
  CIniFile otherLanguage;
  ui::Font otherFont;
  __POC_PRINT_PARAM* p = param_.get();
  struct Case {
    const char* what;
    std::function<int()> call;
    const char* expected;  // the plug-in's record, or empty for no call at all
    int result;            // the plug-in slot's own, 1 for a slot without one, 0 without a call
  };
  // The expected texts use the recorder's own Ptr and Num, so they match character for character;
  // the addresses differ between runs and cannot be literals.
  const std::string select = "9 SelectTask(" + Ptr(&task) + ",3,2)";
  const std::string password =
      "7 CheckEngineerPassword(secret," + Ptr(p) + "," + Ptr(&otherFont) + "," + Ptr(&otherLanguage) + ")";
  // The 0 in second place is the driver pointer: the view's call has no driver argument, and the
  // plug-in receives null.
  const std::string advanced =
      "8 ShowAdvancedSettings(" + Ptr(p) + ",0," + Ptr(&otherFont) + "," + Ptr(&otherLanguage) + ")";
  const std::string geometry =
      "10 SetTaskImageGeometry(" + Num(1.5) + "," + Num(2.25) + "," + Num(100.125) + "," + Num(50) + ")";
  // The result shows where it came from: 7 is the recorder's answer passed through, 1 stands for a
  // slot that returns void, and the calibration row's 0 is the flag itself. Of the row click's two
  // arguments only the second, 5, arrives.
  const Case cases[] = {
      {"select task", [&] { return set.SelectTask(&task, 3, 2); }, select.c_str(), 1},
      {"refresh",
       [&] {
         // No result of the refresh is compared; returning the recorder's answer makes that check
         // pass, so the row tests the record alone.
         set.RefreshPlugin();
         return Rec().answer;
       },
       "2 RefreshPages()", 7},
      {"geometry", [&] { return set.SetTaskImageGeometry(1.5, 2.25, 100.125, 50); }, geometry.c_str(), 1},
      {"row click", [&] { return set.OnTaskClicked(0, 5); }, "11 NotifyTaskClicked(5)", 1},
      {"calibration", [&] { return set.TakeCalibrationChanged(); }, "3 TakeCalibrationChanged()", 0},
      {"password", [&] { return set.CheckEngineerPassword("secret", p, &otherFont, &otherLanguage); },
       password.c_str(), 7},
      {"advanced", [&] { return set.ShowAdvancedSettings(p, &otherFont, &otherLanguage); }, advanced.c_str(),
       7},
      {"x margin", [&] { return set.SetXMarginWidth(12.5); }, "12 SetXMarginWidth(12.5)", 1},
      {"y margin on", [&] { return set.SetYMarginWidthEnable(1); }, "13 SetYMarginWidthEnable(1)", 7},
      {"y margin", [&] { return set.SetYMarginWidth(3.75); }, "14 SetYMarginWidth(3.75)", 7},
      {"readiness", [&] { return set.SetParamChangeReady(1); }, "", 0},
      {"close nozzle", [&] { return set.SelectCloseNozzleOption(4); }, "15 SelectCloseNozzleOption(4)", 7},
      {"media", [&] { return set.SelectMedia(1); }, "16 SelectMedia(1)", 1},
      {"editing", [&] { return set.EnableEditing(0xFFFF); }, "18 EnableEditing(65535)", 7},
  };
  for (const Case& c : cases) {
    // Cleared for each case, because creating the view and the earlier cases have left records of
    // their own.
    Rec().calls.clear();
    EXPECT_EQ(c.call(), c.result) << c.what;
    if (*c.expected == '\0')
      EXPECT_THAT(Rec().calls, IsEmpty()) << c.what;
    else
      EXPECT_THAT(Rec().calls, ElementsAre(c.expected)) << c.what;
  }
  // The calibration flag is taken and cleared by one call.
  Rec().calibrationChanged = 1;
  EXPECT_EQ(set.TakeCalibrationChanged(), 1);
  EXPECT_EQ(set.TakeCalibrationChanged(), 0);
  // The host's slot 6 and the plug-in's slots 4 and 17 are never used.
  EXPECT_THAT(Rec().Calls(4), IsEmpty());
  EXPECT_THAT(Rec().Calls(17), IsEmpty());
  // The binding is loaded directly here to reach Reserved6. Both calls answer 0 and leave no
  // record in the plug-in.
  auto binding =
      platform::LoadObject<CQuorlInterfaceProcVirtual>(kQuorlInterfaceLibrary, kQuorlInterfaceFactory);
  ASSERT_TRUE(binding);
  Rec().calls.clear();
  EXPECT_EQ(binding.object->Reserved6(), 0);
  EXPECT_EQ(binding.object->SetParamChangeReady(0), 0);
  EXPECT_THAT(Rec().calls, IsEmpty());
}

TEST_F(QuorlInterfaceTest, TheCallbackReachesTheHostWithAPointerWideTaskAddress) {
  // HostCallback is a plain function pointer, so the lambda may not capture; it can reach a
  // static. The clear keeps a repeated run from seeing old entries.
  static std::vector<std::intptr_t> seen;
  seen.clear();
  const HostCallback host = [](void* ctx, int code, const char* s1, const char*, std::intptr_t a,
                               std::intptr_t b, std::intptr_t c) {
    seen.insert(seen.end(), {reinterpret_cast<std::intptr_t>(ctx), code, a, b, c, s1 != nullptr ? s1[0] : 0});
    return 0;
  };
  // The row is requested with false and InitPlugin is called here, before the callback is set, so
  // that a plug-in is there to receive it.
  CMainSetForm& set = *Row(600, 900, 500, 600, false).set;
  set.InitPlugin(nullptr, param_.get(), &font_, &language_);
  int context = 0;
  set.SetPluginCallback(host, &context);
  ASSERT_EQ(Rec().callback, host);  // the plug-in calls the host's function itself
  // The value needs 47 bits. Passed through a 32-bit int it would arrive as 0x34567890 and the
  // comparison would fail.
  const std::intptr_t high = static_cast<std::intptr_t>(0x0000'7F12'3456'7890ull);
  Rec().callback(Rec().context, HOST_EVENT_AREA_PRINT, "", "", 0, high, 1);
  // The order is context, event code, a, b, c and the first character of s1, which is the
  // terminating 0 of an empty string.
  EXPECT_THAT(seen, ElementsAre(reinterpret_cast<std::intptr_t>(&context), 2, 0, high, 1, 0));
}

TEST_F(QuorlInterfaceTest, WithoutThePluginNothingIsCalledAndTheStripStillWorks) {
  std::filesystem::remove(folder_ / "config/QuorlInterface.ini");  // the default plug-in is not built
  ::testing::internal::CaptureStderr();
  CMainSetForm& set = *Row().set;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(set.HasPlugin());
  EXPECT_THAT(err, HasSubstr("QuorlEPDefault.so"));
  __PRINT_TASK_INFO task;
  // Null pointers are passed on purpose: without a plug-in the forwards must answer 0 whatever
  // their arguments.
  for (const int r :
       {set.SelectTask(&task, 0, 0), set.SetTaskImageGeometry(1, 2, 3, 4), set.OnTaskClicked(0, 0),
        set.TakeCalibrationChanged(), set.CheckEngineerPassword("x", nullptr, nullptr, nullptr),
        set.ShowAdvancedSettings(nullptr, nullptr, nullptr), set.SetXMarginWidth(1),
        set.SetYMarginWidthEnable(1), set.SetYMarginWidth(1), set.SetParamChangeReady(1),
        set.SelectCloseNozzleOption(1), set.SelectMedia(1), set.EnableEditing(1)})
    EXPECT_EQ(r, 0);
  set.RefreshPlugin();
  set.ApplyLanguage();
  ui::Headless::Render(set);
  // The point lies on the second tab, so the view must switch tabs and show that caption by
  // itself.
  ui::input::Mouse(set, ui::MessageType::MouseDown, ui::MouseButton::Left, {200, 20});
  EXPECT_EQ(set.SelectedTab(), 1);
  EXPECT_TRUE(set.SelectedCaption(1).IsVisible());
  EXPECT_THAT(Rec().calls, IsEmpty());
}

TEST_F(QuorlInterfaceTest, APluginNameThatLeavesTheProgramFolderIsRefused) {
  // One name climbs out by a parent path, one is absolute, and one contains a space.
  for (const char* name : {"../QuorlEPRecorder", "/tmp/QuorlEPRecorder", "Quorl EP"}) {
    folder_.Write("config/QuorlInterface.ini", std::string("[QuorlInterface]\nPlugin=") + name + "\n");
    ::testing::internal::CaptureStderr();
    // Starts as null, so the check below proves that a refused name hands out no object.
    CQuorlInterfaceProcVirtual* raw = nullptr;
    const auto lib = platform::Library::Load(kQuorlInterfaceLibrary);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->Function<PFN_CreateObject_QUORLINTERFACEPROCVIRTUAL>(kQuorlInterfaceFactory)(&raw), 0);
    EXPECT_EQ(raw, nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("names no usable settings plug-in"))
        << name;
  }
  EXPECT_EQ(Rec().objects, 0);
}

}  // namespace
