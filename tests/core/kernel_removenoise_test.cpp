#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/EfectImage.h"
#include "tests/core/kernel_fixtures.h"
#include "tests/core/reference_filters.h"

namespace velmora {
namespace {

using kernel_testing::Bgr;
using kernel_testing::Gray;
using kernel_testing::Page;
using kernel_testing::PixelAt;
using kernel_testing::SameBitmap;
using kernel_testing::SetPixel;

const Bgr kWhite = Gray(255);
const Bgr kBlack = Gray(0);

// The worked examples hold for the kernel and for the plain transcription alike.
struct Filter {
  const char* name;
  void (*run)(Bitmap&, int32_t, int32_t);
};

class RemoveNoiseExamples : public ::testing::TestWithParam<Filter> {
 protected:
  void Run(Bitmap& bmp, int32_t a, int32_t t = 200) { GetParam().run(bmp, a, t); }
};

TEST_P(RemoveNoiseExamples, SinglePixelInsideABrightRing) {
  struct Case {
    int32_t w, h, x, y, a;
    bool removed;
  };
  const Case cases[] = {
      {5, 5, 2, 2, 3, true},   // at origin (1, 1), the last of four
      {5, 5, 3, 3, 3, false},  // origins stop at 1: no window has it inside
      {4, 4, 1, 1, 3, true},   // the only origin, (0, 0)
      {4, 4, 2, 2, 3, false},  // on the ring of (0, 0); origin (1, 1) is never visited
      {3, 3, 1, 1, 3, true},   // the single window of a page of the window's size
      {3, 3, 1, 1, 0, true},   // windows below 3 count as 3
      {3, 3, 1, 1, 1, true},      {3, 3, 1, 1, 2, true},       {3, 3, 1, 1, -7, true},
      {3, 3, 1, 1, 4, false},  // page smaller than the window
      {2, 9, 1, 4, 3, false},     {9, 2, 4, 1, 3, false},      {33, 33, 15, 15, 32, true},
      {33, 33, 15, 15, 33, true}, {33, 33, 15, 15, 100, true},
  };
  for (const Case& c : cases) {
    Bitmap bmp = Page(c.w, c.h, kWhite);
    SetPixel(bmp, c.x, c.y, kBlack);
    Run(bmp, c.a);
    Bitmap expected = Page(c.w, c.h, kWhite);
    if (!c.removed) SetPixel(expected, c.x, c.y, kBlack);
    EXPECT_TRUE(SameBitmap(expected, bmp))
        << c.w << "x" << c.h << " page, pixel " << c.x << "," << c.y << ", window " << c.a;
  }
}

TEST_P(RemoveNoiseExamples, LargeWindowsClampToThirtyTwo) {
  // A dark pixel on column 31 lies on the ring of the 32 window at (0, 0) but outside a
  // 31 window, which therefore whitens the speck.
  for (int32_t a : {31, 32, 33, 100}) {
    Bitmap bmp = Page(33, 33, kWhite);
    SetPixel(bmp, 15, 15, kBlack);
    SetPixel(bmp, 31, 0, Gray(60));
    Run(bmp, a);
    EXPECT_EQ(PixelAt(bmp, 15, 15), a == 31 ? kWhite : kBlack) << "window " << a;
  }
}

TEST_P(RemoveNoiseExamples, RingMustBeStrictlyBrighter) {
  struct Case {
    Bgr ring;
    int32_t t;
    bool removed;
  };
  const Case cases[] = {
      {Gray(200), 200, false},  // Luma 200 is not above 200
      {Gray(201), 200, true},  {Gray(201), 201, false},
      {Gray(90), 89, true},  // the threshold is used as given
      {kWhite, 254, false},  // white is 254: never above 254
  };
  for (const Case& c : cases) {
    Bitmap bmp = Page(5, 5, kWhite);
    SetPixel(bmp, 2, 2, kBlack);
    SetPixel(bmp, 1, 1, c.ring);
    Run(bmp, 3, c.t);
    EXPECT_EQ(PixelAt(bmp, 2, 2), c.removed ? kWhite : kBlack) << "t " << c.t;
    EXPECT_EQ(PixelAt(bmp, 1, 1), c.ring);
  }
}

TEST_P(RemoveNoiseExamples, InteriorIsWhitenedWhateverItHolds) {
  for (Bgr inside : {Gray(150), Bgr{10, 200, 30}, kBlack}) {
    Bitmap bmp = Page(3, 3, kWhite);
    SetPixel(bmp, 1, 1, inside);
    Run(bmp, 3);
    EXPECT_TRUE(SameBitmap(Page(3, 3, kWhite), bmp));
  }
}

TEST_P(RemoveNoiseExamples, TwoByTwoClusterNeedsWindowFour) {
  auto cluster = [] {
    Bitmap bmp = Page(8, 8, kWhite);
    for (int32_t y : {2, 3}) {
      for (int32_t x : {2, 3}) SetPixel(bmp, x, y, kBlack);
    }
    return bmp;
  };
  Bitmap three = cluster();
  Run(three, 3);
  EXPECT_TRUE(SameBitmap(cluster(), three));
  Bitmap four = cluster();
  Run(four, 4);
  EXPECT_TRUE(SameBitmap(Page(8, 8, kWhite), four));
}

TEST_P(RemoveNoiseExamples, FirstRowColumnAndLastTwoAreNeverWhitened) {
  // With a low threshold every ring passes, so exactly the reachable interiors turn white.
  const Bgr mid = Gray(150);
  for (int32_t a : {3, 4, 6}) {
    Bitmap bmp = Page(9, 7, mid);
    Run(bmp, a, 100);
    Bitmap expected = Page(9, 7, mid);
    for (int32_t y = 1; y <= 7 - 3; ++y) {
      for (int32_t x = 1; x <= 9 - 3; ++x) SetPixel(expected, x, y, kWhite);
    }
    EXPECT_TRUE(SameBitmap(expected, bmp)) << "window " << a;
  }
}

TEST_P(RemoveNoiseExamples, LaterWindowsSeeEarlierWhites) {
  // Origin (0, 0) whitens the dark (1, 1); only then does the ring of origin (1, 1) pass
  // and whiten the light gray (2, 2), which is bright enough not to block (0, 0).
  Bitmap bmp = Page(5, 5, kWhite);
  SetPixel(bmp, 1, 1, Gray(100));
  SetPixel(bmp, 2, 2, Gray(230));
  Run(bmp, 3);
  EXPECT_TRUE(SameBitmap(Page(5, 5, kWhite), bmp));
}

INSTANTIATE_TEST_SUITE_P(Filters, RemoveNoiseExamples,
                         ::testing::Values(Filter{"Kernel", &RemoveNoise},
                                           Filter{"Reference", &reference::RemoveNoise}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
