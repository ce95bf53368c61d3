// Reading a preview picture: uncompressed 24- and 32-bit BMP files through the window layer's checked
// reader (the file beside a print file can be anything), and the half-tone stretch of the open-file
// dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/image.h"
#include "ui/image_file.h"

namespace preview {

// The window layer's BMP reader, under the names the previews use.
using BmpInfo = ui::BmpInfo;
using ui::DecodeBmp;
using ui::ParseBmp;
using ui::ReadWholeFile;

// A picture file loaded as the open-file dialog shows it (a null image when it is not a usable BMP).
inline ui::Image LoadBmpImage(const std::string& path) { return ui::LoadBmpFile(path); }

// The picture scaled to size by averaging the source pixels each target pixel covers (the
// half-tone stretch of the open-file dialog).
ui::Image HalftoneStretch(const ui::Image& src, int width, int height);

}  // namespace preview
