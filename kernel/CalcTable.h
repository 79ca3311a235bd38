// Luminance tables and the luminance of a pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace velmora {

static_assert(std::numeric_limits<long double>::digits == 64,
              "Velmora needs long double to be the 80-bit extended format with a 64-bit "
              "significand (x86 with the x87 format); the luminance tables, the tone curve "
              "and the scaled sizes depend on it.");

namespace detail {

// Entry i is i * weight in 80-bit extended precision, rounded to nearest, ties to even.
constexpr std::array<uint8_t, 256> MakeLumaTable(long double weight) {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const long double product = static_cast<long double>(i) * weight;
    const long long whole = static_cast<long long>(product);  // product >= 0
    const long double fraction = product - static_cast<long double>(whole);
    long long rounded = whole;
    if (fraction > 0.5L || (fraction == 0.5L && (whole % 2) != 0)) ++rounded;
    table[static_cast<std::size_t>(i)] = static_cast<uint8_t>(rounded);
  }
  return table;
}

}  // namespace detail

inline constexpr std::array<uint8_t, 256> LumaTableR = detail::MakeLumaTable(0.30L);
inline constexpr std::array<uint8_t, 256> LumaTableG = detail::MakeLumaTable(0.59L);
inline constexpr std::array<uint8_t, 256> LumaTableB = detail::MakeLumaTable(0.11L);

// The four exact decimal halves that 80-bit arithmetic sends to the odd neighbour.
static_assert(LumaTableR[95] == 29 && LumaTableR[175] == 53 && LumaTableR[195] == 59 &&
              LumaTableG[50] == 29);
static_assert(LumaTableR[255] == 76 && LumaTableG[255] == 150 && LumaTableB[255] == 28);

// Luminance 0 to 254 of the pixel with the given blue, green and red bytes.
inline uint8_t Luma(uint8_t blue, uint8_t green, uint8_t red) {
  return static_cast<uint8_t>(LumaTableR[red] + LumaTableG[green] + LumaTableB[blue]);
}

// Luminance of the pixel whose three bytes (blue, green, red) start at p.
inline uint8_t Luma(const uint8_t* p) { return Luma(p[0], p[1], p[2]); }

}  // namespace velmora
