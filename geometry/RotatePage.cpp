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
// Output rows ahead whose source is fetched into the cache while a row is turned.
constexpr int64_t kRowsAhead = 4;

// Source pixel (x, y), or white outside the page.
inline const uint8_t* PixelOrWhite(const Bitmap& page, int64_t x, int64_t y) {
  static const uint8_t kWhite[3] = {255, 255, 255};
  if (x < 0 || y < 0 || x >= page.Width() || y >= page.Height()) return kWhite;
  return page.ScanLine(static_cast<int32_t>(y)) + 3 * x;
}

// Blends the four neighbours with weights (256 - fx, fx) x (256 - fy, fy): the upper pair
// (a (256 - fx) + b fx) >> 8, the lower pair alike, and (upper (256 - fy) + lower fy + 128)
// >> 8, each written as a difference (the same values; >> floors negative numbers), so
// that one multiplication weighs a pair.
inline void Blend(const uint8_t* p00, const uint8_t* p01, const uint8_t* p10, const uint8_t* p11,
                  int32_t fx, int32_t fy, uint8_t* out) {
  for (int c = 0; c < 3; ++c) {
    const int32_t upper = p00[c] + (((p01[c] - p00[c]) * fx) >> 8);
    const int32_t lower = p10[c] + (((p11[c] - p10[c]) * fx) >> 8);
    out[c] = static_cast<uint8_t>(upper + (((lower - upper) * fy + 128) >> 8));
  }
}

// How many pixels from one at source coordinate v (16.16) stepping by step stay within
// 0 <= v < limit, the first included (it must be inside); at least n when none leave.
inline int64_t StepsInside(int64_t v, int64_t step, int64_t limit, int64_t n) {
  if (step > 0) return std::min(n, (limit - 1 - v) / step + 1);
  if (step < 0) return std::min(n, v / -step + 1);
  return n;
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
    // The vector form keeps 16.16 coordinates in 32-bit lanes.
    vector_ =
        pixelrows::ActiveIsa() != pixelrows::Isa::Portable && width_ < 32768 && height_ < 32768;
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
    for (int32_t x = first; x < last;) {
      const int64_t ix = sx >> kFractionBits;  // floor, also below 0
      const int64_t iy = sy >> kFractionBits;
      if (static_cast<uint64_t>(ix) < static_cast<uint64_t>(lastX) &&
          static_cast<uint64_t>(iy) < static_cast<uint64_t>(lastY)) {
        // A run of pixels whose four neighbours all lie on the page: source points lie on
        // a line, so they stay inside until one coordinate leaves its range.
        int64_t n = last - x;
        n = StepsInside(sx, stepX_, lastX << kFractionBits, n);
        n = StepsInside(sy, stepY_, lastY << kFractionBits, n);
        int64_t done = 0;
        if (vector_ && n >= 8) {
          done = static_cast<int64_t>(turnrows::avx2::TurnRow(page_.ScanLine(0), stride, width_,
                                                              height_, sx, sy, stepX_, stepY_, dst,
                                                              static_cast<size_t>(n)));
        }
        TurnInside(sx + done * stepX_, sy + done * stepY_, dst + 3 * done, n - done);
        x += static_cast<int32_t>(n);
        sx += n * stepX_;
        sy += n * stepY_;
        dst += 3 * n;
        continue;
      }
      if (ix < -1 || iy < -1 || ix > lastX || iy > lastY) {
        // No neighbour on the page: white.
        dst[0] = dst[1] = dst[2] = 255;
      } else {
        Blend(PixelOrWhite(page_, ix, iy), PixelOrWhite(page_, ix + 1, iy),
              PixelOrWhite(page_, ix, iy + 1), PixelOrWhite(page_, ix + 1, iy + 1), Weight(sx),
              Weight(sy), dst);
      }
      ++x;
      sx += stepX_;
      sy += stepY_;
      dst += 3;
    }
  }

 private:
  // n pixels of a row from source point (sx, sy), all of whose neighbours lie on the page.
  void TurnInside(int64_t sx, int64_t sy, uint8_t* dst, int64_t n) const {
    const size_t stride = page_.Stride();
    const uint8_t* pixels = page_.ScanLine(0);
    for (int64_t k = 0; k < n; ++k, sx += stepX_, sy += stepY_, dst += 3) {
      if (k % 8 == 0) {
        // The source of the same pixels kRowsAhead output rows further down, fetched into
        // the cache ahead: a turned page reads its rows in an order the processor does not
        // foresee. Addresses only: a prefetch beyond the page does nothing.
        const int64_t row = (sy + kRowsAhead * stepX_) >> kFractionBits;
        const int64_t column = (sx - kRowsAhead * stepY_) >> kFractionBits;
        const uintptr_t ahead = reinterpret_cast<uintptr_t>(pixels) +
                                static_cast<uintptr_t>(row * static_cast<int64_t>(stride)) +
                                static_cast<uintptr_t>(3 * column);
        __builtin_prefetch(reinterpret_cast<const void*>(ahead));
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + stride));
      }
      const uint8_t* upper =
          pixels + (sy >> kFractionBits) * static_cast<int64_t>(stride) + 3 * (sx >> kFractionBits);
      const uint8_t* lower = upper + stride;
      Blend(upper, upper + 3, lower, lower + 3, Weight(sx), Weight(sy), dst);
    }
  }

  static int64_t Fixed(double v) { return static_cast<int64_t>(std::llround(v * kOne)); }
  // The weight of the right (lower) neighbour: the fraction's top 8 bits.
  static int32_t Weight(int64_t v) {
    return static_cast<int32_t>((v >> (kFractionBits - 8)) & 255);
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
