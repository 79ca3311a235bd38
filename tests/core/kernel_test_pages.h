// Deterministic test pages of several kinds for comparing the window filters with their
// plain transcriptions.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "kernel/Bitmap.h"

namespace velmora::kernel_testing {

// A new kind also needs a name in KindName, a place in kAllKinds and a case in MakeTestPage,
// without which its page stays white.
enum class PageKind { Noise, GrayNoise, NearThreshold, Specks, Strokes, White, Dark, Gradient };

inline const char* KindName(PageKind k) {
  switch (k) {
    case PageKind::Noise:
      return "noise";
    case PageKind::GrayNoise:
      return "gray noise";
    case PageKind::NearThreshold:
      return "near threshold";
    case PageKind::Specks:
      return "specks";
    case PageKind::Strokes:
      return "strokes";
    case PageKind::White:
      return "white";
    case PageKind::Dark:
      return "dark";
    case PageKind::Gradient:
      return "gradient";
  }
  return "?";
}

inline constexpr PageKind kAllKinds[] = {
    PageKind::Noise,   PageKind::GrayNoise, PageKind::NearThreshold, PageKind::Specks,
    PageKind::Strokes, PageKind::White,     PageKind::Dark,          PageKind::Gradient};

// Points outside the page are ignored, so specks and strokes may run over any edge without a check
// of their own.
inline void PutGray(Bitmap& bmp, int32_t x, int32_t y, uint8_t v) {
  if (x < 0 || y < 0 || x >= bmp.Width() || y >= bmp.Height()) return;
  uint8_t* p = bmp.ScanLine(y) + 3 * x;
  p[0] = p[1] = p[2] = v;
}

// A w x h page of the given kind; the same seed gives the same page.
inline Bitmap MakeTestPage(PageKind kind, int32_t w, int32_t h, uint32_t seed) {
  // All draws share this generator, so adding, dropping or reordering one changes everything drawn
  // after it for the same seed.
  std::mt19937 rng(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Bitmap bmp(w, h);  // white
  // Gray values on both sides of the thresholds the filters are run with.
  static constexpr uint8_t kNear[] = {0,   20,  60,  100, 125, 128, 129, 130, 131, 132,
                                      140, 189, 199, 200, 201, 202, 210, 230, 254, 255};
  switch (kind) {
    case PageKind::Noise:
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = bmp.ScanLine(y);
        for (int32_t k = 0; k < 3 * w; ++k) p[k] = static_cast<uint8_t>(uniform(0, 255));
      }
      break;
    case PageKind::GrayNoise:
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) PutGray(bmp, x, y, static_cast<uint8_t>(uniform(0, 255)));
      }
      break;
    case PageKind::NearThreshold: {
      // Mostly one side of the threshold, so that rings pass often enough to matter.
      const bool light = uniform(0, 1) == 1;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const int i = uniform(0, 19);
          // One pixel in four takes any of the 20 values; the rest keep to entries 12 to 19 (199
          // to 255) on a light page or 0 to 8 (0 to 131) on a dark one. With i = 13 that is 230 or
          // 125.
          const int v = uniform(0, 3) == 0 ? kNear[i] : light ? kNear[12 + i % 8] : kNear[i % 9];
          PutGray(bmp, x, y, static_cast<uint8_t>(v));
        }
      }
      break;
    }
    case PageKind::Specks: {
      // One speck plus one per 40 pixels: 60 x 40 gives 61. The position draws need w and h of at
      // least 1, since the distribution's upper bound must not lie below its lower one.
      const int count = 1 + w * h / 40;
      for (int n = 0; n < count; ++n) {
        const int32_t x = uniform(0, w - 1), y = uniform(0, h - 1), s = uniform(1, 3);
        const uint8_t v = static_cast<uint8_t>(uniform(0, 1) ? uniform(0, 80) : uniform(100, 255));
        for (int32_t dy = 0; dy < s; ++dy) {
          for (int32_t dx = 0; dx < s; ++dx) PutGray(bmp, x + dx, y + dy, v);
        }
      }
      break;
    }
    case PageKind::Strokes: {
      const int count = 2 + (w + h) / 6;
      for (int n = 0; n < count; ++n) {
        const int32_t x0 = uniform(0, w - 1), y0 = uniform(0, h - 1);
        const int len = uniform(2, 2 + (w + h) / 3), thick = uniform(1, 5), dir = uniform(0, 3);
        const uint8_t v = static_cast<uint8_t>(uniform(0, 110));
        for (int k = 0; k < len; ++k) {
          for (int t = 0; t < thick; ++t) {
            // Direction 0 runs right, 1 down, 2 down and right, 3 up and right; t widens 0 and 2
            // downwards, 1 and 3 to the right. In direction 3, k = 2 and t = 1 give (3, -2).
            const int32_t dx = dir == 0 ? k : dir == 1 ? t : dir == 2 ? k : k + t;
            const int32_t dy = dir == 0 ? t : dir == 1 ? k : dir == 2 ? k + t : -k;
            PutGray(bmp, x0 + dx, y0 + dy, v);
          }
        }
      }
      for (int n = 0; n < 1 + w * h / 200; ++n) {
        PutGray(bmp, uniform(0, w - 1), uniform(0, h - 1), static_cast<uint8_t>(uniform(0, 200)));
      }
      break;
    }
    case PageKind::White:
      break;
    case PageKind::Dark: {
      // The lightest pixel is 110 + 30 = 140, so the sum fits a byte.
      const int base = uniform(0, 110);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          PutGray(bmp, x, y,
                  static_cast<uint8_t>(base + (uniform(0, 9) == 0 ? uniform(0, 30) : 0)));
        }
      }
      break;
    }
    case PageKind::Gradient:
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          // The divisor stays above zero on a one-column page. Values wrap past 255, which adds
          // hard edges: with w = 5, x = 4 in row 1 gives 262, stored as 6.
          PutGray(bmp, x, y, static_cast<uint8_t>((x * 255 / (w > 1 ? w - 1 : 1) + y * 7) % 256));
        }
      }
      break;
  }
  return bmp;
}

}  // namespace velmora::kernel_testing
