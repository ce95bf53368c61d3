// small_settings: the small settings files, chosen by the first byte: the language configuration
// Language/lgcfg.cfg (read by the print-drive library and by the language selector), the cleaning
// tool's Language/langCfg.ini, the transport library's config/Kestrin.ini (read at every open of the
// board), a language file Language/*.lgl as the language selector lists it, and the print-drive
// library's config/Corvane.ini (the TCP server address of machine type 16).
#include <arpa/inet.h>

#include <memory>
#include <string>

#include "common/text_codec.h"
#include "drive/print_config_file.h"
#include "drive/startup/startup_rules.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "outside/cyapi/backend.h"
#include "outside/kestrin/kestrin_interface.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"
#include "tools/Mirrow/mirrow_files.h"
#include "tools/Wystan/wystan_texts.h"

namespace {

// A bus with no device: the open after the setting is read finds nothing, as on a machine without a
// board.
class NoDevices final : public cyapi::Backend {
 public:
  std::vector<std::unique_ptr<cyapi::Candidate>> List() override { return {}; }
};

CKestrinInfaceVirtual* Transport() {
  static CKestrinInfaceVirtual* transport = [] {
    auto loaded = platform::LoadObject<CKestrinInfaceVirtual>("Kestrin.dll", kKestrinFactoryName);
    FUZZ_CHECK(loaded);
    return loaded.object.release();
  }();
  return transport;
}

}  // namespace

PC_FUZZ_TARGET(small_settings) {
  pcfuzz::Input in(data, size);
  const int which = in.Byte() % 5;
  const std::string_view bytes = in.Rest();
  if (which == 0) {
    pcfuzz::PutFile("Language\\lgcfg.cfg", bytes);
    CPrintConfigFile cfg;
    std::string language = "?", name = "?";
    int show = -7;
    FUZZ_CHECK(cfg.PCFReadMirrow(pcfuzz::ProgramFolder().string(), language, name, show) == 1);
    FUZZ_CHECK(textcodec::IsValidUtf8(language) && textcodec::IsValidUtf8(name));
    FUZZ_CHECK(cfg.MachineFileName() == name);
    const MirrowConfig mirrow = ReadMirrowConfig(pcfuzz::ProgramFolder() / "Language/lgcfg.cfg");
    FUZZ_CHECK(mirrow.bLoaded);
    FUZZ_CHECK(textcodec::IsValidUtf8(mirrow.strName) && textcodec::IsValidUtf8(mirrow.strLanguage));
    for (const std::string& text : mirrow.texts) FUZZ_CHECK(textcodec::IsValidUtf8(text));
  } else if (which == 1) {
    pcfuzz::PutFile("Language\\langCfg.ini", bytes);
    const int english = LoadLanguage();
    FUZZ_CHECK(english == 0 || english == 1);
    pcfuzz::RemoveFile("Language\\langCfg.ini");
  } else if (which == 3) {
    const auto file = pcfuzz::PutFile("Language\\lg_fuzz.lgl", bytes);
    if (const auto language = ReadLanguageFile(file)) {
      FUZZ_CHECK(textcodec::IsValidUtf8(language->strLanguageName) &&
                 textcodec::IsValidUtf8(language->strLanguage));
    }
    pcfuzz::RemoveFile("Language\\lg_fuzz.lgl");
  } else if (which == 4) {
    pcfuzz::PutFile(corvane::startup::kStartupSettingsFile, bytes);
    const std::string address =
        corvane::startup::TcpServerAddress(platform::ProgramPath(corvane::startup::kStartupSettingsFile));
    in_addr parsed{};
    FUZZ_CHECK(inet_pton(AF_INET, address.c_str(), &parsed) == 1);
    pcfuzz::RemoveFile(corvane::startup::kStartupSettingsFile);
  } else {
    pcfuzz::PutFile("config\\Kestrin.ini", bytes);
    cyapi::ScopedBackend none(std::make_shared<NoDevices>());
    FUZZ_CHECK(Transport()->OpenDevice(0, 0) == 0);
    pcfuzz::RemoveFile("config\\Kestrin.ini");
  }
  return 0;
}
