// A temporary program folder with a machine configuration record bound to a configuration object,
// for the suites of the configuration files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/poc_print_param.h"
#include "drive/machine_config_keys.h"
#include "drive/print_config_file.h"
#include "support/temp_program_folder.h"

class ConfigFileTest : public ::testing::Test {
 protected:
  ConfigFileTest() : record_(std::make_unique<__POC_PRINT_PARAM>()) { cfg_.PCFSetPrintParam(record_.get()); }
  ~ConfigFileTest() override { cfg_.PCFFreeConfigFile(); }

  std::string Folder() const { return folder_.Path().string(); }
  // Keeps the program folder and the machine configuration file's name in the configuration object,
  // as the start-up's language file read does.
  void KeepFolder(const std::string& machineFile = "Config.ini") {
    folder_.Write("Language/lgcfg.cfg", "[CONFIG_CFG]\nstrName=" + machineFile + "\n");
    std::string lang, name;
    int show = 0;
    ASSERT_EQ(cfg_.PCFReadMirrow(Folder(), lang, name, show), 1);
  }
  bool Exists(std::string_view rel) const { return std::filesystem::exists(folder_ / rel); }
  std::string Read(std::string_view rel) const {
    std::ifstream in(folder_ / rel, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  testsupport::TempProgramFolder folder_;
  std::unique_ptr<__POC_PRINT_PARAM> record_;
  CPrintConfigFile cfg_;
};

// Whether element index of a key holds the same value in two records.
inline bool SameElement(__POC_PRINT_PARAM& a, __POC_PRINT_PARAM& b, const machinecfg::KeyDef& k,
                        std::uint32_t index) {
  using machinecfg::Type;
  const void* x = machinecfg::ElementAddress(a, k, index);
  const void* y = machinecfg::ElementAddress(b, k, index);
  if (x == nullptr || y == nullptr) return false;
  if (k.type == Type::Text) return std::strcmp(static_cast<const char*>(x), static_cast<const char*>(y)) == 0;
  const std::size_t size = k.type == Type::U8                             ? 1
                           : (k.type == Type::U16 || k.type == Type::I16) ? 2
                           : k.type == Type::F64                          ? 8
                                                                          : 4;
  return std::memcmp(x, y, size) == 0;
}
