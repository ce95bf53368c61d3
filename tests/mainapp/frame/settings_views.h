// Recording views for the frame's parameter bar and engineer commands: the settings view also records
// what it is told of margins, the password check and the advanced settings (the check's answer set by
// the test), and the task list answers whether its selected task may be edited.
#pragma once

#include <utility>

#include "common/locale_free.h"
#include "frame_fixture.h"

namespace frametest {

class SettingsSetView : public FakeSetView {
 public:
  explicit SettingsSetView(Calls& c) : FakeSetView(c), c_(c) {}
  int SetXMarginWidth(double mm) override { return Add("SetXMarginWidth", mm); }
  int SetYMarginWidth(double mm) override { return Add("SetYMarginWidth", mm); }
  int SetYMarginWidthEnable(int on) override {
    c_.Add("SetYMarginWidthEnable(" + std::to_string(on) + ")");
    return 1;
  }
  int TakeCalibrationChanged() override { return std::exchange(calibrationChanged, 0); }
  int CheckEngineerPassword(std::string expected, __POC_PRINT_PARAM*, const ui::Font*, CIniFile*) override {
    passwordsChecked.push_back(expected);
    c_.Add("CheckEngineerPassword");
    return passwordAnswer;
  }
  int ShowAdvancedSettings(__POC_PRINT_PARAM*, const ui::Font*, CIniFile*) override {
    c_.Add("ShowAdvancedSettings");
    return 1;
  }
  int EnableEditing(std::uint16_t on) override {
    c_.Add("EnableEditing(" + std::to_string(on) + ")");
    return 1;
  }

  int calibrationChanged = 0;
  int passwordAnswer = 0;
  std::vector<std::string> passwordsChecked;

 private:
  int Add(const char* name, double mm) {
    c_.Add(std::string(name) + "(" + localefree::FormatFixed(mm, 2) + ")");
    return 1;
  }
  Calls& c_;
};

class EditableTaskList : public FakeTaskList {
 public:
  explicit EditableTaskList(Calls& c) : FakeTaskList(c), c_(c) {}
  int CanEditSelectedTask() override { return canEdit; }
  int SetAllTasksWhiteInkRepeatCount(int n) override {
    c_.Add("SetAllTasksWhiteInkRepeatCount(" + std::to_string(n) + ")");
    return 0;
  }
  int canEdit = 0;

 private:
  Calls& c_;
};

class SettingsViews : public RecordingViews {
 public:
  std::unique_ptr<CPrintTaskListForm> MakeTaskList() override {
    auto v = std::make_unique<EditableTaskList>(calls);
    taskList = editable = v.get();
    ++made;
    return v;
  }
  std::unique_ptr<CMainSetForm> MakeSettingsView() override {
    auto v = std::make_unique<SettingsSetView>(calls);
    setView = settings = v.get();
    ++made;
    return v;
  }
  EditableTaskList* editable = nullptr;
  SettingsSetView* settings = nullptr;
};

}  // namespace frametest
