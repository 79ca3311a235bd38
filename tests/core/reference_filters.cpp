/*
 * Two filters that slide an a by a window over a bitmap, test the luma of the window's one-pixel
 * ring and overwrite its interior. Both visit origins row by row, left to right, and read pixels
 * that earlier windows have already filled, so changing the visiting order changes the result. A
 * bitmap smaller than the window is left unfiltered.
 */
#include "tests/core/reference_filters.h"

#include "kernel/CalcTable.h"

namespace velmora::reference {

namespace {

int32_t ClampWindow(int32_t a) { return a <= 3 ? 3 : a > 32 ? 32 : a; }

int32_t LumaAt(const Bitmap& bmp, int32_t y, int32_t x) { return Luma(bmp.ScanLine(y) + 3 * x); }

}  // namespace

void RemoveNoise(Bitmap& bmp, int32_t a, int32_t t) {
  a = ClampWindow(a);
  const int32_t h = bmp.Height(), w = bmp.Width();
  if (h < a || w < a) return;
  int32_t i = 0;
  do {
    int32_t j = 0;
    do {
      bool pass = true;
      for (int32_t k = 0; k < a; ++k) {
        if (LumaAt(bmp, i, j + k) <= t) pass = false;
        if (LumaAt(bmp, i + a - 1, j + k) <= t) pass = false;
        if (LumaAt(bmp, i + k, j) <= t) pass = false;
        if (LumaAt(bmp, i + k, j + a - 1) <= t) pass = false;
      }
      if (pass) {
        for (int32_t y = i + 1; y <= i + a - 2; ++y) {
          for (int32_t x = j + 1; x <= j + a - 2; ++x) {
            uint8_t* p = bmp.ScanLine(y) + 3 * x;
            p[0] = 255;
            p[1] = 255;
            p[2] = 255;
          }
        }
      }
      j = j + 1;
    } while (j < w - a);
    // The test comes after the step, so origin 0 is visited even when h equals a; in a taller
    // bitmap the last origin is h - a - 1, one short of the edge.
    i = i + 1;
  } while (i < h - a);
}

void ComplementBlack(const Bitmap& src, Bitmap& dst, int32_t a, int32_t t) {
  a = ClampWindow(a);
  if (dst.Width() != src.Width()) dst.SetWidth(src.Width());
  if (dst.Height() != src.Height()) dst.SetHeight(src.Height());
  dst.Draw(src);
  const int32_t h = src.Height(), w = src.Width();
  if (h < a || w < a) return;
  int32_t i = 0;
  do {
    int32_t j = 0;
    do {
      bool dark = true;
      int32_t sum = 0;
      for (int32_t k = 0; k < a; ++k) {
        const int32_t top = LumaAt(dst, i, j + k);
        const int32_t bottom = LumaAt(dst, i + a - 1, j + k);
        const int32_t left = LumaAt(dst, i + k, j);
        const int32_t right = LumaAt(dst, i + k, j + a - 1);
        if (top >= t || bottom >= t || left >= t || right >= t) dark = false;
        sum += top + bottom + left + right;
      }
      if (!dark) {
        j = j + 1;
      } else {
        // The sum counts each corner twice but the divisor counts it once: with a = 3 and luma 90
        // all round, 1080 / 8 gives 135 and a fill of 105.
        const int32_t avg = sum / (4 * a - 4);
        const uint8_t v = avg < 30 ? 0 : static_cast<uint8_t>((avg - 30) & 0xFF);
        for (int32_t y = i + 1; y <= i + a - 2; ++y) {
          for (int32_t x = j + 1; x <= j + a - 2; ++x) {
            uint8_t* p = dst.ScanLine(y) + 3 * x;
            p[0] = v;
            p[1] = v;
            p[2] = v;
          }
        }
        // Lands the next window's left side on the last column just filled.
        j = j + (a - 2);
      }
    } while (j < w - a);
    i = i + 1;
  } while (i < h - a);
}

}  // namespace velmora::reference
