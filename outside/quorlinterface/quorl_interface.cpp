// QuorlInterface.so: the settings library the main program loads by name. It loads the system's
// settings plug-in named in config/QuorlInterface.ini and hands each of the main program's operations
// to the plug-in's operation of the same meaning: the two interfaces order their first slots apart and
// disagree on slots 15 to 17.
#include <memory>
#include <new>
#include <string>

#include "common/ini_file.h"
#include "common/transport_log.h"
#include "mainapp/quorl_interface_proc_virtual.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"

namespace {

constexpr const char* kDefaultPlugin = "QuorlEPDefault";

// The plug-in's name from the file: a bare name of letters, digits, '_', '-' and '.', so that the file
// can never lead the load out of the program folder.
std::string PluginName() {
  CIniFile ini;
  ini.SetFileName(platform::ProgramPath("config/QuorlInterface.ini").string());
  std::string name = kDefaultPlugin;
  if (ini.Load(0) != 0) name = ini.GetString("QuorlInterface", "Plugin", kDefaultPlugin);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
  if (name.empty() || name.size() > 64 || name.find("..") != std::string::npos) return {};
  for (const char ch : name) {
    const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                       ch == '_' || ch == '-' || ch == '.';
    if (!plain) return {};
  }
  return name;
}

class CQuorlInterfaceProc final : public CQuorlInterfaceProcVirtual {
 public:
  explicit CQuorlInterfaceProc(platform::ObjectPtr<CQuorlEPBaseVirtual> plugin)
      : m_pPlugin(std::move(plugin)) {}

  int SetHostCallback(HostCallback pfn, void* pContext) override {
    return m_pPlugin->SetHostCallback(pfn, pContext);
  }
  int CreatePages(ui::Window* pParent, CCorvanePoc* pDriver, __POC_PRINT_PARAM* pParam, const ui::Font* pFont,
                  int nLeft, int nTop, int nRight, int nBottom, CIniFile* pLanguage, int nMenuWidth,
                  int nItemHeight, int nPageWidth, int nPageHeight) override {
    return m_pPlugin->CreatePages(pParent, pDriver, pParam, pFont, nLeft, nTop, nRight, nBottom, pLanguage,
                                  nMenuWidth, nItemHeight, nPageWidth, nPageHeight);
  }
  int RefreshPages() override { return m_pPlugin->RefreshPages(); }
  int TakeCalibrationChanged() override { return m_pPlugin->TakeCalibrationChanged(); }
  int ShowMenu(int nTab) override { return m_pPlugin->ShowMenu(nTab); }
  int Reserved6() override { return 0; }
  int CheckEngineerPassword(const char* szExpected, __POC_PRINT_PARAM* pParam, const ui::Font* pFont,
                            CIniFile* pLanguage) override {
    return m_pPlugin->CheckEngineerPassword(szExpected, pParam, pFont, pLanguage);
  }
  int ShowAdvancedSettings(__POC_PRINT_PARAM* pParam, CCorvanePoc* pDriver, const ui::Font* pFont,
                           CIniFile* pLanguage) override {
    return m_pPlugin->ShowAdvancedSettings(pParam, pDriver, pFont, pLanguage);
  }
  // The plug-in's operations without a result count as done.
  int SelectTask(__PRINT_TASK_INFO* pTask, int nRow, int nListCode) override {
    m_pPlugin->SelectTask(pTask, nRow, nListCode);
    return 1;
  }
  int SetTaskImageGeometry(double dbX, double dbY, double dbWidth, double dbHeight) override {
    m_pPlugin->SetTaskImageGeometry(dbX, dbY, dbWidth, dbHeight);
    return 1;
  }
  int NotifyTaskClicked(int nValue) override {
    m_pPlugin->NotifyTaskClicked(nValue);
    return 1;
  }
  int SetXMarginWidth(double dbMM) override {
    m_pPlugin->SetXMarginWidth(dbMM);
    return 1;
  }
  int SetYMarginWidthEnable(int bEnable) override { return m_pPlugin->SetYMarginWidthEnable(bEnable); }
  int SetYMarginWidth(double dbMM) override { return m_pPlugin->SetYMarginWidth(dbMM); }
  // No plug-in operation takes the printer's readiness for parameter changes.
  int SetParamChangeReady(int) override { return 0; }
  int SelectCloseNozzleOption(int nOption) override { return m_pPlugin->SelectCloseNozzleOption(nOption); }
  int SelectMedia(int nIndex) override {
    m_pPlugin->SelectMedia(nIndex);
    return 1;
  }
  int EnableEditing(std::uint32_t wEnable) override {
    return m_pPlugin->EnableEditing(static_cast<int>(wEnable & 0xFFFF));
  }

 private:
  platform::ObjectPtr<CQuorlEPBaseVirtual> m_pPlugin;
};

}  // namespace

// The holder hands the process's logger in before it calls the factory (standard error until then).
extern "C" __attribute__((visibility("default"))) void SetTransportLogger(CLogClient* pLog) {
  transportlog::SetLogger(pLog);
}

extern "C" __attribute__((visibility("default"))) int CreateObject_QUORLINTERFACEPROCVIRTUAL(
    CQuorlInterfaceProcVirtual** ppObject) {
  if (ppObject == nullptr) return 0;
  *ppObject = nullptr;
  const std::string name = PluginName();
  if (name.empty()) {
    transportlog::Write(
        "QuorlInterface: config/QuorlInterface.ini names no usable settings plug-in; no pages");
    return 0;
  }
  const std::string dll = name + ".dll";
  auto loaded = platform::LoadObject<CQuorlEPBaseVirtual>(dll, kQuorlEPFactory);
  if (!loaded) {
    transportlog::Write("QuorlInterface: settings plug-in %s not loaded (%s); no pages",
                        platform::Library::PathFor(dll).c_str(), loaded.error.c_str());
    return 0;
  }
  *ppObject = new (std::nothrow) CQuorlInterfaceProc(std::move(loaded.object));
  return *ppObject != nullptr ? 1 : 0;
}
