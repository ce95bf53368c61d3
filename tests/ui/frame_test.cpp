// Frames: command routing with update handlers at idle, accelerators, bars, posted keys, mouse.
#include "ui_fixture.h"

namespace {

using uitest::UiTest;

constexpr int kRibbon = 59398, kStatus = 59393;
constexpr int kPrint = 35000, kStop = 35001, kPause = 35002, kOpen = 32778, kMoveLeft = 35005;
// kFlash to kWidth must stay consecutive, because OnCreate binds them as one range. kLink and kInk
// lie outside it.
constexpr int kFlash = 36000, kSpeed = 36001, kWidth = 36002, kLink = 36003, kInk = 36004;

// A small print program driven by one number. Command handlers change status, update handlers read
// it at idle to enable and relabel the buttons, and the tests read back what was recorded in
// commands and moves.
class MainFrame : public ui::Frame {
 public:
  MainFrame() : Frame("Main") {}
  int status = 1;  // 1 ready, 2 printing, 3 paused
  std::vector<int> commands;
  std::vector<std::string> moves;
  ui::CommandBar* ribbon = nullptr;
  ui::StatusBar* bar = nullptr;
  ui::View view;

  bool OnCreate() override {
    // The flag chooses the edge: false docks the ribbon at the top, true docks the status bar at
    // the bottom.
    ribbon = &AddBar<ui::CommandBar>(kRibbon, false);
    // Two strips of 18 pictures, 16 and 32 pixels wide, so picture indexes run from 0 to 17. The
    // highest one used is 16, for the "Continue" state.
    auto& cat = ribbon->AddCategory("", ui::Image(16 * 18, 16), 16, ui::Image(32 * 18, 32), 32);
    // Naming std::tuple in the first entry fixes the element type and the other entries convert to
    // it. The one picture index serves both strips, and each button gets a panel of its own.
    for (auto [id, text, pic] : {std::tuple{kOpen, "File", 0},
                                 {kPrint, "Print", 1},
                                 {kStop, "Stop", 2},
                                 {kPause, "Pause", 3},
                                 {kMoveLeft, "Left", 7}})
      ribbon->AddButton(ribbon->AddPanel(cat, ""), id, text, pic, pic);
    bar = &AddBar<ui::StatusBar>(kStatus, true);
    bar->AddPane(
        {.id = kLink, .kind = ui::PaneKind::Label, .text = "offline", .textColor = ui::Color{255, 0, 0}});
    bar->AddPane({.id = kFlash, .kind = ui::PaneKind::CheckBox, .text = "Flash"});
    bar->AddPane({.id = kSpeed, .kind = ui::PaneKind::DropList, .items = {"low", "high"}, .selection = 0});
    bar->AddPane({.id = kWidth, .kind = ui::PaneKind::LabeledEdit, .label = "Width"});
    bar->AddPane({.id = kInk,
                  .kind = ui::PaneKind::Custom,
                  .width = 10,
                  .right = true,
                  .draw = [](ui::Canvas& c, const ui::Rect& r, ui::Pane&) {
                    c.FillRect(r, ui::Color{0, 174, 239});
                  }});
    SetClient(view);
    // The client setting decides the layout, the active view decides who is asked first for a
    // command. They are separate, so a test can clear the second without moving the window.
    SetActiveView(&view);
    SetAccelerators({{'P', ui::kCtrl, kPrint}, {ui::VK_DELETE, ui::kCtrl, kStop}, {'O', ui::kCtrl, kOpen}});

    BindCommand(kOpen, [this] { commands.push_back(kOpen); });
    // Handlers append to the log before they change status, so commands shows the order in which
    // they ran.
    BindCommand(kPrint, [this] { commands.push_back(kPrint), status = 2; });
    BindUpdate(kPrint, [this](ui::CommandUpdate& u) { u.Enable(status == 1); });
    BindCommand(kStop, [this] { commands.push_back(kStop), status = 1; });
    BindUpdate(kStop, [this](ui::CommandUpdate& u) { u.Enable(status == 2 || status == 3); });
    // Switches between 2 and 3. From status 1 it would also give 3, but the update handler
    // disables the command there.
    BindCommand(kPause, [this] { commands.push_back(kPause), status = status == 3 ? 2 : 3; });
    BindUpdate(kPause, [this](ui::CommandUpdate& u) {
      u.Enable(status == 2 || status == 3);
      u.SetText(status == 3 ? "Continue" : "Pause");
      u.SetImage(status == 3 ? 16 : 3);
    });
    BindCommandRange(kFlash, kWidth, [this](int id) { commands.push_back(id); });
    // The pane is created with the text "offline". Status is 1, 2 or 3 in this class, so the first
    // idle pass turns it into "online".
    BindUpdate(kLink, [this](ui::CommandUpdate& u) { u.SetText(status ? "online" : "offline"); });
    // Held buttons: the press starts a move before the bar sees it; the command on release stops it.
    BindPreTranslate([this](const ui::Message& m) {
      if (m.type == ui::MessageType::MouseDown && m.target == ribbon && ribbon->HitTest(m.point) == kMoveLeft)
        moves.push_back("start");
      // False lets the press go on to the ribbon, which needs it to send the command on release.
      return false;
    });
    BindCommand(kMoveLeft, [this] { moves.push_back("stop"); });
    return true;
  }
};

class Frames : public UiTest {
 protected:
  void SetUp() override {
    frame.Create();
    // The enabled flags are set by the update handlers at idle. Without this pass Stop would not
    // yet be disabled when a test begins.
    face.Pump();
  }
  // As a member of the derived fixture, the frame is destroyed before the app and face that UiTest
  // provides.
  MainFrame frame;
};

TEST_F(Frames, UpdateHandlersRunAtIdleAndDisabledCommandsAreNotSent) {
  EXPECT_TRUE(frame.ribbon->FindById(kPrint)->enabled);
  EXPECT_FALSE(frame.ribbon->FindById(kStop)->enabled);
  EXPECT_FALSE(ui::input::ClickCommand(*frame.ribbon, kStop));
  EXPECT_TRUE(ui::input::ClickCommand(*frame.ribbon, kPrint));
  // Status is 2 now, but the buttons learn of it at the next idle pass.
  face.Pump();
  EXPECT_FALSE(frame.ribbon->FindById(kPrint)->enabled);
  face.Key(frame.view, 0, 'P', ui::kCtrl);  // the accelerator of a disabled command sends nothing
  ui::input::ClickCommand(*frame.ribbon, kPause);
  face.Pump();
  const ui::CommandItem* pause = frame.ribbon->FindById(kPause);
  EXPECT_EQ(pause->text, "Continue");
  // A single SetImage call changes the index for both picture sizes.
  EXPECT_EQ(pause->smallImage, 16);
  EXPECT_EQ(pause->largeImage, 16);
  face.Key(frame.view, 0, ui::VK_DELETE, ui::kCtrl);
  face.Key(frame.view, 0, 'O', ui::kCtrl);
  // Status went 1, 2, 3 and back to 1. kPrint appears once, from the click, because Ctrl+P came
  // while it was disabled.
  EXPECT_EQ(frame.commands, (std::vector<int>{kPrint, kPause, kStop, kOpen}));
  EXPECT_EQ(frame.bar->FindPane(kLink)->text, "online");
}

TEST_F(Frames, ActiveViewGetsCommandsFirst) {
  std::vector<std::string> got;
  // While the view is active its handler ends the routing and the frame's own kOpen handler does
  // not run. With no active view the same command reaches the frame.
  frame.view.BindCommand(kOpen, [&] { got.push_back("view"); });
  EXPECT_TRUE(ui::input::Command(frame, kOpen));
  frame.SetActiveView(nullptr);
  EXPECT_TRUE(ui::input::Command(frame, kOpen));
  EXPECT_EQ(got, std::vector<std::string>{"view"});
  EXPECT_EQ(frame.commands, std::vector<int>{kOpen});
  EXPECT_FALSE(ui::input::Command(frame, 12345));  // nobody handles it: disabled
}

TEST_F(Frames, StatusPanesOfEachKindSendTheirCommands) {
  EXPECT_TRUE(ui::input::ClickPane(*frame.bar, kFlash));
  EXPECT_EQ(frame.bar->FindPane(kFlash)->checked, 1);
  EXPECT_TRUE(ui::input::SelectPaneItem(*frame.bar, kSpeed, 1));
  // An edit's typing is no command; its commit (Enter, leaving it) is one.
  EXPECT_TRUE(ui::input::TypePane(*frame.bar, kWidth, "7"));
  // Typing appends, so "7" and then "5" give "75", still without a command.
  EXPECT_TRUE(ui::input::TypePane(*frame.bar, kWidth, "5"));
  EXPECT_EQ(frame.bar->FindPane(kWidth)->editText, "75");
  EXPECT_EQ(frame.commands, (std::vector<int>{kFlash, kSpeed}));
  EXPECT_TRUE(ui::input::CommitPane(*frame.bar, kWidth));
  EXPECT_FALSE(ui::input::CommitPane(*frame.bar, kSpeed));  // only edits commit
  EXPECT_FALSE(ui::input::ClickPane(*frame.bar, kLink));    // a label is no button
  EXPECT_EQ(frame.commands, (std::vector<int>{kFlash, kSpeed, kWidth}));
  // The right group sits at the right end; the custom pane draws itself.
  const ui::Rect ink = *frame.bar->PaneRect(kInk);
  // Pane rectangles are relative to the bar, so the right end equals the bar's width rather than a
  // position in the frame.
  EXPECT_EQ(ink.right, frame.bar->WindowRect().Width());
  const ui::Image img = ui::Headless::Render(*frame.bar);
  EXPECT_EQ(img.Pixel(ink.left + 2, 5), (ui::Color{0, 174, 239}));
}

TEST_F(Frames, MovesHighlightTheButtonUnderThePointer) {
  const ui::Rect print = *frame.ribbon->ItemRect(kPrint);
  ui::input::Mouse(*frame.ribbon, ui::MessageType::MouseMove, ui::MouseButton::Left,
                   {print.left + 3, print.top + 3});
  EXPECT_EQ(frame.ribbon->Highlighted(), kPrint);
  // The tab row above the buttons and the caption row below them hold none.
  for (const ui::Point off :
       {ui::Point{print.left + 3, 0}, ui::Point{print.left + 3, frame.ribbon->CaptionRowRect().top}}) {
    // Hovering the button again first makes each pass start highlighted, so the 0 proves that the
    // move cleared it.
    ui::input::Mouse(*frame.ribbon, ui::MessageType::MouseMove, ui::MouseButton::Left, print.TopLeft());
    ui::input::Mouse(*frame.ribbon, ui::MessageType::MouseMove, ui::MouseButton::Left, off);
    EXPECT_EQ(frame.ribbon->Highlighted(), 0);
  }
}

TEST_F(Frames, PanesWithoutAWidthFitTheirTextsAndListsKeepItemData) {
  auto& bar = *frame.bar;
  bar.AddPane({.id = 36010, .kind = ui::PaneKind::Label, .text = "Speed", .width = 0});
  bar.AddPane(
      {.id = 36011, .kind = ui::PaneKind::LabeledEdit, .label = "Margin:", .width = 0, .editWidth = 50});
  bar.AddPane({.id = 36012, .kind = ui::PaneKind::DropList, .width = 58, .items = {"off", "on"}});
  const ui::Font& font = bar.GetFont();
  // Width 0 asks for a fitted pane: the text's width plus 8 for a label.
  EXPECT_EQ(bar.PaneRect(36010)->Width(), ui::MeasureText(font, "Speed").cx + 8);
  const ui::Rect edit = *bar.PaneRect(36011);
  // A fitted labelled edit is the label, a gap of 4 and the edit's own 50.
  EXPECT_EQ(edit.Width(), ui::MeasureText(font, "Margin:").cx + 4 + 50);
  // The edit takes the last 50 pixels of the pane and is inset by 2 at the top and bottom.
  EXPECT_EQ(*bar.EditRect(36011), (ui::Rect{edit.right - 50, edit.top + 2, edit.right, edit.bottom - 2}));
  // A drop list's given width covers the text part, and the button's width is added to it.
  EXPECT_EQ(bar.PaneRect(36012)->Width(), 58 + ui::StatusBar::kDropButtonWidth);
  bar.SetItemData(36012, 1, 7);
  bar.SetItemData(36012, 2, 9);  // no such item
  // An item without data reads as 0, and so does an index past the end. The value stored for item
  // 2 above was dropped.
  EXPECT_EQ(bar.ItemData(36012, 0), 0);
  EXPECT_EQ(bar.ItemData(36012, 1), 7);
  EXPECT_EQ(bar.ItemData(36012, 2), 0);
}

TEST_F(Frames, LayoutDocksBarsAroundTheClient) {
  const ui::Rect r = frame.WindowRect();
  EXPECT_EQ(frame.ribbon->WindowRect().top, 0);
  // Bars are placed in the frame's own coordinates, hence the comparison with its height.
  EXPECT_EQ(frame.bar->WindowRect().bottom, r.Height());
  EXPECT_EQ(frame.view.WindowRect().top, frame.ribbon->WindowRect().bottom);
  EXPECT_EQ(frame.view.WindowRect().bottom, frame.bar->WindowRect().top);
  // Moving the frame lays the bars out again without a further call.
  frame.Move(ui::Rect{0, 0, 800, 600});
  EXPECT_EQ(frame.bar->WindowRect().bottom, 600);
}

TEST_F(Frames, MouseOnAHeldButtonReachesTheFrameFirst) {
  const ui::Rect left = *frame.ribbon->ItemRect(kMoveLeft);
  const ui::Point p{left.left + 5, left.top + 5};
  // A press without a hover before it: the frame already sees the button highlighted.
  int seen = -1;
  // Takes the place of the handler bound in OnCreate. If both ran, one press would record "start"
  // twice.
  frame.BindPreTranslate([&](const ui::Message& m) {
    if (m.type == ui::MessageType::MouseDown) seen = frame.ribbon->Highlighted();
    if (m.type == ui::MessageType::MouseDown && frame.ribbon->Highlighted() == kMoveLeft)
      frame.moves.push_back("start");
    return false;
  });
  ui::input::Mouse(*frame.ribbon, ui::MessageType::MouseDown, ui::MouseButton::Left, p);
  EXPECT_EQ(seen, kMoveLeft);
  EXPECT_EQ(frame.moves, std::vector<std::string>{"start"});
  // The release sends kMoveLeft, whose command handler records "stop".
  ui::input::Mouse(*frame.ribbon, ui::MessageType::MouseUp, ui::MouseButton::Left, p);
  EXPECT_EQ(frame.moves, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(Frames, PageKeysPostedToTheMainWindowArriveUnchanged) {
  app.SetMainWindow(&frame);
  std::vector<std::tuple<ui::MessageType, int, unsigned>> keys;
  frame.BindKey([&](const ui::Message& m) {
    keys.push_back({m.type, m.key, m.mods});
    return true;
  });
  ui::Dialog page("page");
  page.Create(&frame.view, ui::Rect{0, 0, 200, 100});
  auto& list = page.Add<ui::ListView>(1, ui::Rect{0, 0, 200, 100});
  // The list's filter sees the key before the list does. It posts page keys to the main window and
  // returns true, so the list does not act on them; other keys pass.
  list.BindPreTranslate([&](const ui::Message& m) {
    if (m.key != ui::VK_PRIOR && m.key != ui::VK_NEXT) return false;
    ui::Message copy = m;
    app.MainWindow()->PostMessage(copy);
    return true;
  });
  // One call sends a press and a release, and both go through the filter. They have reached the
  // frame when the call returns, so no Pump is needed.
  face.Key(page, 1, ui::VK_NEXT, ui::kShift);
  EXPECT_EQ(keys, (std::vector<std::tuple<ui::MessageType, int, unsigned>>{
                      {ui::MessageType::KeyDown, ui::VK_NEXT, ui::kShift},
                      {ui::MessageType::KeyUp, ui::VK_NEXT, ui::kShift}}));
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(Frames, CursorFollowsTheWindowUnderTheMouse) {
  auto& edit = frame.view.Add<ui::Edit>(5, ui::Rect{0, 0, 50, 20});
  ui::input::Mouse(edit, ui::MessageType::MouseMove, ui::MouseButton::Left, {3, 3});
  EXPECT_EQ(face.ShownCursor(), ui::Cursor::IBeam);
  {
    // The wait cursor lasts as long as this object; leaving the block brings back the one for the
    // window under the mouse.
    ui::WaitCursor wait;
    EXPECT_EQ(face.ShownCursor(), ui::Cursor::Wait);
  }
  EXPECT_EQ(face.ShownCursor(), ui::Cursor::IBeam);
}

TEST_F(Frames, ClosingTheMainWindowEndsTheLoop) {
  app.SetMainWindow(&frame);
  // Queued before Run, so the close happens inside the loop and ends it.
  app.Post([&] { ui::input::Close(frame); });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(app.QuitRequested());
  EXPECT_FALSE(frame.IsCreated());
}

TEST_F(Frames, SplitterLaysOutItsPanes) {
  // The width is 150 for the first column, 4 for the bar and 250 for the second.
  auto& split = frame.view.Add<ui::Splitter>(9, ui::Rect{0, 0, 404, 300});
  split.CreateStatic(1, 2);
  // Column 0 wants 150 pixels and accepts no less than 50, so the drag to 20 below stops at 50.
  split.SetColumnInfo(0, 150, 50);
  auto& a = split.SetPane(0, 0, std::make_unique<ui::View>());
  auto& b = split.SetPane(0, 1, std::make_unique<ui::View>());
  EXPECT_EQ(a.WindowRect(), (ui::Rect{0, 0, 150, 300}));
  EXPECT_EQ(b.WindowRect(), (ui::Rect{154, 0, 404, 300}));
  split.UserDragColumnBar(0, 20);  // not below the minimum
  EXPECT_EQ(a.WindowRect().Width(), 50);
  EXPECT_EQ(split.GetPane(0, 1), &b);
}

}  // namespace
