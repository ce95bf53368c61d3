// Loading and saving the flash and EEPROM file.
#include "outside/boardsim/nvm.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/atomic_file.h"

namespace boardsim {
namespace {

constexpr char kMagic[8] = {'B', 'S', 'I', 'M', 'N', 'V', 'M', '1'};
constexpr std::size_t kHeaderBytes = 16;

// Stores the low byte first whatever the host's byte order, so the file reads the same everywhere;
// GetU32 is its inverse.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// Both memories start erased, and Load overwrites them only from a valid file. With an empty path
// nothing is loaded or saved.
Nvm::Nvm(std::uint32_t flashBytes, std::uint32_t eepromBytes, std::filesystem::path file)
    : flash_(flashBytes, kErased), eeprom_(eepromBytes, kErased), file_(std::move(file)) {
  if (!file_.empty()) Load();
}

void Nvm::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  std::string reason;
  // The size is checked before anything is read: a wrong file may be of any length.
  const std::uintmax_t size = std::filesystem::file_size(file_, ec);
  // Summed in 64 bits so that two large memories cannot overflow a 32-bit size_t.
  const std::uint64_t expected = kHeaderBytes + std::uint64_t{flash_.size()} + eeprom_.size();
  std::vector<std::uint8_t> bytes;
  if (ec) {
    reason = "cannot be read";
  } else if (size < kHeaderBytes) {
    reason = "is not a board memory file";
  } else {
    std::ifstream in(file_, std::ios::binary);
    // Reads no more than the expected length, however long the file is. A shorter file is still
    // read, so its header can give the exact reason.
    bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(size, expected)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) {
      reason = "cannot be read";
    } else if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
      // The header's sizes are compared before the file's length, so a file made for other
      // memories is told apart from a damaged one: matching sizes with one byte missing count as
      // truncated.
      reason = "is not a board memory file";
    } else if (GetU32(bytes.data() + 8) != flash_.size() || GetU32(bytes.data() + 12) != eeprom_.size()) {
      reason = "holds memories of another size";
    } else if (size != expected) {
      reason = "is truncated or too long";
    }
  }
  if (reason.empty()) {
    // Copied only after every check has passed, so a bad file never leaves the memories half
    // filled.
    std::copy_n(bytes.begin() + kHeaderBytes, flash_.size(), flash_.begin());
    std::copy_n(bytes.begin() + kHeaderBytes + static_cast<std::ptrdiff_t>(flash_.size()), eeprom_.size(),
                eeprom_.begin());
    return;
  }
  loadError_ = file_.string() + " " + reason + "; the memories start erased";
  std::filesystem::path aside = file_;
  // Moved aside so that the next Save does not overwrite the rejected contents. If the move fails,
  // the message just leaves it out.
  aside += ".bad";
  std::filesystem::rename(file_, aside, ec);
  if (!ec) loadError_ += " (the file was moved to " + aside.filename().string() + ")";
}

bool Nvm::Save() {
  if (file_.empty() || !dirty_) return true;
  std::error_code ec;
  // Only the file's own folder is made: a program folder that is gone (a finished test's) stays gone.
  std::filesystem::create_directory(file_.parent_path(), ec);
  // The header is the magic in bytes 0 to 7, the flash size at 8 and the EEPROM size at 12,
  // followed by the two memories in that order; Load expects the same layout.
  std::string bytes(kHeaderBytes, '\0');
  auto* header = reinterpret_cast<std::uint8_t*>(bytes.data());
  std::memcpy(header, kMagic, sizeof kMagic);
  PutU32(header + 8, static_cast<std::uint32_t>(flash_.size()));
  PutU32(header + 12, static_cast<std::uint32_t>(eeprom_.size()));
  bytes.append(reinterpret_cast<const char*>(flash_.data()), flash_.size());
  bytes.append(reinterpret_cast<const char*>(eeprom_.data()), eeprom_.size());
  // Flushed before it replaces the old file: a power cut leaves one whole file or the other.
  if (!atomicfile::WriteFile(file_, bytes, &ec)) return false;
  // Cleared only after a successful write, so a failed Save is tried again by the next call.
  dirty_ = false;
  return true;
}

}  // namespace boardsim
