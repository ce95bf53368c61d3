// The settings plug-in's interface CQuorlEPBaseVirtual, as the system's two settings plug-ins
// implement it and export it through CreateObject_INTERFACE_RESOURCES, and HostCallback, the plug-in's
// one report to its host. The slot order is the plug-ins' contract; the main program reaches these
// operations in its own order (mainapp/quorl_interface_proc_virtual.h) through the binding in
// outside/quorlinterface/.
//
// Everything here runs on the host's UI thread; the callback is called synchronously from inside the
// page that caused the event.
#pragma once

#include <cstdint>

class CCorvanePoc;
class CIniFile;
struct __POC_PRINT_PARAM;
struct __PRINT_TASK_INFO;
namespace ui {
class Window;
struct Font;
}  // namespace ui

// Codes of HostCallback.
enum : int {
  HOST_EVENT_AREA_PRINT = 2,         // b: the task to show in the image view, c: 1
  HOST_EVENT_TASK_CHANGED = 3,       // b: the task whose row changed, c: its row
  HOST_EVENT_INK_DEFAULT_SAVED = 4,  // no values
  HOST_EVENT_ADD_FILE = 5,           // s1: print-file path, c: station 1 or 2
};

// (context, code, s1, s2, a, b, c). The task address b is pointer-sized (a pointer in an int would lose
// its upper half on 64 bits); the other values travel in the same width.
using HostCallback = int (*)(void* pContext, int nCode, const char* s1, const char* s2, std::intptr_t a,
                             std::intptr_t b, std::intptr_t c);

class CQuorlEPBaseVirtual {
 public:
  virtual ~CQuorlEPBaseVirtual() = default;  // slot 0
  // Slot 1: the four menus as children of pParent inside (left, top, right, bottom).
  virtual int CreatePages(ui::Window* pParent, CCorvanePoc* pDriver, __POC_PRINT_PARAM* pParam,
                          const ui::Font* pFont, int nLeft, int nTop, int nRight, int nBottom,
                          CIniFile* pLanguage, int nMenuWidth, int nItemHeight, int nPageWidth,
                          int nPageHeight) = 0;
  virtual int RefreshPages() = 0;             // slot 2
  virtual int TakeCalibrationChanged() = 0;   // slot 3: the flag, cleared by the call
  virtual int QueryReserved(int nValue) = 0;  // slot 4: 1
  virtual int ShowMenu(int nTab) = 0;         // slot 5
  virtual int SetHostCallback(HostCallback pfnCallback, void* pContext) = 0;  // slot 6
  // Slot 7: non-zero when the operator typed the expected password (copied by the callee).
  virtual int CheckEngineerPassword(const char* szExpected, __POC_PRINT_PARAM* pParam, const ui::Font* pFont,
                                    CIniFile* pLanguage) = 0;
  virtual int ShowAdvancedSettings(__POC_PRINT_PARAM* pParam, CCorvanePoc* pDriver, const ui::Font* pFont,
                                   CIniFile* pLanguage) = 0;                                       // slot 8
  virtual void SelectTask(__PRINT_TASK_INFO* pTask, int nRow, int nListCode) = 0;                  // slot 9
  virtual void SetTaskImageGeometry(double dbX, double dbY, double dbWidth, double dbHeight) = 0;  // 10, mm
  virtual void NotifyTaskClicked(int nValue) = 0;                                                  // slot 11
  virtual void SetXMarginWidth(double dbMM) = 0;                                                   // slot 12
  virtual int SetYMarginWidthEnable(int bEnable) = 0;                                              // slot 13
  virtual int SetYMarginWidth(double dbMM) = 0;                                                    // slot 14
  virtual int SelectCloseNozzleOption(int nIndex) = 0;                                             // slot 15
  virtual void SelectMedia(int nIndex) = 0;                                                        // slot 16
  virtual int SetWhiteInkRepeatCount(int nCount) = 0;                                              // slot 17
  virtual int EnableEditing(int bEnable) = 0;                                                      // slot 18
};

// The plug-ins' factory: stores a new object through ppObject; 1 when it made one, else 0 and null.
extern "C" {
typedef int (*PFN_CreateObject_INTERFACE_RESOURCES)(CQuorlEPBaseVirtual** ppObject);
}
inline constexpr const char* kQuorlEPFactory = "CreateObject_INTERFACE_RESOURCES";
