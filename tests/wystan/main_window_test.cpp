// The cleaning tool's main window driven by control id: a whole edit and save, the lists of modes and
// intensities with their programmes across a save, copy and paste, moves within a stage, shared
// values, heads and language.
#include <fstream>
#include <iterator>

#include "wystan_fixture.h"

namespace wystantest {
namespace {

using D = CWystanDlg;

// Builds a programme through the dialogs alone, then reads the saved file in two ways: as raw
// section headers for their order, and as a programme for the values.
TEST_F(WystanTest, WholeEditFromAnEmptyFolderIsSavedInFileOrder) {
  Open();
  EXPECT_EQ(face.TextOf(*dlg, D::IDC_HEAD), "喷头1");
  // Names and edits are queued before the click that needs them, because the click opens a modal
  // dialog and returns only after it has closed.
  AnswerName("普通清洗");
  face.Click(*dlg, D::IDC_MODE_ADD);
  AnswerName("强");
  face.Click(*dlg, D::IDC_DEPTH_ADD);
  ASSERT_EQ(dlg->Modes().size(), 1u);
  EXPECT_EQ(dlg->Modes()[0].nModeNum, 1);

  // Stage 1: a wait with its pump count, then a Y move, which goes to the end of the stage.
  AnswerEditor([this](CDialogAction& a) {
    face.Select(a, CDialogAction::IDC_KIND, CLEAN_ACTION_WAIT);
    ui::Window& page = *a.VisiblePage();
    face.Select(page, IDC_ACTION_POSITION, 1);
    face.Retype(page, 1036, "2500");
    face.Retype(page, 1075, "3");
    face.Retype(page, 1042, "抽墨");
  });
  face.Click(*dlg, D::IDC_ADD_ACTION);
  AnswerEditor([this](CDialogAction& a) {
    face.Select(a, CDialogAction::IDC_KIND, CLEAN_ACTION_MOTOR_Y);
    ui::Window& page = *a.VisiblePage();
    face.Retype(page, 1026, "40");
    face.Retype(page, 1027, "120");
    face.Click(page, 1030);  // Origin
  });
  face.Click(*dlg, D::IDC_ADD_ACTION);
  // Stage 4: a flash.
  face.Select(*dlg, D::IDC_STAGES, 3);
  AnswerEditor([this](CDialogAction& a) { face.Select(a, CDialogAction::IDC_KIND, CLEAN_ACTION_FLASH); });
  face.Click(*dlg, D::IDC_ADD_ACTION);
  // The first column is the action's index in the whole programme, counted from 0. Stage 1 already
  // holds two actions, so the only row of stage 4 shows 2.
  EXPECT_THAT(Column(0), ::testing::ElementsAre("2"));
  EXPECT_THAT(Column(1), ::testing::ElementsAre("闪喷"));

  face.Select(*dlg, D::IDC_STAGES, 0);
  // The first action is still on top: a new action is appended to its stage, not inserted before
  // it.
  EXPECT_THAT(Column(1), ::testing::ElementsAre("等待", "Y电机运动"));
  EXPECT_THAT(Column(2), ::testing::ElementsAre("是", "是"));
  EXPECT_THAT(Column(3), ::testing::ElementsAre("抽墨", ""));

  face.Click(*dlg, ui::IDOK);
  ASSERT_TRUE(dlg->IsVisible());  // saving keeps the dialog open

  CIniFile ini;
  ini.SetFileName((folder / "config/chac.c").string());
  ASSERT_TRUE(ini.Load(0));
  std::vector<std::string> headers;
  for (const std::string& line : ini.Lines()) {
    if (line.front() == '[') headers.push_back(line);
  }
  // Action sections are numbered mode, depth, head, then index in the programme. The stage does
  // not appear in the name, so the flash of stage 4 simply follows as 2.
  EXPECT_THAT(headers, ::testing::ElementsAre("[CLEANACTION_NUM_0_0_0]", "[CLEANACTION_0_0_0_0]",
                                              "[CLEANACTION_0_0_0_1]", "[CLEANACTION_0_0_0_2]",
                                              "[PARAMS_NUM]", "[CLEAN_MODE0]", "[CLEAN_DEPTH0]"));
  const CCleanProgramme p = FileProgramme(0, 0, 0);
  ASSERT_EQ(p.Total(), 3);
  // Stages exist only as counts over one flat array: 2 + 0 + 0 + 1 + 0 gives the total of 3, and
  // stage 4 starts at index 2.
  EXPECT_THAT(std::vector<std::int32_t>(p.nStageNum, p.nStageNum + 5), ::testing::ElementsAre(2, 0, 0, 1, 0));
  // The position chosen as entry 1 of the wait page is stored as tag 13.
  EXPECT_EQ(p.arrActions[0].nSameID, 13);
  EXPECT_EQ(p.arrActions[0].dwWaitTime, 2500u);
  EXPECT_EQ(p.arrActions[0].dwPumpInkTimes, 3u);
  EXPECT_EQ(p.arrActions[1].nOutput, CLEAN_ACTION_MOTOR_Y);
  EXPECT_EQ(p.arrActions[1].nRunDistance, 120);
  EXPECT_EQ(p.arrActions[1].nRunSpeed, 40);
  EXPECT_EQ(p.arrActions[1].nRunDir, 1);
  EXPECT_EQ(p.arrActions[2].nSameID, 15);
  EXPECT_EQ(p.arrActions[2].nFlashTime, 1000);
  EXPECT_EQ(ini.GetString("CLEAN_MODE0", "strCleanMode", ""), "普通清洗");
  // The default of -1 tells a missing key from a stored 0.
  EXPECT_EQ(ini.GetInt("PARAMS_NUM", "nCleanNameNum", -1), 0);
}

// Modes and intensities are addressed by position, so deleting one shifts those behind it. The
// test checks that each programme follows its entry to the new position, on screen before the save
// and in the file after it.
TEST_F(WystanTest, DeletedAndAddedEntriesKeepTheirOwnProgrammesAcrossASave) {
  std::vector<Stored> stored;
  // Each marker spells out where its programme came from: 212 is mode 2, depth 1, head 2. Wherever
  // it turns up later, its origin can be read off.
  for (int m = 0; m < 3; ++m) {
    for (int d = 0; d < 2; ++d) {
      for (int h = 0; h < 3; ++h)
        stored.push_back({m, d, h, ProgrammeOf({{Marked(0, 100 * m + 10 * d + h)}})});
    }
  }
  WriteFile({"A", "B", "C"}, {"normal", "strong"}, stored);
  Open();

  face.Select(*dlg, D::IDC_MODE, 1);
  face.Click(*dlg, D::IDC_MODE_DELETE);  // B goes, C moves to position 1
  face.Select(*dlg, D::IDC_DEPTH, 0);
  face.Click(*dlg, D::IDC_DEPTH_DELETE);  // strong moves to position 0
  AnswerName("D");
  face.Click(*dlg, D::IDC_MODE_ADD);
  // The class name limits this answer to the name dialog.
  face.AnswerModal(
      [this](ui::Dialog& d) {
        EXPECT_EQ(d.Text(), "清洗模式编辑");
        EXPECT_EQ(face.TextOf(d, CDialogAdd::IDC_EDIT_NAME), "A");
        face.Retype(d, CDialogAdd::IDC_EDIT_NAME, "A2");
        face.Click(d, ui::IDOK);
      },
      "CDialogAdd");
  face.Select(*dlg, D::IDC_MODE, 0);
  face.Click(*dlg, D::IDC_MODE_EDIT);

  ASSERT_EQ(dlg->Modes().size(), 3u);
  EXPECT_EQ(dlg->Modes()[1].strCleanMode, "C");
  // C takes the number of its new position, but D gets the count of the two remaining modes plus
  // one. nModeNum is therefore not a position and cannot be used as an index.
  EXPECT_EQ(dlg->Modes()[1].nModeNum, 1);
  EXPECT_EQ(dlg->Modes()[2].nModeNum, 3);  // old count + 1
  // Before the save the moved entries already show their own programmes, the new one none.
  face.Select(*dlg, D::IDC_MODE, 1);
  face.Select(*dlg, D::IDC_HEAD, 2);
  // C now sits at position 1 and strong at 0, yet the programme is the one stored under 2, 1, 2.
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(212));
  face.Select(*dlg, D::IDC_MODE, 2);
  EXPECT_EQ(dlg->Programme().Total(), 0);

  face.Click(*dlg, ui::IDOK);
  for (int h = 0; h < 3; ++h) {
    // Both surviving modes kept the programmes of strong, the former depth 1: A has 10 to 12 and C
    // has 210 to 212.
    EXPECT_THAT(Markers(FileProgramme(0, 0, h)), ::testing::ElementsAre(10 + h));
    EXPECT_THAT(Markers(FileProgramme(1, 0, h)), ::testing::ElementsAre(210 + h));
    EXPECT_EQ(FileProgramme(2, 0, h).Total(), 0) << "the new mode must not take C's old programmes";
  }
  // A second save with nothing moved leaves the programmes where they are.
  face.Click(*dlg, ui::IDOK);
  EXPECT_THAT(Markers(FileProgramme(1, 0, 1)), ::testing::ElementsAre(211));

  // Reopened, the tool reads what it saved.
  Open();
  ASSERT_EQ(dlg->Modes().size(), 3u);
  EXPECT_EQ(dlg->Modes()[0].strCleanMode, "A2");
  ASSERT_EQ(dlg->Depths().size(), 1u);
  EXPECT_EQ(dlg->Depths()[0].strCleanDepth, "strong");
}

TEST_F(WystanTest, CopyAndPasteCarryAProgrammeToAnotherSelection) {
  WriteFile({"A", "B"}, {"normal"},
            {{0, 0, 0, ProgrammeOf({{Marked(0, 1)}, {Marked(17, 2), Marked(18, 3)}})},
             {1, 0, 1, ProgrammeOf({{Marked(0, 9)}})}});
  Open();
  // With nothing copied, Paste must leave the current programme alone rather than empty it.
  face.Click(*dlg, D::IDC_PASTE);  // nothing copied yet
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(1, 2, 3));

  face.Click(*dlg, D::IDC_COPY);
  face.Select(*dlg, D::IDC_MODE, 1);
  face.Select(*dlg, D::IDC_HEAD, 1);
  // The target has an action of its own first, so the paste is seen to replace it and not to
  // append.
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(9));
  face.Click(*dlg, D::IDC_PASTE);
  // The stage split is copied along with the actions: stage 1 holds one action, so the rows of
  // stage 2 are 1 and 2.
  face.Select(*dlg, D::IDC_STAGES, 1);
  EXPECT_THAT(Column(0), ::testing::ElementsAre("1", "2"));
  face.Click(*dlg, ui::IDOK);

  const CCleanProgramme pasted = FileProgramme(1, 0, 1);
  EXPECT_THAT(Markers(pasted), ::testing::ElementsAre(1, 2, 3));
  EXPECT_THAT(std::vector<std::int32_t>(pasted.nStageNum, pasted.nStageNum + 5),
              ::testing::ElementsAre(1, 2, 0, 0, 0));
  // The source still has its programme after the save.
  EXPECT_THAT(Markers(FileProgramme(0, 0, 0)), ::testing::ElementsAre(1, 2, 3));

  // An empty programme pasted over another empties it once saved.
  face.Select(*dlg, D::IDC_HEAD, 2);
  face.Click(*dlg, D::IDC_COPY);
  face.Select(*dlg, D::IDC_HEAD, 1);
  face.Click(*dlg, D::IDC_PASTE);
  face.Click(*dlg, ui::IDOK);
  EXPECT_EQ(FileProgramme(1, 0, 1).Total(), 0);
}

// The stages hold 2, 3 and 1 actions side by side in one array. An unchecked move at the edge of a
// stage would swap with a neighbour from another stage, so the markers of all six are compared
// each time.
TEST_F(WystanTest, MovesStayInsideTheirStageAndSwitchingDropsEdits) {
  WriteFile(
      {"A", "B"}, {"normal"},
      {{0, 0, 0,
        ProgrammeOf(
            {{Marked(0, 1), Marked(0, 2)}, {Marked(0, 3), Marked(0, 4), Marked(0, 5)}, {Marked(0, 6)}})}});
  Open();
  face.Select(*dlg, D::IDC_STAGES, 1);
  EXPECT_THAT(Column(0), ::testing::ElementsAre("2", "3", "4"));

  face.ClickRow(*dlg, CPumpInkDlg::IDC_LIST, 0);
  // Marker 3 is first in its stage; going further up would trade places with marker 2 of stage 1.
  face.Click(*dlg, D::IDC_MOVE_UP);  // first row: only the selection
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(List().GetSelectionMark(), 0);

  // Swaps 3 and 4, and the selection follows the moved action, so repeated clicks keep moving the
  // same one.
  face.Click(*dlg, D::IDC_MOVE_DOWN);
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(1, 2, 4, 3, 5, 6));
  EXPECT_EQ(List().GetSelectionMark(), 1);
  // The first click brings 3 to the last row; the second must not swap it with 6 from the next
  // stage.
  face.Click(*dlg, D::IDC_MOVE_DOWN);
  face.Click(*dlg, D::IDC_MOVE_DOWN);  // last row: stays
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(1, 2, 4, 5, 3, 6));
  EXPECT_EQ(List().GetSelectionMark(), 2);
  EXPECT_EQ(List().GetItemState(2, ui::LVIS_SELECTED), ui::LVIS_SELECTED);
  // Two clicks bring the action back to the first row and the third has no effect, which restores
  // the original order.
  face.Click(*dlg, D::IDC_MOVE_UP);
  face.Click(*dlg, D::IDC_MOVE_UP);
  face.Click(*dlg, D::IDC_MOVE_UP);
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(1, 2, 3, 4, 5, 6));

  // Row 1 of this stage is index 3 of the programme, marker 4. The stage's count must drop from 3
  // to 2 as well, or the later stages would start at the wrong index.
  face.ClickRow(*dlg, CPumpInkDlg::IDC_LIST, 1);
  face.Click(*dlg, D::IDC_DELETE_ACTION);
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(1, 2, 3, 5, 6));
  EXPECT_EQ(dlg->Programme().nStageNum[1], 2);
  // Another selection and back: the unsaved delete is gone.
  face.Select(*dlg, D::IDC_MODE, 1);
  face.Select(*dlg, D::IDC_MODE, 0);
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(1, 2, 3, 4, 5, 6));
}

// Actions of the same kind and tag share their value, whatever stage they are in. The three X
// moves with tag 2 and the two waits with tag 13 are such groups; the X move with tag 3 shows that
// the kind alone is not enough.
TEST_F(WystanTest, EditingASharedValueChangesItEverywhereInTheProgramme) {
  WriteFile({"A"}, {"normal"},
            {{0, 0, 0,
              ProgrammeOf({{Marked(0, 10, 2), Marked(17, 500, 13)},
                           {Marked(0, 11, 2), Marked(0, 12, 3)},
                           {},
                           {},
                           {Marked(17, 600, 13), Marked(0, 13, 2)}})}});
  Open();
  face.ClickRow(*dlg, CPumpInkDlg::IDC_LIST, 0);
  AnswerEditor([this](CDialogAction& a) {
    ui::Window& page = *a.VisiblePage();
    EXPECT_EQ(face.TextOf(page, IDC_ACTION_POSITION), "移出刮片距离");
    face.Retype(page, 1027, "77");
  });
  face.Click(*dlg, D::IDC_EDIT_ACTION);
  // Markers 10, 11 and 13 became 77. 12 has tag 3 and the waits are another kind, so they stay.
  EXPECT_THAT(Markers(dlg->Programme()), ::testing::ElementsAre(77, 500, 77, 12, 600, 77));

  face.ClickRow(*dlg, CPumpInkDlg::IDC_LIST, 1);
  AnswerEditor([this](CDialogAction& a) {
    ui::Window& page = *a.VisiblePage();
    EXPECT_TRUE(page.Find(1075)->IsVisible());
    face.Retype(page, 1036, "900");
    face.Retype(page, 1075, "4");
  });
  face.Click(*dlg, D::IDC_EDIT_ACTION);
  // Index 4 is the wait in stage 5, which was never opened: it took both the time and the pump
  // count from the edit in stage 1.
  EXPECT_EQ(dlg->Programme().arrActions[4].dwWaitTime, 900u);
  EXPECT_EQ(dlg->Programme().arrActions[4].dwPumpInkTimes, 4u);

  // Cancel changes nothing, remark included.
  face.ClickRow(*dlg, CPumpInkDlg::IDC_LIST, 0);
  AnswerEditor([this](CDialogAction& a) { face.Retype(*a.VisiblePage(), 1037, "changed"); }, ui::IDCANCEL);
  face.Click(*dlg, D::IDC_EDIT_ACTION);
  // The remark still says 10 although the distance is now 77: it is text of its own and does not
  // follow the value.
  EXPECT_STREQ(dlg->Programme().arrActions[0].strRemarkMoto, "动作10");
}

// Head counts of 8, 16 and 32 give one, two and four heads, the last two with an extra entry for
// all of them. 24 is not among the known counts and leaves the list empty.
TEST_F(WystanTest, HeadListFollowsTheMachineAndLanguage) {
  struct Case {
    int heads;
    bool english;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {8, false, {"喷头"}},
      {16, true, {"Head1", "Head2", "All Heads"}},
      {32, false, {"喷头1", "喷头2", "喷头3", "喷头4", "四头"}},
      {24, false, {}},
  };
  for (const Case& c : cases) {
    // Head count and language are set before Open, so that the new window is built with them. The
    // folder is shared by the cases, so the language file of an earlier one has to be removed for
    // a Chinese case.
    SetHeads(c.heads);
    if (c.english)
      SetEnglish();
    else
      std::filesystem::remove(folder / "Language/langCfg.ini");
    Open();
    auto* box = dlg->Get<ui::ComboBox>(D::IDC_HEAD);
    std::vector<std::string> got;
    for (int i = 0; i < box->GetCount(); ++i) got.push_back(box->GetLBText(i));
    EXPECT_EQ(got, c.entries) << c.heads;
    EXPECT_EQ(dlg->Find(D::IDC_MODE_GROUP)->Text(), c.english ? "Select Clean Mode" : "请选择清洗模式")
        << c.heads;
    EXPECT_EQ(dlg->Get<ui::TabControl>(D::IDC_STAGES)->GetItemText(2), c.english ? "Scraping head" : "刮墨");
  }
  // With no head to choose the programme goes under head index -1.
  face.Click(*dlg, D::IDC_COPY);
  // A null edit accepts the new action unchanged.
  AnswerEditor(nullptr);
  face.Click(*dlg, D::IDC_ADD_ACTION);
  face.Click(*dlg, ui::IDOK);
  EXPECT_EQ(FileProgramme(0, 0, -1).Total(), 1);
}

// The stored count of 2000000000 is too large to be real. Only this programme is treated as
// damaged: the mode and the intensity load as usual, and a save must leave its count in the file
// as evidence instead of writing 0.
TEST_F(WystanTest, ADamagedProgrammeIsShownAsSuchAndLeftInTheFile) {
  folder.Write("config/chac.c",
               "[CLEANACTION_NUM_0_0_0]\nnCleanActionNum = 2000000000\n" +
                   std::string("[PARAMS_NUM]\nnCleanModeNum = 1\nnCleanDepthNum = 1\n") +
                   "[CLEAN_MODE0]\nstrCleanMode = A\n[CLEAN_DEPTH0]\nstrCleanDepth = normal\n");
  // Queued before Open, because the message appears while the window loads.
  face.AnswerMessageBox(ui::IDOK, "损坏");
  Open();
  EXPECT_EQ(dlg->Programme().Total(), 0);
  face.Click(*dlg, ui::IDOK);
  CIniFile ini;
  ini.SetFileName((folder / "config/chac.c").string());
  ASSERT_TRUE(ini.Load(0));
  EXPECT_EQ(ini.GetInt("CLEANACTION_NUM_0_0_0", "nCleanActionNum", 0), 2000000000);
}

// Here the mode list itself cannot be read, so a save would store an empty list over the modes in
// the file. Unlike with one damaged programme, the whole save is refused.
TEST_F(WystanTest, AWildModeCountIsReportedAndTheFileIsNotSaved) {
  const std::string file =
      "[PARAMS_NUM]\nnCleanModeNum = 2000000000\nnCleanDepthNum = 1\n"
      "[CLEAN_MODE0]\nstrCleanMode = A\n[CLEAN_DEPTH0]\nstrCleanDepth = normal\n";
  folder.Write("config/chac.c", file);
  face.AnswerMessageBox(ui::IDOK, "损坏");
  Open();
  EXPECT_EQ(dlg->Get<ui::ComboBox>(D::IDC_MODE)->GetCount(), 0);
  face.AnswerMessageBox(ui::IDOK, "未保存");
  face.Click(*dlg, ui::IDOK);
  // Read in binary, so the comparison covers every byte, line ends included.
  std::ifstream in(folder / "config/chac.c", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), file);
}

TEST_F(WystanTest, AFailedSaveIsReported) {
  Open();
  // Taken away only after loading, so the window opens normally and it is the write that fails.
  std::filesystem::remove_all(folder / "config");
  face.AnswerMessageBox(ui::IDOK, "保存失败");
  face.Click(*dlg, ui::IDOK);
  // Exactly one message: the failure is reported once, and loading gave none.
  EXPECT_EQ(face.MessageBoxes().size(), 1u);
}

}  // namespace
}  // namespace wystantest
