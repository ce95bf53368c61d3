// Shared fixture of the window-layer suites: a live application with the headless face, and a check
// that nothing was left unanswered or unmatched.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/headless.h"
#include "ui/ui.h"

namespace uitest {

// Gives each test its own application and fails the test if the face has recorded failures. The
// check runs in TearDown, while the application still exists, so a derived TearDown has to call
// this one.
class UiTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_THAT(face.Failures(), ::testing::IsEmpty()); }

  ui::Application app;
  // Must stay declared after app: members are initialised in declaration order, and the headless
  // face is looked up once the application has been built.
  ui::Headless& face = *ui::Headless::Current();
};

inline const char* NotifyName(ui::Notify n) {
  // Without a default label, compilers can warn when an enumerator is missing here; a value
  // outside the list gives "?".
  switch (n) {
    case ui::Notify::Clicked:
      return "Clicked";
    case ui::Notify::DoubleClicked:
      return "DoubleClicked";
    case ui::Notify::SetFocus:
      return "SetFocus";
    case ui::Notify::KillFocus:
      return "KillFocus";
    case ui::Notify::Change:
      return "Change";
    case ui::Notify::Update:
      return "Update";
    case ui::Notify::MaxText:
      return "MaxText";
    case ui::Notify::SelChange:
      return "SelChange";
    case ui::Notify::SelChanging:
      return "SelChanging";
    case ui::Notify::EditChange:
      return "EditChange";
    case ui::Notify::DropDown:
      return "DropDown";
    case ui::Notify::CloseUp:
      return "CloseUp";
    case ui::Notify::ItemChanged:
      return "ItemChanged";
    case ui::Notify::ItemClick:
      return "ItemClick";
    case ui::Notify::ItemDoubleClick:
      return "ItemDoubleClick";
    case ui::Notify::ItemRightClick:
      return "ItemRightClick";
    case ui::Notify::ColumnClick:
      return "ColumnClick";
    case ui::Notify::HeaderChanging:
      return "HeaderChanging";
    case ui::Notify::Scroll:
      return "Scroll";
    case ui::Notify::DeltaPos:
      return "DeltaPos";
  }
  return "?";
}

// Records every notification a parent gets from control `id`, as "Name" (focus changes left out).
inline void RecordAll(ui::Window& parent, int id, std::vector<std::string>& log) {
  // Walks the codes by number from 0, so it counts on DeltaPos being the last enumerator; a code
  // placed after it would go unrecorded. The handlers keep a reference to log, which must outlive
  // them.
  for (int c = 0; c <= static_cast<int>(ui::Notify::DeltaPos); ++c) {
    const auto code = static_cast<ui::Notify>(c);
    if (code == ui::Notify::SetFocus || code == ui::Notify::KillFocus) continue;
    parent.BindNotify(id, code, [&log](ui::Notification& n) {
      std::string s = NotifyName(n.code);
      // Scroll entries also carry their code, as in "Scroll:5".
      if (n.code == ui::Notify::Scroll) s += ":" + std::to_string(n.scrollCode);
      log.push_back(s);
    });
  }
}

}  // namespace uitest
