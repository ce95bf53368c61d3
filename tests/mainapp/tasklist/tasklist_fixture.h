// The task list view on a small host window of its own, for the task list's suites:
// - a temporary program folder with config/CfDpiDef.ini;
// - a print-drive object whose printer status, counters and log lines the test scripts and reads
//   (ScriptedPoc: the real object with no board, recording every status it is given);
// - recording image, status and settings views;
// - print files of every header layout written byte by byte from the layout tables (WriteHeader), with
//   their preview pictures already there unless a test wants the preview step.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "dataproc/halbeck_log.h"
#include "drive/corvane_poc.h"
#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/tasklist/task_file.h"
#include "mainapp/views/main_views.h"
#include "support/temp_program_folder.h"
#include "ui/dialog.h"
#include "ui/headless.h"
#include "ui/ui.h"

namespace tasklisttest {

class ScriptedPoc : public CCorvanePoc, public dataproc::LogSink {
 public:
  ScriptedPoc() { SetLogger(this); }
  ~ScriptedPoc() override { SetLogger(nullptr); }
  int POCSetPrinterStatus(std::uint32_t status) override {
    {
      std::lock_guard lock(m_);
      statusesSet_.push_back(status);
    }
    return CCorvanePoc::POCSetPrinterStatus(status);
  }
  void WriteLog(int, const char* text) override {
    std::lock_guard lock(m_);
    logs_.emplace_back(text);
  }
  std::vector<std::uint32_t> StatusesSet() {
    std::lock_guard lock(m_);
    return statusesSet_;
  }
  std::vector<std::string> Logs() {
    std::lock_guard lock(m_);
    return logs_;
  }
  bool Logged(const std::string& part) {
    for (const std::string& l : Logs())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Sets the status without recording it (the print-drive library's own threads would).
  void Status(std::uint32_t s) { CCorvanePoc::POCSetPrinterStatus(s); }

 private:
  std::mutex m_;  // protects statusesSet_ and logs_
  std::vector<std::uint32_t> statusesSet_;
  std::vector<std::string> logs_;
};

class RecImageView : public CTaskImageForm {
 public:
  void SetTask(__PRINT_TASK_INFO* t, std::intptr_t force) override {
    task = t;
    lastForce = force;
    ++calls;
  }
  __PRINT_TASK_INFO* task = nullptr;
  std::intptr_t lastForce = -1;
  int calls = 0;
};
class RecStatusView : public CTaskStatusForm {
 public:
  void SetTask(__PRINT_TASK_INFO* t) override {
    task = t;
    if (t != nullptr) state = t->nTaskState;
    ++calls;
  }
  __PRINT_TASK_INFO* task = nullptr;
  int state = -1;  // the state of the task last shown
  int calls = 0;
};
class RecSetView : public CMainSetForm {
 public:
  int SelectTask(__PRINT_TASK_INFO* t, int r, int shown) override {
    task = t;
    row = r;
    shownList = shown;
    ++calls;
    return 0;
  }
  int OnTaskClicked(int, int) override {
    ++clicks;
    return 0;
  }
  __PRINT_TASK_INFO* task = nullptr;
  int row = -1, shownList = -1, calls = 0, clicks = 0;
};

// The view with the job start scripted: each call is recorded and answered with `answer`.
class ScriptedTaskList : public CPrintTaskListForm {
 public:
  int StartPrintJob(__PRINT_TASK_INFO* task) override {
    started.push_back(task);
    return answer;
  }
  int answer = 1;
  std::vector<__PRINT_TASK_INFO*> started;
};

inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The fields of a header, written at the places of each layout.
struct HeaderFields {
  std::uint32_t xdpi = 720, ydpi = 600, bytesPerLine = 2500, height = 2000, width = 10000, colours = 4,
                bits = 2, passes = 4;
};
// dialect 1 "vunt", 2 any other first word, 3 "ZUDO", 4 "wekt". Places the format leaves unread hold
// 0xEE bytes, so a field read from the wrong place shows.
inline std::vector<std::uint8_t> HeaderBytes(int dialect, const HeaderFields& f) {
  std::vector<std::uint8_t> b(prn::HeaderSize(dialect), 0xEE);
  if (dialect == 1) {
    std::fill(b.begin(), b.end(), 0);
    Put32(b, 0, prn::kMagicVunt);
    const std::uint32_t v[] = {f.xdpi,  f.ydpi,    f.bytesPerLine, f.height,
                               f.width, f.colours, f.bits,         f.passes};
    for (int i = 0; i < 8; ++i) Put32(b, 4 + 4 * i, v[i]);
    Put32(b, 36, 2);  // drop-size code, kept as read
  } else if (dialect == 3) {
    Put32(b, 0, prn::kMagicZudo);
    Put32(b, 8, f.width), Put32(b, 12, f.height), Put32(b, 16, f.colours), Put32(b, 20, f.bits);
    Put32(b, 24, f.xdpi), Put32(b, 28, f.ydpi), Put32(b, 36, f.bytesPerLine), Put32(b, 44, f.passes);
  } else {
    Put32(b, 0, dialect == 4 ? prn::kMagicWekt : 0x12345678u);
    Put32(b, 4, f.xdpi), Put32(b, 8, f.ydpi), Put32(b, 12, f.bytesPerLine), Put32(b, 16, f.height);
    Put32(b, 20, f.width);
    if (dialect == 4) {
      Put32(b, 28, 0xABCD0000u | f.colours);  // 16 bits wide: the upper half is not the count
    } else {
      Put32(b, 28, f.colours), Put32(b, 32, f.bits), Put32(b, 36, f.passes);
    }
  }
  return b;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class TaskListTest : public ::testing::Test {
 protected:
  TaskListTest() {
    folder.Write("config/CfDpiDef.ini", "[720x600]\nModeNum=2\nPass_0=4\nPass_1=8\n[360x720]\nPass_0=2\n");
    poc = std::make_unique<ScriptedPoc>();
    host.Create(nullptr);
    view = &host.Add<ScriptedTaskList>(100, ui::Rect::FromSize(0, 0, 1007, 300));
    view->SetViewPointers(&image, &status, &set);
    view->InitTaskList(nullptr, &Config(), poc.get(), &language);
  }
  ~TaskListTest() override {
    host.Destroy();
    EXPECT_THAT(face.Failures(), testing::IsEmpty());
  }

  __POC_PRINT_PARAM& Config() { return poc->stPocPrintParam; }
  std::string Path(const std::string& name) const { return (folder.Path() / "jobs" / name).string(); }

  // A print file of one header and no raster, with its picture already made.
  std::string Header(const std::string& name, int dialect = 1, const HeaderFields& f = {}) {
    const std::string path = Path(name);
    WriteBytes(path, HeaderBytes(dialect, f));
    WriteBytes(path + ".bmp", {'B', 'M'});
    return path;
  }
  // Adds a file and returns its task (null when none was added).
  __PRINT_TASK_INFO* Add(const std::string& path, int station = 0) {
    const std::size_t before = view->PrintTasks().size();
    view->AddFileTask(path, station);
    return view->PrintTasks().size() > before ? view->PrintTasks().back().get() : nullptr;
  }
  std::string Cell(CTaskListCtrl* list, int row, int column) { return list->GetItemText(row, column); }
  void Select(CTaskListCtrl* list, std::vector<int> rows) {
    list->SetItemState(-1, 0, ui::LVIS_SELECTED);
    for (int r : rows) list->SetItemState(r, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  }
  // Puts a copy of a task into the history as the history file would.
  __PRINT_TASK_INFO* AddHistory(const __PRINT_TASK_INFO& task) {
    view->HistoryTasks().push_back(std::make_unique<__PRINT_TASK_INFO>(task));
    __PRINT_TASK_INFO* t = view->HistoryTasks().back().get();
    view->AddHistoryRow(t, CPrintTaskListForm::HISTORY_ROW_LOADED);
    return t;
  }
  void ShowTab(int tab) { face.Select(host, CPrintTaskListForm::IDC_TAB, tab); }
  // One scheduler tick (and its progress refresh) with the printer at the given status.
  void Tick(std::uint32_t printerStatus) {
    poc->Status(printerStatus);
    view->OnTimer(CPrintTaskListForm::kTimerScheduler);
  }
  __TASK_STATE State(int index) { return view->PrintTasks()[index]->nTaskState; }
  // Tasks in the given states, rows in the same order.
  std::vector<__PRINT_TASK_INFO*> Tasks(const std::vector<__TASK_STATE>& states) {
    std::vector<__PRINT_TASK_INFO*> out;
    for (std::size_t i = 0; i < states.size(); ++i) {
      __PRINT_TASK_INFO* t = Add(Header("t" + std::to_string(i) + ".prn"));
      t->nTaskState = states[i];
      out.push_back(t);
    }
    return out;
  }
  std::vector<__TASK_STATE> States() {
    std::vector<__TASK_STATE> s;
    for (const auto& t : view->PrintTasks()) s.push_back(t->nTaskState);
    return s;
  }

  testsupport::TempProgramFolder folder;
  ui::Application app;
  ui::Headless& face = *ui::Headless::Current();
  std::unique_ptr<ScriptedPoc> poc;
  CIniFile language;  // never loaded: every text is its built-in default
  RecImageView image;
  RecStatusView status;
  RecSetView set;
  ui::Dialog host{"host", {1007, 300}};
  ScriptedTaskList* view = nullptr;
};

}  // namespace tasklisttest
