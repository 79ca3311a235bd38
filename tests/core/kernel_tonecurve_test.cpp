/*
 * Checks the tone curve from the bottom up: the power function, the 256-entry table built for an
 * exponent, and that table applied to the bytes of a bitmap. Table entries may lie just outside a
 * byte, from -1 to 256, while the pixels written must end at 0 and 255, so the two levels have
 * different expectations at the ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "kernel/EfectImage.h"
#include "tests/core/kernel_fixtures.h"

namespace velmora {
namespace {

using kernel_testing::Bgr;
using kernel_testing::Page;
using kernel_testing::SameBitmap;

// The logarithm of zero is not finite, so a zero base is pinned to 0, even for exponent 0, where
// std::pow gives 1.
TEST(PowerOf, ExpOfLogAndZeroBase) {
  EXPECT_EQ(PowerOf(0, 1.55L), 0);
  EXPECT_EQ(PowerOf(0, 0), 0);
  EXPECT_NEAR(static_cast<double>(PowerOf(2, 10)), 1024.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(PowerOf(0.25L, 0.5L)), 0.5, 1e-15);
  EXPECT_NEAR(static_cast<double>(PowerOf(1, 1.55L)), 1.0, 1e-18);
}

TEST(MakeGammaTable, TellingEntriesOfThePipelineCurve) {
  const std::array<int32_t, 256> table = MakeGammaTable(1.55);
  struct Entry {
    int k, entry;
  };
  // An entry is the rounded curve value at k + 1, less 1: k = 128 gives 88.68, rounded to 89, so
  // 88.
  const Entry entries[] = {{0, -1},    {1, -1},    {2, -1},    {3, -1},    {4, 0},     {8, 0},
                           {9, 1},     {16, 3},    {32, 10},   {64, 30},   {100, 60},  {128, 88},
                           {200, 175}, {240, 233}, {250, 248}, {253, 252}, {254, 254}, {255, 256}};
  for (const Entry& e : entries) EXPECT_EQ(table[e.k], e.entry) << "k = " << e.k;
}

TEST(MakeGammaTable, AgreesWithTheExactCurve) {
  // The accumulated steps stay far enough from every rounding boundary that the exact
  // power of (k + 1) / 255 gives the same entries.
  const std::array<int32_t, 256> table = MakeGammaTable(1.55);
  for (int k = 0; k < 256; ++k) {
    const long double exact = 255.0L * std::pow((k + 1) / 255.0L, 1.55L);
    EXPECT_EQ(table[k], std::lround(exact) - 1) << "k = " << k;
  }
  // Exponent 1 gives k + 1 before the 1 is taken off, hence k itself.
  const std::array<int32_t, 256> identity = MakeGammaTable(1.0);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(identity[k], k) << "k = " << k;
}

TEST(ApplyGamma, PipelineCurveOnEveryValue) {
  Bitmap bmp(256, 1);
  for (int v = 0; v < 256; ++v)
    kernel_testing::SetPixel(bmp, v, 0, kernel_testing::Gray(uint8_t(v)));
  ApplyGamma(bmp, 7, 1.55);
  std::set<int> distinct;
  int previous = 0;
  for (int v = 0; v < 256; ++v) {
    const Bgr out = kernel_testing::PixelAt(bmp, v, 0);
    ASSERT_EQ(out, kernel_testing::Gray(out.b));
    EXPECT_LE(out.b, v);
    // The curve may skip at most one output value between neighbouring inputs.
    EXPECT_LE(out.b - previous, 2) << "v = " << v;
    previous = out.b;
    distinct.insert(out.b);
  }
  EXPECT_EQ(distinct.size(), 215u);
  const std::pair<int, int> applied[] = {{0, 0},     {8, 0},     {9, 1}, {128, 88},
                                         {254, 254}, {255, 255}, {3, 0}};
  for (auto [in, out] : applied) EXPECT_EQ(kernel_testing::PixelAt(bmp, in, 0).b, out) << in;
}

TEST(ApplyGamma, ChannelBitsSelectBytes) {
  // Bits 1, 2 and 4 select blue, green and red; higher bits have no effect. Red at 255 maps to
  // itself, so the separate page below, with red 128, shows that bit 4 works.
  const Bgr in{128, 9, 255};
  struct Case {
    int32_t channels;
    Bgr out;
  };
  const Case cases[] = {
      {1, {88, 9, 255}}, {2, {128, 1, 255}}, {4, {128, 9, 255}}, {7, {88, 1, 255}}, {0, in},
      {8, in},           {15, {88, 1, 255}}, {-1, {88, 1, 255}}};
  for (const Case& c : cases) {
    Bitmap bmp = Page(3, 2, in);
    ApplyGamma(bmp, c.channels, 1.55);
    EXPECT_TRUE(SameBitmap(Page(3, 2, c.out), bmp)) << "channels " << c.channels;
  }
  Bitmap red = Page(2, 2, Bgr{200, 200, 128});
  ApplyGamma(red, 4, 1.55);
  EXPECT_TRUE(SameBitmap(Page(2, 2, Bgr{200, 200, 88}), red));

  // A page without columns or rows must be accepted and keep its size.
  for (auto [w, h] : {std::pair{0, 3}, std::pair{3, 0}}) {
    Bitmap empty(w, h);
    ApplyGamma(empty, 7, 1.55);
    EXPECT_EQ(empty.Width(), w);
    EXPECT_EQ(empty.Height(), h);
  }
}

}  // namespace
}  // namespace velmora
