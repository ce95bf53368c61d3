// CLumvexApp and the about box (see lumvex_app.h).
#include "mainapp/frame/lumvex_app.h"

#include <cstdio>
#include <cstring>

#include "common/ini_file.h"
#include "mainapp/frame/language_texts.h"
#include "platform/last_error.h"
#include "platform/program_folder.h"
#include "ui/application.h"
#include "ui/menu.h"
#include "ui/services.h"

namespace {

// Starts a single copy of the program, runs it and takes it down again. Run calls InitInstance,
// which takes the named mutex, registers the popup menus and builds the main frame, and then
// enters the message loop of the current ui::Application. When InitInstance returns 0, Run skips
// the loop and passes on the exit code left in m_nExitCode. ExitInstance undoes the start in
// reverse order.
constexpr int kExitStartFailed = 1;

ui::Menu Items(std::initializer_list<std::pair<int, const char*>> items) {
  ui::Menu m;
  for (const auto& [id, text] : items) m.AddItem(id, text);
  return m;
}

// The three head-status and calibration menus share their first three items.
ui::Menu Calibration(std::initializer_list<std::pair<int, const char*>> more) {
  ui::Menu m = Items({{32817, "喷头状态"}, {32837, "水平校准"}, {32838, "垂直校准"}});
  for (const auto& [id, text] : more) m.AddItem(id, text);
  return m;
}

// The popup fixes the strength, so the same head has one id in each: head 1 is 32797 under the
// first popup and 32803 under the second.
ui::Menu Cleaning(std::initializer_list<std::pair<int, const char*>> normal,
                  std::initializer_list<std::pair<int, const char*>> strong) {
  ui::Menu m;
  m.AddPopup("普通", Items(normal));
  m.AddPopup("强度", Items(strong));
  return m;
}

}  // namespace

CAboutDlg::CAboutDlg() : ui::Dialog("关于 Lumvex", {300, 110}) {
  SetId(IDD);
  SetName("CAboutDlg");
}

void CAboutDlg::CreateControls() {
  ui::AddControls(*this, {{ui::ControlKind::Static, IDC_PRODUCT, "Lumvex", {20, 20, 280, 44}},
                          {ui::ControlKind::DefaultButton, ui::IDOK, "确定", {200, 70, 280, 95}}});
}

// Covers an InitInstance that returned 0 or was called without Run; after a full Run both members
// are already empty and this does nothing.
CLumvexApp::~CLumvexApp() { ExitInstance(); }

int CLumvexApp::InitInstance() {
  bool exists = false;
  // An empty result has two meanings, told apart by exists: true means another instance holds the
  // name and this one ends, false means the mutex could not be made and the start goes on.
  m_hMutex = platform::NamedMutex::Create(kLumvexMutexName, &exists);
  if (!m_hMutex) {
    if (exists) {
      LoadPromptText();
      ui::MessageBox(m_strPrompt, std::nullopt, ui::MB_OK | ui::MB_ICONERROR);
      m_nExitCode = 0;
      return 0;
    }
    // Without the runtime folder no instance can see another; this one runs unguarded.
    std::fprintf(stderr, "Lumvex: the single-instance guard cannot be made: %s\n",
                 std::strerror(static_cast<int>(platform::LastError())));
  }
  PreLoadState();
  m_pMainFrame = std::make_unique<CMainFrame>(m_pViewFactory);
  m_pMainFrame->BindCommand(CMainFrame::ID_APP_ABOUT, [this] { OnAppAbout(); });
  if (!m_pMainFrame->Create()) {
    // The frame goes at once, but the mutex stays held until the destructor calls ExitInstance.
    m_pMainFrame.reset();
    m_nExitCode = kExitStartFailed;
    return 0;
  }
  if (ui::Application* app = ui::Application::Current()) app->SetMainWindow(m_pMainFrame.get());
  m_pMainFrame->Show(true);
  return 1;
}

int CLumvexApp::Run() {
  if (InitInstance() == 0) return m_nExitCode;
  ui::Application* app = ui::Application::Current();
  m_nExitCode = app != nullptr ? app->Run() : 0;
  ExitInstance();
  return m_nExitCode;
}

void CLumvexApp::ExitInstance() {
  // The frame goes first because its destructor writes files; the mutex still keeps a second start
  // out until that is done.
  m_pMainFrame.reset();
  m_hMutex.reset();
}

void CLumvexApp::LoadPromptText() {
  const std::string folder = platform::ProgramFolder().string() + "/Language/";
  CIniFile choice;
  choice.SetFileName(folder + "lgcfg.cfg");
  // If the file does not load, m_strLanguage keeps its initial "chs", and the next file read is
  // Language/lg_chs.lgl.
  if (choice.Load(0) != 0)
    m_strLanguage = lumvextexts::SafeLanguageCode(
        choice.GetString(lumvextexts::kConfigSection, "strLanguage", "chs"), "chs");
  CIniFile language;
  language.SetFileName(folder + "lg_" + m_strLanguage + ".lgl");
  m_strPrompt = language.Load(0) != 0 ? language.GetString(lumvextexts::kLanguageSectionName, "strPrompt",
                                                           lumvextexts::kDefaultPrompt)
                                      : lumvextexts::kDefaultPrompt;
}

void CLumvexApp::OnAppAbout() {
  CAboutDlg about;
  about.DoModal(m_pMainFrame.get());
}

void CLumvexApp::PreLoadState() {
  ui::Application* app = ui::Application::Current();
  if (app == nullptr) return;
  ui::MenuRegistry& menus = app->Menus();
  menus.Register(318, Items({{32782, "添加到打印列表"},
                             {32783, "打印任务(Ctrl+P)"},
                             {32788, "打印暂停(Ctrl+Pause)"},
                             {32785, "停止打印(Ctrl+Delete)"},
                             {32787, "删除任务(Delete)"},
                             {32851, "重新预览"},
                             {32873, "墨量统计"}}));
  menus.Register(329, Cleaning({{32797, "喷头1"}, {32799, "喷头2"}, {32801, "双头"}},
                               {{32803, "喷头1"}, {32805, "喷头2"}, {32807, "双头"}}));
  menus.Register(330, Items({{32815, "普通"}, {32816, "强度"}}));
  menus.Register(331, Calibration({}));
  menus.Register(358, Calibration({{32842, "双头校准"}}));
  menus.Register(359, Calibration({{32852, "喷头间距校准"}}));
  // The four-head form of menu 329: heads 1 and 2 keep their ids, while the last item has its own,
  // 32867 here against 32801 there.
  menus.Register(
      365,
      Cleaning({{32797, "喷头1"}, {32799, "喷头2"}, {32865, "喷头3"}, {32866, "喷头4"}, {32867, "全部"}},
               {{32803, "喷头1"}, {32805, "喷头2"}, {32868, "喷头3"}, {32869, "喷头4"}, {32870, "全部"}}));
}
