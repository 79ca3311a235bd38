#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/EfectImage.h"

namespace velmora {

namespace {

// Source position of destination index k of an area sampled with the given scale.
int32_t SamplePosition(int32_t k, float scale) {
  return RoundHalfAway(Interpolate(0, 0, k, scale));
}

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
  // One real division each, rounded once to single precision (the 64-bit quotient of two
  // 32-bit integers rounds to the same single as the exact quotient would).
  const float scaleX = static_cast<float>(static_cast<long double>(srcRect.Right) /
                                          static_cast<long double>(dstRect.Right));
  const float scaleY = static_cast<float>(static_cast<long double>(srcRect.Bottom) /
                                          static_cast<long double>(dstRect.Bottom));
  const int32_t left = dstRect.Left / 2;  // truncates toward zero, like div
  const int32_t top = dstRect.Top / 2;

  int32_t j0 = 0, j1 = 0, i0 = 0, i1 = 0;
  VisibleRange(left, dstRect.Right, dst.Width(), j0, j1);
  VisibleRange(top, dstRect.Bottom, dst.Height(), i0, i1);
  if (j0 >= j1 || i0 >= i1) return true;

  // The columns are the same on every row: pairs of destination and source byte offsets,
  // one per pixel that lands inside both bitmaps, in increasing destination order.
  std::vector<size_t> dstOffset, srcOffset;
  dstOffset.reserve(static_cast<size_t>(j1 - j0));
  srcOffset.reserve(static_cast<size_t>(j1 - j0));
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t sx = SamplePosition(j, scaleX);
    if (sx < 0 || sx >= src.Width()) continue;
    dstOffset.push_back(static_cast<size_t>(left + j) * 3);
    srcOffset.push_back(static_cast<size_t>(sx) * 3);
  }
  if (dstOffset.empty()) return true;
  const size_t n = dstOffset.size();

  for (int32_t i = i0; i < i1; ++i) {
    const int32_t sy = SamplePosition(i, scaleY);
    if (sy < 0 || sy >= src.Height()) continue;
    const uint8_t* s = src.ScanLine(sy);
    uint8_t* d = dst.ScanLine(top + i);
    for (size_t k = 0; k < n; ++k) {
      const uint8_t* sp = s + srcOffset[k];
      uint8_t* dp = d + dstOffset[k];
      dp[0] = sp[0];
      dp[1] = sp[1];
      dp[2] = sp[2];
    }
  }
  return true;
}

}  // namespace velmora
