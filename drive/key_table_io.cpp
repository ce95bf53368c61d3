// Key-table reading and writing (see key_table_io.h).
#include "drive/key_table_io.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/text_codec.h"

namespace machinecfg {

namespace {

// Copies a text into a 260-byte field: cleared first, at most 259 bytes, never a cut character.
void StoreText(char* field, const std::string& value) {
  // Cutting at kPocTextSize - 1 keeps the last byte of the field zero, so the stored text is
  // always terminated.
  const std::string_view fit = textcodec::Utf8Prefix(value, kPocTextSize - 1);
  // The whole field is cleared, not just the end of the new text, so nothing of a longer earlier
  // text stays behind it.
  std::memset(field, 0, kPocTextSize);
  std::memcpy(field, fit.data(), fit.size());
}

// Copies bytes instead of casting the address, so neither alignment nor the field's declared type
// matters. T must be exactly as wide as the element, or neighbouring bytes are overwritten.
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

// Narrows by dropping high bits, without clamping: 70000 becomes 4464 in a U16 and -1 becomes 255
// in a U8. Real and text types leave the element untouched.
void StoreInt(const KeyDef& k, std::int32_t v, void* at) {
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
      // The value passes through 16 bits and is widened again with its sign: 40000 is stored as
      // -25536, while 180 stays 180.
      Put(at, k.form == Form::ReadAsInt16 ? static_cast<std::int32_t>(static_cast<std::int16_t>(v)) : v);
      break;
    case Type::U32:
      Put(at, static_cast<std::uint32_t>(v));
      break;
    default:
      break;
  }
}

// A run of keys that are written index by index: [first, last].
std::size_t RunEnd(const std::vector<KeyDef>& keys, std::size_t first) {
  // The flag links an entry to its successor, so the run ends at the first entry without it, or at
  // the end of the table. An unlinked key is a run of one.
  std::size_t last = first;
  while (last + 1 < keys.size() && keys[last].interleaveWithNext) ++last;
  return last;
}

// Both section writers go through here, which keeps their order identical. A linked pair A with
// three elements and B with two is emitted as A[0], B[0], A[1], B[1], A[2].
template <typename Emit>
void ForEachWritten(const SectionDef& s, std::uint32_t channels, std::uint32_t skipFlags, Emit emit) {
  const auto& keys = s.keys;
  for (std::size_t first = 0; first < keys.size();) {
    const std::size_t last = RunEnd(keys, first);
    std::uint32_t n = 0;
    // The longest key of the run sets the number of rounds; shorter ones drop out in the test
    // below.
    for (std::size_t j = first; j <= last; ++j) n = std::max(n, ElementCount(keys[j], channels));
    for (std::uint32_t i = 0; i < n; ++i) {
      for (std::size_t j = first; j <= last; ++j) {
        if ((keys[j].flags & skipFlags) != 0 || i >= ElementCount(keys[j], channels)) continue;
        emit(keys[j], i);
      }
    }
    first = last + 1;
  }
}

}  // namespace

double ElementDefault(const KeyDef& k, std::uint32_t index) {
  return k.form == Form::IndexDefault ? static_cast<double>(index) : k.numDefault;
}

void StoreNumber(const KeyDef& k, double value, void* at) {
  if (k.type == Type::F32) {
    Put(at, static_cast<float>(value));
  } else if (k.type == Type::F64) {
    Put(at, value);
  } else if (k.type != Type::Text) {
    // The step through 64 bits keeps large unsigned values: 4000000000 becomes -294967296 as
    // signed 32 bits, and StoreInt turns that back into 4000000000 for a U32. A direct conversion
    // from double would be undefined there. Fractions are cut towards zero.
    StoreInt(k, static_cast<std::int32_t>(static_cast<std::int64_t>(value)), at);
  }
}

void ReadElement(CIniFile& ini, const char* section, const KeyDef& k, const std::string& key, double def,
                 void* at) {
  if (k.type == Type::Text) {
    StoreText(static_cast<char*>(at), ini.GetString(section, key, k.textDefault ? k.textDefault : ""));
    return;
  }
  if (k.type == Type::F32 || k.type == Type::F64) {
    StoreNumber(k, ini.GetDouble(section, key, def), at);
    return;
  }
  StoreInt(k, ini.GetInt(section, key, static_cast<std::int32_t>(static_cast<std::int64_t>(def))), at);
}

void WriteElement(CIniFile& ini, const char* section, const KeyDef& k, const std::string& key,
                  const void* at) {
  switch (k.type) {
    case Type::Text: {
      const char* text = static_cast<const char*>(at);
      // The bounded length keeps the read inside the field even if it holds no terminating zero.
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
  // 64 bits hold both the signed and the unsigned 32-bit range, so a U32 written as a real keeps
  // its positive value.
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

void ReadSection(CIniFile& ini, const SectionDef& s, void* record, std::uint32_t channels) {
  for (const KeyDef& k : s.keys) {
    const std::uint32_t n = ElementCount(k, channels);
    for (std::uint32_t i = 0; i < n; ++i) {
      void* at = ElementAddress(record, k, i);
      // A null array is null for each of its indexes, so the rest of the key is skipped and the
      // next one read.
      if (at == nullptr) break;
      ReadElement(ini, s.name, k, KeyName(k, i), ElementDefault(k, i), at);
    }
  }
}

void WriteSection(CIniFile& ini, const SectionDef& s, const void* record, std::uint32_t channels,
                  std::uint32_t skipFlags) {
  ForEachWritten(s, channels, skipFlags, [&](const KeyDef& k, std::uint32_t i) {
    const void* at = ElementAddress(const_cast<void*>(record), k, i);
    if (at != nullptr) WriteElement(ini, s.name, k, KeyName(k, i), at);
  });
}

void WriteSectionDefaults(CIniFile& ini, const SectionDef& s, std::uint32_t channels,
                          std::uint32_t skipFlags) {
  ForEachWritten(s, channels, skipFlags, [&](const KeyDef& k, std::uint32_t i) {
    // Large enough for a text and aligned for a double. Defaults take the same store and write
    // path as record values, so they get the same narrowing and the same file form.
    alignas(8) unsigned char value[kPocTextSize] = {};
    if (k.type == Type::Text) {
      StoreText(reinterpret_cast<char*>(value), k.textDefault ? k.textDefault : "");
    } else {
      StoreNumber(k, ElementDefault(k, i), value);
    }
    WriteElement(ini, s.name, k, KeyName(k, i), value);
  });
}

}  // namespace machinecfg
