#include "geometry/SplitSpread.h"

#include <algorithm>
#include <cstring>

#include "kernel/CalcTable.h"
#include "kernel/PageMemory.h"
#include "kernel/PixelRows.h"

namespace velmora {

namespace {

// Rows looked at: about this many, evenly spaced, leaving out the top and bottom 5 %.
constexpr int32_t kSampleRows = 600;
// Bands of rows whose paper levels are compared: a fold shadow darkens all of them, a
// picture near the middle rarely does.
constexpr int kBands = 3;
// A shadow this many levels below the paper elsewhere marks the fold.
constexpr int kMinShadowDepth = 16;
// A column with at most this share of inked sampled rows counts as white.
constexpr double kWhiteColumnShare = 0.004;

// How many of the n values from v are at most level: a sum the compiler keeps in vectors.
size_t CountAtMost(const uint8_t* v, size_t n, uint8_t level) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += v[i] <= level;
  return count;
}

// Level that `share` of the n values from v lie below: the k-th smallest, k = share n (at
// most n - 1), which is the lowest level with more than k values at or below it, found by
// halving the levels eight times. Counting beats sorting here: a column is mostly one
// paper level, and a sort or a histogram waits on that level's comparisons or counter.
uint8_t Percentile(const uint8_t* v, size_t n, double share) {
  if (n == 0) return 255;
  const size_t k = std::min(n - 1, static_cast<size_t>(share * n));
  int low = 0;
  int high = 255;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (CountAtMost(v, n, static_cast<uint8_t>(mid)) > k) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return static_cast<uint8_t>(low);
}

}  // namespace

GutterResult FindGutter(const Bitmap& spread) {
  const int32_t width = spread.Width();
  const int32_t height = spread.Height();
  GutterResult result;
  result.column = width / 2;
  const int32_t first = width * 3 / 10;
  const int32_t last = width * 7 / 10;  // columns first ... last - 1 are searched
  if (width < 10 || height < kBands || last <= first) return result;

  // Luma of the sampled rows, column by column: every later step reads whole columns.
  const int32_t top = height / 20;
  const int32_t bottom = height - height / 20;
  const int32_t rows = std::min(kSampleRows, bottom - top);
  // Page memory: not cleared first (every byte is written), and kept for the next spread
  // where a program keeps freed buffers.
  const PageMemory luma = AllocatePageMemory(static_cast<size_t>(rows) * width);
  const auto at = [&](int32_t x, int32_t i) { return static_cast<size_t>(x) * rows + i; };
  // Rows are taken a few at a time and stored column by column, so that each column's part
  // is written in one piece.
  constexpr int32_t kTile = 16;
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  std::vector<uint8_t> tile(static_cast<size_t>(kTile) * width);
  std::vector<uint64_t> bits((static_cast<size_t>(width) + 63) / 64);
  for (int32_t i0 = 0; i0 < rows; i0 += kTile) {
    const int32_t count = std::min(kTile, rows - i0);
    for (int32_t t = 0; t < count; ++t) {
      const int32_t i = i0 + t;
      const int32_t y = top + static_cast<int32_t>(static_cast<int64_t>(i) * (bottom - top) / rows);
      pixelrows::DarkBits(isa, spread.ScanLine(y), static_cast<size_t>(width), 1, bits.data(),
                          tile.data() + static_cast<size_t>(t) * width);
    }
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* out = luma.get() + at(x, i0);
      for (int32_t t = 0; t < count; ++t) out[t] = tile[static_cast<size_t>(t) * width + x];
    }
  }

  // Paper level of each column: the brightest of its bands' 80th percentiles, so that
  // print does not count and neither does a picture that leaves one band free.
  std::vector<int> paper(width);
  for (int32_t x = 0; x < width; ++x) {
    int level = 0;
    for (int b = 0; b < kBands; ++b) {
      const int32_t from = rows * b / kBands;
      const int32_t to = rows * (b + 1) / kBands;
      level = std::max<int>(level, Percentile(luma.get() + at(x, from), to - from, 0.8));
    }
    paper[x] = level;
  }
  // Smoothed over a window of about 0.4 % of the width.
  const int32_t half = std::max(1, width / 500);
  std::vector<int> smooth(width);
  {
    std::vector<int64_t> sums(width + 1, 0);
    for (int32_t x = 0; x < width; ++x) sums[x + 1] = sums[x] + paper[x];
    for (int32_t x = 0; x < width; ++x) {
      const int32_t a = std::max(0, x - half);
      const int32_t b = std::min(width, x + half + 1);
      smooth[x] = static_cast<int>((sums[b] - sums[a]) / (b - a));
    }
  }
  std::vector<int> sorted(paper);
  std::nth_element(sorted.begin(), sorted.begin() + width / 2, sorted.end());
  const int pageLevel = sorted[width / 2];

  // Fold shadow: the darkest paper of the middle part; its floor's centre is the fold.
  const auto darkest = std::min_element(smooth.begin() + first, smooth.begin() + last);
  if (pageLevel - *darkest >= kMinShadowDepth) {
    const int32_t deepest = static_cast<int32_t>(darkest - smooth.begin());
    const int floor = *darkest + 2;
    int32_t a = deepest;
    int32_t b = deepest;
    while (a > first && smooth[a - 1] <= floor) --a;
    while (b + 1 < last && smooth[b + 1] <= floor) ++b;
    result.column = (a + b + 1) / 2;
    result.cue = GutterCue::Shadow;
    return result;
  }

  // White gap: the widest run of columns without print.
  const int ink = pageLevel - std::max(48, pageLevel * 2 / 5);
  const int32_t allowed = static_cast<int32_t>(kWhiteColumnShare * rows);
  int32_t bestStart = 0;
  int32_t bestLength = 0;
  int32_t runStart = first;
  for (int32_t x = first; x <= last; ++x) {
    bool white = false;
    if (x < last) {
      int32_t inked = 0;
      const uint8_t* c = luma.get() + at(x, 0);
      for (int32_t i = 0; i < rows; ++i) inked += c[i] < ink;
      white = inked <= allowed;
    }
    if (!white) {
      if (x - runStart > bestLength) {
        bestLength = x - runStart;
        bestStart = runStart;
      }
      runStart = x + 1;
    }
  }
  // A gap over the whole middle part is a page without print there: no cue.
  if (bestLength >= std::max(2, width / 200) && bestLength < last - first) {
    result.column = bestStart + bestLength / 2;
    result.cue = GutterCue::Gap;
  }
  return result;
}

std::vector<Bitmap> CutSpread(const Bitmap& spread, int32_t column, ReadingOrder order) {
  const int32_t width = spread.Width();
  const int32_t height = spread.Height();
  column = width < 2 ? width : std::clamp(column, 1, width - 1);
  Bitmap left = Bitmap::Uninitialized(column, height);
  Bitmap right = Bitmap::Uninitialized(width - column, height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = spread.ScanLine(y);
    if (left.Width() > 0) std::memcpy(left.ScanLine(y), row, left.Stride());
    if (right.Width() > 0) std::memcpy(right.ScanLine(y), row + left.Stride(), right.Stride());
  }
  std::vector<Bitmap> pages;
  if (order == ReadingOrder::LeftFirst) {
    pages.push_back(std::move(left));
    pages.push_back(std::move(right));
  } else {
    pages.push_back(std::move(right));
    pages.push_back(std::move(left));
  }
  return pages;
}

}  // namespace velmora
