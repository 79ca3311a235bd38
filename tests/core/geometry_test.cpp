#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "geometry/ClearBorders.h"
#include "geometry/FindSkew.h"
#include "geometry/PageGeometry.h"
#include "geometry/RotatePage.h"
#include "geometry/SplitSpread.h"
#include "kernel/CalcTable.h"
#include "kernel/PixelRows.h"

namespace velmora {
namespace {

constexpr uint8_t kPaper = 232;
constexpr uint8_t kInk = 30;

// A gray page whose pixel (x, y) has the level that shade gives.
Bitmap GrayPage(int32_t w, int32_t h, const std::function<uint8_t(double, double)>& shade) {
  Bitmap page(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = page.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, p += 3) p[0] = p[1] = p[2] = shade(x, y);
  }
  return page;
}

// Lines of "words" (dark boxes) across the page, or columns of "characters" down it when
// vertical, turned clockwise on screen by degrees about the page's centre.
Bitmap TurnedTextPage(int32_t w, int32_t h, double degrees, bool vertical = false) {
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  return GrayPage(w, h, [=](double x, double y) {
    // The point of the straight page that lands here.
    double qx = cx + (x - cx) * c + (y - cy) * s;
    double qy = cy - (x - cx) * s + (y - cy) * c;
    if (qx < w * 0.1 || qx > w * 0.9 || qy < h * 0.1 || qy > h * 0.9) return kPaper;
    if (vertical) std::swap(qx, qy);
    // Words of uneven length, lines ending early now and then.
    const uint32_t line = static_cast<uint32_t>(qy / 24);
    const uint32_t slot = static_cast<uint32_t>((qx + line * 37) / 9);
    const uint32_t hash = (line * 2654435761u) ^ (slot * 40503u) ^ (line * slot * 97u);
    const bool inLine = std::fmod(qy, 24.0) < 9 && (line % 5 != 4 || qx < w * 0.4);
    const bool inWord = hash % 7 != 0;
    return inLine && inWord ? kInk : kPaper;
  });
}

TEST(FindSkew, FindsTheAngleOfTurnedLinesAcrossAndDownThePage) {
  for (const bool vertical : {false, true}) {
    for (const double degrees : {-9.6, -4.0, -0.7, 0.0, 1.35, 6.2, 10.0}) {
      const SkewResult r = FindSkew(TurnedTextPage(640, 860, degrees, vertical));
      EXPECT_TRUE(r.found) << degrees << (vertical ? " vertical" : "");
      EXPECT_NEAR(r.angle, degrees, 0.15) << (vertical ? "vertical" : "across");
    }
  }
}

TEST(FindSkew, FindsNothingOnBlankPagesAndPictures) {
  const Bitmap blank = GrayPage(600, 800, [](double x, double y) {
    return static_cast<uint8_t>(kPaper - (static_cast<int>(x * 7 + y * 13) % 5));
  });
  // A photograph: smooth areas of every level, no lines.
  const Bitmap photo = GrayPage(600, 800, [](double x, double y) {
    const double v = std::sin(x / 37.0) * std::cos(y / 23.0) + std::sin((x + 2 * y) / 71.0);
    return static_cast<uint8_t>(128 + 60 * v);
  });
  EXPECT_FALSE(FindSkew(blank).found);
  EXPECT_FALSE(FindSkew(photo).found);
  EXPECT_FALSE(FindSkew(Bitmap(20, 20)).found);
  EXPECT_FALSE(FindSkew(Bitmap()).found);
}

TEST(RotatePage, TurnsContentBackAndFillsWhatItUncoversWithWhite) {
  const Bitmap page = TurnedTextPage(500, 700, 3.0);
  const Bitmap straight = RotatePage(page, 3.0);
  ASSERT_EQ(straight.Width(), 500);
  ASSERT_EQ(straight.Height(), 700);
  EXPECT_NEAR(FindSkew(straight).angle, 0.0, 0.1);

  // An all-black page turned: its corners come out white, its middle stays black.
  const Bitmap black = GrayPage(300, 200, [](double, double) { return 0; });
  const Bitmap turned = RotatePage(black, -8.0);
  for (const auto& [x, y] : {std::pair{0, 0}, {299, 0}, {0, 199}, {299, 199}}) {
    const uint8_t* p = turned.ScanLine(y) + 3 * x;
    EXPECT_EQ(Luma(p), 254) << x << "," << y;
  }
  EXPECT_EQ(Luma(turned.ScanLine(100) + 3 * 150), 0);
  // No turn: an exact copy.
  const Bitmap same = RotatePage(page, 0.0);
  for (int32_t y = 0; y < page.Height(); ++y) {
    ASSERT_EQ(std::memcmp(same.ScanLine(y), page.ScanLine(y), page.Stride()), 0) << y;
  }
}

// Every form of the turn (portable, vector) gives the same bytes, and those are the
// bilinear blend of the source within rounding, white beyond the page: on pages of noise
// whose channels all differ, of widths that leave odd ends after whole vector groups, at
// angles either way, tiny ones, ones near and beyond the largest the vector form takes,
// and on a page too narrow for a vector group.
TEST(RotatePage, EveryFormBlendsTheFourSourceNeighbours) {
  for (const auto& [w, h] : {std::pair{203, 157}, {64, 300}, {9, 40}}) {
    Bitmap page(w, h);
    uint32_t state = 12345;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* p = page.ScanLine(y);
      for (size_t i = 0; i < page.Stride(); ++i) {
        state = state * 1103515245u + 12345u;
        p[i] = static_cast<uint8_t>(state >> 23);
      }
    }
    const auto source = [&](int64_t x, int64_t y, int k) -> double {
      if (x < 0 || y < 0 || x >= w || y >= h) return 255;
      return page.ScanLine(static_cast<int32_t>(y))[3 * x + k];
    };
    for (const double degrees : {-10.0, -3.3, 0.013, 0.7, 9.99, 18.5, -25.0}) {
      std::vector<Bitmap> forms;
      for (const pixelrows::Isa isa : pixelrows::RunnableIsas()) {
        const pixelrows::ScopedIsa use(isa);
        forms.push_back(RotatePage(page, degrees));
      }
      const Bitmap& portable = forms.front();
      for (size_t f = 1; f < forms.size(); ++f) {
        for (int32_t y = 0; y < h; ++y) {
          ASSERT_EQ(std::memcmp(forms[f].ScanLine(y), portable.ScanLine(y), page.Stride()), 0)
              << pixelrows::IsaName(pixelrows::RunnableIsas()[f]) << " " << w << "x" << h << " "
              << degrees << " row " << y;
        }
      }
      const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
      const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const double qx = cx + (x - cx) * c - (y - cy) * s;
          const double qy = cy + (x - cx) * s + (y - cy) * c;
          const int64_t ix = static_cast<int64_t>(std::floor(qx));
          const int64_t iy = static_cast<int64_t>(std::floor(qy));
          const double fx = qx - ix, fy = qy - iy;
          for (int k = 0; k < 3; ++k) {
            const double want =
                (source(ix, iy, k) * (1 - fx) + source(ix + 1, iy, k) * fx) * (1 - fy) +
                (source(ix, iy + 1, k) * (1 - fx) + source(ix + 1, iy + 1, k) * fx) * fy;
            ASSERT_NEAR(portable.ScanLine(y)[3 * x + k], want, 3.0)
                << w << "x" << h << " " << degrees << " at " << x << "," << y << " channel " << k;
          }
        }
      }
    }
  }
}

TEST(ClearBorders, ClearsBandsAlongTwoEdgesAndKeepsPrintThatReachesAnEdge) {
  // A black band 36 pixels deep on the left and 24 deep at the bottom, each with a soft
  // side; text in the middle; a dark picture printed to the right edge over a fifth of
  // its length.
  Bitmap page = GrayPage(420, 560, [](double x, double y) {
    if (x < 36 + std::fmod(y, 3)) return uint8_t{18};
    if (x < 42) return static_cast<uint8_t>(18 + (x - 36) * 30);
    if (y >= 536) return uint8_t{25};
    if (x >= 330 && y >= 100 && y < 212) return uint8_t{40};
    const bool text = x > 80 && x < 300 && std::fmod(y, 20) < 9 && std::fmod(x, 30) < 22;
    return text ? kInk : kPaper;
  });
  const BorderResult r = ClearBorders(page);
  EXPECT_GE(r.left, 38);
  EXPECT_LE(r.left, 48);
  EXPECT_GE(r.bottom, 24);
  EXPECT_LE(r.bottom, 30);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 0);
  const auto luma = [&](int32_t x, int32_t y) { return Luma(page.ScanLine(y) + 3 * x); };
  EXPECT_EQ(luma(0, 10), 254);
  EXPECT_EQ(luma(37, 300), 254);
  EXPECT_EQ(luma(200, 559), 254);
  EXPECT_EQ(luma(419, 150), Luma(40, 40, 40));              // the picture stays
  EXPECT_EQ(luma(81, 0 + 20 * 5), Luma(kInk, kInk, kInk));  // the text stays
  EXPECT_EQ(luma(60, 300), Luma(kPaper, kPaper, kPaper));

  Bitmap clean = TurnedTextPage(300, 400, 0);
  EXPECT_FALSE(ClearBorders(clean).Any());
}

// A spread of two text pages with the fold at column fold: a shadow darkens the paper
// towards it, or only a white gap marks it.
Bitmap Spread(int32_t w, int32_t h, int32_t fold, bool shadow) {
  return GrayPage(w, h, [=](double x, double y) {
    const double d = std::fabs(x - fold);
    const double paper = shadow ? kPaper - 70 * std::exp(-d * d / (2 * 30.0 * 30.0)) : kPaper;
    const bool text = d > 28 && x > 30 && x < w - 30 && y > 40 && y < h - 40 &&
                      std::fmod(y, 18) < 9 && std::fmod(x, 26) < 20;
    return static_cast<uint8_t>(text ? kInk : paper);
  });
}

TEST(SplitSpread, FindsOffCentreFoldsWithinOnePercentOfTheWidth) {
  struct Case {
    int32_t fold;
    bool shadow;
    GutterCue cue;
  };
  for (const Case& c : {Case{380, true, GutterCue::Shadow}, Case{450, true, GutterCue::Shadow},
                        Case{530, false, GutterCue::Gap}, Case{330, false, GutterCue::Gap}}) {
    const GutterResult g = FindGutter(Spread(900, 600, c.fold, c.shadow));
    EXPECT_NEAR(g.column, c.fold, 9) << c.fold;
    EXPECT_EQ(g.cue, c.cue) << c.fold;
  }
  // Nothing to go by: the middle.
  const GutterResult plain = FindGutter(GrayPage(900, 600, [](double, double) { return kPaper; }));
  EXPECT_EQ(plain.column, 450);
  EXPECT_EQ(plain.cue, GutterCue::Middle);
}

TEST(SplitSpread, CutsIntoTwoPagesInReadingOrder) {
  // Left half dark, right half light.
  const Bitmap spread = GrayPage(10, 4, [](double x, double) { return x < 6 ? 0 : 255; });
  const std::vector<Bitmap> ltr = CutSpread(spread, 6, ReadingOrder::LeftFirst);
  const std::vector<Bitmap> rtl = CutSpread(spread, 6, ReadingOrder::RightFirst);
  ASSERT_EQ(ltr.size(), 2u);
  ASSERT_EQ(rtl.size(), 2u);
  EXPECT_EQ(ltr[0].Width(), 6);
  EXPECT_EQ(ltr[1].Width(), 4);
  EXPECT_EQ(ltr[0].ScanLine(3)[3 * 5], 0);
  EXPECT_EQ(ltr[1].ScanLine(0)[0], 255);
  EXPECT_EQ(rtl[0].Width(), 4);
  EXPECT_EQ(rtl[0].ScanLine(0)[0], 255);
  EXPECT_EQ(rtl[1].Width(), 6);
  // The cut stays inside the page.
  EXPECT_EQ(CutSpread(spread, 0, ReadingOrder::LeftFirst)[0].Width(), 1);
  EXPECT_EQ(CutSpread(spread, 12, ReadingOrder::LeftFirst)[1].Width(), 1);
}

TEST(PageGeometry, StagesOffHandThePageBackWithoutACopy) {
  Bitmap page = TurnedTextPage(400, 300, 2.0);  // wider than high: a spread when splitting
  const uint8_t* pixels = page.ScanLine(0);
  GeometryResult r = ApplyGeometry(std::move(page), GeometryOptions{});
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_FALSE(r.cut);
  EXPECT_EQ(r.pages[0].page.ScanLine(0), pixels);
  EXPECT_TRUE(GeometryLog(r, GeometryOptions{}).empty());
}

TEST(PageGeometry, CutsSpreadsOnlyAndStraightensEachPage) {
  GeometryOptions options;
  options.deskew = true;
  options.split = SplitMode::RightFirst;
  // Portrait pages pass uncut.
  const GeometryResult portrait = ApplyGeometry(TurnedTextPage(600, 800, -2.5), options);
  ASSERT_EQ(portrait.pages.size(), 1u);
  EXPECT_TRUE(portrait.pages[0].turned);
  EXPECT_NEAR(portrait.pages[0].skew.angle, -2.5, 0.1);
  EXPECT_EQ(GeometryLog(portrait, options), std::vector<std::string>{"skew " + [&] {
              char t[16];
              std::snprintf(t, sizeof t, "%.2f", portrait.pages[0].skew.angle);
              return std::string(t);
            }() + "\xC2\xB0"});

  const GeometryResult spread = ApplyGeometry(Spread(900, 600, 380, true), options);
  ASSERT_TRUE(spread.cut);
  ASSERT_EQ(spread.pages.size(), 2u);
  EXPECT_EQ(spread.pages[0].page.Width(), 900 - spread.gutter.column);  // right page first
  EXPECT_EQ(spread.pages[1].page.Width(), spread.gutter.column);
  const std::vector<std::string> log = GeometryLog(spread, options);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("spread cut at column ", 0), 0u) << log[0];
  EXPECT_EQ(log[1].rfind("page 1: skew ", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("page 2: skew ", 0), 0u) << log[2];

  // A blank page is left as it is and says so.
  const GeometryResult blank = ApplyGeometry(Bitmap(300, 400), options);
  EXPECT_FALSE(blank.pages[0].turned);
  EXPECT_EQ(GeometryLog(blank, options), std::vector<std::string>{"skew not found"});
}

}  // namespace
}  // namespace velmora
