#include "geometry/SplitSpread.h"

#include <algorithm>
#include <cstring>

#include "kernel/CalcTable.h"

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

// Level that `share` of the values lie below.
uint8_t Percentile(std::vector<uint8_t>& v, double share) {
  if (v.empty()) return 255;
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(share * v.size()));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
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
  std::vector<uint8_t> luma(static_cast<size_t>(rows) * width);
  const auto at = [&](int32_t x, int32_t i) { return static_cast<size_t>(x) * rows + i; };
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t y = top + static_cast<int32_t>(static_cast<int64_t>(i) * (bottom - top) / rows);
    const uint8_t* p = spread.ScanLine(y);
    for (int32_t x = 0; x < width; ++x, p += 3) luma[at(x, i)] = Luma(p);
  }

  // Paper level of each column: the brightest of its bands' 80th percentiles, so that
  // print does not count and neither does a picture that leaves one band free.
  std::vector<int> paper(width);
  std::vector<uint8_t> column;
  for (int32_t x = 0; x < width; ++x) {
    int level = 0;
    for (int b = 0; b < kBands; ++b) {
      column.assign(luma.begin() + static_cast<std::ptrdiff_t>(at(x, rows * b / kBands)),
                    luma.begin() + static_cast<std::ptrdiff_t>(at(x, rows * (b + 1) / kBands)));
      level = std::max<int>(level, Percentile(column, 0.8));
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
    const int32_t at = static_cast<int32_t>(darkest - smooth.begin());
    const int floor = *darkest + 2;
    int32_t a = at;
    int32_t b = at;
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
      const uint8_t* c = luma.data() + at(x, 0);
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
