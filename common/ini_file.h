// CIniFile: the system's reader and writer of ini-style text files ([section] lines followed by
// key=value lines). The whole file is held as a list of lines; lookups scan it, writes edit it, and
// Save rewrites the file from it. Nearly every configuration file of the system goes through here.
//
// Text: the file's bytes are decoded to UTF-8 on loading (textcodec::DecodeText: byte-order marks,
// UTF-16, and the legacy code page GB18030 for unmarked files beyond ASCII); Save writes UTF-8 with LF
// line ends and a byte-order mark unless the text is plain ASCII (textcodec::EncodeText), through a
// temporary file renamed into place so that an interrupted save leaves the old file whole. Numbers are
// formatted and parsed without the process locale.
//
// An object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/text_codec.h"

class CIniFile {
 public:
  CIniFile() = default;
  virtual ~CIniFile() = default;

  void SetFileName(std::string path);

  // Reads the file into the line list; tracking 1 makes Save write only the lines written since this
  // load. Returns non-zero when the file was opened and read; on failure the lines stay as they were.
  int Load(int tracking);
  // Rewrites the file from the line list; a file that already holds those bytes is not touched.
  // Returns non-zero when the file holds them.
  int Save();

  // A missing section or key, or a failed last open, gives the default.
  std::string GetString(std::string section, std::string key, std::string defaultValue);
  // The leading decimal number of the value ("12abc" is 12, "abc" is 0).
  std::int32_t GetInt(std::string section, std::string key, std::int32_t defaultValue);
  std::int32_t GetLong(std::string section, std::string key, std::int32_t defaultValue);
  double GetDouble(std::string section, std::string key, double defaultValue);

  void WriteString(std::string section, std::string key, std::string value);
  void WriteInt(std::string section, std::string key, std::int32_t value);
  void WriteDouble(std::string section, std::string key, double value);

  // Inspection for callers and tests.
  const std::string& FileName() const { return m_strPath; }
  const std::vector<std::string>& Lines() const { return m_arrLines; }
  textcodec::Encoding LoadedEncoding() const { return m_encoding; }

 private:
  // Index of the first header named section, or -1.
  long FindSection(const std::string& section) const;
  // Index of the key's line within the section whose header is at header, or -1; when it is -1, *end
  // receives the index of the next header (or the line count).
  long FindKey(long header, const std::string& key, long* end) const;
  void Insert(long at, std::string line);

  std::string m_strPath;
  int m_bLoaded = 0;
  std::vector<std::string> m_arrLines;
  std::vector<int> m_arrWritten;  // parallel to m_arrLines in tracking mode
  int m_bTracking = 0;
  textcodec::Encoding m_encoding = textcodec::Encoding::Utf8;
};
