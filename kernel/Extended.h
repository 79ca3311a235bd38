// Products in the 80-bit extended format (64-bit significand, round to nearest, ties to
// even), computed exactly with integers, for processors whose long double is another
// format. The luminance tables and the scaled page sizes are defined by such products.
#pragma once

#include <cstdint>

namespace velmora::extended {

using u128 = unsigned __int128;

// A positive value m * 2^e with 2^63 <= m < 2^64.
struct Value {
  uint64_t m = 0;
  int e = 0;
};

// Number of significant bits of x.
constexpr int Bits(u128 x) {
  int n = 0;
  while (x != 0) {
    ++n;
    x >>= 1;
  }
  return n;
}

// x / 2^s rounded to nearest, ties to even (s from 1 to 127).
constexpr u128 ShiftRounded(u128 x, int s) {
  const u128 q = x >> s;
  const u128 rest = x - (q << s);
  const u128 half = u128{1} << (s - 1);
  return rest > half || (rest == half && (q & 1) != 0) ? q + 1 : q;
}

// x (not 0) rounded to a 64-bit significand.
constexpr Value Round(u128 x, int e) {
  const int bits = Bits(x);
  if (bits <= 64) return {static_cast<uint64_t>(x << (64 - bits)), e - (64 - bits)};
  u128 m = ShiftRounded(x, bits - 64);
  e += bits - 64;
  if (Bits(m) > 64) {  // rounded up to 2^64
    m >>= 1;
    ++e;
  }
  return {static_cast<uint64_t>(m), e};
}

// p / q (both positive, below 2^63) rounded to a 64-bit significand.
constexpr Value Quotient(uint64_t p, uint64_t q) {
  // Scale p so that the quotient has at least 66 bits, then round once with the remainder
  // folded into a sticky bit.
  const int k = 66 + Bits(q) - Bits(p);
  const u128 scaled = k >= 0 ? u128{p} << k : u128{p} >> -k;  // k < 0 never loses bits here
  const u128 quotient = scaled / q;
  const bool sticky = scaled % q != 0;
  return Round((quotient << 1) | (sticky ? 1 : 0), -k - 1);
}

// n * v rounded to a 64-bit significand, then to an integer with ties to even. n >= 0.
constexpr int64_t ProductToInteger(uint64_t n, Value v) {
  if (n == 0) return 0;
  const u128 exact = u128{n} * v.m;  // below 2^128 for n below 2^64
  const Value p = Round(exact, v.e);
  if (p.e >= 0) return static_cast<int64_t>(u128{p.m} << p.e);
  if (p.e <= -66) return 0;  // below 1/4
  return static_cast<int64_t>(ShiftRounded(p.m, -p.e));
}

}  // namespace velmora::extended
