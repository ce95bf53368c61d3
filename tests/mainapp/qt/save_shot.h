// How the main program's Qt suite keeps a screenshot: a PNG in the suite's scratch folder, copied into
// the tree's screenshots/ folder (kept out of git) for a person to look at.
#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_program_folder.h"

namespace qttest {

// True when the PNG was written; the copy for people is best effort.
inline bool SaveShot(const QImage& shot, const std::string& name) {
  const testsupport::ScratchDir scratch("mainapp_qt_tests");
  std::filesystem::create_directories(scratch.Path());
  const auto png = scratch / name;
  if (!shot.save(QString::fromStdString(png.string()), "PNG")) return false;
  std::error_code ec;
  const std::filesystem::path look = PC_SCREENSHOT_DIR;
  std::filesystem::create_directories(look, ec);
  std::ofstream(look / ".gitignore") << "*\n";
  std::filesystem::copy_file(png, look / name, std::filesystem::copy_options::overwrite_existing, ec);
  return true;
}

}  // namespace qttest
