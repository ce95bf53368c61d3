// CPrintConfigFile (see print_config_file.h).
#include "drive/print_config_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/ini_file.h"
#include "common/text_codec.h"
#include "drive/machine_config_keys.h"
#include "drive/version_manager_file.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;
using machinecfg::Form;
using machinecfg::KeyDef;
using machinecfg::Shape;
using machinecfg::Type;

namespace {

std::string JoinPath(const std::string& folder, const std::string& rel) {
  return (fs::path(platform::ToNativeSeparators(folder)) / platform::ToNativeSeparators(rel)).string();
}

// Copies a text into a 260-byte field: cleared first, at most 259 bytes, never a cut character.
void StoreText(char* field, const std::string& value) {
  const std::string_view fit = textcodec::Utf8Prefix(value, kPocTextSize - 1);
  std::memset(field, 0, kPocTextSize);
  std::memcpy(field, fit.data(), fit.size());
}

template <typename T>
void Put(void* at, T value) {
  std::memcpy(at, &value, sizeof value);
}
template <typename T>
T Take(const void* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void ReadElement(CIniFile& ini, const char* section, const KeyDef& k, const std::string& key, double def,
                 void* at) {
  if (k.type == Type::Text) {
    StoreText(static_cast<char*>(at), ini.GetString(section, key, k.textDefault ? k.textDefault : ""));
    return;
  }
  if (k.type == Type::F32 || k.type == Type::F64) {
    const double v = ini.GetDouble(section, key, def);
    if (k.type == Type::F32)
      Put(at, static_cast<float>(v));
    else
      Put(at, v);
    return;
  }
  const std::int32_t v = ini.GetInt(section, key, static_cast<std::int32_t>(static_cast<std::int64_t>(def)));
  switch (k.type) {
    case Type::U8:
      Put(at, static_cast<std::uint8_t>(v));
      break;
    case Type::U16:
      Put(at, static_cast<std::uint16_t>(v));
      break;
    case Type::I16:
      Put(at, static_cast<std::int16_t>(v));
      break;
    case Type::I32:
      Put(at, k.form == Form::ReadAsInt16 ? static_cast<std::int32_t>(static_cast<std::int16_t>(v)) : v);
      break;
    case Type::U32:
      Put(at, static_cast<std::uint32_t>(v));
      break;
    default:
      break;
  }
}

void WriteElement(CIniFile& ini, const char* section, const KeyDef& k, const std::string& key,
                  const void* at) {
  switch (k.type) {
    case Type::Text: {
      const char* text = static_cast<const char*>(at);
      ini.WriteString(section, key, std::string(text, strnlen(text, kPocTextSize)));
      return;
    }
    case Type::F32:
      ini.WriteDouble(section, key, static_cast<double>(Take<float>(at)));
      return;
    case Type::F64:
      ini.WriteDouble(section, key, Take<double>(at));
      return;
    default:
      break;
  }
  std::int64_t v = 0;
  switch (k.type) {
    case Type::U8:
      v = Take<std::uint8_t>(at);
      break;
    case Type::U16:
      v = Take<std::uint16_t>(at);
      break;
    case Type::I16:
      v = Take<std::int16_t>(at);
      break;
    case Type::I32:
      v = Take<std::int32_t>(at);
      break;
    case Type::U32:
      v = Take<std::uint32_t>(at);
      break;
    default:
      break;
  }
  if (k.form == Form::WrittenAsReal) {
    ini.WriteDouble(section, key, static_cast<double>(v));
  } else {
    // Unsigned 32-bit values are written as their signed bits.
    ini.WriteInt(section, key, static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
  }
}

double ElementDefault(const KeyDef& k, std::uint32_t index) {
  return k.form == Form::IndexDefault ? static_cast<double>(index) : k.numDefault;
}

void ReadSection(CIniFile& ini, const machinecfg::SectionDef& s, __POC_PRINT_PARAM& p,
                 std::uint32_t channels) {
  for (const KeyDef& k : s.keys) {
    const std::uint32_t n = machinecfg::ElementCount(k, channels);
    for (std::uint32_t i = 0; i < n; ++i) {
      void* at = machinecfg::ElementAddress(p, k, i);
      if (at == nullptr) break;
      ReadElement(ini, s.name, k, machinecfg::KeyName(k, i), ElementDefault(k, i), at);
    }
  }
}

void WriteSection(CIniFile& ini, const machinecfg::SectionDef& s, __POC_PRINT_PARAM& p,
                  std::uint32_t channels) {
  const auto& keys = s.keys;
  for (std::size_t first = 0; first < keys.size();) {
    // A run of interleaved arrays is written index by index, the others one array at a time.
    std::size_t last = first;
    while (last + 1 < keys.size() && keys[last].interleaveWithNext) ++last;
    std::uint32_t n = 0;
    for (std::size_t j = first; j <= last; ++j) n = std::max(n, machinecfg::ElementCount(keys[j], channels));
    for (std::uint32_t i = 0; i < n; ++i) {
      for (std::size_t j = first; j <= last; ++j) {
        if (i >= machinecfg::ElementCount(keys[j], channels)) continue;
        const void* at = machinecfg::ElementAddress(p, keys[j], i);
        if (at != nullptr) WriteElement(ini, s.name, keys[j], machinecfg::KeyName(keys[j], i), at);
      }
    }
    first = last + 1;
  }
}

}  // namespace

void CPrintConfigFile::PCFSetPrintParam(__POC_PRINT_PARAM* pPrintParam) {
  m_pPrintParam = pPrintParam;
  PCFParamPointerToMmpty();
}

void CPrintConfigFile::PCFParamPointerToMmpty() {
  if (m_pPrintParam == nullptr) return;
  PocNullChannelArrays(*m_pPrintParam);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nArrayChannels = -1;
}

void CPrintConfigFile::PCFFreeConfigFile() {
  if (m_pPrintParam == nullptr) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  PocFreeChannelArrays(*m_pPrintParam);
  m_nArrayChannels = -1;
}

std::string CPrintConfigFile::GetModuleFilePath() const { return platform::ProgramFolder().string(); }

std::string CPrintConfigFile::ProgramFolder() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strProgramFolder;
}

std::string CPrintConfigFile::MachineFileName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strMachineFileName;
}

int CPrintConfigFile::PCFReadMirrow(std::string strFolder, std::string& strLanguage, std::string& strName,
                                    int& nShowConfigName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CIniFile ini;
  ini.SetFileName(JoinPath(strFolder, "Language/lgcfg.cfg"));
  if (!ini.Load(0)) return 0;
  strLanguage = ini.GetString("CONFIG_CFG", "strLanguage", "chs");
  strName = ini.GetString("CONFIG_CFG", "strName", "Config.ini");
  nShowConfigName = ini.GetInt("CONFIG_CFG", "nShowConfigName", 0);
  m_strProgramFolder = strFolder;
  m_strMachineFileName = strName;
  return 1;
}

int CPrintConfigFile::PCFGoReadVersionManagerParam(std::string strFolder) {
  if (m_pPrintParam == nullptr) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::ifstream in(JoinPath(strFolder, "config/PTD.pdc"), std::ios::binary);
  if (!in) return 0;
  // Read into a buffer first: a short or broken file must not leave half a record behind.
  std::string bytes(versionfile::kFileSize, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return 0;
  const auto parsed = versionfile::Parse(bytes);
  if (!parsed) return 0;
  m_pPrintParam->stVersionManagerParam = *parsed;
  return 1;
}

int CPrintConfigFile::PCFReadConfigIni(std::string strFolder, std::string strFileName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReadConfigIniLocked(strFolder, strFileName);
}

int CPrintConfigFile::ReadConfigIniLocked(const std::string& folder, const std::string& name) {
  if (m_pPrintParam == nullptr) return 0;
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  CIniFile ini;
  ini.SetFileName(JoinPath(folder, name));
  if (!ini.Load(0)) return 0;

  const std::uint32_t channels = p.stVersionManagerParam.dwChannelCount;
  PocAllocChannelArray(p.nColorChannel, channels);
  PocAllocChannelArray(p.bColorChannelSwitch, channels);
  PocAllocChannelArray(p.wColorParity, channels);
  PocAllocChannelArray(p.nHeadOffsetBaseLeftX, channels);
  PocAllocChannelArray(p.nHeadOffsetBaseRightX, channels);
  PocAllocChannelArray(p.fHeadOffsetVolt, channels);
  PocAllocChannelArray(p.fBaseHeadVolt, channels);
  PocAllocChannelArray(p.nNozzlesAdjustArray, channels);
  PocAllocChannelArray(p.fSetTemperature, channels);
  m_nArrayChannels = channels;

  for (const auto& section : machinecfg::Sections()) ReadSection(ini, section, p, channels);

  // Derived values.
  if (p.bQueuePrintShowEnable == 0) p.bQueuePrintEnable = 0;
  if (p.bWhiteInkCtrlShowEnable != 0 && p.wUsableHeadNumber == 16) p.nEpson4HSelectMode = 0;
  return 1;
}

int CPrintConfigFile::PCFWriteConfigIni(std::string strFolder, std::string strFileName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return WriteConfigIniLocked(strFolder, strFileName);
}

int CPrintConfigFile::PCFWriteConfigIni() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_strProgramFolder.empty() || m_strMachineFileName.empty()) return 0;
  return WriteConfigIniLocked(m_strProgramFolder, m_strMachineFileName);
}

int CPrintConfigFile::WriteConfigIniLocked(const std::string& folder, const std::string& name) {
  if (m_pPrintParam == nullptr) return 0;
  __POC_PRINT_PARAM& p = *m_pPrintParam;
  // Without the arrays of a read, the per-channel keys could not be written and the rewrite would
  // drop them from the file.
  const std::uint32_t channels = p.stVersionManagerParam.dwChannelCount;
  if (m_nArrayChannels != static_cast<std::int64_t>(channels)) return 0;
  CIniFile ini;
  ini.SetFileName(JoinPath(folder, name));
  if (!ini.Load(1)) return 0;
  for (const auto& section : machinecfg::Sections()) WriteSection(ini, section, p, channels);
  return ini.Save();
}
