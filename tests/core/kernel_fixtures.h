// Small pictures for the kernel tests: pages built from gray values, pixel access, and a
// whole-bitmap comparison that names the first differing pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/Bitmap.h"

namespace velmora::kernel_testing {

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
  bool operator==(const Bgr&) const = default;
};

inline Bgr Gray(uint8_t v) { return {v, v, v}; }

inline Bgr PixelAt(const Bitmap& bmp, int32_t x, int32_t y) {
  const uint8_t* p = bmp.ScanLine(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

inline void SetPixel(Bitmap& bmp, int32_t x, int32_t y, Bgr c) {
  uint8_t* p = bmp.ScanLine(y) + 3 * x;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

// A w x h page with every pixel c.
inline Bitmap Page(int32_t w, int32_t h, Bgr c) {
  Bitmap bmp(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) SetPixel(bmp, x, y, c);
  }
  return bmp;
}

// A page of gray pixels, one inner list per row, top row first.
inline Bitmap GrayPage(std::initializer_list<std::initializer_list<int>> rows) {
  const int32_t h = static_cast<int32_t>(rows.size());
  const int32_t w = h > 0 ? static_cast<int32_t>(rows.begin()->size()) : 0;
  Bitmap bmp(w, h);
  int32_t y = 0;
  for (const auto& row : rows) {
    int32_t x = 0;
    for (int v : row) SetPixel(bmp, x++, y, Gray(static_cast<uint8_t>(v)));
    ++y;
  }
  return bmp;
}

// Blue bytes of every pixel, one vector per row: enough to read a gray page at a glance.
inline std::vector<std::vector<int>> Blues(const Bitmap& bmp) {
  std::vector<std::vector<int>> out(static_cast<size_t>(bmp.Height()));
  for (int32_t y = 0; y < bmp.Height(); ++y) {
    for (int32_t x = 0; x < bmp.Width(); ++x) out[y].push_back(PixelAt(bmp, x, y).b);
  }
  return out;
}

inline ::testing::AssertionResult SameBitmap(const Bitmap& expected, const Bitmap& actual) {
  if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
    return ::testing::AssertionFailure()
           << "size " << actual.Width() << "x" << actual.Height() << ", expected "
           << expected.Width() << "x" << expected.Height();
  }
  for (int32_t y = 0; y < expected.Height(); ++y) {
    for (int32_t x = 0; x < expected.Width(); ++x) {
      const Bgr e = PixelAt(expected, x, y);
      const Bgr a = PixelAt(actual, x, y);
      if (!(e == a)) {
        return ::testing::AssertionFailure()
               << "pixel (x " << x << ", y " << y << ") is (" << int{a.b} << "," << int{a.g} << ","
               << int{a.r} << "), expected (" << int{e.b} << "," << int{e.g} << "," << int{e.r}
               << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velmora::kernel_testing
