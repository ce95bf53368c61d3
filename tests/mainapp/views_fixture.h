// The upper row of the main window on the headless face, for the suites of its three views: a frame
// holding the settings, image and status views side by side in a splitter as the main window does, a
// temporary program folder with the recording settings plug-in behind the real binding, tasks and a
// language file. The frame is the views' top-level window, so the image view finds the settings view
// the way it does in the program.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/ini_file.h"
#include "common/poc_print_param.h"
#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "mainapp/views/main_set_form.h"
#include "mainapp/views/task_image_form.h"
#include "mainapp/views/task_status_form.h"
#include "platform/dynamic_library.h"
#include "quorl_recorder.h"
#include "support/bmp_writer.h"
#include "support/temp_program_folder.h"
#include "ui/application.h"
#include "ui/frame.h"
#include "ui/headless.h"
#include "upper_row.h"

namespace viewstest {

class ViewsTest : public ::testing::Test {
 protected:
  ViewsTest() {
    quorltest::InstallRecorder(folder_.Path());
    const auto lib = platform::Library::Load("QuorlEPRecorder.dll");
    if (lib) rec_ = lib->Function<PFN_QuorlRecorderState>(kQuorlRecorderState)();
    if (rec_ != nullptr) *rec_ = QuorlRecorderState{};
    param_ = std::make_unique<__POC_PRINT_PARAM>();
  }
  ~ViewsTest() override { row_.reset(); }

  // Makes the row; with init the frame's start-up calls follow (settings view first, as the frame does).
  UpperRow& Row(int setWidth = 600, int imageWidth = 900, int statusWidth = 500, int height = 600,
                bool init = true) {
    row_ = std::make_unique<UpperRow>(setWidth, imageWidth, statusWidth, height);
    if (init) {
      row_->set->InitPlugin(nullptr, param_.get(), &font_, &language_);
      row_->set->SetPluginCallback(nullptr, nullptr);
      row_->image->CenterPreviewFrame();
      row_->status->SetViewInfo(&font_, &language_);
    }
    return *row_;
  }

  // A language file of the program folder, made the view's.
  void UseLanguage(const std::string& text) {
    folder_.Write("Language/lg_test.lgl", text);
    language_.SetFileName((folder_ / "Language/lg_test.lgl").string());
    language_.Load(0);
  }

  // A picture of w x h pixels in the program folder.
  std::string Picture(const std::string& name, int w, int h) {
    const auto bytes = testsupport::MakeBmp(w, h, 32, 30, 120, 200);
    folder_.Write(name, std::string(bytes.begin(), bytes.end()));
    return (folder_ / name).string();
  }

  QuorlRecorderState& Rec() { return *rec_; }
  ui::Headless& Face() { return *ui::Headless::Current(); }

  testsupport::TempProgramFolder folder_;
  ui::Application app_;
  QuorlRecorderState* rec_ = nullptr;
  std::unique_ptr<__POC_PRINT_PARAM> param_;
  ui::Font font_;
  CIniFile language_;
  std::unique_ptr<UpperRow> row_;
};

}  // namespace viewstest
