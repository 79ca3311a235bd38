/*
 * Tests the operations on whole bitmaps: whitening, bleaching, gray conversion with and without a
 * cut, brightness shift and gamma. Small uniform pages pin down thresholds and extremes with
 * values worked out by hand, while larger pages from Colours are compared with definitions applied
 * pixel by pixel. Operations with a separate destination give it the source's size and also accept
 * the source itself as destination. The last test changes the thread count, which is shared by the
 * whole process, and has to put it back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/CalcTable.h"
#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"
#include "kernel/Strips.h"
#include "tests/core/kernel_fixtures.h"

namespace velmora {
namespace {

using kernel_testing::Bgr;
using kernel_testing::Gray;
using kernel_testing::Page;
using kernel_testing::PixelAt;
using kernel_testing::SameBitmap;
using kernel_testing::SetPixel;

const Bgr kWhite = Gray(255);

// A page whose pixels run through many colours, so that every byte value meets the
// operations.
Bitmap Colours(int32_t w, int32_t h) {
  // A linear congruential sequence with a fixed start, so each call with the same size gives the
  // same page. Unsigned arithmetic wraps at 2^32 by definition. The lowest eight bits of s are
  // left out because they repeat after at most 256 steps.
  Bitmap bmp(w, h);
  uint32_t s = 12345;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      SetPixel(bmp, x, y, Bgr{uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24)});
    }
  }
  return bmp;
}

TEST(WhiteOut, LastRowAndColumnKeepTheirValues) {
  const Bgr light{220, 220, 220};  // Luma 220
  Bitmap src = Page(3, 3, light);
  Bitmap dst(7, 1);  // another size: takes the source's
  WhiteOut(src, dst);
  Bitmap expected = Page(3, 3, light);
  // Only the upper left 2 x 2 pixels turn white: the last row and the last column are copied
  // unchanged although their Luma of 220 is above the limit.
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 2; ++x) SetPixel(expected, x, y, kWhite);
  }
  EXPECT_TRUE(SameBitmap(expected, dst));
  EXPECT_TRUE(SameBitmap(Page(3, 3, light), src));
}

TEST(WhiteOut, StrictlyAboveTwoHundred) {
  struct Case {
    Bgr in, out;
  };
  const Case cases[] = {
      {Gray(200), Gray(200)},
      {Gray(201), kWhite},
      {Bgr{0, 255, 255}, kWhite},            // Luma 226
      {Bgr{255, 255, 0}, Bgr{255, 255, 0}},  // Luma 178
      {kWhite, kWhite},
  };
  for (const Case& c : cases) {
    // A 1 x 1 page has its only pixel examined, and so do thin pages.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{3, 1}}) {
      Bitmap dst;
      WhiteOut(Page(w, h, c.in), dst);
      EXPECT_EQ(PixelAt(dst, 0, 0), c.out)
          << int{c.in.b} << "," << int{c.in.g} << "," << int{c.in.r} << " on " << w << "x" << h;
      // On a page of more than one pixel the last pixel is not examined, so it keeps its input
      // colour even where the first one turns white.
      EXPECT_EQ(PixelAt(dst, w - 1, h - 1), w * h == 1 ? c.out : c.in);
    }
  }
}

TEST(WhiteOut, SameBitmapAndEmptyPages) {
  Bitmap page = Colours(9, 6);
  Bitmap separate;
  WhiteOut(page, separate);
  // The separate result is taken first, because this call overwrites the page it was made from.
  WhiteOut(page, page);
  EXPECT_TRUE(SameBitmap(separate, page));

  Bitmap dst(4, 4);
  // Empty does not mean 0 x 0: the destination gives up its 4 x 4 size and takes on width 0 with
  // height 5.
  WhiteOut(Bitmap(0, 5), dst);
  EXPECT_EQ(dst.Width(), 0);
  EXPECT_EQ(dst.Height(), 5);
}

TEST(Bleach, YellowedPaperTurnsWhite) {
  struct Case {
    Bgr in;
    int32_t rg, b;
    Bgr out;
  };
  const Case cases[] = {
      {{150, 210, 220}, 200, 200, kWhite},
      {{200, 210, 220}, 200, 200, {200, 210, 220}},  // blue not below 200
      {{150, 200, 220}, 200, 200, {150, 200, 220}},  // green not above 200
      {{150, 220, 200}, 200, 200, {150, 220, 200}},  // red not above 200
      {{199, 201, 201}, 200, 200, kWhite},
      {{0, 255, 255}, 255, 200, {0, 255, 255}},  // 255 bleaches nothing
      {{0, 255, 255}, 200, 0, {0, 255, 255}},    // nor does a blue threshold of 0
      {{254, 0, 0}, -1, 255, kWhite},            // thresholds are not limited
  };
  for (const Case& c : cases) {
    Bitmap bmp = Page(2, 2, c.in);
    // Both comparisons are strict: red and green must lie above c.rg and blue below c.b. So 199,
    // 201, 201 bleaches at 200 and 200, and a value equal to its threshold does not.
    Bleach(bmp, c.rg, c.b);
    EXPECT_TRUE(SameBitmap(Page(2, 2, c.out), bmp))
        << int{c.in.b} << "," << int{c.in.g} << "," << int{c.in.r} << " with " << c.rg << ", "
        << c.b;
  }
}

TEST(GrayScale, LumaInAllThreeBytes) {
  struct Case {
    Bgr in;
    uint8_t out;
  };
  const Case cases[] = {{kWhite, 254},     {{0, 0, 255}, 76}, {{0, 255, 0}, 150},
                        {{255, 0, 0}, 28}, {{0, 0, 0}, 0},    {{10, 20, 30}, 22}};
  for (const Case& c : cases) {
    Bitmap dst(1, 1);
    GrayScale(Page(2, 3, c.in), dst);
    EXPECT_TRUE(SameBitmap(Page(2, 3, Gray(c.out)), dst)) << int{c.out};
  }

  const Bitmap colours = Colours(13, 7);
  Bitmap separate, same = colours;
  GrayScale(colours, separate);
  GrayScale(same, same);
  EXPECT_TRUE(SameBitmap(separate, same));
  // Row 4 is compared with Luma itself, since two runs that agree with each other could still both
  // be wrong.
  for (int32_t x = 0; x < 13; ++x) {
    const Bgr c = PixelAt(colours, x, 4);
    EXPECT_EQ(PixelAt(separate, x, 4), Gray(Luma(c.b, c.g, c.r)));
  }
}

TEST(AdjustBase, ClampedShiftOfEveryByte) {
  struct Case {
    int32_t offset;
    Bgr in, out;
  };
  const Case cases[] = {
      {-100, {50, 150, 100}, {0, 50, 0}},
      {100, {200, 155, 0}, {255, 255, 100}},
      {0, {1, 128, 255}, {1, 128, 255}},
      {2147483647, {0, 1, 2}, kWhite},  // no overflow at the extremes
      {-2147483647 - 1, {255, 254, 253}, Gray(0)},
  };
  for (const Case& c : cases) {
    Bitmap bmp = Page(3, 2, c.in);
    // A shift clamps each byte by itself: 200, 155, 0 plus 100 gives 255, 255, 100. The largest
    // offsets added to a byte in 32 bits would overflow, so they must still end at plain white and
    // black.
    AdjustBase(bmp, c.offset);
    EXPECT_TRUE(SameBitmap(Page(3, 2, c.out), bmp)) << "offset " << c.offset;
  }
  Bitmap colours = Colours(11, 5);
  const Bitmap before = colours;
  AdjustBase(colours, 0);
  EXPECT_TRUE(SameBitmap(before, colours));
}

TEST(GrayScaleCut, BrightPartBecomesWhite) {
  struct Case {
    Bgr in;
    uint8_t cut, out;
  };
  const Case cases[] = {
      {Gray(124), 130, 124},    // Luma 124
      {Gray(125), 130, 255},    // Luma 126
      {Gray(123), 130, 124},    // Luma 124 as well
      {kWhite, 0, 254},         // cut 0 never reaches 255
      {kWhite, 1, 255},         // cut 1: white stays white
      {Gray(0), 255, 255},      // sum formed beyond 8 bits
      {{0, 0, 255}, 179, 255},  // Luma 76 + 179 = 255
      {{0, 0, 255}, 178, 76},
  };
  for (const Case& c : cases) {
    Bitmap dst;
    // A pixel becomes white once Luma + cut reaches 255. Grays 123 and 124 share the Luma 124 and
    // stay at cut 130, while gray 125 has Luma 126 and passes.
    GrayScaleCut(Page(2, 2, c.in), dst, c.cut);
    EXPECT_TRUE(SameBitmap(Page(2, 2, Gray(c.out)), dst)) << "cut " << int{c.cut};
  }

  const Bitmap colours = Colours(17, 9);
  Bitmap gray, cut0, same = colours;
  GrayScale(colours, gray);
  GrayScaleCut(colours, cut0, 0);
  EXPECT_TRUE(SameBitmap(gray, cut0));
  Bitmap separate;
  GrayScaleCut(colours, separate, 130);
  GrayScaleCut(same, same, 130);
  EXPECT_TRUE(SameBitmap(separate, same));
}

TEST(PointOperations, EmptyBitmapsStayEmpty) {
  // All three shapes matter, because a page can have rows without pixels or a width without rows.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{4, 0}}) {
    Bitmap bmp(w, h), dst(2, 2);
    Bleach(bmp, 0, 255);
    AdjustBase(bmp, 50);
    GrayScale(bmp, dst);
    EXPECT_EQ(dst.Width(), w);
    GrayScaleCut(bmp, dst, 130);
    EXPECT_EQ(dst.Height(), h);
    EXPECT_EQ(bmp.Width(), w);
    EXPECT_EQ(bmp.Height(), h);
  }
}

TEST(PointOperations, AgreeWithPixelByPixelDefinitions) {
  // Wide and tall pages go through the vector paths, the large one through the stores that
  // bypass the cache.
  for (auto [w, h] : {std::pair{67, 45}, std::pair{1300, 1100}}) {
    const Bitmap page = Colours(w, h);
    Bitmap white, gray, cut, bleached = page, shifted = page, toned = page, red = page;
    WhiteOut(page, white);
    GrayScale(page, gray);
    GrayScaleCut(page, cut, 130);
    Bleach(bleached, 100, 150);
    AdjustBase(shifted, -37);
    // The second argument selects channels: 7 tones all three bytes, 4 only the red one.
    ApplyGamma(toned, 7, 1.55);
    ApplyGamma(red, 4, 1.55);
    const std::array<int32_t, 256> curve = MakeGammaTable(1.55);
    // Curve entries are 32-bit values and are limited to a byte only here, by ClampRound.
    const auto tone = [&](uint8_t v) { return static_cast<uint8_t>(ClampRound(curve[v])); };
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const Bgr p = PixelAt(page, x, y);
        const int l = Luma(p.b, p.g, p.r);
        const bool examined = x < w - 1 && y < h - 1;
        const std::string at = std::to_string(x) + "," + std::to_string(y);
        ASSERT_EQ(PixelAt(white, x, y), examined && l > 200 ? kWhite : p) << at;
        ASSERT_EQ(PixelAt(gray, x, y), Gray(static_cast<uint8_t>(l))) << at;
        // 125 is the smallest Luma that reaches 255 with the cut of 130.
        ASSERT_EQ(PixelAt(cut, x, y), Gray(l >= 125 ? 255 : static_cast<uint8_t>(l))) << at;
        ASSERT_EQ(PixelAt(bleached, x, y), p.r > 100 && p.g > 100 && p.b < 150 ? kWhite : p) << at;
        const auto down = [](uint8_t v) { return static_cast<uint8_t>(v < 37 ? 0 : v - 37); };
        ASSERT_EQ(PixelAt(shifted, x, y), (Bgr{down(p.b), down(p.g), down(p.r)})) << at;
        ASSERT_EQ(PixelAt(toned, x, y), (Bgr{tone(p.b), tone(p.g), tone(p.r)})) << at;
        ASSERT_EQ(PixelAt(red, x, y), (Bgr{p.b, p.g, tone(p.r)})) << at;
      }
    }
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Every row operation the pipeline splits over threads, on a page of odd size large enough
// to be split, on every form of the row routines: the same bytes with one thread and with
// several (parts then start at pixels that are not on a 64-pixel or a row boundary).
TEST(RowOperationsInParts, SameBytesOnOneThreadAndOnSeveral) {
  const Bitmap page = Colours(1001, 517);
  // The thread count outlives this test, so the value found here is kept and restored at the end.
  const int before = strips::Threads();
  // Each result is copied into out in a fixed order, and the operation number in a failure message
  // is its index: 0 scaling, 1 whitening, 2 whitening in place, 3 bleaching, 4 shift with gray
  // cut, 5 gamma on all channels, 6 gamma with selector 5. A new operation belongs at the end, or
  // these numbers move.
  const auto run = [&](int threads) {
    strips::SetThreads(threads);
    std::vector<Bitmap> out;
    Bitmap scaled(731, 377);
    ResizeNearest(scaled, Rect{0, 0, 731, 377}, page, Rect{0, 0, 1001, 517});
    out.push_back(scaled);
    Bitmap white;
    WhiteOut(page, white);
    out.push_back(white);
    Bitmap inPlace = page;
    WhiteOut(inPlace, inPlace);
    out.push_back(inPlace);
    Bitmap b = page;
    Bleach(b, 120, 200);
    out.push_back(b);
    Bitmap g = page;
    AdjustBase(g, -37);
    GrayScaleCut(g, g, 130);
    out.push_back(g);
    Bitmap t = page;
    ApplyGamma(t, 7, 1.55);
    out.push_back(t);
    Bitmap t5 = page;
    ApplyGamma(t5, 5, 0.7);
    out.push_back(t5);
    return out;
  };
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    // The named object lives to the end of the loop body, so the run on one thread and the runs on
    // several all happen while it exists. A temporary would be gone before the first run.
    const pixelrows::ScopedIsa use(isa);
    const std::vector<Bitmap> one = run(1);
    for (int threads : {2, 3, 7}) {
      const std::vector<Bitmap> several = run(threads);
      for (size_t k = 0; k < one.size(); ++k) {
        // EXPECT lets the test go on after a difference. An ASSERT would return at once and leave
        // the changed thread count to the tests that follow.
        EXPECT_TRUE(SameBitmap(one[k], several[k]))
            << pixelrows::IsaName(isa) << ", operation " << k << ", " << threads << " threads";
      }
    }
  }
  strips::SetThreads(before);
}

}  // namespace
}  // namespace velmora
