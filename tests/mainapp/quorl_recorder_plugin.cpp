// QuorlEPRecorder.so: the recording settings plug-in of quorl_recorder.h.
#include <initializer_list>
#include <new>

#include "quorl_recorder.h"

namespace {

// One state for the whole library, shared by all recorder objects and handed to the test by
// GetQuorlRecorderState. Each slot turns its arguments into text and appends a line through Add.
// Because the state is not part of an object, records stay readable after the object is deleted,
// including the one of the deletion.
QuorlRecorderState g_state;

using quorltest::Num;
using quorltest::Ptr;

class CQuorlEPRecorder final : public CQuorlEPBaseVirtual {
 public:
  CQuorlEPRecorder() { ++g_state.objects; }
  ~CQuorlEPRecorder() override {
    // The count drops before the record is written, so a test that finds "0 ~()" also finds the
    // object already gone from objects.
    --g_state.objects;
    Add(0, "~", "");
  }
  int CreatePages(ui::Window* pParent, CCorvanePoc* pDriver, __POC_PRINT_PARAM* pParam, const ui::Font* pFont,
                  int nLeft, int nTop, int nRight, int nBottom, CIniFile* pLanguage, int nMenuWidth,
                  int nItemHeight, int nPageWidth, int nPageHeight) override {
    return Add(1, "CreatePages",
               Ptr(pParent) + "," + Ptr(pDriver) + "," + Ptr(pParam) + "," + Ptr(pFont) + "," +
                   Ints({nLeft, nTop, nRight, nBottom}) + "," + Ptr(pLanguage) + "," +
                   Ints({nMenuWidth, nItemHeight, nPageWidth, nPageHeight}));
  }
  int RefreshPages() override { return Add(2, "RefreshPages", ""); }
  // The one slot with a result that does not return answer: it hands out the flag and resets it,
  // so a flag of 1 gives 1 and then 0.
  int TakeCalibrationChanged() override {
    Add(3, "TakeCalibrationChanged", "");
    const int flag = g_state.calibrationChanged;
    g_state.calibrationChanged = 0;
    return flag;
  }
  int QueryReserved(int n) override { return Add(4, "QueryReserved", std::to_string(n)); }
  int ShowMenu(int nTab) override { return Add(5, "ShowMenu", std::to_string(nTab)); }
  int SetHostCallback(HostCallback pfn, void* pContext) override {
    // Kept so that a test can call the host as a plug-in would, with the context that was
    // registered.
    g_state.callback = pfn;
    g_state.context = pContext;
    return Add(6, "SetHostCallback", Ptr(reinterpret_cast<const void*>(pfn)) + "," + Ptr(pContext));
  }
  int CheckEngineerPassword(const char* szExpected, __POC_PRINT_PARAM* pParam, const ui::Font* pFont,
                            CIniFile* pLanguage) override {
    // A null text is recorded as <null>, since building a std::string from a null pointer is
    // undefined.
    return Add(7, "CheckEngineerPassword",
               std::string(szExpected ? szExpected : "<null>") + "," + Ptr(pParam) + "," + Ptr(pFont) + "," +
                   Ptr(pLanguage));
  }
  int ShowAdvancedSettings(__POC_PRINT_PARAM* pParam, CCorvanePoc* pDriver, const ui::Font* pFont,
                           CIniFile* pLanguage) override {
    return Add(8, "ShowAdvancedSettings",
               Ptr(pParam) + "," + Ptr(pDriver) + "," + Ptr(pFont) + "," + Ptr(pLanguage));
  }
  // Add's answer is dropped in the void slots, so any result the view reports for them is made by
  // the binding.
  void SelectTask(__PRINT_TASK_INFO* pTask, int nRow, int nListCode) override {
    Add(9, "SelectTask", Ptr(pTask) + "," + Ints({nRow, nListCode}));
  }
  void SetTaskImageGeometry(double x, double y, double w, double h) override {
    Add(10, "SetTaskImageGeometry", Num(x) + "," + Num(y) + "," + Num(w) + "," + Num(h));
  }
  void NotifyTaskClicked(int n) override { Add(11, "NotifyTaskClicked", std::to_string(n)); }
  void SetXMarginWidth(double mm) override { Add(12, "SetXMarginWidth", Num(mm)); }
  int SetYMarginWidthEnable(int on) override { return Add(13, "SetYMarginWidthEnable", std::to_string(on)); }
  int SetYMarginWidth(double mm) override { return Add(14, "SetYMarginWidth", Num(mm)); }
  int SelectCloseNozzleOption(int n) override {
    return Add(15, "SelectCloseNozzleOption", std::to_string(n));
  }
  void SelectMedia(int n) override { Add(16, "SelectMedia", std::to_string(n)); }
  int SetWhiteInkRepeatCount(int n) override { return Add(17, "SetWhiteInkRepeatCount", std::to_string(n)); }
  int EnableEditing(int on) override { return Add(18, "EnableEditing", std::to_string(on)); }

 private:
  static std::string Ints(std::initializer_list<int> values) {
    std::string out;
    // The comma goes before every value but the first: {3, 2} becomes "3,2".
    for (const int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
  }
  static int Add(int slot, const char* name, const std::string& args) {
    // Yields lines such as "16 SelectMedia(1)". Calls(slot) relies on the space after the number:
    // the prefix "1 " does not match slot 16.
    g_state.calls.push_back(std::to_string(slot) + " " + name + "(" + args + ")");
    return g_state.answer;
  }
};

}  // namespace

// C linkage and default visibility let the test find the function by its plain name in the loaded
// library.
extern "C" __attribute__((visibility("default"))) QuorlRecorderState* GetQuorlRecorderState() {
  return &g_state;
}

// Answers 1 with a new object that the caller has to delete, or 0 when ppObject is null or the
// allocation fails; in the latter case *ppObject is null.
extern "C" __attribute__((visibility("default"))) int CreateObject_INTERFACE_RESOURCES(
    CQuorlEPBaseVirtual** ppObject) {
  if (ppObject == nullptr) return 0;
  *ppObject = new (std::nothrow) CQuorlEPRecorder();
  return *ppObject != nullptr ? 1 : 0;
}
