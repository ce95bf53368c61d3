// The open-file dialog with its preview pane, driven through scripted selection changes.
#include "mainapp/preview/dialog_open_file_preview.h"

#include <gmock/gmock.h>

#include "common/ini_file.h"
#include "mainapp/preview/dlg_preview_progress.h"
#include "preview_fixture.h"
#include "ui/headless.h"
#include "ui/ui.h"

namespace {

using previewtest::Header;
using previewtest::TempDir;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr unsigned kMainFlags = 524358;
// Captions and pattern lists alternate between bars, and a double bar ends the text. This one
// yields two filters, the first with two patterns split at the semicolon.
constexpr const char* kFilter = "Print files (*.prn;*.prt)|*.prn;*.prt|All files (*.*)|*.*||";

// Member order matters: app is constructed before face is bound to the current headless instance,
// and dir is removed before app is destroyed.
struct OpenDialogTest : testing::Test {
  ui::Application app;
  ui::Headless& face = *ui::Headless::Current();
  TempDir dir;

  void TearDown() override { EXPECT_THAT(face.Failures(), IsEmpty()); }

  std::filesystem::path PrintFile(const char* name, std::uint32_t width = 2400, std::uint32_t lines = 600) {
    const auto p = dir.path / name;
    previewtest::WritePrn(p, Header(width, width / 8, 4, lines), [](std::uint32_t y, std::uint32_t c, auto) {
      return c == (y / 100) % 4 ? 0xFF : 0;
    });
    return p;
  }
  // The picture's colour in the pane's frame, or nullopt when the frame shows none.
  static ui::Color FrameCentre(ui::Dialog& pane) {
    // The frame's rectangle is used directly as pixel coordinates in the rendered pane. With no
    // picture the pixel is the pane's background, which is what callers compare against.
    const ui::Rect f = pane.Find(CDialogOpenFilePreview::IDC_PREVIEW_FRAME)->WindowRect();
    return ui::Headless::Render(pane).Pixel((f.left + f.right) / 2, (f.top + f.bottom) / 2);
  }
};

TEST_F(OpenDialogTest, MainProgramFlagsAndTheChosenPaths) {
  CDialogOpenFilePreview dlg(true, "", "", kMainFlags, kFilter, nullptr, nullptr, nullptr);
  EXPECT_EQ(dlg.Flags(),
            kMainFlags | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_ENABLESIZING);
  const auto a = PrintFile("a.prn", 64, 32), b = PrintFile("b.prt", 64, 32);
  // With pictures already beside both files, selecting them needs no build, so this test scripts
  // only the file dialog.
  previewtest::WriteBytes(a.string() + ".bmp", previewtest::MakeBmp(8, 8, 32, 1, 2, 3));
  previewtest::WriteBytes(b.string() + ".bmp", previewtest::MakeBmp(8, 8, 32, 1, 2, 3));
  face.AnswerFileDialog(std::vector<std::string>{a.string(), b.string()});
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  const ui::FileDialogRequest& shown = face.FileDialogs().back();
  EXPECT_TRUE(shown.multiSelect);
  EXPECT_TRUE(shown.mustExist);
  ASSERT_EQ(shown.filters.size(), 2u);
  EXPECT_THAT(shown.filters[0].patterns, ElementsAre("*.prn", "*.prt"));
  std::vector<std::string> chosen;
  // GetNextPathName advances pos by reference, and 0 after the last path ends the loop.
  for (auto pos = dlg.GetStartPosition(); pos != 0;) chosen.push_back(dlg.GetNextPathName(pos));
  EXPECT_THAT(chosen, ElementsAre(a.string(), b.string()));
  EXPECT_EQ(face.LiveWindows(), 0);  // the pane went with the dialog
  // The same dialog object is run a second time, now with a cancelled answer.
  face.CancelFileDialog();
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}

TEST_F(OpenDialogTest, SelectionsShowBuildOrKeepThePicture) {
  const auto a = PrintFile("a.prn");
  // Pure green cannot be mistaken for the background or for the picture built later, and it reads
  // the same in RGB and BGR order.
  previewtest::WriteBytes(a.string() + ".bmp", previewtest::MakeBmp(30, 20, 32, 0, 200, 0));
  const auto b = PrintFile("b.prn", 800, 300);
  const auto upper = PrintFile("c.PRN");
  const auto other = dir.path / "d.bmp";
  previewtest::WriteBytes(other, previewtest::MakeBmp(4, 4, 32, 9, 9, 9));

  CDialogOpenFilePreview dlg(true, "", "", kMainFlags, kFilter, nullptr, nullptr, nullptr);
  std::vector<std::string> modals;
  // The script runs inside DoModal, so its checks see the pane while it is alive. A failed ASSERT
  // leaves only this lambda, not the test.
  face.AnswerFileDialog([&](ui::FileDialogSession& s) {
    ASSERT_NE(s.Child(), nullptr);
    ui::Dialog& pane = *s.Child();
    s.ResizeChild({582, 400});
    // A picture beside the file: no progress dialog, the picture in the frame.
    s.Select(a.string());
    EXPECT_THAT(face.ModalsShown(), IsEmpty());
    EXPECT_EQ(dlg.PreviewPath(), a.string() + ".bmp");
    EXPECT_EQ(FrameCentre(pane), (ui::Color{0, 200, 0}));
    // No picture yet: it is built behind the progress dialog, then shown.
    s.Select(b.string());
    EXPECT_THAT(face.ModalsShown(), ElementsAre("CDlgPreviewProgress"));
    EXPECT_TRUE(std::filesystem::exists(b.string() + ".bmp"));
    EXPECT_EQ(dlg.PreviewPath(), b.string() + ".bmp");
    EXPECT_EQ(dlg.HeaderRecord().dwWidth, 800u);
    const ui::Color built = FrameCentre(pane);
    EXPECT_NE(built, (ui::Color{0, 200, 0}));
    // Upper-case extension and a picture file: no build, the previous picture stays.
    s.Select(upper.string());
    s.Select(other.string());
    // ModalsShown accumulates over the session, so a size still at 1 means neither selection
    // opened another progress dialog.
    EXPECT_EQ(face.ModalsShown().size(), 1u);
    EXPECT_EQ(dlg.PreviewPath(), b.string() + ".bmp");
    EXPECT_FALSE(std::filesystem::exists(upper.string() + ".bmp"));
    // A path that names no file empties the pane.
    s.Select((dir.path / "gone.prn").string());
    // Both the path and the picture must go, otherwise the pane would still show b.prn's picture
    // for a file that is not there.
    EXPECT_EQ(dlg.PreviewPath(), "");
    EXPECT_EQ(FrameCentre(pane), pane.Background());
    s.Accept({a.string()});
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
}

TEST_F(OpenDialogTest, DetailsAndTheFramePlacement) {
  const auto a = PrintFile("a.prn");  // 2400 dots, 600 lines, 720 x 720 dpi, 1 bit, 4 colours
  previewtest::WriteBytes(a.string() + ".bmp", previewtest::MakeBmp(30, 20, 32, 0, 200, 0));
  CIniFile language;  // no file: every text is its built-in default
  CDialogOpenFilePreview dlg(true, "", "", kMainFlags, kFilter, nullptr, nullptr, &language);
  face.AnswerFileDialog([&](ui::FileDialogSession& s) {
    s.Select(a.string());
    const auto rows = dlg.DetailRows({0, 0, 200, 200});
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].label, "分 辨 率:");
    EXPECT_EQ(rows[0].value, "720 x 720");
    EXPECT_EQ(rows[1].value, "4色");
    EXPECT_EQ(rows[2].value, "1位");
    // Dots divided by dpi times 25.4 give millimetres: 2400 / 720 * 25.4 = 84.67 for the width,
    // and 600 / 720 * 25.4 = 21.17 for the length.
    EXPECT_EQ(rows[3].value, "84.67毫米  2400 pt");
    EXPECT_EQ(rows[4].value, "21.17毫米  600 pt");
    // The label begins 5 to the right of the 200-wide rectangle passed in and is 80 wide. The
    // value begins where the label ends, at 285.
    EXPECT_EQ(rows[2].labelRect, (ui::Rect{205, 60, 285, 120}));
    EXPECT_EQ(rows[2].valueRect, (ui::Rect{285, 60, 435, 120}));

    ui::Window& frame = *s.Child()->Find(CDialogOpenFilePreview::IDC_PREVIEW_FRAME);
    s.ResizeChild({600, 400});
    // The 200 x 200 frame is centred across the pane and ends 10 above its bottom: (600 - 200) / 2
    // = 200 and 400 - 10 = 390. In the 150-wide pane centring would give -25, so the left edge
    // stops at 0.
    EXPECT_EQ(frame.WindowRect(), (ui::Rect{200, 190, 400, 390}));
    s.ResizeChild({150, 300});
    EXPECT_EQ(frame.WindowRect(), (ui::Rect{0, 90, 200, 290}));
    s.Cancel();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}

TEST_F(OpenDialogTest, ReadPrintFileHeaderTakesShortReadsAndRefusesUnreadableOnes) {
  CDialogOpenFilePreview dlg(true, "", "", kMainFlags, kFilter, nullptr, nullptr, nullptr);
  const auto f = dir.path / "h.prn";
  _VUNT_Prn_Image_Info h = Header(2400, 600, 6, 100, 360, 720);
  // A 48-byte layout: bits per dot follow from the line length.
  previewtest::WritePrn(
      f, h, [](auto, auto, auto) { return 0; }, 2, 0);
  ASSERT_EQ(dlg.ReadPrintFileHeader(f.string()), 1);
  // 600 bytes * 8 / 2400 dots = 2 bits per dot.
  EXPECT_EQ(dlg.HeaderRecord().dwBitsPerPixel, 2u);
  EXPECT_EQ(dlg.HeaderRecord().dwColorNum, 6u);
  // Width 0 in a 48-byte layout, an empty file and a missing one: the record keeps its contents.
  h.dwWidth = 0;
  previewtest::WritePrn(
      f, h, [](auto, auto, auto) { return 0; }, 4, 0);
  EXPECT_EQ(dlg.ReadPrintFileHeader(f.string()), 0);
  previewtest::WriteBytes(f, {});
  EXPECT_EQ(dlg.ReadPrintFileHeader(f.string()), 0);
  EXPECT_EQ(dlg.ReadPrintFileHeader((dir.path / "none").string()), 0);
  // The 6 colours come from the first read, so none of the three refused reads touched the record.
  EXPECT_EQ(dlg.HeaderRecord().dwColorNum, 6u);
  // 8 bytes of a 64-byte header: the fields not read are zero; no resolution shows 0.00 mm.
  std::uint8_t head[64];
  prn::EncodeHeader(1, Header(2400, 300, 4, 600), head);
  previewtest::WriteBytes(f, std::vector<std::uint8_t>(head, head + 8));
  // Eight bytes reach as far as dwXDpi, so the 720 is read while dwYDpi and dwWidth become 0. The
  // read still counts as a success and replaces the earlier record.
  ASSERT_EQ(dlg.ReadPrintFileHeader(f.string()), 1);
  EXPECT_EQ(dlg.HeaderRecord().dwXDpi, 720u);
  EXPECT_EQ(dlg.HeaderRecord().dwYDpi, 0u);
  EXPECT_EQ(dlg.HeaderRecord().dwWidth, 0u);
  // The length is divided by dwYDpi, which is 0 here, so the text must come from a guarded path
  // and not from a division by zero.
  EXPECT_EQ(dlg.DetailRows({0, 0, 200, 200})[4].value, "0.00毫米  0 pt");
}

TEST_F(OpenDialogTest, ThePluginsDialogReadsUntestedPathsAndKeepsItsCaption) {
  CIniFile language;
  CDialogOpenFilePreview dlg("支持的打印文件(*.prn,*.prt)|*.prn;*.prt|所有文件(*.*)|*.*|", nullptr,
                             &language);
  // This shorter constructor takes no host argument and selects the plug-in variant itself. Its
  // filter also ends in a single bar.
  EXPECT_EQ(dlg.Host(), PreviewHost::SettingsPlugin);
  EXPECT_EQ(dlg.Flags(),
            kMainFlags | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_ENABLESIZING);
  const auto missing = dir.path / "a.prt";
  std::string caption;
  int pos = -1;
  face.AnswerFileDialog([&](ui::FileDialogSession& s) {
    // The answer must be scripted before Select, because Select runs the progress dialog modally
    // and returns only after it closes. The script lets a second pass, reads the caption and
    // position, then cancels.
    face.AnswerModal([&](ui::Dialog& d) {
      face.AdvanceTime(1000);
      caption = d.Caption();
      pos = static_cast<CDlgPreviewProgress&>(d).ProgressPosition();
      face.Click(d, ui::IDCANCEL);
    });
    s.Select(missing.string());  // no file: a progress dialog that stays at 0 %
    // The path is set although the file is missing. The main program's variant empties it in the
    // same case.
    EXPECT_EQ(dlg.PreviewPath(), missing.string() + ".bmp");
    s.Cancel();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_THAT(face.ModalsShown(), ElementsAre("CDlgPreviewProgress"));
  EXPECT_EQ(caption, "Dialog");
  EXPECT_EQ(pos, 0);
}

TEST_F(OpenDialogTest, BothVariantsBuildTheSamePictureForAPrtFile) {
  std::vector<std::uint8_t> bytes[2];
  int k = 0;
  for (PreviewHost host : {PreviewHost::MainProgram, PreviewHost::SettingsPlugin}) {
    const auto f = PrintFile("x.prt", 640, 200);
    // Both rounds use the same file name, so the first round's picture must go. Otherwise the
    // second variant would show it without building its own, and the comparison would prove
    // nothing.
    std::filesystem::remove(f.string() + ".bmp");
    CDialogOpenFilePreview dlg(true, "", "", kMainFlags, kFilter, nullptr, nullptr, nullptr, host);
    face.AnswerFileDialog([&](ui::FileDialogSession& s) {
      s.Select(f.string());
      s.Accept({f.string()});
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    bytes[k++] = previewtest::ReadBytes(f.string() + ".bmp");
  }
  // 640 / 4 = 160 by 200 / 4 = 50 pixels at 4 bytes each make 32000 bytes, plus 54 bytes of BMP
  // headers. Checking the size first also rules out two empty results comparing equal.
  EXPECT_EQ(bytes[0].size(), 4u * 160 * 50 + 54);  // 640 dots and 200 lines reduced by 4
  EXPECT_EQ(bytes[0], bytes[1]);
}

}  // namespace
