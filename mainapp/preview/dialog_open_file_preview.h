// CDialogOpenFilePreview: the open-file dialog for choosing print files, with a pane of its own
// (resource 366) that shows the selected file's preview picture in the frame 1303 and beside it the
// file's resolution, colours, bits per dot and printed size. A file that has no picture yet gets one
// built on the spot behind the preview progress dialog, from inside the selection change.
//
// It runs on the window layer's file dialog service, which hosts the pane beside its file list and
// reports every selection change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/prn_header.h"
#include "mainapp/preview/preview_host.h"
#include "ui/dialog.h"
#include "ui/face.h"

class CIniFile;

// Open-file flags of the callers.
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
inline constexpr unsigned OFN_ENABLETEMPLATE = 0x40;
inline constexpr unsigned OFN_ALLOWMULTISELECT = 0x200;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;
inline constexpr unsigned OFN_EXPLORER = 0x80000;
inline constexpr unsigned OFN_ENABLESIZING = 0x800000;

class CDialogOpenFilePreview {
 public:
  enum { IDD = 366, IDC_PREVIEW_FRAME = 1303 };
  using POSITION = std::size_t;  // 0: no further path

  // The main program's: it passes open, no extension, no name, 524358, its filter, no parent, its font
  // and its language file.
  CDialogOpenFilePreview(bool bOpenFileDialog, std::string defaultExt, std::string fileName, unsigned flags,
                         std::string filter, ui::Window* parent, const ui::Font* font, CIniFile* language,
                         PreviewHost host = PreviewHost::MainProgram);
  // The settings plug-in's: always open, flags 524358, no parent.
  CDialogOpenFilePreview(std::string filter, const ui::Font* font, CIniFile* language);

  // IDOK with at least one path chosen, else IDCANCEL.
  int DoModal();
  POSITION GetStartPosition() const { return m_result.paths.empty() ? 0 : 1; }
  std::string GetNextPathName(POSITION& pos) const;
  // The path selected now (while the dialog runs), or the first chosen one.
  std::string GetPathName() const { return m_strCurrent; }
  unsigned Flags() const { return m_flags; }

  // The selection changed: header, preview path, a missing picture built.
  void OnFileNameChange();
  // 1 when the header record was rewritten from the file, else 0 (the record keeps its contents).
  int ReadPrintFileHeader(const std::string& path);

  const std::string& PreviewPath() const { return m_strPreviewPath; }
  const _VUNT_Prn_Image_Info& HeaderRecord() const { return m_header; }
  ui::Dialog& Pane() { return m_pane; }
  PreviewHost Host() const { return m_host; }

  // The five detail rows beside a frame whose client rectangle is r (frame coordinates).
  struct DetailRow {
    std::string label, value;
    ui::Rect labelRect, valueRect;
  };
  std::vector<DetailRow> DetailRows(const ui::Rect& r) const;

 private:
  // Child template 366: the preview frame 1303 with the details beside it.
  class CPreviewPane : public ui::Dialog {
   public:
    explicit CPreviewPane(CDialogOpenFilePreview& owner);
    void CreateControls() override;
    void OnPaint(ui::Canvas& canvas) override;
    void OnSize() override;

   private:
    void PaintFrame(ui::Canvas& canvas);
    CDialogOpenFilePreview& m_owner;
  };

  void Init(bool open, std::string defaultExt, std::string fileName, unsigned flags, std::string filter,
            ui::Window* parent);
  std::string Text(const char* key, const char* builtIn) const;

  PreviewHost m_host;
  ui::FileDialogRequest m_request;
  ui::FileDialogResult m_result;
  unsigned m_flags = 0;
  std::string m_strCurrent;
  std::string m_strPreviewPath;
  _VUNT_Prn_Image_Info m_header{};
  const ui::Font* m_pFont = nullptr;
  CIniFile* m_pLanguage = nullptr;
  CPreviewPane m_pane;
};
