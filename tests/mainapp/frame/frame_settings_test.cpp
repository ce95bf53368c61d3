// The frame with the real settings view: the settings plug-in's callback reaches the frame's views
// with a task address wider than 32 bits, and without a plug-in each side logs once.
#include "../quorl_recorder.h"
#include "frame_fixture.h"
#include "mainapp/views/main_set_form.h"

namespace {

using ::testing::Contains;
using ::testing::StartsWith;

// Only the settings view is the real one; the other views stay those of RecordingViews, whose
// calls the tests read back.
class RealSettingsView : public frametest::RecordingViews {
 public:
  std::unique_ptr<CMainSetForm> MakeSettingsView() override {
    ++made;
    auto v = std::make_unique<CMainSetForm>();
    view = v.get();
    return v;
  }
  // Not owned: the unique_ptr goes to the caller of MakeSettingsView, so this is null until the
  // view is made and dangles once it is destroyed.
  CMainSetForm* view = nullptr;
};

class FrameSettingsTest : public frametest::FrameTest {
 protected:
  FrameSettingsTest() {
    settings_ = std::make_shared<RealSettingsView>();
    views_ = settings_;
  }
  std::shared_ptr<RealSettingsView> settings_;
};

TEST_F(FrameSettingsTest, PluginCallbacksReachTheFrameWithWideTaskAddresses) {
  // Must precede Start(), during which the settings view looks for its plug-in.
  quorltest::InstallRecorder(folder_.Path());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(settings_->view->HasPlugin());
  const auto lib = platform::Library::Load("QuorlEPRecorder.dll");
  ASSERT_TRUE(lib);
  QuorlRecorderState& rec = *lib->Function<PFN_QuorlRecorderState>(kQuorlRecorderState)();
  ASSERT_NE(rec.callback, nullptr);
  EXPECT_EQ(rec.context, &Frame());

  // Cut to 32 bits this would become 0x34567890, and the address text expected below would no
  // longer match.
  const std::intptr_t task = static_cast<std::intptr_t>(0x0000'7F12'3456'7890ull);  // above 4 GiB
  const std::string address = std::to_string(task);
  // ElementsAre below matches the whole list in order, so calls recorded during the start must go
  // first.
  ViewCalls().Clear();
  rec.callback(rec.context, HOST_EVENT_AREA_PRINT, "", "", 0, task, 1);
  rec.callback(rec.context, HOST_EVENT_TASK_CHANGED, "", "", 0, task, 4);
  rec.callback(rec.context, HOST_EVENT_INK_DEFAULT_SAVED, "", "", 0, 0, 0);
  rec.callback(rec.context, HOST_EVENT_ADD_FILE, "/jobs/a.prn", "", 0, 0, 2);
  EXPECT_THAT(ViewCalls().All(),
              ::testing::ElementsAre("SetTask(" + address + ",1)", "UpdateTaskRow(4," + address + ")",
                                     "ReloadTasks", "AddFileTask(/jobs/a.prn,2)"));
  Frame().Destroy();
  // The state lives in the plug-in library; lib still holds it loaded here, so rec stays readable
  // after the frame is destroyed.
  EXPECT_EQ(rec.objects, 0);  // deleted with its view
}

TEST_F(FrameSettingsTest, WithoutThePluginEachSideLogsOnce) {
  ASSERT_TRUE(Start());
  EXPECT_FALSE(settings_->view->HasPlugin());
  // Reads the log afresh on each call, so Eventually can see late lines; rfind from position 0
  // matches only at the start of a text.
  const auto count = [&](const char* prefix) {
    const auto texts = LogTexts(LOG_LEVEL_ERROR);
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(frametest::Eventually([&] {
    return count("QuorlInterface: settings plug-in") >= 1 && count("CMainSetForm: no settings pages") >= 1;
  }));
  EXPECT_THAT(LogTexts(LOG_LEVEL_ERROR), Contains(StartsWith("QuorlInterface: settings plug-in " +
                                                             (folder_ / "QuorlEPDefault.so").string())));
  // These prefixes are shorter than those waited for, so a different second error from either side
  // fails too.
  EXPECT_EQ(count("QuorlInterface:"), 1);
  EXPECT_EQ(count("CMainSetForm:"), 1);
  // The frame's forwards still answer, with nothing behind them.
  EXPECT_EQ(settings_->view->SetXMarginWidth(3), 0);
  EXPECT_EQ(settings_->view->TakeCalibrationChanged(), 0);
}

}  // namespace
