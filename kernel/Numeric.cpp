#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/EfectImage.h"

namespace velmora {

int32_t ClampRound(double x) {
  if (x >= 255.0) return 255;
  if (x < 0.0) return 0;
  if (std::isnan(x)) return 0;
  return static_cast<int32_t>(std::nearbyint(x));  // default mode: nearest, ties to even
}

int32_t RoundHalfAway(long double x) {
  const long double r = x < 0 ? std::trunc(x - 0.5L) : std::trunc(x + 0.5L);
  // Positions far outside any bitmap saturate rather than wrap, so they stay outside.
  if (!(r >= static_cast<long double>(std::numeric_limits<int32_t>::min()))) {
    return std::isnan(r) ? 0 : std::numeric_limits<int32_t>::min();
  }
  if (r > static_cast<long double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(r);
}

float Interpolate(int32_t a, int32_t b, int32_t c, float x) {
  const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(c) - static_cast<uint32_t>(b));
  // A 32-bit integer times a 24-bit significand fits the 64-bit significand exactly.
  const long double p = static_cast<long double>(d) * static_cast<long double>(x);
  const long double s = p + static_cast<long double>(a);
  // The addition may round; its exact error tells which way a tie of the final rounding
  // has to go, so that the result is the exact value rounded once.
  const long double bb = s - p;
  const long double err = (p - (s - bb)) + (static_cast<long double>(a) - bb);
  const float f = static_cast<float>(s);
  if (err == 0 || static_cast<long double>(f) == s || std::isinf(f)) return f;
  const float g = std::nextafter(
      f, s > f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
  if ((static_cast<long double>(f) + static_cast<long double>(g)) / 2 != s) return f;
  const bool up = err > 0;
  return up == (g > f) ? g : f;
}

}  // namespace velmora
