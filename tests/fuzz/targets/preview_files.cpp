// preview_files: what the previews read from outside. Even first byte: the rest is a print file, built
// into a preview picture and read by the open-file dialog's header reader. Odd: the rest is the picture
// beside a print file, drawn by the preview object. Every picture built must read back as one.
#include <atomic>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "mainapp/preview/bmp_file.h"
#include "mainapp/preview/dialog_open_file_preview.h"
#include "mainapp/preview/preview_builder.h"
#include "mainapp/preview/show_bmp_object.h"

PC_FUZZ_TARGET(preview_files) {
  pcfuzz::Input in(data, size);
  const std::uint8_t kind = in.Byte();
  const std::string_view rest = in.Rest();
  if ((kind & 1) == 0) {
    const auto prn = pcfuzz::PutFile("fuzz.prn", rest);
    std::uint8_t header[64] = {};
    std::vector<std::uint8_t> bmp;
    const std::atomic<int> keepGoing{1};
    const preview::BuildEnd end = preview::BuildPreviewBmp(prn.string(), header, keepGoing, nullptr, bmp);
    if (end == preview::BuildEnd::Built) {
      const auto info = preview::ParseBmp(bmp);
      FUZZ_CHECK(bmp.size() == 54 || info);
      if (info) FUZZ_CHECK(info->width <= 300 && info->height <= 300 && info->bitsPerPixel == 32);
    }
    CDialogOpenFilePreview dialog(true, "", "", 0, "", nullptr, nullptr, nullptr);
    if (dialog.ReadPrintFileHeader(prn.string()) == 1 && !rest.empty())
      (void)dialog.DetailRows({0, 0, 200, 200});
    return 0;
  }
  const std::vector<std::uint8_t> bytes(rest.begin(), rest.end());
  if (const auto info = preview::ParseBmp(bytes)) (void)preview::DecodeBmp(bytes, *info);
  CShowBmpObject picture;
  picture.SetBmpFile(pcfuzz::PutFile("fuzz.bmp", rest).string());
  ui::Image target(64, 64);
  ui::Canvas canvas(target);
  (void)picture.Draw(canvas, 12, 12, 40, 40, true, true);
  return 0;
}
