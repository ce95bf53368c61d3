// ravelin_result: any bytes as the statistics result file Record/RavelinResult.bin, read from disk
// as every reader reads it and parsed: nothing is trusted before the count, the size, the values and
// the check sum hold, and what is accepted is written and read back the same (texts as the writer
// keeps them, 259 bytes at most).
#include <cmath>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "statistics/ravelin_result_file.h"

PC_FUZZ_TARGET(ravelin_result) {
  const auto file = pcfuzz::PutFile("Record\\RavelinResult.bin", pcfuzz::AsText(data, size));
  const ravelin::ResultFileRead read = ravelin::ReadResultFile(file);
  FUZZ_CHECK(read.opened);
  FUZZ_CHECK(read.bytes.size() == std::min(size, ravelin::kLargestResultFile + 1));
  ravelin::RavelinResult first;
  const ravelin::ResultStatus status = ravelin::ParseRavelinResult(read.bytes, &first);
  if (status != ravelin::ResultStatus::Ok) return 0;
  FUZZ_CHECK(first.names.size() <= static_cast<std::size_t>(ravelin::kMaxResolutions));
  FUZZ_CHECK(std::isfinite(ravelin::TableSum(first.tables)));
  const std::string bytes = ravelin::SerializeRavelinResult(first);
  ravelin::RavelinResult again;
  FUZZ_CHECK(ravelin::ParseRavelinResult(
                 std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &again) ==
             ravelin::ResultStatus::Ok);
  auto kept = [](const std::string& text) { return text.substr(0, ravelin::kTextSize - 1); };
  FUZZ_CHECK(again.timeText == kept(first.timeText) && again.areaText == kept(first.areaText));
  FUZZ_CHECK(again.names.size() == first.names.size());
  for (std::size_t k = 0; k < first.names.size(); ++k) FUZZ_CHECK(again.names[k] == kept(first.names[k]));
  FUZZ_CHECK(again.tables.completedInk == first.tables.completedInk &&
             again.tables.otherInk == first.tables.otherInk &&
             again.tables.printedArea == first.tables.printedArea &&
             again.tables.unprintedArea == first.tables.unprintedArea);
  return 0;
}
