#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernel/EfectImage.h"
#include "tests/core/kernel_fixtures.h"

namespace velmora {
namespace {

using kernel_testing::Bgr;
using kernel_testing::PixelAt;
using kernel_testing::SetPixel;

const Bgr kUnwritten{1, 250, 1};  // never produced by Code()

// Source pixels name their own position.
Bgr Code(int32_t k) { return {static_cast<uint8_t>(k & 255), static_cast<uint8_t>(k >> 8), 9}; }

int Decode(Bgr c) { return c == kUnwritten ? -1 : c.b + 256 * c.g; }

// Source column taken by each destination column of a srcWidth -> dstWidth row
// (-1: left unwritten).
std::vector<int> Columns(int32_t srcWidth, int32_t dstWidth) {
  Bitmap src(srcWidth, 1);
  for (int32_t x = 0; x < srcWidth; ++x) SetPixel(src, x, 0, Code(x));
  Bitmap dst = kernel_testing::Page(dstWidth, 1, kUnwritten);
  EXPECT_TRUE(ResizeNearest(dst, Rect{0, 0, dstWidth, 1}, src, Rect{0, 0, srcWidth, 1}));
  std::vector<int> out;
  for (int32_t x = 0; x < dstWidth; ++x) out.push_back(Decode(PixelAt(dst, x, 0)));
  return out;
}

// The same along the rows of a one-column page.
std::vector<int> Rows(int32_t srcHeight, int32_t dstHeight) {
  Bitmap src(1, srcHeight);
  for (int32_t y = 0; y < srcHeight; ++y) SetPixel(src, 0, y, Code(y));
  Bitmap dst = kernel_testing::Page(1, dstHeight, kUnwritten);
  EXPECT_TRUE(ResizeNearest(dst, Rect{0, 0, 1, dstHeight}, src, Rect{0, 0, 1, srcHeight}));
  std::vector<int> out;
  for (int32_t y = 0; y < dstHeight; ++y) out.push_back(Decode(PixelAt(dst, 0, y)));
  return out;
}

TEST(ResizeNearest, SamplePositions) {
  struct Case {
    int32_t from, to;
    std::vector<int> taken;
  };
  const Case cases[] = {
      {4, 2, {0, 2}},
      {5, 2, {0, 3}},
      {3, 2, {0, 2}},
      {10, 3, {0, 3, 7}},
      {6, 6, {0, 1, 2, 3, 4, 5}},
      {2, 5, {0, 0, 1, 1, -1}},  // enlarging stops once the position reaches the width
      {1, 4, {0, 0, -1, -1}},
      // 3 x single(7/6) is 3.4999999 exactly but 3.5 once rounded to single: column 4.
      {7, 6, {0, 1, 2, 4, 5, 6}},
      {5, 6, {0, 1, 2, 3, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Columns(c.from, c.to), c.taken) << c.from << " -> " << c.to << " columns";
    EXPECT_EQ(Rows(c.from, c.to), c.taken) << c.from << " -> " << c.to << " rows";
  }
}

TEST(ResizeNearest, HalvingEvenAndOddWidths) {
  std::vector<int> even, odd;
  for (int k = 0; k < 500; ++k) {
    even.push_back(2 * k);
    odd.push_back(k < 250 ? 2 * k : 2 * k + 1);  // 0, 2, ..., 498, then 501, ..., 999
  }
  EXPECT_EQ(Columns(1000, 500), even);
  EXPECT_EQ(Columns(1001, 500), odd);
  EXPECT_EQ(Rows(1001, 500), odd);
}

TEST(ResizeNearest, ShrinkingWritesEveryPixelOfBothAxes) {
  Bitmap src(7, 5);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) SetPixel(src, x, y, Bgr{uint8_t(x), uint8_t(y), 77});
  }
  Bitmap dst = kernel_testing::Page(3, 2, kUnwritten);
  ASSERT_TRUE(ResizeNearest(dst, Rect{0, 0, 3, 2}, src, Rect{0, 0, 7, 5}));
  const int sx[] = {0, 2, 5}, sy[] = {0, 3};  // 7/3 and 5/2, halves up
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(PixelAt(dst, x, y), PixelAt(src, sx[x], sy[y])) << x << "," << y;
    }
  }
}

TEST(ResizeNearest, EmptyAndNegativeAreasWriteNothing) {
  const Bitmap src = kernel_testing::Page(4, 4, Code(5));
  const Bitmap untouched = kernel_testing::Page(4, 4, kUnwritten);
  struct Case {
    Rect dstRect;
    bool result;
  };
  const Case cases[] = {{{0, 0, 0, 4}, false}, {{0, 0, 4, 0}, false}, {{0, 0, 0, 0}, false},
                        {{0, 0, -2, 4}, true}, {{0, 0, 4, -2}, true}, {{0, 0, -4, -4}, true}};
  for (const Case& c : cases) {
    Bitmap dst = untouched;
    EXPECT_EQ(ResizeNearest(dst, c.dstRect, src, Rect{0, 0, 4, 4}), c.result)
        << c.dstRect.Right << " x " << c.dstRect.Bottom;
    EXPECT_TRUE(kernel_testing::SameBitmap(untouched, dst));
  }
}

TEST(ResizeNearest, AreaPlacementAndClipping) {
  Bitmap src(8, 1);
  for (int32_t x = 0; x < 8; ++x) SetPixel(src, x, 0, Code(x));
  struct Case {
    int32_t dstWidth;
    Rect dstRect, srcRect;
    std::vector<int> row;
  };
  const Case cases[] = {
      // Left 5 places the area at column 5 div 2 = 2.
      {6, {5, 0, 4, 1}, {0, 0, 8, 1}, {-1, -1, 0, 2, 4, 6}},
      // Left -3 places it at column -1: its first pixel falls off.
      {4, {-3, 0, 4, 1}, {0, 0, 8, 1}, {2, 4, 6, -1}},
      // A destination narrower than the area keeps what fits.
      {2, {0, 0, 4, 1}, {0, 0, 8, 1}, {0, 2}},
      // A source narrower than its rectangle: samples beyond it are not written.
      {4, {0, 0, 4, 1}, {0, 0, 16, 1}, {0, 4, -1, -1}},
      // The source rectangle's Left and Top are not used.
      {4, {0, 0, 4, 1}, {3, 7, 8, 1}, {0, 2, 4, 6}},
      // A negative source extent samples to the left of the source.
      {3, {0, 0, 3, 1}, {0, 0, -8, 1}, {0, -1, -1}},
  };
  for (const Case& c : cases) {
    Bitmap dst = kernel_testing::Page(c.dstWidth, 1, kUnwritten);
    EXPECT_TRUE(ResizeNearest(dst, c.dstRect, src, c.srcRect));
    std::vector<int> row;
    for (int32_t x = 0; x < c.dstWidth; ++x) row.push_back(Decode(PixelAt(dst, x, 0)));
    EXPECT_EQ(row, c.row) << "left " << c.dstRect.Left << ", source " << c.srcRect.Right;
  }

  // Top works like Left, on rows; rows beyond the destination are skipped.
  Bitmap col(1, 8);
  for (int32_t y = 0; y < 8; ++y) SetPixel(col, 0, y, Code(y));
  Bitmap dst = kernel_testing::Page(1, 3, kUnwritten);
  EXPECT_TRUE(ResizeNearest(dst, Rect{0, 3, 1, 4}, col, Rect{0, 0, 1, 8}));
  EXPECT_EQ(Decode(PixelAt(dst, 0, 0)), -1);
  EXPECT_EQ(Decode(PixelAt(dst, 0, 1)), 0);
  EXPECT_EQ(Decode(PixelAt(dst, 0, 2)), 2);
}

TEST(ResizeNearest, IntoItselfSeesItsOwnWrites) {
  // Enlarging 4 columns to 8 within one bitmap: column 3 samples column 2 after column 2
  // has taken column 1's value.
  Bitmap bmp(8, 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 8; ++x) SetPixel(bmp, x, y, Code(10 * y + x));
  }
  ASSERT_TRUE(ResizeNearest(bmp, Rect{0, 0, 8, 2}, bmp, Rect{0, 0, 4, 2}));
  std::vector<int> row;
  for (int32_t x = 0; x < 8; ++x) row.push_back(Decode(PixelAt(bmp, x, 0)));
  EXPECT_EQ(row, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace velmora
