#include <array>
#include <cmath>
#include <cstdint>

#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"
#include "kernel/RowOps.h"
#include "kernel/Strips.h"

namespace velmora {

long double PowerOf(long double base, long double exponent) {
  if (base == 0) return 0;
  return std::exp(exponent * std::log(base));
}

std::array<int32_t, 256> MakeGammaTable(double exponent) {
  // 1/255 as the nearest 80-bit real; the accumulator is a double and collects the
  // rounding of each addition, as the curve's values depend on it.
  const long double step = 1.0L / 255;
  std::array<int32_t, 256> table{};
  double a = 0;
  for (int k = 0; k < 256; ++k) {
    a = static_cast<double>(step + static_cast<long double>(a));
    const long double scaled = PowerOf(a, exponent) * 255.0L;
    table[k] = static_cast<int32_t>(std::nearbyint(scaled)) - 1;  // ties to even
  }
  return table;
}

void ApplyGamma(Bitmap& bmp, int32_t channels, double exponent) {
  if ((channels & 7) == 0) return;  // no channel selected: every value stays
  const std::array<uint8_t, 768> maps = GammaMaps(channels, exponent);
  if (bmp.Empty()) return;
  // Each pixel is read before it is written, so the in-place pass equals the copy; rows
  // follow each other without gaps, so the bitmap is one long row.
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  const size_t pixels = static_cast<size_t>(bmp.Width()) * static_cast<size_t>(bmp.Height());
  uint8_t* p = bmp.ScanLine(0);
  constexpr size_t kMinPart = size_t{1} << 16;  // pixels; smaller pages stay on one thread
  strips::Run(pixels, kMinPart, [&](size_t first, size_t last) {
    if ((channels & 7) == 7) {
      pixelrows::MapBytes(isa, p + 3 * first, last - first, maps.data());
    } else {
      pixelrows::MapRow(isa, p + 3 * first, last - first, maps.data());
    }
  });
}

}  // namespace velmora
