#include "geometry/RotatePage.h"

#include <cmath>
#include <cstdint>

#include "kernel/Strips.h"

namespace velmora {

namespace {

constexpr int kFractionBits = 16;
constexpr int64_t kOne = int64_t{1} << kFractionBits;

// Source pixel (x, y), or white outside the page.
inline const uint8_t* PixelOrWhite(const Bitmap& page, int64_t x, int64_t y) {
  static const uint8_t kWhite[3] = {255, 255, 255};
  if (x < 0 || y < 0 || x >= page.Width() || y >= page.Height()) return kWhite;
  return page.ScanLine(static_cast<int32_t>(y)) + 3 * x;
}

// The three bytes of a pixel in 16-bit lanes of one word, so that one multiplication
// weighs all three.
inline uint64_t Lanes(const uint8_t* p) {
  return p[0] | (static_cast<uint64_t>(p[1]) << 16) | (static_cast<uint64_t>(p[2]) << 32);
}

constexpr uint64_t kLaneBytes = 0x000000FF00FF00FFull;

// Blends the four neighbours with weights (256 - fx, fx) x (256 - fy, fy).
inline void Blend(const uint8_t* p00, const uint8_t* p01, const uint8_t* p10, const uint8_t* p11,
                  uint32_t fx, uint32_t fy, uint8_t* out) {
  const uint64_t gx = 256 - fx;
  const uint64_t gy = 256 - fy;
  // Each lane stays below 65536: 255 * 256 at most.
  const uint64_t top = ((Lanes(p00) * gx + Lanes(p01) * fx) >> 8) & kLaneBytes;
  const uint64_t bottom = ((Lanes(p10) * gx + Lanes(p11) * fx) >> 8) & kLaneBytes;
  const uint64_t v = ((top * gy + bottom * fy + 0x0000008000800080ull) >> 8) & kLaneBytes;
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 32);
}

}  // namespace

Bitmap RotatePage(const Bitmap& page, double degrees) {
  const int32_t width = page.Width();
  const int32_t height = page.Height();
  Bitmap out = Bitmap::Uninitialized(width, height);
  if (page.Empty()) return out;

  const double radians = degrees * (M_PI / 180.0);
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const double cx = (width - 1) / 2.0;
  const double cy = (height - 1) / 2.0;
  // Output pixel (x, y) takes the source at centre + R * ((x, y) - centre), R turning
  // clockwise on screen (y grows downwards); one step along a row adds (c, s).
  const auto fixed = [](double v) { return static_cast<int64_t>(std::llround(v * kOne)); };
  const int64_t stepX = fixed(c);
  const int64_t stepY = fixed(s);
  const int64_t lastX = width - 1;
  const int64_t lastY = height - 1;
  const size_t stride = page.Stride();

  // Rows are independent: they are shared among the threads.
  strips::Run(static_cast<size_t>(height), 64, [&](size_t first, size_t last) {
    for (int32_t y = static_cast<int32_t>(first); y < static_cast<int32_t>(last); ++y) {
      const double dy = y - cy;
      int64_t sx = fixed(cx - cx * c - dy * s);
      int64_t sy = fixed(cy - cx * s + dy * c);
      uint8_t* dst = out.ScanLine(y);
      for (int32_t x = 0; x < width; ++x, sx += stepX, sy += stepY, dst += 3) {
        const int64_t ix = sx >> kFractionBits;  // floor, also below 0
        const int64_t iy = sy >> kFractionBits;
        const uint32_t fx = static_cast<uint32_t>((sx >> (kFractionBits - 8)) & 255);
        const uint32_t fy = static_cast<uint32_t>((sy >> (kFractionBits - 8)) & 255);
        if (static_cast<uint64_t>(ix) < static_cast<uint64_t>(lastX) &&
            static_cast<uint64_t>(iy) < static_cast<uint64_t>(lastY)) {
          const uint8_t* p00 = page.ScanLine(static_cast<int32_t>(iy)) + 3 * ix;
          const uint8_t* p10 = p00 + stride;
          Blend(p00, p00 + 3, p10, p10 + 3, fx, fy, dst);
        } else {
          Blend(PixelOrWhite(page, ix, iy), PixelOrWhite(page, ix + 1, iy),
                PixelOrWhite(page, ix, iy + 1), PixelOrWhite(page, ix + 1, iy + 1), fx, fy, dst);
        }
      }
    }
  });
  return out;
}

}  // namespace velmora
