// Per-module text lookup: a module's source answers, the built-in text stands in otherwise.
#include <map>

#include "ui_fixture.h"

namespace {

using uitest::UiTest;

class Texts : public UiTest {
 protected:
  // The source installed by the test captures a local map by reference, and that map is gone once
  // the test body ends, so the source is cleared here.
  void TearDown() override {
    ui::SetTextSource("Lumvex", nullptr);
    UiTest::TearDown();
  }
};

TEST_F(Texts, ModuleSourceOrBuiltInDefault) {
  std::map<std::string, std::string> file{{"TASK_ITEM_TOOL/IDC_BTN_PRINT", "Print"}};
  // The map key is section, slash, key. "TASK_ITEM_TOOL/IDC_BTN_STOP" is not in it, so the source
  // returns nullopt and the built-in text is used.
  ui::SetTextSource("Lumvex",
                    [&](std::string_view section, std::string_view key) -> std::optional<std::string> {
                      auto it = file.find(std::string(section) + "/" + std::string(key));
                      if (it == file.end()) return std::nullopt;
                      return it->second;
                    });
  EXPECT_EQ(ui::Text("Lumvex", "TASK_ITEM_TOOL", "IDC_BTN_PRINT", "打印"), "Print");
  EXPECT_EQ(ui::Text("Lumvex", "TASK_ITEM_TOOL", "IDC_BTN_STOP", "停止"), "停止");
  EXPECT_EQ(ui::Text("Wystan", "TASK_ITEM_TOOL", "IDC_BTN_PRINT", "打印"), "打印");  // another module's texts

  ui::Dialog dlg("默认");
  dlg.Create(nullptr);
  dlg.Add<ui::Button>(10, ui::Rect{});
  // Added after the source was installed: the lambda looks in the live map, so it finds them.
  file["DLG/caption"] = "Settings";
  file["DLG/IDC_OK"] = "Done";
  // Id 0 addresses the dialog's own caption; id 99 matches no control here.
  ui::ApplyTexts(dlg, "Lumvex", "DLG",
                 {{0, "caption", "设置"}, {10, "IDC_OK", "确定"}, {99, "IDC_GONE", "x"}});
  EXPECT_EQ(dlg.Text(), "Settings");
  EXPECT_EQ(dlg.GetItemText(10), "Done");
}

}  // namespace
