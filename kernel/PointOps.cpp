#include <array>
#include <cstdint>

#include "kernel/CalcTable.h"
#include "kernel/EfectImage.h"

namespace velmora {

namespace {

constexpr uint8_t kWhiteLuma = 200;  // Luma above this turns white in WhiteOut

// Gives dst src's size; when they differ, dst's old pixels are overwritten afterwards.
void MatchSize(const Bitmap& src, Bitmap& dst) {
  if (&src != &dst) dst.SetSize(src.Width(), src.Height());
}

}  // namespace

void WhiteOut(const Bitmap& src, Bitmap& dst) {
  MatchSize(src, dst);
  dst.Draw(src);
  const int32_t w = dst.Width();
  const int32_t h = dst.Height();
  if (w == 0 || h == 0) return;
  // The last row and column of a larger bitmap are never visited.
  const int32_t rows = h > 1 ? h - 1 : 1;
  const int32_t cols = w > 1 ? w - 1 : 1;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* p = dst.ScanLine(y);
    for (int32_t x = 0; x < cols; ++x, p += 3) {
      if (Luma(p) > kWhiteLuma) p[0] = p[1] = p[2] = 255;
    }
  }
}

void Bleach(Bitmap& bmp, int32_t rgThreshold, int32_t bThreshold) {
  // Each pixel is read before the same pixel is written, so working in place gives what a
  // separate copy assigned back would give.
  const int32_t w = bmp.Width();
  for (int32_t y = 0; y < bmp.Height(); ++y) {
    uint8_t* p = bmp.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      if (p[2] > rgThreshold && p[1] > rgThreshold && p[0] < bThreshold) {
        p[0] = p[1] = p[2] = 255;
      }
    }
  }
}

void GrayScale(const Bitmap& src, Bitmap& dst) {
  MatchSize(src, dst);
  const int32_t w = src.Width();
  for (int32_t y = 0; y < src.Height(); ++y) {
    const uint8_t* s = src.ScanLine(y);
    uint8_t* d = dst.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, s += 3, d += 3) {
      const uint8_t l = Luma(s);
      d[0] = d[1] = d[2] = l;
    }
  }
}

void AdjustBase(Bitmap& bmp, int32_t offset) {
  std::array<uint8_t, 256> map;
  for (int v = 0; v < 256; ++v) {
    map[v] = static_cast<uint8_t>(ClampRound(static_cast<double>(v) + offset));
  }
  const size_t bytes = static_cast<size_t>(bmp.Width()) * 3;
  for (int32_t y = 0; y < bmp.Height(); ++y) {
    uint8_t* p = bmp.ScanLine(y);
    for (size_t k = 0; k < bytes; ++k) p[k] = map[p[k]];
  }
}

void GrayScaleCut(const Bitmap& src, Bitmap& dst, uint8_t cut) {
  MatchSize(src, dst);
  const int32_t w = src.Width();
  for (int32_t y = 0; y < src.Height(); ++y) {
    const uint8_t* s = src.ScanLine(y);
    uint8_t* d = dst.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, s += 3, d += 3) {
      const int l = Luma(s);
      const uint8_t v = l + cut >= 255 ? 255 : static_cast<uint8_t>(l);
      d[0] = d[1] = d[2] = v;
    }
  }
}

}  // namespace velmora
