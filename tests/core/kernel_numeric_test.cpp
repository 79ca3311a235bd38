/*
 * Checks the scalar arithmetic of the picture kernel against values worked out independently. The
 * three luma tables are compared with exact integer rounding, and Luma is then checked as the sum
 * of one entry from each. The remaining tests feed ClampRound, RoundHalfAway and Interpolate with
 * ties, limits and values between two floats, where their rounding rules differ: a half goes to
 * the even neighbour in ClampRound but away from zero in RoundHalfAway. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "kernel/CalcTable.h"
#include "kernel/EfectImage.h"

namespace velmora {
namespace {

// i * percent / 100 rounded half to even, in exact integer arithmetic.
int ExactHalfEven(int i, int percent) {
  // Working in hundredths keeps a tie exact: i = 15 at 30 percent is 450, so q = 4 and r = 50, and
  // the even 4 stays. i = 5 gives 150, where q = 1 is odd and the result is 2. The parity test
  // relies on i not being negative.
  const int num = i * percent;
  const int q = num / 100, r = num % 100;
  if (r > 50 || (r == 50 && q % 2 == 1)) return q + 1;
  return q;
}

TEST(LumaTables, ExactDecimalRoundingExceptFourHalves) {
  struct Table {
    const std::array<uint8_t, 256>& entries;
    int percent;
    const char* name;
  };
  const Table tables[] = {{LumaTableR, 30, "R"}, {LumaTableG, 59, "G"}, {LumaTableB, 11, "B"}};
  // The halves that the 80-bit products send to the odd neighbour.
  const std::set<std::pair<std::string, int>> odd = {{"R", 95}, {"R", 175}, {"R", 195}, {"G", 50}};
  for (const Table& t : tables) {
    for (int i = 0; i < 256; ++i) {
      const int exact = ExactHalfEven(i, t.percent);
      // The listed entries differ from the even neighbour by one: R[95] is 28.5, exactly 28 but 29
      // in the table, while G[50] is 29.5, exactly 30 but 29 in the table. Hence the minus sign
      // for G alone.
      const int expected = odd.count({t.name, i}) ? exact + (t.name[0] == 'G' ? -1 : 1) : exact;
      EXPECT_EQ(t.entries[i], expected) << t.name << "[" << i << "]";
      if (i > 0) {
        EXPECT_GE(t.entries[i], t.entries[i - 1]) << t.name << "[" << i << "]";
      }
    }
  }
}

TEST(LumaTables, EveryExactHalf) {
  struct Half {
    const std::array<uint8_t, 256>& table;
    int index, value;
  };
  const Half halves[] = {
      {LumaTableR, 15, 4},   {LumaTableR, 35, 10},  {LumaTableR, 55, 16},  {LumaTableR, 75, 22},
      {LumaTableR, 95, 29},  {LumaTableR, 115, 34}, {LumaTableR, 135, 40}, {LumaTableR, 155, 46},
      {LumaTableR, 175, 53}, {LumaTableR, 195, 59}, {LumaTableR, 215, 64}, {LumaTableR, 235, 70},
      {LumaTableR, 255, 76}, {LumaTableG, 50, 29},  {LumaTableG, 150, 88}, {LumaTableB, 150, 16},
  };
  for (const Half& h : halves) EXPECT_EQ(h.table[h.index], h.value) << "index " << h.index;
}

TEST(Luma, PrimariesWhiteAndGrays) {
  // White does not reach 255, because each share is rounded by itself before the sum: 76 + 150 +
  // 28 = 254.
  EXPECT_EQ(Luma(255, 255, 255), 254);
  EXPECT_EQ(Luma(0, 0, 0), 0);
  EXPECT_EQ(Luma(0, 0, 255), 76);   // red
  EXPECT_EQ(Luma(0, 255, 0), 150);  // green
  EXPECT_EQ(Luma(255, 0, 0), 28);   // blue
  const uint8_t pixel[3] = {10, 20, 30};
  EXPECT_EQ(Luma(pixel), LumaTableB[10] + LumaTableG[20] + LumaTableR[30]);

  const std::pair<int, int> grays[] = {{4, 3},     {5, 6},     {125, 126}, {204, 203},
                                       {255, 254}, {200, 200}, {201, 201}};
  // The separate roundings can err either way: gray 5 gives 2 + 3 + 1 = 6, gray 4 gives 1 + 2 + 0
  // = 3.
  for (auto [v, l] : grays) {
    const auto g = static_cast<uint8_t>(v);
    EXPECT_EQ(Luma(g, g, g), l) << "gray " << v;
  }
  int off = 0, maxLuma = 0;
  for (int v = 0; v < 256; ++v) {
    const auto g = static_cast<uint8_t>(v);
    off += Luma(g, g, g) != v;
    EXPECT_LE(std::abs(Luma(g, g, g) - v), 1);
  }
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      // The step of 5 lands on 255 in each channel, so the brightest corner is included.
      for (int b = 0; b < 256; b += 5) maxLuma = std::max<int>(maxLuma, Luma(b, g, r));
    }
  }
  EXPECT_EQ(off, 66);
  EXPECT_EQ(maxLuma, 254);
}

TEST(ClampRound, ClampsAndRoundsHalfToEven) {
  const std::pair<double, int32_t> cases[] = {
      {300, 255},   {255, 255},
      {254.9, 255}, {254.5, 254},
      {253.5, 254}, {1.5, 2},
      {0.5, 0},     {0.49, 0},
      {0, 0},       {-0.3, 0},
      {-1, 0},      {-1e300, 0},
      {1e300, 255}, {std::numeric_limits<double>::quiet_NaN(), 0},
      {128, 128}};
  for (auto [x, r] : cases) EXPECT_EQ(ClampRound(x), r) << "x = " << x;
}

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
  const std::pair<long double, int32_t> cases[] = {
      {0.5L, 1},
      {1.5L, 2},
      {2.5L, 3},
      {-1.5L, -2},
      {-2.5L, -3},
      {2.4L, 2},
      {-0.4L, 0},
      {0.49L, 0},
      {0, 0},
      {-0.5L, -1},
      {998.5L, 999},
      {2147483647.0L, 2147483647},
      {-2147483648.0L, -2147483647 - 1},
      // Positions beyond 32 bits stay beyond every bitmap instead of wrapping.
      {1e12L, 2147483647},
      {-1e12L, -2147483647 - 1}};
  for (auto [x, r] : cases) EXPECT_EQ(RoundHalfAway(x), r) << "x = " << static_cast<double>(x);
}

TEST(Interpolate, SingleRoundingOfTheExactValue) {
  // The single nearest to 0.3, not the double 3 * 0.1f.
  const float p = Interpolate(0, 0, 3, 0.1f);
  EXPECT_EQ(p, 0.3f);
  EXPECT_NE(static_cast<double>(p), 3.0 * static_cast<double>(0.1f));

  const float tiny = std::ldexp(1.0f, -60);
  struct Case {
    int32_t a, b, c;
    float x, expected;
  };
  // The expected value is a + (c - b) * x, rounded once to float. In the last three rows a is a
  // tie between two floats, so a rest of 2^-60 must survive until that single rounding: dropping
  // it would turn the first of them into 16777216.
  const Case cases[] = {
      {0, 0, 10, 2.5f, 25.0f},
      {7, 2, 5, 0.5f, 8.5f},
      // c - b wraps in 32 bits: max - min is -1.
      {0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1.0f, -1.0f},
      // 2^24 + 1 lies halfway between two singles; the tiny rest decides the way, which
      // rounding first to 64 bits would lose.
      {16777217, 0, 1, tiny, 16777218.0f},
      {16777217, 0, -1, tiny, 16777216.0f},
      {16777219, 0, 1, -tiny, 16777218.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Interpolate(c.a, c.b, c.c, c.x), c.expected)
        << c.a << ", " << c.b << ", " << c.c << ", " << c.x;
  }
}

}  // namespace
}  // namespace velmora
