// numbers: the locale-free parsers against the C run time's strtoll and strtod in the "C" locale,
// which they are documented to match.
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/locale_free.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

PC_FUZZ_TARGET(numbers) {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string_view text = pcfuzz::AsText(data, size);
  // The C functions stop at a NUL; so must the comparison.
  const std::string terminated(text.substr(0, text.find('\0')));
  const std::int64_t i64 = localefree::ParseLeadingInt64(terminated);
  FUZZ_CHECK(i64 == ::strtoll_l(terminated.c_str(), nullptr, 10, c));
  const std::int32_t i32 = localefree::ParseLeadingInt32(terminated);
  if (i64 >= INT32_MIN && i64 <= static_cast<std::int64_t>(UINT32_MAX)) {
    FUZZ_CHECK(i32 == static_cast<std::int32_t>(static_cast<std::uint32_t>(i64)));
  } else {
    FUZZ_CHECK(i32 == (i64 < 0 ? INT32_MIN : INT32_MAX));
  }
  const double d = localefree::ParseLeadingDouble(terminated);
  const double expected = ::strtod_l(terminated.c_str(), nullptr, c);
  FUZZ_CHECK((std::isnan(d) && std::isnan(expected)) || std::memcmp(&d, &expected, sizeof d) == 0);

  // Formatting and parsing again gives the value back.
  FUZZ_CHECK(localefree::ParseLeadingInt64(localefree::FormatInt(i64)) == i64);
  if (std::isfinite(d)) {
    const std::string fixed = localefree::FormatFixed(d, 6);
    FUZZ_CHECK(fixed.find(',') == std::string::npos);
  }
  return 0;
}
