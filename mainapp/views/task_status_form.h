// CTaskStatusForm: the main window's view of the selected task's facts (form 314): file name,
// resolution, colours, bits per dot, width, height, area, state, progress with the printed length, and
// printing time, as labels and values under an optional logo ("SpecialPRN/logo.jpg", else ".bmp").
//
// The scheduler refreshes it every tick while a task prints, so SetTask compares the rows with what the
// screen last showed and repaints only from the first changed row down. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "mainapp/views/lumvex_form_view.h"
#include "ui/image.h"
#include "ui/types.h"

class CIniFile;
struct __PRINT_TASK_INFO;

class CTaskStatusForm : public CLumvexFormView {
 public:
  enum : int { IDD = 314 };
  static constexpr int kLogoWidth = 300, kLogoHeight = 100;
  static constexpr int kRowStep = 30;
  static constexpr int kValueLeft = 140;  // left edge of what a changed row repaints

  // The value texts, in the order of the rows.
  struct ValueTexts {
    std::string name, resolution, colours, bitsPerDot, width, height, area, state, progress, time;
  };

  // Records the program folder (where the logo lies) and probes the logo once.
  CTaskStatusForm();

  virtual void SetViewInfo(const ui::Font* pFont, CIniFile* pLanguage);
  // New value texts for a task, repainting from the first changed row; null forgets the task and the
  // cache (the texts stay on screen).
  virtual void SetTask(__PRINT_TASK_INFO* pTask);
  virtual void ApplyLanguage();
  // Draws the logo stretched into (x, y, x + 300, y + 100); 1 when a logo file was drawn.
  int DrawLogo(ui::Canvas& dc, int x, int y);

  void OnPaint(ui::Canvas& canvas) override;

  // ----- State, for tests.
  const ValueTexts& Texts() const { return m_Texts; }
  bool LogoShown() const { return m_bLogoShown != 0; }
  bool TaskSeen() const { return m_bTaskSeen != 0; }

 private:
  // What the screen last showed, to repaint only rows that changed; cleared: all empty and 0.
  struct ChangeCache {
    std::string name;
    std::uint32_t xDpi = 0, yDpi = 0, colours = 0, bytesPerLine = 0, height = 0, width = 0;
    std::int32_t state = 0;
    std::int32_t percent = 0;
    std::int32_t printedHundredths = 0;  // printed length in 1/100 mm, truncated
    std::int64_t printTime = 0;          // seconds
  };
  void BuildTexts(const __PRINT_TASK_INFO& task, ChangeCache& shown);
  void InvalidateChangedRows(const ChangeCache& now);
  using ui::Window::Text;  // the language lookup below must not hide the window's own text
  std::string Text(const char* szSection, const char* szKey, const char* szDefault) const;
  // The logo to draw: the first of the two files that exists and decodes (null when neither does).
  const ui::Image& Logo();

  CIniFile* m_pLanguage = nullptr;
  const ui::Font* m_pFont = nullptr;
  __PRINT_TASK_INFO* m_pTask = nullptr;
  int m_bTaskSeen = 0;
  ValueTexts m_Texts;
  std::string m_strProgramFolder;
  int m_bLogoShown = 0;
  ChangeCache m_Cache;
  // The decoded logo and the file and time it came from, so a paint reads the file only when it changed.
  ui::Image m_Logo;
  std::filesystem::path m_LogoFile;
  std::filesystem::file_time_type m_LogoTime{};
};
