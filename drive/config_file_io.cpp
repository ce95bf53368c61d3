// The companion files' readers and writers (see config_file_io.h).
#include "drive/config_file_io.h"

#include <system_error>

#include "common/ini_file.h"
#include "drive/key_table_io.h"

namespace cfgfile {

namespace fs = std::filesystem;
using cfgkeys::SignalFile;

namespace {

// Returns whether the file was loaded. Readers give up on false; the writers that ignore the
// result carry on with an empty file object and let the save create the file.
bool Open(CIniFile& ini, const fs::path& file, int tracking) {
  ini.SetFileName(file.string());
  return ini.Load(tracking) != 0;
}

// Type 17 is the one machine type for which the rotary section is read or written in full.
bool IsRotary(const __POC_PRINT_PARAM& p) { return static_cast<int>(p.nSpecialPrinterType) == 17; }

}  // namespace

int ReadPrintOffset(const fs::path& file, __POC_PRINT_PARAM& p) {
  CIniFile ini;
  if (!Open(ini, file, 0)) return 0;
  machinecfg::ReadSection(ini, cfgkeys::PrintOffsetSection(), &p, 0);
  return 1;
}

// switchEntries is the length of the caller's switch array: 8 channels with 6 entries are refused,
// so the read cannot run past its end. With 0 channels a null array is accepted.
int ReadMediaProfile(const fs::path& file, __POC_PRINT_PARAM& p, std::uint32_t switchEntries) {
  const std::uint32_t channels = p.stVersionManagerParam.dwChannelCount;
  if (channels > 0 && (p.bColorChannelSwitch == nullptr || switchEntries < channels)) return 0;
  CIniFile ini;
  if (!Open(ini, file, 0)) return 0;
  // The offset arrays are sized before the sections are read into them, and only after the file
  // has opened, so a missing profile leaves the record's arrays alone.
  PocAllocChannelArray(p.nHeadOffsetBaseY, channels);
  PocAllocChannelArray(p.nHeadOffsetY, channels);
  PocAllocChannelArray(p.nHeadOffsetLeftX, channels);
  PocAllocChannelArray(p.nHeadOffsetRightX, channels);
  const auto& sections = cfgkeys::MediaSections();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // On other machine types the record keeps whatever rotary values it had.
    if (i == cfgkeys::kMediaRotarySection && !IsRotary(p)) continue;
    machinecfg::ReadSection(ini, sections[i], &p, channels);
  }
  return 1;
}

// With newProfile 0 the record's current values are saved. Otherwise the section defaults are
// written, and the record supplies only the channel count and the machine type.
int WriteMediaProfile(const fs::path& file, __POC_PRINT_PARAM& p, int newProfile) {
  const std::uint32_t channels = p.stVersionManagerParam.dwChannelCount;
  const auto& sections = cfgkeys::MediaSections();
  const auto& rotary = sections[cfgkeys::kMediaRotarySection];
  CIniFile ini;
  // A missing profile starts empty; the save creates it.
  Open(ini, file, 1);
  if (newProfile == 0) {
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (i == cfgkeys::kMediaRotarySection && !IsRotary(p)) continue;
      machinecfg::WriteSection(ini, sections[i], &p, channels);
    }
    return ini.Save();
  }
  // A new profile: the object's diameter and gear rate come first on every machine type, so that a
  // type-17 read of it never takes a gear rate of 0; type 17 then gets the whole section.
  const machinecfg::SectionDef first{rotary.name, {rotary.keys[0], rotary.keys[1]}};
  machinecfg::WriteSectionDefaults(ini, first, channels, machinecfg::kNotInNewProfile);
  // Stops at the rotary index, so that section must stay the last one in the table: a section
  // added behind it would be saved for existing profiles but left out of new ones.
  for (std::size_t i = 0; i < cfgkeys::kMediaRotarySection; ++i)
    machinecfg::WriteSectionDefaults(ini, sections[i], channels, machinecfg::kNotInNewProfile);
  if (IsRotary(p)) machinecfg::WriteSectionDefaults(ini, rotary, channels, machinecfg::kNotInNewProfile);
  return ini.Save();
}

// The section's fields belong to a part of the record that starts recordOffset bytes in, so the
// base pointer is moved there first. The byte cast makes the offset count in bytes instead of
// whole records.
int ReadSignalFile(const fs::path& file, SignalFile which, __POC_PRINT_PARAM& p) {
  const cfgkeys::SignalFileDef& def = cfgkeys::Signal(which);
  CIniFile ini;
  if (!Open(ini, file, 0)) return 0;
  machinecfg::ReadSection(ini, def.section, reinterpret_cast<unsigned char*>(&p) + def.recordOffset, 0);
  return 1;
}

// A signal file that cannot be loaded is an error here and is not created, unlike a media profile
// or a job file.
int WriteSignalFile(const fs::path& file, SignalFile which, __POC_PRINT_PARAM& p) {
  const cfgkeys::SignalFileDef& def = cfgkeys::Signal(which);
  CIniFile ini;
  if (!Open(ini, file, 0)) return 0;
  machinecfg::WriteSection(ini, def.section, reinterpret_cast<unsigned char*>(&p) + def.recordOffset, 0);
  return ini.Save();
}

int ReadJobFile(const fs::path& file, __TASK_PARAM_TO_PRINT& block) {
  CIniFile ini;
  if (!Open(ini, file, 0)) return 0;
  machinecfg::ReadSection(ini, cfgkeys::JobFileSection(), &block, 0);
  return 1;
}

int WriteJobFile(const fs::path& file, const __TASK_PARAM_TO_PRINT& block) {
  CIniFile ini;
  // The result is ignored on purpose: the first save of a job has no file to load yet.
  Open(ini, file, 0);
  machinecfg::WriteSection(ini, cfgkeys::JobFileSection(), &block, 0);
  return ini.Save();
}

int ReadProgressFile(const fs::path& file, cfgkeys::PrintProgress& progress) {
  CIniFile ini;
  if (!Open(ini, file, 0)) return 0;
  machinecfg::ReadSection(ini, cfgkeys::ProgressFileSection(), &progress, 0);
  return 1;
}

int WriteProgressFile(const fs::path& file, const cfgkeys::PrintProgress& progress) {
  CIniFile ini;
  // As with the job file, a missing progress file is no error and the save creates it.
  Open(ini, file, 0);
  machinecfg::WriteSection(ini, cfgkeys::ProgressFileSection(), &progress, 0);
  return ini.Save();
}

int ReadMoveYStepPulse(const fs::path& file, std::int32_t* table, int count) {
  // The range is checked before the cast to unsigned below, where a count of -1 would turn into
  // 4294967295 entries. A count of 0 passes as long as the table is not null.
  if (table == nullptr || count < 0 || count > kMoveYStepPulseEntries) return 0;
  CIniFile ini;
  if (!Open(ini, file, 0)) return 0;
  machinecfg::ReadSection(ini, cfgkeys::MoveYStepPulseSection(static_cast<std::uint32_t>(count)), table, 0);
  return 1;
}

int WriteMoveYStepPulse(const fs::path& file, const std::int32_t* table, int count) {
  if (table == nullptr || count < 0 || count > kMoveYStepPulseEntries) return 0;
  CIniFile ini;
  // Unlike the progress file, the step pulse file must already exist for the write to go ahead.
  if (!Open(ini, file, 0)) return 0;
  machinecfg::WriteSection(ini, cfgkeys::MoveYStepPulseSection(static_cast<std::uint32_t>(count)), table, 0);
  return ini.Save();
}

}  // namespace cfgfile
