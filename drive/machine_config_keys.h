// The key tables of the machine configuration file: one table per section, in writing order, each
// entry naming its key (the record field's name), the form it is read and written in, its default and
// the field it fills. The reader, the writer, the default data file and the tests are all driven from
// these tables, so a key is added in one place. The companion files of the library describe their keys
// with the same entries (config_file_keys.h), over whatever record they fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/poc_print_param.h"

namespace machinecfg {

// Storage type of one element of a field.
enum class Type { U8, U16, I16, I32, U32, F32, F64, Text };

// How a field is laid out: one value, a fixed array inside the record, or a per-channel array of
// dwChannelCount elements behind a pointer of the record.
enum class Shape { Scalar, Fixed, PerChannel };

// Departures from the plain form of a type.
enum class Form {
  Plain,
  WrittenAsReal,  // an integer written with "%f" and read back by its integer part
  ReadAsInt16,    // a 32-bit field whose value keeps its low 16 bits, sign-extended, on reading
  IndexDefault,   // an array whose element i defaults to i
};

struct KeyDef {
  const char* name;
  Type type;
  Shape shape;
  Form form;
  std::uint32_t count;  // elements of a fixed array; 1 for a scalar
  double numDefault;
  const char* textDefault;  // text fields only
  std::size_t offset;       // of the field, or of the array pointer for per-channel arrays
  bool interleaveWithNext;  // arrays written index by index together with the next entry
  std::uint32_t flags = 0;  // KeyFlag bits
};

// Keys that some writers leave out.
enum KeyFlag : std::uint32_t {
  kNotWritten = 1,       // read only: the writer leaves the file's line as it is
  kNotInNewProfile = 2,  // a new profile lacks the key, so its first read gives the default
};

struct SectionDef {
  const char* name;
  std::vector<KeyDef> keys;
};

// The five sections in writing order.
const std::vector<SectionDef>& Sections();

// The key of element index of an array entry ("name[index]"), or the name of a scalar.
std::string KeyName(const KeyDef& key, std::uint32_t index);

// Number of keys the entry stands for with the given channel count.
std::uint32_t ElementCount(const KeyDef& key, std::uint32_t channels);

// Address of element index of the field in the record; nullptr for an unallocated per-channel array.
void* ElementAddress(void* record, const KeyDef& key, std::uint32_t index);
inline void* ElementAddress(__POC_PRINT_PARAM& p, const KeyDef& key, std::uint32_t index) {
  return ElementAddress(static_cast<void*>(&p), key, index);
}

// Bytes of one element of a type.
std::size_t ElementSize(Type t);

// --- building entries from the field's declared type ---

template <typename T>
constexpr Type TypeOf() {
  if constexpr (std::is_enum_v<T>)
    return TypeOf<std::underlying_type_t<T>>();
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return Type::U8;
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return Type::U16;
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return Type::I16;
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return Type::I32;
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return Type::U32;
  else if constexpr (std::is_same_v<T, float>)
    return Type::F32;
  else if constexpr (std::is_same_v<T, double>)
    return Type::F64;
  else if constexpr (std::is_same_v<T, char[kPocTextSize]>)
    return Type::Text;
  else
    static_assert(sizeof(T) == 0, "field type without a file form");
}

template <typename F>
KeyDef Describe(const char* name, std::size_t offset, Form form, double numDefault, const char* textDefault) {
  if constexpr (std::is_pointer_v<F>) {
    return {
        name, TypeOf<std::remove_pointer_t<F>>(), Shape::PerChannel, form, 0, numDefault, textDefault, offset,
        false};
  } else if constexpr (std::is_same_v<F, char[kPocTextSize]>) {
    return {name, Type::Text, Shape::Scalar, form, 1, numDefault, textDefault, offset, false};
  } else if constexpr (std::is_array_v<F>) {
    return {name,
            TypeOf<std::remove_extent_t<F>>(),
            Shape::Fixed,
            form,
            static_cast<std::uint32_t>(std::extent_v<F>),
            numDefault,
            textDefault,
            offset,
            false};
  } else {
    return {name, TypeOf<F>(), Shape::Scalar, form, 1, numDefault, textDefault, offset, false};
  }
}

}  // namespace machinecfg
