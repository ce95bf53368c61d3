// grey_template: any bytes as the grey feathering template SpecialPRN/SpecialPRN.prn, read by its one
// reader and scaled into masks by both of its users: the reader plug-in (vertical template) and the
// decrypt data mode.
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "common/grey_bitmap.h"
#include "dataproc/epson_decrypt.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "reader/garnock_virtual.h"

PC_FUZZ_TARGET(grey_template) {
  static const std::string good = [] {
    std::ifstream in(pcfuzz::ProgramFolder() / "SpecialPRN/SpecialPRN.prn", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  pcfuzz::Input in(data, size);
  const std::uint8_t shape = in.Byte();
  const std::string_view bytes = in.Rest();
  std::string reason;
  const auto bmp = greybitmap::Parse(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), reason);
  if (bmp) {
    FUZZ_CHECK(bmp->offset + bmp->stride * bmp->height <= bytes.size());
    FUZZ_CHECK(bmp->stride >= bmp->width);
  } else {
    FUZZ_CHECK(!reason.empty());
  }

  const auto path = pcfuzz::PutFile("SpecialPRN\\SpecialPRN.prn", bytes);
  std::unique_ptr<CGarnockVirtual> reader(pcfuzz::NewReader());
  const std::uint32_t lines = 2 + 2 * (shape & 15);
  const int built = reader->ReadVerSeamlessEclosionTemplate(lines, (shape & 16) ? 1 : 2);
  if (!bmp) FUZZ_CHECK(built == 0);
  const int w = 1 + (shape >> 5), h = 1 + (shape & 7);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  const int read = CDataProcessingEpsonDecrypt::_GetTemplateImgData(path.string(), w, h, out.data());
  FUZZ_CHECK(read == (bmp ? 1 : 0));
  pcfuzz::PutFile("SpecialPRN\\SpecialPRN.prn", good);
  return 0;
}
