// The head thermistor readings in degrees Celsius, for the two head families the system knows. Each
// table lists the thermistor's resistance (in the unit the raw formula yields) at evenly spaced
// temperatures, falling as the temperature rises; everything is worked in single precision, as the
// heads' own firmware tables are.
#pragma once

#include <cstdint>

namespace corvane::temperature {

// EPSON heads (types 257, 259, 260): x = 4.7 raw / (256 - raw) against E[j] at j - 20 degrees.
float Epson(std::uint16_t raw);
// RICOH heads (types 513, 514): x = 147 raw / (256 - raw) against R[j] at 5j - 40 degrees.
float Ricoh(std::uint16_t raw);

enum class HeadFamily { kEpson, kRicoh, kOther };
HeadFamily FamilyOf(std::uint16_t headType);

}  // namespace corvane::temperature
