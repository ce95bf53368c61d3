// Fixture of the cleaning-tool suites: a program folder with a machine configuration, a headless
// application, and the main dialog opened on it; helpers that write sample programmes and drive the
// action editor by control id.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clean_programme_file.h"
#include "support/temp_program_folder.h"
#include "tools/Wystan/dialog_action.h"
#include "tools/Wystan/dialog_add.h"
#include "tools/Wystan/wystan_dlg.h"
#include "ui/headless.h"
#include "ui/ui.h"

namespace wystantest {

// One action whose distance (or wait time) names it.
inline __CLEAN_PRINT_CONFIG_STRUCT Marked(std::int32_t kind, std::int32_t marker, std::int32_t tag = 0) {
  __CLEAN_PRINT_CONFIG_STRUCT r{};
  r.nOutput = kind;
  r.nRunDistance = marker;
  r.dwWaitTime = static_cast<std::uint32_t>(marker);
  r.nSameID = tag;
  r.bMoveLenEditable = 1;
  SetCleanRemark(CleanKindRemark(r, kind), "动作" + std::to_string(marker));
  return r;
}

inline CCleanProgramme ProgrammeOf(std::vector<std::vector<__CLEAN_PRINT_CONFIG_STRUCT>> stages) {
  CCleanProgramme p;
  for (std::size_t s = 0; s < stages.size(); ++s) {
    p.nStageNum[s] = static_cast<std::int32_t>(stages[s].size());
    p.arrActions.insert(p.arrActions.end(), stages[s].begin(), stages[s].end());
  }
  return p;
}

class WystanTest : public ::testing::Test {
 protected:
  WystanTest() {
    folder.Write("Language/lgcfg.cfg", "[CONFIG_CFG]\nstrLanguage = chs\nstrName = Config.ini\n");
    SetHeads(16);
    std::filesystem::create_directories(folder / "config");
  }
  void TearDown() override { EXPECT_THAT(face.Failures(), ::testing::IsEmpty()); }

  void SetHeads(int heads) {
    folder.Write("Config.ini", "[PARAM_NOZZLE_HEAD]\nwUsableHeadNumber = " + std::to_string(heads) + "\n");
  }
  void SetEnglish() { folder.Write("Language/langCfg.ini", "[language]\nvalue = enu\n"); }

  // Writes the name lists and programmes (m, d, h) -> programme.
  struct Stored {
    int m, d, h;
    CCleanProgramme programme;
  };
  void WriteFile(const std::vector<std::string>& modes, const std::vector<std::string>& depths,
                 const std::vector<Stored>& programmes) {
    CIniFile ini;
    ini.SetFileName((folder / "config/chac.c").string());
    ini.Load(0);
    for (const Stored& s : programmes) WriteCleanProgramme(ini, s.m, s.d, s.h, s.programme);
    std::vector<__CLEAN_MODE> m;
    for (std::size_t i = 0; i < modes.size(); ++i) m.push_back({modes[i], static_cast<std::int32_t>(i)});
    std::vector<__CLEAN_DEPTH> d;
    for (std::size_t i = 0; i < depths.size(); ++i) d.push_back({depths[i], static_cast<std::int32_t>(i)});
    WriteCleanNameLists(ini, m, d);
    ASSERT_TRUE(ini.Save());
  }
  // The programme the file holds now.
  CCleanProgramme FileProgramme(int m, int d, int h) {
    CIniFile ini;
    ini.SetFileName((folder / "config/chac.c").string());
    ini.Load(0);
    CCleanProgramme p;
    ReadCleanProgramme(ini, m, d, h, CleanKeyReader::Tool, &p);
    return p;
  }
  static std::vector<std::int32_t> Markers(const CCleanProgramme& p) {
    std::vector<std::int32_t> out;
    for (const auto& r : p.arrActions) out.push_back(r.nRunDistance);
    return out;
  }

  void Open() {
    dlg = std::make_unique<CWystanDlg>();
    ASSERT_TRUE(dlg->Create(nullptr));
  }
  ui::ListView& List() { return *dlg->ActionPage().List(); }
  // Column c of every row of the action list.
  std::vector<std::string> Column(int c) {
    std::vector<std::string> out;
    for (int r = 0; r < List().GetItemCount(); ++r) out.push_back(List().GetItemText(r, c));
    return out;
  }

  // The next action editor runs `edit` on its dialog, then presses OK.
  void AnswerEditor(std::function<void(CDialogAction&)> edit, int button = ui::IDOK) {
    face.AnswerModal(
        [this, edit, button](ui::Dialog& d) {
          auto& action = static_cast<CDialogAction&>(d);
          if (edit) edit(action);
          face.Click(action, button);
        },
        "CDialogAction");
  }
  void AnswerName(std::string text) {
    face.AnswerModal(
        [this, text](ui::Dialog& d) {
          face.Retype(d, CDialogAdd::IDC_EDIT_NAME, text);
          face.Click(d, ui::IDOK);
        },
        "CDialogAdd");
  }

  testsupport::TempProgramFolder folder;
  ui::Application app;
  ui::Headless& face = *ui::Headless::Current();
  std::unique_ptr<CWystanDlg> dlg;
};

}  // namespace wystantest
