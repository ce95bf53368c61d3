// CLumvexApp: the main program's application object. It holds the single-instance mutex "Lumvex" for
// the life of the process (a second start shows only the language file's prompt), registers the
// context menus of the task lists and the machine commands, makes the main frame and runs it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mainapp/frame/main_frame.h"
#include "mainapp/views/main_views.h"
#include "platform/named_mutex.h"
#include "ui/dialog.h"

inline constexpr const char* kLumvexMutexName = "Lumvex";

// The about box, command 57664.
class CAboutDlg : public ui::Dialog {
 public:
  enum { IDD = 100, IDC_PRODUCT = 1000 };
  CAboutDlg();
  void CreateControls() override;
};

class CLumvexApp {
 public:
  CLumvexApp() = default;
  ~CLumvexApp();
  CLumvexApp(const CLumvexApp&) = delete;
  CLumvexApp& operator=(const CLumvexApp&) = delete;

  // With a live ui::Application. The guard, the menus, then the frame with its start-up chain. Non-zero
  // when the frame runs; 0 for a second instance (exit code 0) or a failed start (exit code 1).
  int InitInstance();
  // InitInstance, the message loop and ExitInstance: the process's exit code.
  int Run();
  // Frees the frame (its destructor writes the configuration back) and the mutex.
  void ExitInstance();
  int ExitCode() const { return m_nExitCode; }

  void LoadPromptText();
  void OnAppAbout();
  void PreLoadState();

  // Tests give the frame views of their own.
  void SetViewFactory(std::shared_ptr<CViewFactory> views) { m_pViewFactory = std::move(views); }
  CMainFrame* MainFrame() const { return m_pMainFrame.get(); }

  std::string m_strLanguage = "chs";
  std::string m_strPrompt = "已经开始Lumvex!";

 private:
  std::optional<platform::NamedMutex> m_hMutex;
  std::shared_ptr<CViewFactory> m_pViewFactory;
  std::unique_ptr<CMainFrame> m_pMainFrame;
  int m_nExitCode = 0;
};
