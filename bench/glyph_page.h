// A page-like test page for the benchmarks: yellowed, grainy paper with lines of dark glyph
// blocks and a few specks, the same for a given seed on every run.
#pragma once

#include <cstdint>
#include <random>

#include "kernel/Bitmap.h"

namespace velmora::bench {

inline Bitmap GlyphPage(int32_t width, int32_t height, uint32_t seed) {
  Bitmap page(width, height);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> grain(0, 12);
  std::uniform_int_distribution<int> coin(0, 99);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = page.ScanLine(y);
    const bool textRow = y > 200 && y < height - 200 && (y % 42) >= 14 && (y % 42) < 38;
    for (int32_t x = 0; x < width; ++x, p += 3) {
      const bool ink = textRow && x > 160 && x < width - 160 && (x / 24) % 5 != 4 &&
                       (x % 24) < 18 && coin(rng) < 70;
      const bool speck = coin(rng) == 0 && coin(rng) < 3;
      const int v = ink || speck ? 30 + grain(rng) : 228 + grain(rng);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(ink ? v : v + 12);
      p[2] = static_cast<uint8_t>(ink ? v : v + 15);
    }
  }
  return page;
}

}  // namespace velmora::bench
