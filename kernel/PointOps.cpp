#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"
#include "kernel/RowOps.h"
#include "kernel/Strips.h"

namespace velmora {

namespace {

// Gives dst src's size. Every pixel is written afterwards, so a resized dst skips the
// white fill.
void MatchSize(const Bitmap& src, Bitmap& dst) {
  if (&src != &dst && (dst.Width() != src.Width() || dst.Height() != src.Height())) {
    dst = Bitmap::Uninitialized(src.Width(), src.Height());
  }
}

// Rows follow each other without gaps, so an operation that treats every pixel alike runs
// over the whole bitmap as one long row.
size_t PixelCount(const Bitmap& bmp) {
  return static_cast<size_t>(bmp.Width()) * static_cast<size_t>(bmp.Height());
}

// Pixels per part when an operation is split over threads: smaller pages are not worth it.
constexpr size_t kMinPart = size_t{1} << 16;

// Runs rowWork(first, count) over the pixels [0, pixels) of a bitmap taken as one long
// row, in parts on several threads.
template <typename RowWork>
void InParts(size_t pixels, RowWork rowWork) {
  strips::Run(pixels, kMinPart, [&](size_t first, size_t last) { rowWork(first, last - first); });
}

}  // namespace

// The in-place operations below read each pixel before writing the same pixel, so working
// directly on the caller's bitmap gives what a separate copy assigned back would give.

void WhiteOut(const Bitmap& src, Bitmap& dst) {
  MatchSize(src, dst);
  const int32_t w = src.Width();
  const int32_t h = src.Height();
  if (w == 0 || h == 0) return;
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  // The last row and column of a larger bitmap keep the source's values.
  const int32_t rows = h > 1 ? h - 1 : 1;
  const size_t cols = w > 1 ? static_cast<size_t>(w) - 1 : 1;
  if (&src == &dst) {
    const size_t minRows = std::max<size_t>(1, kMinPart / cols);
    strips::Run(static_cast<size_t>(rows), minRows, [&](size_t first, size_t last) {
      for (size_t y = first; y < last; ++y) {
        uint8_t* row = dst.ScanLine(static_cast<int32_t>(y));
        pixelrows::WhiteOutRow(isa, row, row, cols);
      }
    });
    return;
  }
  // Everything in one pass, then the last column and row put back from the source.
  const uint8_t* from = src.ScanLine(0);
  uint8_t* to = dst.ScanLine(0);
  InParts(PixelCount(src), [&](size_t first, size_t count) {
    pixelrows::WhiteOutRow(isa, from + 3 * first, to + 3 * first, count);
  });
  if (cols < static_cast<size_t>(w)) {
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(dst.ScanLine(y) + 3 * cols, src.ScanLine(y) + 3 * cols, 3);
  }
  if (rows < h) std::memcpy(dst.ScanLine(h - 1), src.ScanLine(h - 1), src.Stride());
}

void Bleach(Bitmap& bmp, int32_t rgThreshold, int32_t bThreshold) {
  // red > rgThreshold is red >= rgThreshold + 1; blue < bThreshold is blue <= bThreshold - 1.
  const int64_t rgMin = std::max<int64_t>(int64_t{rgThreshold} + 1, 0);
  const int64_t bMax = std::min<int64_t>(int64_t{bThreshold} - 1, 255);
  if (rgMin > 255 || bMax < 0 || bmp.Empty()) return;  // no pixel can pass
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  uint8_t* p = bmp.ScanLine(0);
  InParts(PixelCount(bmp), [&](size_t first, size_t count) {
    pixelrows::BleachRow(isa, p + 3 * first, count, static_cast<uint8_t>(rgMin),
                         static_cast<uint8_t>(bMax));
  });
}

void GrayScale(const Bitmap& src, Bitmap& dst) {
  // Luma never reaches 255, so a cut of 0 leaves every value gray.
  GrayScaleCut(src, dst, 0);
}

void AdjustBase(Bitmap& bmp, int32_t offset) {
  if (bmp.Empty() || offset == 0) return;  // offset 0 keeps every byte
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  uint8_t* p = bmp.ScanLine(0);
  InParts(PixelCount(bmp), [&](size_t first, size_t count) {
    pixelrows::ShiftBytes(isa, p + 3 * first, count, offset);
  });
}

void GrayScaleCut(const Bitmap& src, Bitmap& dst, uint8_t cut) {
  MatchSize(src, dst);
  if (src.Empty()) return;
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  const uint8_t* from = src.ScanLine(0);
  uint8_t* to = dst.ScanLine(0);
  InParts(PixelCount(src), [&](size_t first, size_t count) {
    pixelrows::GrayRow(isa, from + 3 * first, to + 3 * first, count, cut);
  });
}

}  // namespace velmora
