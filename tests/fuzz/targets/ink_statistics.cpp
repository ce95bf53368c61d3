// ink_statistics: what the ink statistics read from outside. Even first byte: the rest is the result
// file Record/RavelinResult.bin, read by the parser the plug-in and its window share; a file that reads
// writes back to contents that read the same. Odd: the rest is a print file, counted line by line as
// the ink page counts it, with the header converted from the file as the task list converts it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/prn_header.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "mainapp/views/ink_count.h"
#include "statistics/ravelin_result_file.h"

namespace {

ravelin::ResultStatus Parse(std::string_view bytes, ravelin::RavelinResult* out) {
  return ravelin::ParseRavelinResult({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                     out);
}

}  // namespace

PC_FUZZ_TARGET(ink_statistics) {
  pcfuzz::Input in(data, size);
  const std::uint8_t kind = in.Byte();
  const std::string_view rest = in.Rest();
  if ((kind & 1) == 0) {
    // From disk as every reader reads it: nothing past the largest file is taken in.
    const ravelin::ResultFileRead file =
        ravelin::ReadResultFile(pcfuzz::PutFile("Record\\RavelinResult.bin", rest));
    FUZZ_CHECK(file.opened);
    FUZZ_CHECK(file.bytes.size() == std::min(rest.size(), ravelin::kLargestResultFile + 1));
    auto read = std::make_unique<ravelin::RavelinResult>();
    if (ravelin::ParseRavelinResult(file.bytes, read.get()) != ravelin::ResultStatus::Ok) return 0;
    FUZZ_CHECK(read->names.size() <= ravelin::kMaxResolutions);
    FUZZ_CHECK(std::isfinite(ravelin::TableSum(read->tables)));
    const std::string again = ravelin::SerializeRavelinResult(*read);
    FUZZ_CHECK(again.size() == ravelin::ResultFileSize(read->names.size()));
    auto back = std::make_unique<ravelin::RavelinResult>();
    FUZZ_CHECK(Parse(again, back.get()) == ravelin::ResultStatus::Ok);
    FUZZ_CHECK(back->names == read->names && back->timeText == read->timeText &&
               back->areaText == read->areaText);
    FUZZ_CHECK(std::memcmp(&back->tables, &read->tables, sizeof read->tables) == 0);
    return 0;
  }
  std::uint8_t raw[prn::kLargestHeader] = {};
  std::memcpy(raw, rest.data(), std::min(rest.size(), sizeof raw));
  std::uint32_t magic = 0;
  std::memcpy(&magic, raw, sizeof magic);
  const _VUNT_Prn_Image_Info h = prn::ConvertHeader(prn::DialectOf(magic), raw);
  inkcount::TaskImage image;
  image.magic = h.dwMagic;
  image.bytesPerLine = h.dwBytesPerLine;
  image.height = h.dwHeight;
  image.width = h.dwWidth;
  image.colours = h.dwColorNum;
  image.dropCode = h.dwReserved[0];
  const std::atomic<int> cancel{0};
  std::atomic<int> progress{0};
  const inkcount::Outcome out =
      inkcount::CountFile(pcfuzz::PutFile("fuzz.prn", rest), image, cancel, progress);
  if (out.end == inkcount::End::Counted)
    FUZZ_CHECK(out.channels.size() == std::min(image.colours, inkcount::kMaxCountedChannels));
  FUZZ_CHECK(progress.load() >= 0 && progress.load() < 100);
  return 0;
}
