// CQuorlInterfaceProcVirtual: the settings library QuorlInterface.dll as the main program's settings
// view calls it, in the main program's slot order (slot 0 the destructor), and its factory
// CreateObject_QUORLINTERFACEPROCVIRTUAL. The settings plug-ins implement the same operations in their
// own order (settings/quorl_ep_base_virtual.h); the library in outside/quorlinterface/ maps one onto the
// other.
//
// Every operation is called on the UI thread; results are the slot's own (0 where the library has no
// operation of that meaning).
#pragma once

#include <cstdint>

#include "settings/quorl_ep_base_virtual.h"

class CQuorlInterfaceProcVirtual {
 public:
  virtual ~CQuorlInterfaceProcVirtual() = default;                            // slot 0
  virtual int SetHostCallback(HostCallback pfnCallback, void* pContext) = 0;  // slot 1
  // Slot 2: the pages as children of pParent inside the rectangle, with the four layout values.
  virtual int CreatePages(ui::Window* pParent, CCorvanePoc* pDriver, __POC_PRINT_PARAM* pParam,
                          const ui::Font* pFont, int nLeft, int nTop, int nRight, int nBottom,
                          CIniFile* pLanguage, int nMenuWidth, int nItemHeight, int nPageWidth,
                          int nPageHeight) = 0;
  virtual int RefreshPages() = 0;            // slot 3
  virtual int TakeCalibrationChanged() = 0;  // slot 4: non-zero once after a change, cleared
  virtual int ShowMenu(int nTab) = 0;        // slot 5: 0 task, 1 parameters, 2 heads, 3 special
  virtual int Reserved6() = 0;               // slot 6: never called
  virtual int CheckEngineerPassword(const char* szExpected, __POC_PRINT_PARAM* pParam, const ui::Font* pFont,
                                    CIniFile* pLanguage) = 0;  // slot 7
  virtual int ShowAdvancedSettings(__POC_PRINT_PARAM* pParam, CCorvanePoc* pDriver, const ui::Font* pFont,
                                   CIniFile* pLanguage) = 0;                                      // slot 8
  virtual int SelectTask(__PRINT_TASK_INFO* pTask, int nRow, int nListCode) = 0;                  // slot 9
  virtual int SetTaskImageGeometry(double dbX, double dbY, double dbWidth, double dbHeight) = 0;  // 10, mm
  virtual int NotifyTaskClicked(int nValue) = 0;                                                  // slot 11
  virtual int SetXMarginWidth(double dbMM) = 0;                                                   // slot 12
  virtual int SetYMarginWidthEnable(int bEnable) = 0;                                             // slot 13
  virtual int SetYMarginWidth(double dbMM) = 0;                                                   // slot 14
  virtual int SetParamChangeReady(int bReady) = 0;                                                // slot 15
  virtual int SelectCloseNozzleOption(int nOption) = 0;                                           // slot 16
  virtual int SelectMedia(int nIndex) = 0;                                                        // slot 17
  virtual int EnableEditing(std::uint32_t wEnable) = 0;  // slot 18: a 16-bit value in a full word
};

extern "C" {
typedef int (*PFN_CreateObject_QUORLINTERFACEPROCVIRTUAL)(CQuorlInterfaceProcVirtual** ppObject);
}
inline constexpr const char* kQuorlInterfaceFactory = "CreateObject_QUORLINTERFACEPROCVIRTUAL";
inline constexpr const char* kQuorlInterfaceLibrary = "QuorlInterface.dll";
