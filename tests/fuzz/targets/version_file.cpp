// version_file: any bytes as the version-manager file config/PTD.pdc, parsed alone and read by the
// print-drive library into its record.
#include <cstring>
#include <memory>

#include "common/text_codec.h"
#include "drive/print_config_file.h"
#include "drive/version_manager_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

PC_FUZZ_TARGET(version_file) {
  const std::string_view bytes = pcfuzz::AsText(data, size);
  const auto parsed = versionfile::Parse(bytes);
  if (parsed) {
    FUZZ_CHECK(parsed->dwChannelCount >= versionfile::kMinChannelCount &&
               parsed->dwChannelCount <= versionfile::kMaxChannelCount);
    for (const char* title : {parsed->szTitle1, parsed->szTitle2}) {
      FUZZ_CHECK(::strnlen(title, kPocTextSize) < kPocTextSize);
      FUZZ_CHECK(textcodec::IsValidUtf8(title));
    }
  }
  // The library's read, from the program folder; restored afterwards for the other targets.
  const std::string saved = [] {
    std::string s(versionfile::kFileSize, '\0');
    std::FILE* f = std::fopen((pcfuzz::ProgramFolder() / "config/PTD.pdc").c_str(), "rb");
    if (f != nullptr) {
      s.resize(std::fread(s.data(), 1, s.size(), f));
      std::fclose(f);
    }
    return s;
  }();
  pcfuzz::PutFile("config\\PTD.pdc", bytes);
  auto record = std::make_unique<__POC_PRINT_PARAM>();
  const __VERSION_MANAGER_PARAM before = record->stVersionManagerParam;
  CPrintConfigFile cfg;
  cfg.PCFSetPrintParam(record.get());
  const int ok = cfg.PCFGoReadVersionManagerParam(pcfuzz::ProgramFolder().string());
  FUZZ_CHECK(ok == (parsed ? 1 : 0));
  if (!ok) FUZZ_CHECK(std::memcmp(&before, &record->stVersionManagerParam, sizeof before) == 0);
  pcfuzz::PutFile("config\\PTD.pdc", saved);
  return 0;
}
