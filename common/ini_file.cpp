// CIniFile (see ini_file.h).
#include "common/ini_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "common/locale_free.h"
#include "platform/program_folder.h"

namespace {

using localefree::Trim;
using localefree::TrimLeft;

// The emptiness test must come first because front() needs at least one character. Only ";" marks
// a comment, so a line such as "# x=1" is read as a key named "# x".
bool IsSkipped(std::string_view trimmed) { return trimmed.empty() || trimmed.front() == ';'; }

// Name of a header line ("[" already tested): up to the first "]", trimmed; empty without one.
std::string_view HeaderName(std::string_view trimmed) {
  // For "[ Axis ] note" the bracket is found at index 7, the six characters from index 1 are
  // taken, and trimming leaves "Axis".
  const std::size_t close = trimmed.find(']');
  if (close == std::string_view::npos) return {};
  return Trim(trimmed.substr(1, close - 1));
}

// A written key or value must stay on its own line.
std::string OneLine(std::string text) {
  // A line break left in a value would split it on the next load, and its tail could then be read
  // as a header or another key.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The file at path holds exactly bytes.
bool HoldsBytes(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Comparing sizes first spares reading a file that must differ; a missing file ends here too,
  // through ec.
  if (ec || size != bytes.size()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  std::string held(bytes.size(), '\0');
  in.read(held.data(), static_cast<std::streamsize>(held.size()));
  return in.gcount() == static_cast<std::streamsize>(held.size()) && held == bytes;
}

}  // namespace

void CIniFile::SetFileName(std::string path) { m_strPath = std::move(path); }

int CIniFile::Load(int tracking) {
  m_bTracking = tracking;
  const std::string path = platform::ToNativeSeparators(m_strPath);
  std::error_code ec;
  std::ifstream in;
  // On some platforms a directory opens as a stream without an error, so it is ruled out first and
  // then takes the same failure path as a missing file.
  if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    m_bLoaded = 0;
    return 0;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    m_bLoaded = 0;
    return 0;
  }
  m_arrLines = textcodec::SplitLines(textcodec::DecodeText(bytes, &m_encoding));
  // With tracking, every loaded line starts unmarked, so Save leaves it out until WriteString
  // touches it. Without tracking the marks stay empty and unused.
  m_arrWritten.assign(m_bTracking ? m_arrLines.size() : 0, 0);
  m_bLoaded = 1;
  return m_bLoaded;
}

int CIniFile::Save() {
  std::string text;
  for (std::size_t i = 0; i < m_arrLines.size(); ++i) {
    if (m_bTracking && !(i < m_arrWritten.size() && m_arrWritten[i] == 1)) continue;
    text += m_arrLines[i];
    text += '\n';
  }
  const std::string path = platform::ToNativeSeparators(m_strPath);
  const std::string bytes = textcodec::EncodeText(text, m_encoding);
  // A file saved unchanged is left as it is: every job start saves the set-up, and a rewrite with
  // its flush to disk costs the start milliseconds.
  if (HoldsBytes(path, bytes)) {
    // Success also sets the flag GetString tests, so values written after a failed Load become
    // readable once saved.
    m_bLoaded = 1;
    return m_bLoaded;
  }
  m_bLoaded = atomicfile::WriteFile(path, bytes) ? 1 : 0;
  return m_bLoaded;
}

// The match is exact and case-sensitive. When a section name occurs twice, only the first one is
// found.
long CIniFile::FindSection(const std::string& section) const {
  for (std::size_t i = 0; i < m_arrLines.size(); ++i) {
    const std::string_view t = TrimLeft(m_arrLines[i]);
    if (IsSkipped(t) || t.front() != '[') continue;
    if (HeaderName(t) == section) return static_cast<long>(i);
  }
  return -1;
}

long CIniFile::FindKey(long header, const std::string& key, long* end) const {
  long found = -1;
  std::size_t i = static_cast<std::size_t>(header) + 1;
  for (; i < m_arrLines.size(); ++i) {
    const std::string_view t = TrimLeft(m_arrLines[i]);
    if (IsSkipped(t)) continue;
    if (t.front() == '[') break;
    const std::size_t eq = t.find('=');
    // A line without "=" counts as having an empty key, so it can match only an empty key.
    const std::string_view k = eq == std::string_view::npos ? std::string_view() : Trim(t.substr(0, eq));
    if (k == key) {
      found = static_cast<long>(i);
      break;  // the section's end matters only to a key not found
    }
  }
  if (end != nullptr) *end = static_cast<long>(i);
  return found;
}

std::string CIniFile::GetString(std::string section, std::string key, std::string defaultValue) {
  if (!m_bLoaded) return defaultValue;
  const long header = FindSection(section);
  if (header < 0) return defaultValue;
  const long line = FindKey(header, key, nullptr);
  if (line < 0) return defaultValue;
  const std::string_view t = TrimLeft(m_arrLines[static_cast<std::size_t>(line)]);
  // The first "=" separates, so "a = b=c" yields "b=c".
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::string();
  return std::string(Trim(t.substr(eq + 1)));
}

// The default travels as text through the same parser as a stored value. A key that is present but
// empty therefore gives 0, not the default.
std::int32_t CIniFile::GetInt(std::string section, std::string key, std::int32_t defaultValue) {
  return localefree::ParseLeadingInt32(
      GetString(std::move(section), std::move(key), localefree::FormatInt(defaultValue)));
}

std::int32_t CIniFile::GetLong(std::string section, std::string key, std::int32_t defaultValue) {
  return GetInt(std::move(section), std::move(key), defaultValue);
}

// The default passes through six-decimal text, so a default of 0.1234567 comes back as 0.123457.
double CIniFile::GetDouble(std::string section, std::string key, double defaultValue) {
  return localefree::ParseLeadingDouble(
      GetString(std::move(section), std::move(key), localefree::FormatFixed(defaultValue)));
}

void CIniFile::Insert(long at, std::string line) {
  m_arrLines.insert(m_arrLines.begin() + at, std::move(line));
  if (m_bTracking) {
    // The marks are first brought to the line count before the insertion, so that inserting at the
    // same index keeps both lists parallel.
    m_arrWritten.resize(m_arrLines.size() - 1, 0);
    m_arrWritten.insert(m_arrWritten.begin() + at, 1);
  }
}

void CIniFile::WriteString(std::string section, std::string key, std::string value) {
  section = OneLine(std::move(section));
  key = OneLine(std::move(key));
  value = OneLine(std::move(value));
  if (m_bTracking) m_arrWritten.resize(m_arrLines.size(), 0);
  const long header = FindSection(section);
  if (header < 0) {
    Insert(static_cast<long>(m_arrLines.size()), "[" + section + "]");
    Insert(static_cast<long>(m_arrLines.size()), key + " = " + value);
    return;
  }
  // The header is marked along with the key; otherwise a tracked Save would write the key without
  // its section.
  if (m_bTracking) m_arrWritten[static_cast<std::size_t>(header)] = 1;
  long end = 0;
  const long line = FindKey(header, key, &end);
  if (line >= 0) {
    m_arrLines[static_cast<std::size_t>(line)] = key + " = " + value;
    if (m_bTracking) m_arrWritten[static_cast<std::size_t>(line)] = 1;
    return;
  }
  // The new key goes right before the next header. With "[A]", "x=1", "", "[B]", a new key of A
  // lands at index 3, after the blank line, and "[B]" moves to 4.
  Insert(end, key + "=" + value);
}

void CIniFile::WriteInt(std::string section, std::string key, std::int32_t value) {
  WriteString(std::move(section), std::move(key), localefree::FormatInt(value));
}

// Six decimals are kept, so 0.0000001 is stored as "0.000000".
void CIniFile::WriteDouble(std::string section, std::string key, double value) {
  WriteString(std::move(section), std::move(key), localefree::FormatFixed(value));
}
