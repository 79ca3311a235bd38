// Geometry of the sample view and of the region a preview cleans: zoom factors, zoomed
// sizes, the region of the sample in view, and its copy. No Qt in here, so the benchmarks
// can time a preview update against the core alone.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kernel/Bitmap.h"

namespace velmora {

// The zoom factor and the sizes derived from it are 80-bit extended reals; their rounded
// results depend on it.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format");

// Zoom factors of the zoom box's items "サンプル等倍", "80%", "50%", "30%", "10%", each the
// 80-bit value nearest to its decimal number.
inline constexpr std::array<long double, 5> kZoomFactors = {1.0L, 0.8L, 0.5L, 0.3L, 0.1L};

// x rounded to the nearest integer, ties to even (the default rounding mode).
inline int32_t RoundToEven(long double x) { return static_cast<int32_t>(std::llrint(x)); }

// A side of the sample as shown at zoom: round(side * zoom) in 80-bit arithmetic.
inline int32_t ZoomedSide(int32_t side, long double zoom) {
  return RoundToEven(static_cast<long double>(side) * zoom);
}

// The part of the sample that a view of viewWidth x viewHeight pixels, scrolled to
// (scrollX, scrollY), covers at zoom, in sample pixels. Each term is rounded by itself.
struct SampleRegion {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const SampleRegion&) const = default;
};

inline SampleRegion RegionInView(int32_t viewWidth, int32_t viewHeight, int32_t scrollX,
                                 int32_t scrollY, long double zoom) {
  return {RoundToEven(scrollX / zoom), RoundToEven(scrollY / zoom), RoundToEven(viewWidth / zoom),
          RoundToEven(viewHeight / zoom)};
}

// A region.width x region.height copy of the sample's pixels from (region.left,
// region.top). Nothing outside the sample is read: where the region reaches past the
// sample the copy stays white.
inline Bitmap CopyRegion(const Bitmap& sample, const SampleRegion& region) {
  const int64_t left = region.left;
  const int64_t top = region.top;
  const int64_t x0 = std::clamp<int64_t>(left, 0, sample.Width());
  const int64_t x1 = std::clamp<int64_t>(left + std::max(region.width, 0), 0, sample.Width());
  const int64_t y0 = std::clamp<int64_t>(top, 0, sample.Height());
  const int64_t y1 = std::clamp<int64_t>(top + std::max(region.height, 0), 0, sample.Height());
  // The white fill is needed only where the region reaches past the sample.
  const bool inside = x1 - x0 == region.width && y1 - y0 == region.height;
  Bitmap copy = inside ? Bitmap::Uninitialized(region.width, region.height)
                       : Bitmap(region.width, region.height);
  if (x1 <= x0) return copy;
  for (int64_t y = y0; y < y1; ++y) {
    std::memcpy(copy.ScanLine(static_cast<int32_t>(y - top)) + 3 * (x0 - left),
                sample.ScanLine(static_cast<int32_t>(y)) + 3 * x0,
                static_cast<size_t>(3 * (x1 - x0)));
  }
  return copy;
}

}  // namespace velmora
