// FrameTest: the main frame on the headless face, for every suite of the main program's frame. It gives
// the test:
// - a temporary program folder with the default machine set-up (Config.ini, Language/, config/,
//   system/) and the built plug-ins, and an IPC namespace of its own with a log server played by the
//   test (LogTexts), so the mutex, the mailslot and the log never meet another run's;
// - one simulated USB 3.0 board on the bus (Board()), the process clock scaled up;
// - recording views (every call of the frame into the four views lands in Calls(), with the thread it
//   came on) and the frame itself: Start() makes it and runs its start-up, which brings the simulated
//   board up (board command library loaded, board opened and connected, status 1); a test that sets
//   views_ to RealViews gets the four real views instead;
// - the frame's real bars; a test that wants ink panes switches them on before the start
//   (UseInkPanes: the built-in nine).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ini_file.h"
#include "drive/corvane_fixture.h"
#include "mainapp/frame/main_frame.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace frametest {

// Waits (hang guard: 30 s of wall time) until pred holds; false when it never did.
template <typename Pred>
bool Eventually(Pred pred) {
  for (int i = 0; i < 30000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

// Every call of the frame into a view: "Name(args)", in order, with whether it came on the UI thread.
class Calls {
 public:
  void Add(std::string call) {
    std::lock_guard lock(m_);
    calls_.push_back(std::move(call));
    if (ui::Application* app = ui::Application::Current(); app == nullptr || !app->IsUiThread())
      offUi_.push_back(calls_.back());
  }
  std::vector<std::string> All() const {
    std::lock_guard lock(m_);
    return calls_;
  }
  // Calls whose name starts with prefix.
  std::vector<std::string> Of(const std::string& prefix) const {
    std::lock_guard lock(m_);
    std::vector<std::string> out;
    for (const auto& c : calls_)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  std::size_t Count(const std::string& prefix) const { return Of(prefix).size(); }
  std::vector<std::string> OffUiThread() const {
    std::lock_guard lock(m_);
    return offUi_;
  }
  void Clear() {
    std::lock_guard lock(m_);
    calls_.clear();
  }

 private:
  mutable std::mutex m_;  // protects calls_ and offUi_
  std::vector<std::string> calls_;
  std::vector<std::string> offUi_;
};

class FakeTaskList : public CPrintTaskListForm {
 public:
  explicit FakeTaskList(Calls& c) : c_(c) {}
  void SetViewPointers(CTaskImageForm*, CTaskStatusForm*, CMainSetForm*) override {
    c_.Add("SetViewPointers");
  }
  void InitTaskList(const ui::Font*, __POC_PRINT_PARAM*, CCorvanePoc* p, CIniFile*) override {
    m_pPoc = p;
    c_.Add("InitTaskList");
  }
  void RecoverPowerFailureTask() override { c_.Add("RecoverPowerFailureTask"); }
  void ApplyLanguage() override { c_.Add("TaskList::ApplyLanguage"); }
  void CancelPrinting(int ask) override {
    c_.Add("CancelPrinting(" + std::to_string(ask) + ")");
    if (onCancel) onCancel();
  }
  int PauseTask() override {
    c_.Add("PauseTask");
    if (onPause) onPause();
    return 1;
  }
  int ResumeTask() override {
    c_.Add("ResumeTask");
    return 1;
  }
  int StartSelectedTasks() override {
    c_.Add("StartSelectedTasks");
    return 1;
  }
  int GetActiveTab() override { return activeTab; }
  void RunTaskStateMachine() override {
    c_.Add("RunTaskStateMachine");
    if (onTick) onTick();
  }
  void DeleteTasks(int r) override { c_.Add("DeleteTasks(" + std::to_string(r) + ")"); }
  void SetReceiveSerial(std::uint32_t s) override {
    serial = s;
    c_.Add("SetReceiveSerial");
  }
  void AddReceivedFileTask(const std::string& p) override { c_.Add("AddReceivedFileTask(" + p + ")"); }
  void StartFileJobThread(const std::string& p) override { c_.Add("StartFileJobThread(" + p + ")"); }
  void StartNetworkJobThread(const std::string& p) override { c_.Add("StartNetworkJobThread(" + p + ")"); }
  void RequestAbortFileJob() override { c_.Add("RequestAbortFileJob"); }
  void RequestAbortNetworkJob() override { c_.Add("RequestAbortNetworkJob"); }
  int TakeStopRipRequest(std::string& path) override {
    if (stopRequest.empty()) return 0;
    path = stopRequest;
    stopRequest.clear();
    c_.Add("TakeStopRipRequest(" + path + ")");
    return 1;
  }
  void UpdateTaskRow(std::intptr_t a, std::intptr_t b) override {
    c_.Add("UpdateTaskRow(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  void ReloadTasks() override { c_.Add("ReloadTasks"); }
  void AddFileTask(const std::string& p, int n) override {
    c_.Add("AddFileTask(" + p + "," + std::to_string(n) + ")");
  }

  int SetAllTasksWhiteInkRepeatCount(int n) override {
    c_.Add("SetAllTasksWhiteInkRepeatCount(" + std::to_string(n) + ")");
    return 1;
  }

  std::function<void()> onCancel, onTick, onPause;
  int activeTab = 0;
  std::uint32_t serial = 0;
  std::string stopRequest;

 private:
  Calls& c_;
};

class FakeImageView : public CTaskImageForm {
 public:
  explicit FakeImageView(Calls& c) : c_(c) {}
  void SetTask(__PRINT_TASK_INFO* t, std::intptr_t f) override {
    c_.Add("SetTask(" + std::to_string(reinterpret_cast<std::intptr_t>(t)) + "," + std::to_string(f) + ")");
  }
  void CenterPreviewFrame() override { c_.Add("CenterPreviewFrame"); }

 private:
  Calls& c_;
};

class FakeStatusView : public CTaskStatusForm {
 public:
  explicit FakeStatusView(Calls& c) : c_(c) {}
  void SetViewInfo(const ui::Font*, CIniFile*) override { c_.Add("SetViewInfo"); }
  void ApplyLanguage() override { c_.Add("StatusView::ApplyLanguage"); }

 private:
  Calls& c_;
};

class FakeSetView : public CMainSetForm {
 public:
  explicit FakeSetView(Calls& c) : c_(c) {}
  void InitPlugin(CCorvanePoc*, __POC_PRINT_PARAM*, const ui::Font*, CIniFile*) override {
    c_.Add("InitPlugin");
  }
  void SetPluginCallback(HostCallback fn, void* ctx) override {
    callback = fn;
    context = ctx;
    c_.Add("SetPluginCallback");
  }
  void RefreshPlugin() override { c_.Add("RefreshPlugin"); }
  // Kept apart from the other calls: every idle pass may make one.
  int SetParamChangeReady(int bReady) override {
    changeReady.push_back(bReady);
    return 1;
  }
  std::vector<int> changeReady;
  void ApplyLanguage() override { c_.Add("SetView::ApplyLanguage"); }
  // The advanced settings and the bottle set-up's pages.
  int CheckEngineerPassword(std::string strExpected, __POC_PRINT_PARAM*, const ui::Font*,
                            CIniFile*) override {
    passwordGiven = strExpected;
    c_.Add("CheckEngineerPassword");
    return passwordRight;
  }
  int ShowAdvancedSettings(__POC_PRINT_PARAM*, const ui::Font*, CIniFile*) override {
    c_.Add("ShowAdvancedSettings");
    return 1;
  }
  int EnableEditing(std::uint16_t w) override {
    c_.Add("EnableEditing(" + std::to_string(w) + ")");
    return 1;
  }
  int SelectCloseNozzleOption(int n) override {
    c_.Add("SelectCloseNozzleOption(" + std::to_string(n) + ")");
    return 1;
  }
  int SelectMedia(int n) override {
    c_.Add("SelectMedia(" + std::to_string(n) + ")");
    return 1;
  }
  int passwordRight = 0;
  std::string passwordGiven;
  HostCallback callback = nullptr;
  void* context = nullptr;

 private:
  Calls& c_;
};

class RecordingViews : public CViewFactory {
 public:
  std::unique_ptr<CPrintTaskListForm> MakeTaskList() override {
    auto v = std::make_unique<FakeTaskList>(calls);
    taskList = v.get();
    ++made;
    return v;
  }
  std::unique_ptr<CTaskImageForm> MakeImageView() override {
    ++made;
    return std::make_unique<FakeImageView>(calls);
  }
  std::unique_ptr<CTaskStatusForm> MakeStatusView() override {
    ++made;
    return std::make_unique<FakeStatusView>(calls);
  }
  std::unique_ptr<CMainSetForm> MakeSettingsView() override {
    auto v = std::make_unique<FakeSetView>(calls);
    setView = v.get();
    ++made;
    return v;
  }
  Calls calls;
  int made = 0;
  FakeTaskList* taskList = nullptr;
  FakeSetView* setView = nullptr;
};

// The four real views in place of the recording ones, for what the operator sees of the frame.
class RealViews : public RecordingViews {
 public:
  std::unique_ptr<CPrintTaskListForm> MakeTaskList() override {
    auto v = std::make_unique<CPrintTaskListForm>();
    list = v.get();
    return v;
  }
  std::unique_ptr<CTaskImageForm> MakeImageView() override {
    auto v = std::make_unique<CTaskImageForm>();
    image = v.get();
    return v;
  }
  std::unique_ptr<CTaskStatusForm> MakeStatusView() override {
    auto v = std::make_unique<CTaskStatusForm>();
    status = v.get();
    return v;
  }
  std::unique_ptr<CMainSetForm> MakeSettingsView() override {
    auto v = std::make_unique<CMainSetForm>();
    settings = v.get();
    return v;
  }
  CPrintTaskListForm* list = nullptr;
  CTaskImageForm* image = nullptr;
  CTaskStatusForm* status = nullptr;
  CMainSetForm* settings = nullptr;
};

// The real task list with the other three views recording.
class RealTaskList : public RecordingViews {
 public:
  std::unique_ptr<CPrintTaskListForm> MakeTaskList() override {
    auto v = std::make_unique<CPrintTaskListForm>();
    real = v.get();
    ++made;
    return v;
  }
  CPrintTaskListForm* real = nullptr;
};

// Files of a folder with their bytes, for "nothing was written".
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(e.path(), root).string()] = bytes.str();
  }
  return files;
}

// Threads of this process now.
inline std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}
// Their names, for a failure message.
inline std::string ThreadNames() {
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(e.path() / "comm");
    std::string n;
    std::getline(in, n);
    names += " " + n;
  }
  return names;
}

// The face the fixture's application gets: the headless face unless a suite (the screenshot) sets it
// before its first test.
inline std::function<std::unique_ptr<ui::Face>()> g_makeFace;

class FrameTest : public ::testing::Test {
 protected:
  static constexpr double kClockScale = 50.0;

  FrameTest() {
    for (const char* rel : {"Config.ini", "Language", "config", "system"}) folder_.CopyFromDefault(rel);
    boardsim::BoardConfig config;
    config.motorTimeScale = 0;
    board_ = std::make_shared<boardsim::Board>(config);
    front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
    boardsim::Attach(front_);
    platform::clock::SetScale(kClockScale);
    views_ = std::make_shared<RecordingViews>();
  }
  ~FrameTest() override {
    frame_.reset();
    boardsim::Detach(front_);
    platform::clock::SetScale(1.0);
  }

  // Sets a key of the machine configuration file before the start.
  void SetConfig(const std::string& section, const std::string& key, const std::string& value) {
    WriteKey(folder_ / "Config.ini", section, key, value);
  }
  static void WriteKey(const std::filesystem::path& file, const std::string& section, const std::string& key,
                       const std::string& value) {
    CIniFile ini;
    ini.SetFileName(file.string());
    ini.Load(0);
    ini.WriteString(section, key, value);
    ASSERT_TRUE(ini.Save());
  }
  void SetMachine(const std::string& key, const std::string& value) { SetConfig("PARAMS_PRINT", key, value); }
  void UseInkPanes() { SetMachine("nInkStatusCtrlShowMode", "2"); }

  // Makes the frame and runs its real start-up on the simulated board; true when it came up and the
  // printer is ready. Without connect the link is then taken down (connected flag 0, status offline),
  // as the frame finds it after a lost board.
  bool Start(bool connect = true) {
    const std::size_t before = Initialisations();
    frame_ = std::make_unique<CMainFrame>(views_);
    // The start's initialisation has logged too, so that Initialisations() counts on from it.
    if (!frame_->Create() || !WaitReady() || !Eventually([&] { return Initialisations() > before; }))
      return false;
    if (!connect) {
      Poc().POCSetInitPrinterStatus(0);
      Poc().POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
    }
    return true;
  }
  // The initialisation thread has left the printer ready, and the Z monitor of its homing has ended
  // (tests change the record the monitor reads).
  bool WaitReady() {
    return PumpUntil([&] {
      return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY &&
             Poc().m_bIsInitPrinterRunning.load() == 0 && Poc().POCGetInitPrinterStatus() == 1 &&
             Poc().m_bZMonitorRunning.load() == 0;
    });
  }
  // How often the printer's initialisation thread has started (each logs its start).
  std::size_t Initialisations() {
    const auto texts = LogTexts(LOG_LEVEL_PROGRESS);
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), "开始初始化打印!"));
  }
  // How often the operator panel's reconnection form has run (each logs it).
  std::size_t PanelReinits() {
    const auto texts = LogTexts(CFenwoldProc::kLogLevel);
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), "重连设置，控制面板"));
  }

  CMainFrame& Frame() { return *frame_; }
  CCorvanePoc& Poc() { return frame_->m_CorvanePoc; }
  __POC_PRINT_PARAM& Config() { return *frame_->m_pPocPrintParam; }
  FakeTaskList& Tasks() { return *views_->taskList; }
  Calls& ViewCalls() { return views_->calls; }
  ui::Headless& Face() { return *ui::Headless::Current(); }
  boardsim::Board& Board() { return *board_; }
  void Tick(std::uint64_t ms) { Face().AdvanceTime(ms); }

  std::string PaneText(int id) {
    const ui::Pane* pane = frame_->m_pStatusBar->FindPane(id);
    return pane ? pane->text : "<none>";
  }

  // The codes of the print-drive object's error history, in posting order.
  std::vector<std::uint32_t> Errors() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < Poc().POCGetErrorHistorySize(); ++i) {
      std::uint32_t code = 0;
      Poc().POCGetErrorHistoryEntry(i, &code);
      out.push_back(code);
    }
    return out;
  }
  std::size_t StubCalls(const std::string& name) { return Poc().m_StubTrace.CallsOf(name).size(); }

  std::vector<std::string> LogTexts(int level) {
    std::vector<std::string> out;
    for (const auto& [l, text] : log_.Lines())
      if (l == level) out.push_back(text);
    return out;
  }

  // Waits in wall time (bounded) while pumping the UI thread's posted work, on either face.
  bool PumpUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (ui::Headless* headless = ui::Headless::Current()) return headless->RunUntil(pred, limit);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      app_.RunPosted();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  testsupport::TempProgramFolder folder_;
  corvanetest::LogServer log_;
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  ui::Application app_{g_makeFace ? g_makeFace() : nullptr};
  std::shared_ptr<RecordingViews> views_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace frametest
