#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"
#include "kernel/Strips.h"

namespace velmora {

float SampleScale(int32_t srcSide, int32_t dstSide) {
  // The 64-bit quotient of two 32-bit integers rounds to the same single as the exact
  // quotient would.
  return static_cast<float>(static_cast<long double>(srcSide) / static_cast<long double>(dstSide));
}

int32_t SamplePosition(int32_t k, float scale) {
  return RoundHalfAway(Interpolate(0, 0, k, scale));
}

namespace {

// The indices k in [0, count) whose destination position origin + k lies in [0, limit).
void VisibleRange(int32_t origin, int32_t count, int32_t limit, int32_t& first, int32_t& last) {
  const int64_t lo = std::max<int64_t>(0, -static_cast<int64_t>(origin));
  const int64_t hi = std::min<int64_t>(count, static_cast<int64_t>(limit) - origin);
  first = static_cast<int32_t>(lo);
  last = static_cast<int32_t>(std::max(lo, hi));
}

}  // namespace

bool ResizeNearest(Bitmap& dst, const Rect& dstRect, const Bitmap& src, const Rect& srcRect) {
  if (dstRect.Right == 0 || dstRect.Bottom == 0) return false;
  const float scaleX = SampleScale(srcRect.Right, dstRect.Right);
  const float scaleY = SampleScale(srcRect.Bottom, dstRect.Bottom);
  const int32_t left = dstRect.Left / 2;  // truncates toward zero, like div
  const int32_t top = dstRect.Top / 2;

  // Only indices that land inside the destination do anything.
  int32_t j0 = 0, j1 = 0, i0 = 0, i1 = 0;
  VisibleRange(left, dstRect.Right, dst.Width(), j0, j1);
  VisibleRange(top, dstRect.Bottom, dst.Height(), i0, i1);
  if (j0 >= j1 || i0 >= i1) return true;

  // The columns are the same on every row: pairs of destination and source pixels, one
  // per column that lands inside both bitmaps, in increasing destination order.
  std::vector<int64_t> dstX, srcX;
  dstX.reserve(static_cast<size_t>(j1 - j0));
  srcX.reserve(static_cast<size_t>(j1 - j0));
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t sx = SamplePosition(j, scaleX);
    if (sx < 0 || sx >= src.Width()) continue;
    dstX.push_back(int64_t{left} + j);
    srcX.push_back(sx);
  }
  if (dstX.empty()) return true;
  // Scaling a bitmap into itself must see its own earlier writes pixel by pixel, as the
  // portable copy does.
  const pixelrows::ColumnPlan plan(pixelrows::ActiveIsa(), &src == &dst, dstX, srcX, src.Width());

  // Source rows of the destination rows, -1 where the sample falls outside the source.
  std::vector<int32_t> rows(static_cast<size_t>(i1 - i0));
  for (int32_t i = i0; i < i1; ++i) {
    const int32_t sy = SamplePosition(i, scaleY);
    rows[i - i0] = sy < 0 || sy >= src.Height() ? -1 : sy;
  }
  const auto copyRows = [&](size_t first, size_t last) {
    for (int32_t i = i0 + static_cast<int32_t>(first); i < i0 + static_cast<int32_t>(last); ++i) {
      const int32_t sy = rows[i - i0];
      if (sy < 0) continue;
      const int32_t next = i + 1 < i1 ? rows[i + 1 - i0] : -1;
      plan.CopyRow(src.ScanLine(sy), dst.ScanLine(top + i),
                   next >= 0 && next != sy ? src.ScanLine(next) : nullptr);
    }
  };
  const size_t count = static_cast<size_t>(i1 - i0);
  if (&src == &dst) {
    copyRows(0, count);  // rows may read rows written before them
  } else {
    // Destination rows do not depend on each other; parts of at least 64 Ki pixels.
    const size_t minRows = std::max<size_t>(1, (size_t{1} << 16) / dstX.size());
    strips::Run(count, minRows, copyRows);
  }
  return true;
}

}  // namespace velmora
