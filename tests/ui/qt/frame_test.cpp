// A frame on the Qt face: ribbon buttons, status panes and menu commands reach the frame's handlers,
// update handlers decide what the widgets offer, the pointer's moves over the ribbon reach the model,
// and the status bar's live widgets sit where the model lays its panes out.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolButton>

#include "qt_fixture.h"

namespace {

QRect QR(const ui::Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

enum : int { IDR_RIBBON = 100, IDR_STATUS, ID_PRINT = 200, ID_STOP, ID_AUTO, ID_EXIT, ID_WIDTH, ID_SPEED };

class MainFrame : public ui::Frame {
 public:
  MainFrame() : Frame("Printer", {640, 400}) {}
  bool OnCreate() override {
    auto& ribbon = AddBar<ui::CommandBar>(IDR_RIBBON, false);
    auto& cat = ribbon.AddCategory("Home");
    auto& panel = ribbon.AddPanel(cat, "Job");
    ribbon.AddButton(panel, ID_PRINT, "Print");
    ribbon.AddButton(panel, ID_STOP, "Stop");
    auto& status = AddBar<ui::StatusBar>(IDR_STATUS, true);
    status.AddPane({.id = ID_AUTO, .kind = ui::PaneKind::CheckBox, .text = "Auto", .width = 80});
    status.AddPane({.id = 1, .kind = ui::PaneKind::Text, .text = "Ready", .width = 120});
    status.AddPane({.id = ID_WIDTH,
                    .kind = ui::PaneKind::LabeledEdit,
                    .label = "Width:",
                    .width = 0,
                    .editText = "7",
                    .editWidth = 50});
    status.AddPane({.id = ID_SPEED,
                    .kind = ui::PaneKind::DropList,
                    .width = 58,
                    .items = {"slow", "fast"},
                    .selection = 1});
    auto& splitter = Add<ui::Splitter>(5, ui::Rect{});
    splitter.CreateStatic(1, 2);
    splitter.SetPane(0, 0, std::make_unique<ui::View>());
    splitter.SetPane(0, 1, std::make_unique<ui::View>());
    SetClient(splitter);
    ui::Menu file;
    file.AddItem(ID_PRINT, "&Print");
    file.AddItem(ID_EXIT, "E&xit");
    ui::Menu bar;
    bar.AddPopup("&File", file);
    SetMenu(bar);
    BindCommand(ID_PRINT, [this] {
      log.push_back("print");
      printing = true;
    });
    BindCommand(ID_STOP, [this] {
      log.push_back("stop");
      printing = false;
    });
    BindCommand(ID_AUTO, [this] { log.push_back("auto"); });
    BindUpdate(ID_STOP, [this](ui::CommandUpdate& u) { u.Enable(printing); });
    return true;
  }
  std::vector<std::string> log;
  bool printing = false;
};

TEST(QtFrame, BarsAndMenuReachTheFrameAndFollowUpdateHandlers) {
  qttest::QtApp qt;
  MainFrame frame;
  ASSERT_TRUE(frame.Create());
  qt.face->ProcessEvents(20);
  QWidget* ribbon = qttest::WidgetAs<QWidget>(frame, IDR_RIBBON);
  ASSERT_NE(ribbon, nullptr);
  auto* print = ribbon->findChild<QToolButton*>(QString::number(ID_PRINT));
  auto* stop = ribbon->findChild<QToolButton*>(QString::number(ID_STOP));
  ASSERT_TRUE(print && stop);
  EXPECT_EQ(print->text(), "Print");
  EXPECT_FALSE(stop->isEnabled());  // its update handler says so
  QTest::mouseClick(print, Qt::LeftButton);
  qt.face->ProcessEvents(5);
  EXPECT_TRUE(stop->isEnabled());
  QTest::mouseClick(stop, Qt::LeftButton);

  auto* autoPane = qttest::WidgetAs<QWidget>(frame, IDR_STATUS)->findChild<QCheckBox*>("check");
  ASSERT_NE(autoPane, nullptr);
  QTest::mouseClick(autoPane, Qt::LeftButton, {}, QPoint(6, autoPane->height() / 2));
  EXPECT_EQ(frame.Get<ui::StatusBar>(IDR_STATUS)->FindPane(ID_AUTO)->checked, 1);

  auto* menuBar = ui::qt::WidgetOf(frame)->window()->findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  QMenu* fileMenu = menuBar->actions().at(0)->menu();
  ASSERT_NE(fileMenu, nullptr);
  fileMenu->actions().at(0)->trigger();
  qt.face->ProcessEvents();
  EXPECT_EQ(frame.log, (std::vector<std::string>{"print", "stop", "auto", "print"}));

  // The pointer over a button highlights it in the model; off the buttons nothing is highlighted.
  auto& bar = *frame.Get<ui::CommandBar>(IDR_RIBBON);
  QTest::mouseMove(print, QPoint(print->width() / 2, print->height() / 2));
  qt.face->ProcessEvents(5);
  EXPECT_EQ(bar.Highlighted(), ID_PRINT);
  QTest::mouseMove(ribbon, QPoint(ribbon->width() - 5, 5));
  qt.face->ProcessEvents(5);
  EXPECT_EQ(bar.Highlighted(), 0);
  EXPECT_EQ(print->geometry(), QR(*bar.ItemRect(ID_PRINT)));

  // The edit's field lies right of its painted label, the list where the model puts it.
  auto& sb = *frame.Get<ui::StatusBar>(IDR_STATUS);
  QWidget* statusWidget = qttest::WidgetAs<QWidget>(frame, IDR_STATUS);
  auto* edit = statusWidget->findChild<QLineEdit*>("edit");
  auto* list = statusWidget->findChild<QComboBox*>("list");
  ASSERT_TRUE(edit && list);
  EXPECT_EQ(edit->text(), "7");
  EXPECT_EQ(edit->parentWidget()->geometry(), QR(*sb.EditRect(ID_WIDTH)));
  EXPECT_EQ(edit->width(), 50);
  EXPECT_EQ(list->currentText(), "fast");
  EXPECT_EQ(list->parentWidget()->geometry().left(), sb.PaneRect(ID_SPEED)->left + 1);

  // The splitter's panes sit side by side in the client area between the bars.
  ui::Window* left = frame.Get<ui::Splitter>(5)->GetPane(0, 0);
  ui::Window* right = frame.Get<ui::Splitter>(5)->GetPane(0, 1);
  EXPECT_LT(ui::qt::WidgetOf(*left)->geometry().right(), ui::qt::WidgetOf(*right)->geometry().left());
  EXPECT_GT(ui::qt::WidgetOf(*frame.Get<ui::Splitter>(5))->geometry().top(), 0);
}

// What the frame's own handling needs of this face: a press on a ribbon button reaches the frame as a
// mouse down over it before the release sends the command; a held key gives one key up however often
// it repeats; Ctrl keys reach the frame from a text field and from a status-bar edit, and an
// accelerator they hit is not the field's too; an edit pane's command goes at its commit only.
TEST(QtFrame, HeldButtonsHeldKeysAndFieldsReachTheFrame) {
  qttest::QtApp qt;
  MainFrame frame;
  ASSERT_TRUE(frame.Create());
  auto& bar = *frame.Get<ui::CommandBar>(IDR_RIBBON);
  auto& sb = *frame.Get<ui::StatusBar>(IDR_STATUS);
  ui::Window& view = *frame.Get<ui::Splitter>(5)->GetPane(0, 0);
  auto& field = view.Add<ui::Edit>(30, ui::Rect{10, 10, 150, 34});
  std::vector<std::string> seen;
  frame.BindPreTranslate([&](const ui::Message& m) {
    if (m.type == ui::MessageType::MouseDown)
      seen.push_back("down over " + std::to_string(bar.Highlighted()));
    if (m.type == ui::MessageType::KeyDown)
      seen.push_back("key " + std::to_string(m.key) + (m.repeat ? " again" : ""));
    if (m.type == ui::MessageType::KeyUp) seen.push_back("up " + std::to_string(m.key));
    return false;
  });
  frame.SetAccelerators({{'Z', ui::kCtrl, ID_PRINT}});
  frame.BindCommand(ID_WIDTH, [&] { frame.log.push_back("width " + sb.FindPane(ID_WIDTH)->editText); });
  qt.face->ProcessEvents(20);

  auto* print =
      qttest::WidgetAs<QWidget>(frame, IDR_RIBBON)->findChild<QToolButton*>(QString::number(ID_PRINT));
  ASSERT_NE(print, nullptr);
  QTest::mousePress(print, Qt::LeftButton);
  EXPECT_EQ(seen, std::vector<std::string>{"down over " + std::to_string(ID_PRINT)});
  EXPECT_THAT(frame.log, ::testing::IsEmpty());
  QTest::mouseRelease(print, Qt::LeftButton);
  EXPECT_EQ(frame.log, std::vector<std::string>{"print"});

  // A held Ctrl+Left on a view: Qt repeats it as release and press pairs.
  seen.clear();
  QWidget* canvas = ui::qt::WidgetOf(view);
  const auto send = [](QWidget* to, QEvent::Type t, int key, Qt::KeyboardModifiers mods, bool again) {
    QKeyEvent e(t, key, mods, QString(), again);
    QApplication::sendEvent(to, &e);
  };
  send(canvas, QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier, false);
  for (int i = 0; i < 3; ++i) {
    send(canvas, QEvent::KeyRelease, Qt::Key_Left, Qt::ControlModifier, true);
    send(canvas, QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier, true);
  }
  send(canvas, QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, false);
  const std::string left = std::to_string(ui::VK_LEFT);
  EXPECT_EQ(seen, (std::vector<std::string>{"key " + left, "key " + left + " again", "key " + left + " again",
                                            "key " + left + " again", "up " + left}));

  // From the model's text field: Ctrl keys and key ups; the accelerator's Ctrl+Z is no undo there.
  auto* line = qobject_cast<QLineEdit*>(ui::qt::WidgetOf(field));
  ASSERT_NE(line, nullptr);
  seen.clear();
  frame.printing = false;
  QTest::keyClicks(line, "ab");
  QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(line->text(), "ab");
  send(line, QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier, false);
  send(line, QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, false);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "key " + std::to_string('Z')), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "key " + left), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "up " + left), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "key " + std::to_string('A')), 0);  // typing stays Qt's
  EXPECT_EQ(frame.log, (std::vector<std::string>{"print", "print"}));

  // The status bar's edit: typing is no command, Enter and leaving the field are.
  auto* edit = qttest::WidgetAs<QWidget>(frame, IDR_STATUS)->findChild<QLineEdit*>("edit");
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "12");
  qt.face->ProcessEvents(5);
  EXPECT_EQ(sb.FindPane(ID_WIDTH)->editText, "712");
  EXPECT_EQ(frame.log.size(), 2u);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(frame.log.back(), "width 712");
  QTest::keyClicks(edit, "5");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
  qt.face->ProcessEvents(5);
  EXPECT_EQ(frame.log.back(), "width 7125");
  seen.clear();
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "7125");
  EXPECT_EQ(frame.log.back(), "print");
}

// Canvas text takes Qt's glyphs on this face: two Chinese characters draw differently (the bitmap font,
// which the headless face keeps for its byte-exact renderings, has one placeholder box for both).
TEST(QtCanvasText, ChineseCharactersDrawTheirOwnGlyphs) {
  qttest::QtApp qt;
  const auto draw = [](const char* text) {
    ui::Image img(40, 20, ui::kWhite);
    ui::Canvas c(img);
    ui::Font f;
    f.height = 14;
    c.SetFont(f);
    c.SetTextColor(ui::kBlack);
    c.SetBkMode(ui::BkMode::Transparent);
    c.DrawText(text, ui::Rect{0, 0, 40, 20}, ui::DT_SINGLELINE | ui::DT_VCENTER);
    return img;
  };
  const ui::Image print = draw("打印"), stop = draw("停止");
  EXPECT_FALSE(print == stop);
  EXPECT_FALSE(print == ui::Image(40, 20, ui::kWhite));
  EXPECT_GT(ui::MeasureText(ui::Font{}, "打印").cx, 0);
}

}  // namespace
