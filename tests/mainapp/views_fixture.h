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

namespace viewstest {

// The three views in one row, widths as given (the status view takes the rest of the frame).
struct UpperRow {
  UpperRow(int setWidth, int imageWidth, int statusWidth, int height)
      : frame("Lumvex", {setWidth + imageWidth + statusWidth + 2 * ui::Splitter::kBar, height}) {
    frame.Create();
    auto& row = frame.Add<ui::Splitter>(0xE900, ui::Rect{});
    row.CreateStatic(1, 3);
    row.SetColumnInfo(0, setWidth, 100);
    row.SetColumnInfo(1, imageWidth, 100);
    set = &static_cast<CMainSetForm&>(row.SetPane(0, 0, std::make_unique<CMainSetForm>()));
    image = &static_cast<CTaskImageForm&>(row.SetPane(0, 1, std::make_unique<CTaskImageForm>()));
    status = &static_cast<CTaskStatusForm&>(row.SetPane(0, 2, std::make_unique<CTaskStatusForm>()));
    frame.SetClient(row);
  }
  ui::Frame frame;
  CMainSetForm* set = nullptr;
  CTaskImageForm* image = nullptr;
  CTaskStatusForm* status = nullptr;
};

struct TaskSpec {
  std::uint32_t width = 900, height = 600, xDpi = 720, yDpi = 720;
  std::uint32_t bytesPerLine = 225, colours = 4;
  std::uint32_t serial = 1;
  int regional = 0;
  std::string name = "poster.prn";
};

inline void SetHeader(__PRINT_TASK_INFO& task, const TaskSpec& s) {
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = s.xDpi, h.dwYDpi = s.yDpi, h.dwWidth = s.width, h.dwHeight = s.height;
  h.dwBytesPerLine = s.bytesPerLine, h.dwColorNum = s.colours;
  std::memcpy(task.byPrnFileHeader, &h, sizeof h);
}

inline std::unique_ptr<__PRINT_TASK_INFO> MakeTask(const TaskSpec& s, const std::string& bmpPath = {}) {
  auto t = std::make_unique<__PRINT_TASK_INFO>();
  SetHeader(*t, s);
  std::strncpy(t->szTaskName, s.name.c_str(), sizeof t->szTaskName - 1);
  std::strncpy(t->szPreviewBmpPath, bmpPath.c_str(), sizeof t->szPreviewBmpPath - 1);
  t->stTaskParam.uiSerialNumber = s.serial;
  t->stTaskParam.bRegionalPrint = s.regional;
  return t;
}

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
