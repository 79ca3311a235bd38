#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"
#include "tests/core/kernel_fixtures.h"
#include "tests/core/kernel_test_pages.h"
#include "tests/core/reference_filters.h"

namespace velmora {
namespace {

using kernel_testing::kAllKinds;
using kernel_testing::KindName;
using kernel_testing::MakeTestPage;
using kernel_testing::PageKind;
using kernel_testing::SameBitmap;

struct Size {
  int32_t w, h;
};

// Page sizes for window a: the window's own size and one more, single rows and columns,
// and a few larger pages of random shape.
std::vector<Size> SizesFor(int32_t a, std::mt19937& rng) {
  const int32_t c = a < 3 ? 3 : a > 32 ? 32 : a;
  auto side = [&](int lo, int hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  return {{c, c},
          {c + 1, c + 1},
          {c + 1, c},
          {c, c + 2},
          {1, 3 * c},
          {3 * c, 1},
          {c - 1, 3 * c},
          {3 * c, c - 1},
          {side(c, 4 * c), side(c, 4 * c)},
          {side(2 * c, 5 * c), side(c, 3 * c)},
          {side(c + 2, 60), side(c + 2, 60)},
          // Rows of several machine words, so that windows straddle word boundaries.
          {side(60, 200), side(c, 2 * c + 4)},
          {side(120, 260), c + 1},
          // Rows of more than eight words, which the AVX-512 forms take eight at a time.
          {side(520, 700), c + 2}};
}

std::string Describe(PageKind kind, Size s, int32_t a, int32_t t, uint32_t seed) {
  return std::string(pixelrows::IsaName(pixelrows::ActiveIsa())) + ": " + KindName(kind) +
         " page " + std::to_string(s.w) + "x" + std::to_string(s.h) + ", window " +
         std::to_string(a) + ", threshold " + std::to_string(t) + ", seed " + std::to_string(seed);
}

TEST(RemoveNoiseDifferential, MatchesThePlainScanOnManyPages) {
  // Every form of the row routines this processor runs.
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa use(isa);
    std::mt19937 rng(2026);
    const int32_t thresholds[] = {190, 195, 199, 200, 201, 205, 210};
    for (int32_t a = 0; a <= 40; ++a) {
      for (PageKind kind : kAllKinds) {
        for (Size s : SizesFor(a, rng)) {
          const uint32_t seed = rng();
          const int32_t t = thresholds[seed % 7];
          const Bitmap page = MakeTestPage(kind, s.w, s.h, seed);
          Bitmap fast = page, plain = page;
          RemoveNoise(fast, a, t);
          reference::RemoveNoise(plain, a, t);
          ASSERT_TRUE(SameBitmap(plain, fast)) << Describe(kind, s, a, t, seed);
        }
      }
    }
  }
}

TEST(RemoveNoiseDifferential, ExtremeThresholds) {
  // Every form of the row routines this processor runs.
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa use(isa);
    // 254 and above make white itself fail the ring test; below 0 everything passes.
    std::mt19937 rng(7);
    for (int32_t t : {-1, 0, 100, 253, 254, 255, 1000}) {
      for (int32_t a : {3, 4, 5, 9, 16}) {
        for (PageKind kind : kAllKinds) {
          const uint32_t seed = rng();
          const Size s{std::uniform_int_distribution<int32_t>(a, 50)(rng),
                       std::uniform_int_distribution<int32_t>(a, 50)(rng)};
          const Bitmap page = MakeTestPage(kind, s.w, s.h, seed);
          Bitmap fast = page, plain = page;
          RemoveNoise(fast, a, t);
          reference::RemoveNoise(plain, a, t);
          ASSERT_TRUE(SameBitmap(plain, fast)) << Describe(kind, s, a, t, seed);
        }
      }
    }
  }
}

TEST(ComplementBlackDifferential, MatchesThePlainScanOnManyPages) {
  // Every form of the row routines this processor runs.
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa use(isa);
    std::mt19937 rng(1217);
    for (int32_t a = 0; a <= 40; ++a) {
      for (PageKind kind : kAllKinds) {
        for (Size s : SizesFor(a, rng)) {
          const uint32_t seed = rng();
          const int32_t t = 120 + static_cast<int32_t>(seed % 21);  // 120 ... 140
          const Bitmap page = MakeTestPage(kind, s.w, s.h, seed);
          Bitmap fast = page, plain = page;
          ComplementBlack(fast, fast, a, t);
          reference::ComplementBlack(plain, plain, a, t);
          ASSERT_TRUE(SameBitmap(plain, fast)) << Describe(kind, s, a, t, seed);
        }
      }
    }
  }
}

TEST(ComplementBlackDifferential, SeparateDestinationsAndExtremeThresholds) {
  // Every form of the row routines this processor runs.
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa use(isa);
    std::mt19937 rng(99);
    for (int32_t t : {-1, 0, 1, 2, 30, 130, 200, 254, 255, 1000}) {
      for (int32_t a : {3, 4, 6, 11, 32}) {
        for (PageKind kind : kAllKinds) {
          const uint32_t seed = rng();
          const Size s{std::uniform_int_distribution<int32_t>(a, 50)(rng),
                       std::uniform_int_distribution<int32_t>(a, 50)(rng)};
          const Bitmap page = MakeTestPage(kind, s.w, s.h, seed);
          Bitmap fast(3, 70), plain(3, 70);
          ComplementBlack(page, fast, a, t);
          reference::ComplementBlack(page, plain, a, t);
          ASSERT_TRUE(SameBitmap(plain, fast)) << Describe(kind, s, a, t, seed);
        }
      }
    }
  }
}

// Bands of dark rows across pages several machine words wide, with light pixels in the
// band's middle rows at and near the word boundaries and at the right edge: a run of fills that
// crosses a word boundary fills a light hole there only because the fill before it is dark. Band
// values near the threshold make fills light and stop runs inside the band.
TEST(ComplementBlackDifferential, RunsAcrossWordBoundariesAndLightHoles) {
  struct Band {
    int32_t width;
    uint8_t lo, hi;  // band values, drawn per pixel
    int32_t t;
  };
  // Rows of more than eight words carry runs from one group of words to the next.
  const Band bands[] = {{200, 10, 60, 130},   {257, 20, 40, 130}, {300, 100, 128, 130},
                        {193, 115, 129, 130}, {330, 0, 129, 130}, {260, 60, 90, 100},
                        {1100, 10, 60, 130},  {1100, 0, 129, 130}};
  // A hole is filled only when the columns beside it are dark (they are a window's sides),
  // so holes stand apart; 64, 128, ... are the left sides of a word's first windows.
  const int32_t holes[] = {2, 5, 61, 64, 66, 126, 128, 131, 190, 192, 254, 256, 510, 512, 1024};
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa use(isa);
    std::mt19937 rng(64);
    for (const Band& band : bands) {
      for (int holeRows = 0; holeRows < 3; ++holeRows) {
        const int32_t w = band.width, h = 9;
        Bitmap page(w, h);  // white
        for (int32_t y = 2; y < 7; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            const auto v =
                static_cast<uint8_t>(std::uniform_int_distribution<int>(band.lo, band.hi)(rng));
            uint8_t* p = page.ScanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = v;
          }
        }
        // Holes in one middle row, in another, or in both.
        for (int32_t x : holes) {
          if (x >= w - 1) continue;
          for (int32_t y : {3, 4}) {
            if (holeRows == 2 || y == 3 + holeRows) {
              uint8_t* p = page.ScanLine(y) + 3 * x;
              p[0] = p[1] = p[2] = 255;
            }
          }
        }
        uint8_t* edge = page.ScanLine(4) + 3 * (w - 4);
        edge[0] = edge[1] = edge[2] = 255;
        Bitmap fast = page, plain = page;
        ComplementBlack(fast, fast, 3, band.t);
        reference::ComplementBlack(plain, plain, 3, band.t);
        ASSERT_TRUE(SameBitmap(plain, fast))
            << pixelrows::IsaName(isa) << ": band " << w << " wide of " << int{band.lo} << " to "
            << int{band.hi} << ", threshold " << band.t << ", holes in rows " << holeRows;
      }
    }
  }
}

// A run of fills that ends in the first windows of a word, a word without fills, and a run that
// starts at the next word's first window: that run starts from the page, not from the fill
// two words before.
TEST(ComplementBlackDifferential, RunsOnEitherSideOfAWordWithoutFills) {
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa use(isa);
    for (int32_t gapWords : {1, 2, 9}) {
      // Dark up to column 65 (the window at 63 fills), light up to the start of a word.
      const int32_t resume = 64 * (gapWords + 1), w = resume + 200, h = 7;
      Bitmap page(w, h);  // white
      for (int32_t y = 1; y < 6; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          if (x > 65 && x < resume) continue;
          uint8_t* p = page.ScanLine(y) + 3 * x;
          p[0] = p[1] = p[2] = static_cast<uint8_t>(y == 3 ? 120 : 20 + (x * 7 + y * 3) % 40);
        }
      }
      Bitmap fast = page, plain = page;
      ComplementBlack(fast, fast, 3, 130);
      reference::ComplementBlack(plain, plain, 3, 130);
      ASSERT_TRUE(SameBitmap(plain, fast))
          << pixelrows::IsaName(isa) << ": " << gapWords << " words without fills";
    }
  }
}

}  // namespace
}  // namespace velmora
