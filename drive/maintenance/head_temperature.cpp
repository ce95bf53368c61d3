// The two temperature tables and their interpolation.
#include "drive/maintenance/head_temperature.h"

#include <array>
#include <cstddef>

namespace corvane::temperature {
namespace {

// E[j] at j - 20 degrees, -20 to 100.
constexpr std::array<float, 121> kEpson = {
    64.991f, 61.919f, 59.011f, 56.258f, 53.65f,  51.178f, 48.835f, 46.613f, 44.506f, 42.506f,  // -20
    40.6f,   38.791f, 37.073f, 35.442f, 33.892f, 32.42f,  31.02f,  29.689f, 28.423f, 27.219f,  // -10
    26.076f, 24.988f, 23.951f, 22.963f, 22.021f, 21.123f, 20.267f, 19.45f,  18.67f,  17.926f,  // 0
    17.214f, 16.534f, 15.886f, 15.266f, 14.674f, 14.108f, 13.566f, 13.049f, 12.554f, 12.081f,  // 10
    11.628f, 11.195f, 10.78f,  10.382f, 10.0f,   9.634f,  9.284f,  8.947f,  8.624f,  8.315f,   // 20
    8.018f,  7.734f,  7.461f,  7.199f,  6.948f,  6.707f,  6.475f,  6.253f,  6.039f,  5.834f,   // 30
    5.636f,  5.445f,  5.262f,  5.086f,  4.917f,  4.754f,  4.597f,  4.446f,  4.301f,  4.161f,   // 40
    4.026f,  3.896f,  3.771f,  3.651f,  3.535f,  3.423f,  3.315f,  3.211f,  3.111f,  3.014f,   // 50
    2.922f,  2.834f,  2.748f,  2.666f,  2.586f,  2.509f,  2.435f,  2.364f,  2.294f,  2.228f,   // 60
    2.163f,  2.1f,    2.04f,   1.981f,  1.925f,  1.87f,   1.817f,  1.766f,  1.716f,  1.669f,   // 70
    1.622f,  1.578f,  1.535f,  1.493f,  1.452f,  1.413f,  1.375f,  1.338f,  1.303f,  1.268f,   // 80
    1.234f,  1.202f,  1.17f,   1.139f,  1.11f,   1.081f,  1.053f,  1.026f,  0.999f,  0.974f,   // 90
    0.949f,                                                                                    // 100
};

// R[j] at 5j - 40 degrees, -40 to 125.
constexpr std::array<float, 34> kRicoh = {
    4879.254f, 3426.818f, 2432.149f, 1743.59f, 1262.012f, 921.875f, 679.373f, 504.919f, 378.333f,
    285.717f,  217.414f,  166.654f,  128.653f, 100.0f,    78.247f,  61.622f,  48.835f,  38.937f,
    31.231f,   25.202f,   20.448f,   16.679f,  13.675f,   11.268f,  9.329f,   7.758f,   6.481f,
    5.437f,    4.58f,     3.873f,    3.289f,   2.804f,    2.4f,     2.064f,
};

// Both bounds are inclusive. The upper one keeps 256 - raw at 16 or more, so the division in
// Resistance can't reach zero; the callers test the range before they convert.
constexpr std::uint16_t kRawMin = 16, kRawMax = 240;

// The degrees of x on a falling table whose entry j stands at base + step x j.
template <std::size_t N>
float Interpolate(const std::array<float, N>& table, float x, float base, float step) {
  // A resistance above the first entry is colder than the table reaches and is held at base. The
  // comparison is strict, so an x equal to the entry is left to the loop.
  if (x > table.front()) return base;
  // The hot end is held in the same way: at 100 degrees for the Epson table, and at -40 + 5 x 33 =
  // 125 for the Ricoh one.
  if (x < table.back()) return base + step * static_cast<float>(N - 1);
  // Finds the pair of neighbours that encloses x and goes linearly between them. For Ricoh raw
  // 128, x is 147, between 166.654 (j = 11, 15 degrees) and 128.653, so the result is 15 + 5 x
  // 19.654 / 38.001, about 17.6. The search relies on the entries falling strictly, which also
  // keeps the divisor above zero.
  for (std::size_t j = 0; j + 1 < N; ++j) {
    if (table[j] >= x && x >= table[j + 1])
      return base + step * static_cast<float>(j) + step * (table[j] - x) / (table[j] - table[j + 1]);
  }
  return base;  // NaN
}

// Grows with raw: k / 15 at 16, k at 128, 15k at 240. A higher reading therefore means a colder
// head.
float Resistance(std::uint16_t raw, float k) {
  return k * static_cast<float>(raw) / static_cast<float>(256 - raw);
}

}  // namespace

float Epson(std::uint16_t raw) {
  // A reading out of range gives 0 degrees, the same value as a real 0, so the caller can't tell
  // the two apart.
  if (raw < kRawMin || raw > kRawMax) return 0.0f;
  return Interpolate(kEpson, Resistance(raw, 4.7f), -20.0f, 1.0f);
}

float Ricoh(std::uint16_t raw) {
  if (raw < kRawMin || raw > kRawMax) return 0.0f;
  return Interpolate(kRicoh, Resistance(raw, 147.0f), -40.0f, 5.0f);
}

HeadFamily FamilyOf(std::uint16_t headType) {
  switch (headType) {
    case 257:
    case 259:
    case 260:
      return HeadFamily::kEpson;
    case 513:
    case 514:
      return HeadFamily::kRicoh;
    default:
      return HeadFamily::kOther;
  }
}

}  // namespace corvane::temperature
