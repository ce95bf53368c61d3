// Number formatting and parsing for files, independent of the process locale. The user interface may
// switch the process to a locale whose decimal mark is a comma; configuration files must still read
// "0.100000" as a tenth and be written with a point, so nothing here goes through printf or strtod
// under the global locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace localefree {

// "%d" of a signed value.
std::string FormatInt(std::int64_t value);

// "%f": fixed notation with the given number of decimals (six by default) and a "." as decimal mark.
std::string FormatFixed(double value, int decimals = 6);

// The leading decimal integer of a text, as the C run time's atoi reads it: leading white space, an
// optional sign, then digits; anything after them is ignored ("12abc" is 12), and a text that does
// not start with a number is 0. Saturates at the 64-bit range.
std::int64_t ParseLeadingInt64(std::string_view text);

// The same, narrowed to 32 bits. A value in [INT32_MIN, UINT32_MAX] keeps its low 32 bits, so an
// unsigned 32-bit value written either as "%u" or as "%d" reads back to the same bits; values beyond
// that range saturate.
std::int32_t ParseLeadingInt32(std::string_view text);

// The leading real number of a text, as strtod in the "C" locale reads it (white space, sign, digits,
// decimal point, exponent, inf/nan, hex); 0.0 when the text does not start with a number.
double ParseLeadingDouble(std::string_view text);

// Character classes of the "C" locale.
inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Trims "C" white space at both ends / at the left.
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);

}  // namespace localefree
