#include "geometry/RotatePage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/TurnRowsAvx2.h"
#include "kernel/PixelRows.h"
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

// The turn of one page: output pixel (x, y) takes the source at centre + R * ((x, y) -
// centre), R turning clockwise on screen (y grows downwards), so that one step along a row
// adds (c, s) to the source point, in 16.16 fixed point.
class Turn {
 public:
  Turn(const Bitmap& page, Bitmap& out, double degrees)
      : page_(page), out_(out), width_(page.Width()), height_(page.Height()) {
    const double radians = degrees * (M_PI / 180.0);
    c_ = std::cos(radians);
    s_ = std::sin(radians);
    cx_ = (width_ - 1) / 2.0;
    cy_ = (height_ - 1) / 2.0;
    stepX_ = Fixed(c_);
    stepY_ = Fixed(s_);
    // The vector form addresses the page with 32-bit offsets and 16.16 coordinates.
    vector_ = pixelrows::ActiveIsa() != pixelrows::Isa::Portable && width_ < 32768 &&
              height_ < 32768 && page.Stride() * static_cast<size_t>(height_) < (size_t{1} << 31);
  }

  // Output pixels first ... last - 1 of row y.
  void Span(int32_t y, int32_t first, int32_t last) const {
    const double dy = y - cy_;
    // Every pixel's source point is the row's first plus whole steps, whichever pixel a
    // span starts at, so that spans give the same bytes as whole rows.
    int64_t sx = Fixed(cx_ - cx_ * c_ - dy * s_) + first * stepX_;
    int64_t sy = Fixed(cy_ - cx_ * s_ + dy * c_) + first * stepY_;
    const int64_t lastX = width_ - 1;
    const int64_t lastY = height_ - 1;
    const size_t stride = page_.Stride();
    uint8_t* dst = out_.ScanLine(y) + 3 * static_cast<size_t>(first);
    for (int32_t x = first; x < last; ++x, sx += stepX_, sy += stepY_, dst += 3) {
      const int64_t ix = sx >> kFractionBits;  // floor, also below 0
      const int64_t iy = sy >> kFractionBits;
      if (static_cast<uint64_t>(ix) < static_cast<uint64_t>(lastX) &&
          static_cast<uint64_t>(iy) < static_cast<uint64_t>(lastY)) {
        if (vector_ && x + 8 <= last) {
          const size_t done = turnrows::avx2::TurnRow(page_.ScanLine(0), stride, width_, height_,
                                                      sx, sy, stepX_, stepY_, dst, last - x);
          if (done > 0) {
            // The loop's own step moves past the last pixel done.
            const int64_t skip = static_cast<int64_t>(done) - 1;
            x += static_cast<int32_t>(skip);
            sx += skip * stepX_;
            sy += skip * stepY_;
            dst += 3 * skip;
            continue;
          }
        }
        const uint8_t* p00 = page_.ScanLine(static_cast<int32_t>(iy)) + 3 * ix;
        const uint8_t* p10 = p00 + stride;
        Blend(p00, p00 + 3, p10, p10 + 3, Weight(sx), Weight(sy), dst);
      } else if (ix < -1 || iy < -1 || ix > lastX || iy > lastY) {
        // No neighbour on the page: white.
        dst[0] = dst[1] = dst[2] = 255;
      } else {
        Blend(PixelOrWhite(page_, ix, iy), PixelOrWhite(page_, ix + 1, iy),
              PixelOrWhite(page_, ix, iy + 1), PixelOrWhite(page_, ix + 1, iy + 1), Weight(sx),
              Weight(sy), dst);
      }
    }
  }

 private:
  static int64_t Fixed(double v) { return static_cast<int64_t>(std::llround(v * kOne)); }
  // The weight of the right (lower) neighbour: the fraction's top 8 bits.
  static uint32_t Weight(int64_t v) {
    return static_cast<uint32_t>((v >> (kFractionBits - 8)) & 255);
  }

  const Bitmap& page_;
  Bitmap& out_;
  int32_t width_, height_;
  double c_ = 1, s_ = 0, cx_ = 0, cy_ = 0;
  int64_t stepX_ = 0, stepY_ = 0;
  bool vector_ = false;
};

// Output columns turned together, row after row: the source rows they read lie close to
// those the row before read, so that they are still in the cache.
constexpr int32_t kBand = 256;

}  // namespace

Bitmap RotatePage(const Bitmap& page, double degrees) {
  const int32_t width = page.Width();
  const int32_t height = page.Height();
  Bitmap out = Bitmap::Uninitialized(width, height);
  if (page.Empty()) return out;
  const Turn turn(page, out, degrees);
  // Rows are independent: they are shared among the threads.
  strips::Run(static_cast<size_t>(height), 64, [&](size_t first, size_t last) {
    for (int32_t band = 0; band < width; band += kBand) {
      const int32_t end = std::min(width, band + kBand);
      for (size_t y = first; y < last; ++y) turn.Span(static_cast<int32_t>(y), band, end);
    }
  });
  return out;
}

}  // namespace velmora
