/*
 * Pins down, with pages worked out by hand, a filter that moves a square window over the page row
 * by row. Where the whole ring of the window is darker than the threshold, its interior takes one
 * gray value computed from the ring. Most tests filter in place, so a fill becomes input for the
 * windows after it, and the expected values depend on the order of the origins. Each example runs
 * once per Filter, so both implementations must give the same numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/EfectImage.h"
#include "tests/core/kernel_fixtures.h"
#include "tests/core/reference_filters.h"

namespace velmora {
namespace {

using kernel_testing::Bgr;
using kernel_testing::Blues;
using kernel_testing::Gray;
using kernel_testing::GrayPage;
using kernel_testing::Page;
using kernel_testing::PixelAt;
using kernel_testing::SameBitmap;
using kernel_testing::SetPixel;

const Bgr kWhite = Gray(255);
const Bgr kBlack = Gray(0);

// The worked examples hold for the kernel and for the plain transcription alike.
struct Filter {
  const char* name;
  // The arguments are source, destination, window side and threshold. Run passes one bitmap as
  // both source and destination.
  void (*run)(const Bitmap&, Bitmap&, int32_t, int32_t);
};

class ComplementBlackExamples : public ::testing::TestWithParam<Filter> {
 protected:
  void Run(Bitmap& bmp, int32_t a, int32_t t = 130) { GetParam().run(bmp, bmp, a, t); }
};

TEST_P(ComplementBlackExamples, EachRingIncludesEarlierFills) {
  Bitmap bmp = Page(5, 5, Gray(100));
  // The sum takes the four sides whole, so corners count twice: 12 * 100 = 1200, divided by the 8
  // ring pixels, is 150, and less 30 the fill is 120. The next window has that 120 in its left
  // side: 1220 / 8 = 152, fill 122. Origins are (row, column).
  Run(bmp, 3);
  // Origins (0,0), (0,1), (1,0), (1,1) fill with averages 150, 152, 158, 161.
  EXPECT_TRUE(SameBitmap(GrayPage({{100, 100, 100, 100, 100},
                                   {100, 120, 122, 100, 100},
                                   {100, 128, 131, 100, 100},
                                   {100, 100, 100, 100, 100},
                                   {100, 100, 100, 100, 100}}),
                         bmp));
}

TEST_P(ComplementBlackExamples, HoleInsideABlackOutline) {
  Bitmap bmp = GrayPage({{255, 255, 255, 255, 255, 255, 255},
                         {255, 0, 0, 0, 0, 255, 255},
                         {255, 0, 255, 255, 0, 255, 255},
                         {255, 0, 255, 255, 0, 255, 255},
                         {255, 0, 0, 0, 0, 255, 255},
                         {255, 255, 255, 255, 255, 255, 255},
                         {255, 255, 255, 255, 255, 255, 255}});
  // Of all the windows of 4, only the one at (1, 1) has a ring without white. The hole is exactly
  // its 2 x 2 interior, and a ring of 0 fills with 0.
  Run(bmp, 4);
  EXPECT_TRUE(SameBitmap(GrayPage({{255, 255, 255, 255, 255, 255, 255},
                                   {255, 0, 0, 0, 0, 255, 255},
                                   {255, 0, 0, 0, 0, 255, 255},
                                   {255, 0, 0, 0, 0, 255, 255},
                                   {255, 0, 0, 0, 0, 255, 255},
                                   {255, 255, 255, 255, 255, 255, 255},
                                   {255, 255, 255, 255, 255, 255, 255}}),
                         bmp));
}

TEST_P(ComplementBlackExamples, AFillOpensTheNextWindow) {
  // The white pixel blocks origin (1, 1); origin (1, 2) covers it with 60, which lets
  // origins (1, 3) and (1, 4) fill as well.
  Bitmap bmp = GrayPage({{255, 255, 255, 255, 255, 255, 255, 255},
                         {60, 60, 60, 60, 60, 60, 60, 60},
                         {60, 60, 60, 255, 60, 60, 60, 60},
                         {60, 60, 60, 60, 60, 60, 60, 60},
                         {255, 255, 255, 255, 255, 255, 255, 255}});
  // A ring of 60 reproduces itself: 720 / 8 = 90, less 30 is 60. That is why the filled pixel
  // cannot be told from the band.
  Run(bmp, 3);
  EXPECT_TRUE(SameBitmap(GrayPage({{255, 255, 255, 255, 255, 255, 255, 255},
                                   {60, 60, 60, 60, 60, 60, 60, 60},
                                   {60, 60, 60, 60, 60, 60, 60, 60},
                                   {60, 60, 60, 60, 60, 60, 60, 60},
                                   {255, 255, 255, 255, 255, 255, 255, 255}}),
                         bmp));
}

TEST_P(ComplementBlackExamples, JumpPastTheWindowJustFilled) {
  Bitmap bmp = Page(12, 7, Gray(40));
  // After a fill the origin moves on by 3, the window less its two sides, so the next left side
  // lies on the last column filled. A plain ring sums to 20 * 40 = 800, and 800 / 16 = 50 gives
  // 20. At j = 3 three side pixels are 20 instead of 40: 740 / 16 = 46, fill 16.
  Run(bmp, 5);
  // Windows at j = 0, 3, 6 in rows of origins 0 and 1; averages 50, 46, 45 then 40, 31, 35.
  EXPECT_EQ(Blues(bmp), Blues(GrayPage({{40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40},
                                        {40, 20, 20, 20, 16, 16, 16, 15, 15, 15, 40, 40},
                                        {40, 10, 10, 10, 1, 1, 1, 5, 5, 5, 40, 40},
                                        {40, 10, 10, 10, 1, 1, 1, 5, 5, 5, 40, 40},
                                        {40, 10, 10, 10, 1, 1, 1, 5, 5, 5, 40, 40},
                                        {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40},
                                        {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40}})));
}

// Value of the centre of a 3 x 3 page whose ring is `ring` with one ring pixel `odd`.
Bgr Centre(const Filter& f, Bgr ring, Bgr odd, int32_t t) {
  Bitmap bmp = Page(3, 3, ring);
  SetPixel(bmp, 1, 1, kWhite);
  // The odd pixel is the middle of the right side, so it counts once in the sum, not twice as a
  // corner would.
  SetPixel(bmp, 2, 1, odd);
  f.run(bmp, bmp, 3, t);
  return PixelAt(bmp, 1, 1);
}

TEST_P(ComplementBlackExamples, RingMustBeStrictlyDarker) {
  struct Case {
    uint8_t odd;
    bool fills;
  };
  // Gray 130 and 131 both have Luma 130; 129 has 129.
  const Case cases[] = {{131, false}, {130, false}, {129, true}, {0, true}};
  for (const Case& c : cases) {
    const Bgr centre = Centre(GetParam(), Gray(100), Gray(c.odd), 130);
    // The fills would be 123 for 129 and 107 for 0, so a centre that is no longer white means a
    // fill.
    EXPECT_EQ(centre != kWhite, c.fills) << "ring pixel " << int{c.odd};
  }
}

TEST_P(ComplementBlackExamples, FillValueFromTheRingAverage) {
  struct Case {
    uint8_t ring;
    int32_t t;
    uint8_t fill;
  };
  // With a ring of one colour the average is 12 * Luma / 8, and the fill is that less 30, or 0
  // from 30 down. Gray 255 has Luma 254, so it passes threshold 255 and averages 3048 / 8 = 381.
  const Case cases[] = {
      {100, 130, 120},  // 1200 / 8 = 150
      {22, 130, 3},     // Luma 22: 264 / 8 = 33
      {20, 130, 0},     // average exactly 30
      {10, 130, 0},     // average below 30
      {0, 130, 0},
      {0, 1, 0},        // the lowest threshold at which anything fills: a ring of Luma 0
      {0, 0, 255},      // at 0 nothing does, the centre stays white
      {120, 255, 150},  // Luma 120: 180 - 30
      // At thresholds no caller uses the average can pass 255: 381 - 30 = 351 keeps its
      // low 8 bits, 95.
      {255, 255, 95},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Centre(GetParam(), Gray(c.ring), Gray(c.ring), c.t), Gray(c.fill))
        << "ring " << int{c.ring} << ", t " << c.t;
  }
}

TEST_P(ComplementBlackExamples, WindowClamp) {
  auto page = [] {
    Bitmap bmp = Page(40, 37, Gray(50));
    for (int32_t y = 0; y < 37; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        if ((x * 7 + y * 3) % 11 == 0) SetPixel(bmp, x, y, Gray(200));
      }
    }
    return bmp;
  };
  auto run = [&](int32_t a) {
    Bitmap bmp = page();
    Run(bmp, a);
    return bmp;
  };
  const Bitmap three = run(3);
  const Bitmap thirtyTwo = run(32);
  EXPECT_FALSE(SameBitmap(page(), three));
  for (int32_t a : {0, 1, 2, -4}) EXPECT_TRUE(SameBitmap(three, run(a))) << "window " << a;
  for (int32_t a : {33, 100}) EXPECT_TRUE(SameBitmap(thirtyTwo, run(a))) << "window " << a;

  // A 33 x 33 dark page: the 32 window fits once, at (0, 0).
  Bitmap dark = Page(33, 33, Gray(50));
  // On the speckled page any 11 neighbouring columns of a row hold a light pixel, so no window of
  // 32 fills there. This page shows the upper clamp with a fill.
  SetPixel(dark, 16, 16, kWhite);
  Bitmap clamped = dark;
  Run(dark, 32);
  Run(clamped, 1000);
  EXPECT_NE(PixelAt(dark, 16, 16), kWhite);
  // This is the ring corner of the window at (0, 0). Only a window at (1, 1) could fill it, so the
  // check shows that none was tried.
  EXPECT_EQ(PixelAt(dark, 31, 31), Gray(50));
  EXPECT_TRUE(SameBitmap(dark, clamped));
}

TEST_P(ComplementBlackExamples, FirstRowColumnAndLastTwoKeepTheirValues) {
  for (int32_t a : {3, 4, 7}) {
    Bitmap bmp = Page(11, 9, Gray(50));
    Run(bmp, a);
    for (int32_t y = 0; y < 9; ++y) {
      for (int32_t x = 0; x < 11; ++x) {
        // The first row and column are only ever ring. At width 11 and window 4 the last origin is
        // column 6, whose interior ends at column 8, so columns 9 and 10 stay.
        const bool edge = y == 0 || x == 0 || y >= 9 - 2 || x >= 11 - 2;
        if (edge) {
          EXPECT_EQ(PixelAt(bmp, x, y), Gray(50)) << x << "," << y << " window " << a;
        }
      }
    }
    // Without this a filter that fills nothing would pass. The pixel becomes 45, 36 or 28 for
    // windows 3, 4 and 7.
    EXPECT_NE(PixelAt(bmp, 1, 1), Gray(50));
  }
}

TEST_P(ComplementBlackExamples, SeparateDestinationAndSmallPages) {
  const Bitmap src = Page(5, 5, Gray(100));
  // The destination starts with another size on purpose and must take that of the source.
  Bitmap dst(2, 9);
  GetParam().run(src, dst, 3, 130);
  EXPECT_TRUE(SameBitmap(Page(5, 5, Gray(100)), src));
  Bitmap same = src;
  Run(same, 3);
  EXPECT_TRUE(SameBitmap(same, dst));

  // No window of 3 fits these pages, so they come out as plain copies even though gray 10 is dark
  // enough to fill.
  for (auto [w, h] : {std::pair{2, 9}, std::pair{9, 2}, std::pair{0, 0}}) {
    const Bitmap small = Page(w, h, Gray(10));
    Bitmap out(4, 4);
    GetParam().run(small, out, 3, 130);
    EXPECT_TRUE(SameBitmap(small, out)) << w << "x" << h;
  }
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Filters, ComplementBlackExamples,
                         ::testing::Values(Filter{"Kernel", &ComplementBlack},
                                           Filter{"Reference", &reference::ComplementBlack}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
