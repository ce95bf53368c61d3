// machine_config: any bytes as the machine configuration file Config.ini, read and written by the
// print-drive library's configuration object. Read, write, read gives the same: every key of the
// first rewrite has the same value after the second (the layout of a line may change: a key added to
// a section is written "k=v", a replaced one "k = v").
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/ini_file.h"
#include "drive/print_config_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One read and one rewrite of the file through a fresh configuration object; the file's new bytes.
std::string ReadAndRewrite(const std::string& folder) {
  auto record = std::make_unique<__POC_PRINT_PARAM>();
  CPrintConfigFile cfg;
  cfg.PCFSetPrintParam(record.get());
  FUZZ_CHECK(cfg.PCFGoReadVersionManagerParam(folder) == 1);
  FUZZ_CHECK(cfg.PCFReadConfigIni(folder, "Config.ini") == 1);
  FUZZ_CHECK(cfg.PCFWriteConfigIni(folder, "Config.ini") == 1);
  cfg.PCFFreeConfigFile();
  return Slurp(std::filesystem::path(folder) / "Config.ini");
}

}  // namespace

PC_FUZZ_TARGET(machine_config) {
  const auto path = pcfuzz::PutFile("Config.ini", pcfuzz::AsText(data, size));
  const std::string folder = pcfuzz::ProgramFolder().string();
  (void)ReadAndRewrite(folder);
  pcfuzz::CheckKeysKeptByRewrite(path, [&] { (void)ReadAndRewrite(folder); });
  return 0;
}
