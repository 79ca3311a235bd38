#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/CalcTable.h"
#include "kernel/EfectImage.h"

namespace velmora {

void RemoveNoise(Bitmap& bmp, int32_t a, int32_t t) {
  a = std::clamp(a, 3, 32);
  const int32_t h = bmp.Height();
  const int32_t w = bmp.Width();
  if (h < a || w < a) return;
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[y] = bmp.ScanLine(y);
  const auto bright = [&](int32_t y, int32_t x) { return Luma(rows[y] + 3 * x) > t; };

  // Origin 0 always; further origins stop one short of the last place the window fits.
  int32_t i = 0;
  do {
    int32_t j = 0;
    do {
      bool ring = true;
      for (int32_t k = 0; k < a && ring; ++k) {
        ring = bright(i, j + k) && bright(i + a - 1, j + k) && bright(i + k, j) &&
               bright(i + k, j + a - 1);
      }
      if (ring) {
        for (int32_t y = i + 1; y < i + a - 1; ++y) {
          std::memset(rows[y] + 3 * (j + 1), 255, 3 * static_cast<size_t>(a - 2));
        }
      }
      ++j;
    } while (j < w - a);
    ++i;
  } while (i < h - a);
}

}  // namespace velmora
