// Small pages for the page-stage tests of the core and of the window: a two-page spread and
// lines of text turned by a known angle.
#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/Bitmap.h"

namespace velmora::test_pages {

// A spread 600 x 300: text on both pages and a fold shadow at column 260; with square, a
// dark square in the middle of the right-hand page only, which tells the pages apart.
inline Bitmap MarkedSpread(bool square = true) {
  Bitmap page(600, 300);
  for (int32_t y = 0; y < 300; ++y) {
    uint8_t* p = page.ScanLine(y);
    for (int32_t x = 0; x < 600; ++x, p += 3) {
      const double d = std::abs(x - 260);
      const bool text =
          d > 24 && x > 20 && x < 580 && y > 30 && y < 270 && y % 16 < 7 && x % 23 < 17;
      const bool mark = square && x >= 380 && x < 480 && y >= 100 && y < 200;
      const double paper = 235 - 80 * std::exp(-d * d / 800.0);
      p[0] = p[1] = p[2] = static_cast<uint8_t>(mark || text ? 20 : paper);
    }
  }
  return page;
}

// Lines of dark "words" on light paper, turned clockwise on screen by degrees.
inline Bitmap TurnedLines(int32_t w, int32_t h, double degrees) {
  Bitmap page(w, h);
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* p = page.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      const double qx = w / 2.0 + (x - w / 2.0) * c + (y - h / 2.0) * s;
      const double qy = h / 2.0 - (x - w / 2.0) * s + (y - h / 2.0) * c;
      const bool ink = qx > w * 0.1 && qx < w * 0.9 && qy > h * 0.1 && qy < h * 0.9 &&
                       std::fmod(qy, 20.0) < 8 && std::fmod(qx + 7 * std::floor(qy / 20), 31) < 24;
      p[0] = p[1] = p[2] = ink ? 25 : 230;
    }
  }
  return page;
}

}  // namespace velmora::test_pages
