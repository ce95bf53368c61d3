// Reading and writing the keys of a key table (machine_config_keys.h) through CIniFile: every file of
// the library that is described by such a table goes through these, so that a value form (16-bit
// fields keeping their low bits, unsigned values written as their signed bits, reals with six
// decimals, texts cut to their field) is implemented once.
#pragma once

#include <cstdint>
#include <string>

#include "common/ini_file.h"
#include "drive/machine_config_keys.h"

namespace machinecfg {

// The default of element index of a key (IndexDefault keys default to their index).
double ElementDefault(const KeyDef& key, std::uint32_t index);

// Stores a number into one element of the key's type (narrow types keep the low bits).
void StoreNumber(const KeyDef& key, double value, void* at);

// One element: read from the file (missing: the default) into at, or written from at.
void ReadElement(CIniFile& ini, const char* section, const KeyDef& key, const std::string& name, double def,
                 void* at);
void WriteElement(CIniFile& ini, const char* section, const KeyDef& key, const std::string& name,
                  const void* at);

// Every key of a section, for a record whose per-channel arrays hold `channels` elements.
void ReadSection(CIniFile& ini, const SectionDef& section, void* record, std::uint32_t channels);
// Writes in table order (interleaved runs index by index), leaving out keys with any of skipFlags.
void WriteSection(CIniFile& ini, const SectionDef& section, const void* record, std::uint32_t channels,
                  std::uint32_t skipFlags = kNotWritten);
// Writes every key's default instead of a record's value, in the same order.
void WriteSectionDefaults(CIniFile& ini, const SectionDef& section, std::uint32_t channels,
                          std::uint32_t skipFlags);

}  // namespace machinecfg
