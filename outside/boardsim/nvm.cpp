// Loading and saving the flash and EEPROM file.
#include "outside/boardsim/nvm.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace boardsim {
namespace {

constexpr char kMagic[8] = {'B', 'S', 'I', 'M', 'N', 'V', 'M', '1'};
constexpr std::size_t kHeaderBytes = 16;

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

Nvm::Nvm(std::uint32_t flashBytes, std::uint32_t eepromBytes, std::filesystem::path file)
    : flash_(flashBytes, kErased), eeprom_(eepromBytes, kErased), file_(std::move(file)) {
  if (!file_.empty()) Load();
}

void Nvm::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string reason;
  if (!in.good() && !in.eof()) {
    reason = "cannot be read";
  } else if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    reason = "is not a board memory file";
  } else if (GetU32(bytes.data() + 8) != flash_.size() || GetU32(bytes.data() + 12) != eeprom_.size()) {
    reason = "holds memories of another size";
  } else if (bytes.size() != kHeaderBytes + flash_.size() + eeprom_.size()) {
    reason = "is truncated or too long";
  }
  if (reason.empty()) {
    std::memcpy(flash_.data(), bytes.data() + kHeaderBytes, flash_.size());
    std::memcpy(eeprom_.data(), bytes.data() + kHeaderBytes + flash_.size(), eeprom_.size());
    return;
  }
  loadError_ = file_.string() + " " + reason + "; the memories start erased";
  std::filesystem::path aside = file_;
  aside += ".bad";
  std::filesystem::rename(file_, aside, ec);
  if (!ec) loadError_ += " (the file was moved to " + aside.filename().string() + ")";
}

bool Nvm::Save() {
  if (file_.empty() || !dirty_) return true;
  std::error_code ec;
  // Only the file's own folder is made: a program folder that is gone (a finished test's) stays gone.
  std::filesystem::create_directory(file_.parent_path(), ec);
  std::filesystem::path temp = file_;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    std::uint8_t header[kHeaderBytes];
    std::memcpy(header, kMagic, sizeof kMagic);
    PutU32(header + 8, static_cast<std::uint32_t>(flash_.size()));
    PutU32(header + 12, static_cast<std::uint32_t>(eeprom_.size()));
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(flash_.data()), static_cast<std::streamsize>(flash_.size()));
    out.write(reinterpret_cast<const char*>(eeprom_.data()), static_cast<std::streamsize>(eeprom_.size()));
    out.flush();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file_, ec);
  if (ec) return false;
  dirty_ = false;
  return true;
}

}  // namespace boardsim
