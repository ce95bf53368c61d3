// The board's non-volatile memories, the serial flash and the USB controller's EEPROM, kept in one file
// of the program folder so that what the service tool or a job wrote is there at the next start.
//
// File layout (little-endian): "BSIMNVM1", u32 flash bytes, u32 EEPROM bytes, flash, EEPROM. A file that
// does not match is not used and not overwritten: it is moved aside to <name>.bad and the memories start
// erased, with the reason kept for the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace boardsim {

class Nvm {
 public:
  static constexpr std::uint8_t kErased = 0xFF;

  Nvm(std::uint32_t flashBytes, std::uint32_t eepromBytes, std::filesystem::path file);

  std::vector<std::uint8_t>& Flash() { return flash_; }
  std::vector<std::uint8_t>& Eeprom() { return eeprom_; }
  const std::vector<std::uint8_t>& Flash() const { return flash_; }
  const std::vector<std::uint8_t>& Eeprom() const { return eeprom_; }

  void MarkDirty() { dirty_ = true; }
  // Writes the file when something changed (temporary file and rename); false when that failed.
  bool Save();
  const std::string& LoadError() const { return loadError_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  void Load();

  std::vector<std::uint8_t> flash_;
  std::vector<std::uint8_t> eeprom_;
  std::filesystem::path file_;  // empty: memories live only as long as the board
  bool dirty_ = false;
  std::string loadError_;
};

}  // namespace boardsim
