// Luminance tables and the luminance of a pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "kernel/Extended.h"

namespace velmora {

// The numeric helpers rely on products of a 32-bit integer and a single-precision real
// being exact in long double: true of the 80-bit extended format of x86 and of the 128-bit
// format of other 64-bit processors.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "Velmora needs a long double of at least 64 significant bits");

namespace detail {

// Entry i is i * weight in 80-bit extended precision (the weight, hundredths / 100, held
// as such a real), rounded to nearest, ties to even; computed with integers, so that every
// processor gets the same tables.
constexpr std::array<uint8_t, 256> MakeLumaTable(uint64_t hundredths) {
  const extended::Value weight = extended::Quotient(hundredths, 100);
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[static_cast<std::size_t>(i)] =
        static_cast<uint8_t>(extended::ProductToInteger(static_cast<uint64_t>(i), weight));
  }
  return table;
}

#if defined(__x86_64__) || defined(__i386__)
// The same in the processor's own 80-bit arithmetic, as a check of the integer form.
constexpr std::array<uint8_t, 256> MakeLumaTableNative(long double weight) {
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
static_assert(MakeLumaTable(30) == MakeLumaTableNative(0.30L) &&
              MakeLumaTable(59) == MakeLumaTableNative(0.59L) &&
              MakeLumaTable(11) == MakeLumaTableNative(0.11L));
#endif

}  // namespace detail

inline constexpr std::array<uint8_t, 256> LumaTableR = detail::MakeLumaTable(30);
inline constexpr std::array<uint8_t, 256> LumaTableG = detail::MakeLumaTable(59);
inline constexpr std::array<uint8_t, 256> LumaTableB = detail::MakeLumaTable(11);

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

// Entry v: the luminance of the gray pixel (v, v, v).
inline constexpr std::array<uint8_t, 256> GrayLumaTable = [] {
  std::array<uint8_t, 256> table{};
  for (std::size_t v = 0; v < 256; ++v) {
    table[v] = static_cast<uint8_t>(LumaTableR[v] + LumaTableG[v] + LumaTableB[v]);
  }
  return table;
}();

}  // namespace velmora
