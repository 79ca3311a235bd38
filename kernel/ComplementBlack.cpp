#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/CalcTable.h"
#include "kernel/EfectImage.h"

namespace velmora {

void ComplementBlack(const Bitmap& src, Bitmap& dst, int32_t a, int32_t t) {
  a = std::clamp(a, 3, 32);
  if (&src != &dst) {
    dst.SetSize(src.Width(), src.Height());
    dst.Draw(src);
  }
  const int32_t h = dst.Height();
  const int32_t w = dst.Width();
  if (h < a || w < a) return;
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[y] = dst.ScanLine(y);
  const auto luma = [&](int32_t y, int32_t x) {
    return static_cast<int32_t>(Luma(rows[y] + 3 * x));
  };

  int32_t i = 0;
  do {
    int32_t j = 0;
    do {
      bool dark = true;
      for (int32_t k = 0; k < a && dark; ++k) {
        dark = luma(i, j + k) < t && luma(i + a - 1, j + k) < t && luma(i + k, j) < t &&
               luma(i + k, j + a - 1) < t;
      }
      if (!dark) {
        ++j;
        continue;
      }
      int32_t sum = 0;  // corners count twice
      for (int32_t k = 0; k < a; ++k) {
        sum += luma(i, j + k) + luma(i + a - 1, j + k) + luma(i + k, j) + luma(i + k, j + a - 1);
      }
      const int32_t avg = sum / (4 * a - 4);
      const uint8_t v = avg < 30 ? 0 : static_cast<uint8_t>(avg - 30);
      for (int32_t y = i + 1; y < i + a - 1; ++y) {
        std::memset(rows[y] + 3 * (j + 1), v, 3 * static_cast<size_t>(a - 2));
      }
      j += a - 2;
    } while (j < w - a);
    ++i;
  } while (i < h - a);
}

}  // namespace velmora
