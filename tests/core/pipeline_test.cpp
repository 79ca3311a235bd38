#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "jobs/CleanBitmap.h"
#include "jobs/SnapshotHost.h"
#include "kernel/Bitmap.h"
#include "kernel_fixtures.h"

namespace velmora {
namespace {

using kernel_testing::Gray;
using kernel_testing::Page;
using kernel_testing::PixelAt;
using kernel_testing::SameBitmap;
using kernel_testing::SetPixel;

// Every pixel of bmp equal to (v, v, v) except those listed.
int CountNot(const Bitmap& bmp, uint8_t v) {
  int n = 0;
  for (int32_t y = 0; y < bmp.Height(); ++y) {
    for (size_t i = 0; i < bmp.Stride(); ++i) n += bmp.ScanLine(y)[i] != v;
  }
  return n;
}

Parameters Defaults() { return Parameters::WindowStart(""); }

TEST(ScaledSide, RoundsTiesToEvenInExtendedPrecisionAndClearsLowestBit) {
  struct Case {
    int32_t side, percent, expected;
  };
  const Case cases[] = {
      {1001, 50, 500},  {701, 50, 350}, {3, 50, 2},        {1, 50, 0},
      {150, 21, 30},    {100, 33, 32},  {1001, 100, 1000}, {701, 100, 700},
      {2480, 50, 1240}, {3508, 0, 0},   {0, 50, 0},        {4960, 37, 1834},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledSide(c.side, c.percent), c.expected) << c.side << " at " << c.percent;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The sizes are computed with integers so that every processor gets them; here they are
// compared with the processor's own 80-bit arithmetic over every percentage and many sides.
TEST(ScaledSide, EqualsTheProductInExtendedPrecision) {
  const auto extended = [](int32_t side, int32_t percent) {
    const long double exact =
        static_cast<long double>(side) * (static_cast<long double>(percent) / 100.0L);
    return static_cast<int32_t>(static_cast<uint32_t>(std::llrint(exact)) & 0x00FFFFFEu);
  };
  std::mt19937 rng(31);
  std::vector<int32_t> sides;
  for (int32_t s = 0; s <= 30000; ++s) sides.push_back(s);
  for (int k = 0; k < 3000; ++k) sides.push_back(static_cast<int32_t>(rng()));
  for (int32_t percent = -3; percent <= 103; ++percent) {
    for (int32_t side : sides) {
      ASSERT_EQ(ScaledSide(side, percent), extended(side, percent)) << side << " at " << percent;
    }
  }
}
#endif

TEST(CleanBitmap, ScaledSizesAndUnscaledCopy) {
  SnapshotHost host(Defaults());
  Bitmap page = Page(1001, 701, {10, 10, 10});
  Bitmap result;
  CleanBitmap(host, page, result);
  EXPECT_EQ(result.Width(), 500);
  EXPECT_EQ(result.Height(), 350);

  host.params[Slider::Scale] = 50;
  Bitmap thin = Page(3, 1, {0, 0, 0});
  CleanBitmap(host, thin, result);
  EXPECT_EQ(result.Width(), 2);
  EXPECT_EQ(result.Height(), 0);

  host.params[Slider::Scale] = 0;
  CleanBitmap(host, page, result);
  EXPECT_EQ(result.Width(), 0);
  EXPECT_EQ(result.Height(), 0);
}

TEST(CleanBitmap, AtFullScaleDropsTheOddLastColumnAndRow) {
  Parameters p = Defaults();
  p[Slider::Scale] = 100;
  SnapshotHost host(p);
  // Dark page (stays dark through every stage) with a distinct last column and row.
  Bitmap page = Page(5, 5, {0, 0, 0});
  for (int32_t y = 0; y < 5; ++y) SetPixel(page, 4, y, Gray(255));
  for (int32_t x = 0; x < 5; ++x) SetPixel(page, x, 4, Gray(255));
  Bitmap result;
  CleanBitmap(host, page, result);
  ASSERT_EQ(result.Width(), 4);
  ASSERT_EQ(result.Height(), 4);
  EXPECT_EQ(CountNot(result, 0), 0);
}

struct ProgressCase {
  const char* name;
  bool bleach, extraBlack, renoise;
  int32_t black;
  std::vector<int32_t> positions;
  int messageRuns;
};

TEST(CleanBitmap, ProgressSequencesAndMessagePoints) {
  const ProgressCase cases[] = {
      {"white-out, all passes",
       false,
       true,
       true,
       6,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0},
       12},
      {"white-out, no extras", false, false, false, 6, {0, 1, 2, 3, 4, 5, 6, 7, 12, 0}, 8},
      {"bleach, no extras", true, false, false, 6, {0, 1, 3, 7, 12, 0}, 4},
      {"bleach, extras with window 5", true, true, true, 5, {0, 1, 3, 7, 8, 9, 11, 12, 0}, 7},
      {"white-out, extras with window 3",
       false,
       true,
       false,
       3,
       {0, 1, 2, 3, 4, 5, 6, 7, 12, 0},
       8},
      {"white-out, extras with window 4",
       false,
       true,
       false,
       4,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 0},
       9},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters p = Defaults();
    p[Switch::Bleach] = c.bleach;
    p[Switch::ExtraBlack] = c.extraBlack;
    p[Switch::Renoise] = c.renoise;
    p[Slider::Black] = c.black;
    SnapshotHost host(p);
    Bitmap page = Page(40, 30, {128, 128, 128});
    Bitmap result;
    CleanBitmap(host, page, result);
    EXPECT_EQ(host.progress, c.positions);
    EXPECT_EQ(host.progressMax, 12);
    EXPECT_EQ(host.processMessagesCalls, c.messageRuns);
  }
}

TEST(CleanBitmap, ReadsEachControlWhenItsStageStarts) {
  // The black window is read anew for each extra pass: lowering it to 4 after the first
  // extra pass leaves windows 2 and 1, which are skipped.
  {
    Parameters p = Defaults();
    p[Switch::ExtraBlack] = true;
    SnapshotHost host(p);
    host.onProcessMessages = [](SnapshotHost& h) {
      if (!h.progress.empty() && h.progress.back() == 8) h.params[Slider::Black] = 4;
    };
    Bitmap page = Page(20, 20, {90, 90, 90});
    Bitmap result;
    CleanBitmap(host, page, result);
    EXPECT_EQ(host.progress, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 0}));
  }
  // The bleach switch is read again before the cut: turning it on after stage 3 skips
  // stages 4 to 6.
  {
    SnapshotHost host(Defaults());
    host.onProcessMessages = [](SnapshotHost& h) {
      if (!h.progress.empty() && h.progress.back() == 3) h.params[Switch::Bleach] = true;
    };
    Bitmap page = Page(20, 20, {90, 90, 90});
    Bitmap result;
    CleanBitmap(host, page, result);
    EXPECT_EQ(host.progress, (std::vector<int32_t>{0, 1, 2, 3, 7, 12, 0}));
  }
}

TEST(CleanBitmap, YellowedPaperComesOutWhiteOrPaperGray) {
  Parameters p = Defaults();
  p[Slider::Scale] = 100;
  Bitmap page = Page(8, 6, {180, 240, 250});  // blue 180, green 240, red 250
  Bitmap result;

  SnapshotHost whiteOut(p);
  CleanBitmap(whiteOut, page, result);
  ASSERT_EQ(result.Width(), 8);
  EXPECT_EQ(CountNot(result, 255), 0);

  p[Switch::Bleach] = true;
  SnapshotHost bleach(p);
  CleanBitmap(bleach, page, result);
  EXPECT_EQ(CountNot(result, 254), 0);
}

TEST(CleanBitmap, LoneBlackSpeck) {
  Parameters p = Defaults();
  p[Slider::Scale] = 100;
  Bitmap result;

  // Inside the page: removed by the first noise pass.
  Bitmap inside = Page(10, 10, {255, 255, 255});
  SetPixel(inside, 4, 5, Gray(0));
  SnapshotHost host(p);
  CleanBitmap(host, inside, result);
  EXPECT_EQ(CountNot(result, 255), 0);

  // On the first row, and on the second to last column: never inside a window.
  for (auto [x, y] : {std::pair{4, 0}, std::pair{8, 5}}) {
    Bitmap edge = Page(10, 10, {255, 255, 255});
    SetPixel(edge, x, y, Gray(0));
    CleanBitmap(host, edge, result);
    EXPECT_EQ(result.ScanLine(y)[3 * x], 0) << x << "," << y;
    EXPECT_EQ(CountNot(result, 255), 3);
  }

  // Bleach branch: kept without the second noise pass, whitened with it. Paper comes out
  // 254 where no window whitens it: the edges, and the four pixels whose windows were
  // visited while the speck still sat on their ring.
  p[Switch::Bleach] = true;
  SnapshotHost bleach(p);
  CleanBitmap(bleach, inside, result);
  EXPECT_EQ(result.ScanLine(5)[3 * 4], 0);
  bleach.params[Switch::Renoise] = true;
  CleanBitmap(bleach, inside, result);
  EXPECT_EQ(result.ScanLine(5)[3 * 4], 255);
  EXPECT_EQ(result.ScanLine(0)[0], 254);
  EXPECT_EQ(result.ScanLine(8)[3 * 4], 254);
  EXPECT_EQ(result.ScanLine(4)[3 * 3], 254);
  EXPECT_EQ(result.ScanLine(5)[3 * 3], 254);
  EXPECT_EQ(result.ScanLine(2)[3 * 2], 255);
  EXPECT_EQ(result.ScanLine(6)[3 * 5], 255);
}

TEST(CleanBitmap, LeavesTheSourceAloneAndTheResultUntilTheEnd) {
  Bitmap page = Page(31, 17, {40, 200, 120});
  SetPixel(page, 3, 3, Gray(0));
  const Bitmap before = page;
  Parameters p = Defaults();
  p[Switch::ExtraBlack] = true;
  p[Switch::Renoise] = true;
  SnapshotHost host(p);
  Bitmap result = Page(2, 2, {1, 2, 3});
  CleanBitmap(host, page, result);
  EXPECT_TRUE(SameBitmap(page, before));
  EXPECT_EQ(result.Width(), 16);  // 15.5 rounds to the even 16
  EXPECT_EQ(result.Height(), 8);
  EXPECT_EQ(host.progress.back(), 0);

  // A stage that fails leaves the result as it was.
  const Bitmap resultBefore = result;
  host.processMessagesCalls = 0;
  host.onProcessMessages = [](SnapshotHost& h) {
    if (h.processMessagesCalls == 4) throw std::runtime_error("interrupted");
  };
  EXPECT_THROW(CleanBitmap(host, page, result), std::runtime_error);
  EXPECT_TRUE(SameBitmap(result, resultBefore));
  EXPECT_TRUE(SameBitmap(page, before));
}

TEST(CleanBitmap, APageHandedOverGivesTheSameResultAsALentOne) {
  // Odd and even sides, at full scale (where the handed-over page becomes the scaled page
  // in place, its odd last column and row dropped) and at other scales; with the stages
  // that fill and whiten, so that a row read from the wrong place shows.
  std::mt19937 rng(77);
  for (const auto& [w, h] : {std::pair{37, 29}, std::pair{40, 30}, std::pair{1, 9}}) {
    Bitmap page(w, h);
    for (int32_t y = 0; y < h; ++y) {
      for (size_t i = 0; i < page.Stride(); ++i) {
        page.ScanLine(y)[i] = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : rng() % 140);
      }
    }
    for (int32_t scale : {100, 50, 37}) {
      for (bool bleach : {false, true}) {
        Parameters p = Defaults();
        p[Slider::Scale] = scale;
        p[Slider::Black] = 3;
        p[Switch::ExtraBlack] = true;
        p[Switch::Renoise] = true;
        p[Switch::Bleach] = bleach;
        SnapshotHost lentHost(p), handedHost(p);
        Bitmap lent, handed;
        CleanBitmap(lentHost, page, lent);
        Bitmap copy = page;
        CleanBitmap(handedHost, std::move(copy), handed);
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " +
                     std::to_string(scale) + (bleach ? " %, bleached" : " %"));
        EXPECT_TRUE(SameBitmap(lent, handed));
        EXPECT_EQ(lentHost.progress, handedHost.progress);
      }
    }
  }
}

TEST(Bitmap, KeepTopLeftKeepsTheCornersPixels) {
  Bitmap page(5, 4);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) SetPixel(page, x, y, Gray(static_cast<uint8_t>(10 * y + x)));
  }
  Bitmap corner = page;
  corner.KeepTopLeft(3, 2);
  ASSERT_EQ(corner.Width(), 3);
  ASSERT_EQ(corner.Height(), 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(corner, x, y), PixelAt(page, x, y));
  }
  Bitmap none = page;
  none.KeepTopLeft(5, 0);
  EXPECT_EQ(none.Width(), 5);
  EXPECT_TRUE(none.Empty());
  EXPECT_THROW(Bitmap(page).KeepTopLeft(6, 1), std::invalid_argument);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(CleanBitmap, AVeryTallPageWhoseLastSampleFallsOutsideComesOutWhiteThere) {
  // At 99 % the single-precision scale puts the last sample of this side one past the
  // source, so the scaling leaves the last row unwritten: it must be paper white, not
  // whatever the memory held.
  Parameters p = Parameters::WindowStart("");
  p[Slider::Scale] = 99;
  p[Switch::Bleach] = true;  // keeps the filters out of the way: gray then tone curve
  SnapshotHost host(p);
  const Bitmap page = Page(2, 4621749, {0, 0, 0});
  Bitmap result;
  CleanBitmap(host, page, result);
  ASSERT_EQ(result.Height(), 4575532);
  EXPECT_EQ(result.ScanLine(4575530)[0], 0);
  EXPECT_EQ(result.ScanLine(4575531)[0], 254);  // white paper through the gray stage
}

}  // namespace
}  // namespace velmora
