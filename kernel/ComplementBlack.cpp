#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "kernel/BitRows.h"
#include "kernel/CalcTable.h"
#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"
#include "kernel/RowStage.h"

namespace velmora {

namespace {

// What a run of fills within one row of origins i reads and writes.
struct Band {
  uint8_t* const* luma;  // Luma rows i ... i + a - 1
  uint8_t* const* rows;  // pixel rows from row i on
  // Bit j: rowsOk[j] & colOk[j + a - 1] and j an origin. Fixed for the row of origins,
  // since no fill of the row reaches a window's right column before the window is seen.
  const uint64_t* rest;
  // For each ring sum: the fill gray (bits 0-7), its Luma (8-15), whether that is dark
  // (bit 16).
  const uint32_t* fillOf;
};

bool Bit(const uint64_t* row, int64_t x) {
  const uint64_t u = static_cast<uint64_t>(x);
  return (row[u / 64] >> (u % 64)) & 1;
}

// Fills the dark-ringed window at j and then, window after window a - 2 columns on, as
// long as the next one is dark-ringed: its left column is the interior just filled, dark
// when the fill gray is; the rest of its ring is told by rest. Returns the origin after the last
// fill; lastDark tells whether that fill's gray is dark. Pixels and Luma are written here, the bits
// by the caller. kA is the window size when known at compile time, 0 otherwise.
template <int kA>
int64_t FillRun(const Band& b, int32_t runtimeA, int64_t j, bool& lastDark) {
  const int32_t a = kA != 0 ? kA : runtimeA;
  const int32_t inner = a - 2;
  const uint8_t* top = b.luma[0];
  const uint8_t* bottom = b.luma[a - 1];
  // The sides without the left column's interior, which a run knows without reading.
  const auto outerSum = [&](int64_t x) {
    uint32_t sum = top[x] + bottom[x];
    for (int32_t k = 0; k < a; ++k) sum += top[x + k] + bottom[x + k] + b.luma[k][x + a - 1];
    return sum;
  };
  uint32_t sum = outerSum(j);
  for (int32_t r = 1; r <= inner; ++r) sum += b.luma[r][j];
  for (;;) {
    const uint32_t fill = b.fillOf[sum];
    const uint8_t v = static_cast<uint8_t>(fill), lv = static_cast<uint8_t>(fill >> 8);
    for (int32_t r = 1; r <= inner; ++r) {
      uint8_t* p = b.rows[r] + 3 * (j + 1);
      for (int32_t k = 0; k < 3 * inner; ++k) p[k] = v;
      uint8_t* l = b.luma[r] + j + 1;
      for (int32_t k = 0; k < inner; ++k) l[k] = lv;
    }
    lastDark = (fill >> 16) & 1;
    j += inner;  // past the windows whose interiors overlap the one just filled
    if (!lastDark || !Bit(b.rest, j)) return j;
    sum = outerSum(j) + static_cast<uint32_t>(inner) * lv;
  }
}

// The scan visits the same origins in the same order as a window-by-window ring test and
// makes the same fills, but keeps a dark bit (Luma < t) and the Luma of every pixel of the
// rows in reach up to date, so that a ring is tested a machine word at a time and the scan
// jumps straight to the next window whose ring is dark.
//
// For the row of origins i, with the ring's top row i and bottom row i + a - 1:
//   rowsOk bit j: the top and bottom rows are dark in columns j ... j + a - 1;
//   colOk bit c:  column c is dark in every row i ... i + a - 1.
// The window at j is dark-ringed when rowsOk[j], colOk[j] and colOk[j + a - 1] hold. A
// fill only touches the interior rows, so rowsOk stays and, of colOk, only the interior
// columns change; of those the scan only looks at the last again, as the next window's
// left column. Fills come in runs along a row (see FillRun).
//
// A stage waits for a row before classifying it and, since a row's pixels are read only
// then, passes rows on as soon as no later fill reaches them.
void Scan(const Bitmap& src, Bitmap& dst, int32_t a, int32_t t, RowStage* stage) {
  a = std::clamp(a, 3, 32);
  if (&src != &dst) {
    // The copy writes every pixel, so a resized dst skips the white fill.
    if (dst.Width() != src.Width() || dst.Height() != src.Height()) {
      dst = Bitmap::Uninitialized(src.Width(), src.Height());
    }
    dst.Draw(src);
  }
  const int32_t h = dst.Height();
  const int32_t w = dst.Width();
  if (h < a || w < a) return;
  if (t <= 0) return;  // Luma is never below 0: no ring can be dark

  const size_t words = bitrows::WordsFor(w);
  const size_t width = static_cast<size_t>(w);
  // Dark bits and Luma of the a rows the current windows cover and of the next one (two
  // rows of origins at once cover a + 1 rows), row y in slot y % ring; the Luma for the
  // ring sums.
  const int32_t ring = a + 1;
  std::vector<uint64_t> darkRing(words * static_cast<size_t>(ring), 0);
  // Bytes past the last row, which the window 3 pass reads along with a row's last word.
  std::vector<uint8_t> lumaRing(width * static_cast<size_t>(ring) + 128);
  const auto slot = [ring](int32_t y) { return static_cast<size_t>(y % ring); };
  const auto dark = [&](int32_t y) { return &darkRing[words * slot(y)]; };
  const auto luma = [&](int32_t y) { return &lumaRing[width * slot(y)]; };
  std::vector<uint8_t*> lumaRows(static_cast<size_t>(a));
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[y] = dst.ScanLine(y);
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  // Luma never exceeds 254, so from 255 on every pixel is dark.
  const uint8_t tBits = static_cast<uint8_t>(std::min(t, 255));
  // Rows are classified just before a window first covers them, while no fill has reached
  // them yet and while their pixels are about to be used anyway. The ring sums read the
  // Luma of dark pixels only (a ring is summed when it is dark, and fills write the Luma of
  // what they fill), so the Luma of light stretches is left out.
  const auto classify = [&](int32_t y) {
    pixelrows::DarkBitsSparse(isa, rows[y], width, tBits, dark(y), luma(y));
  };
  if (stage != nullptr) stage->Need(a - 1);
  for (int32_t y = 0; y < a - 1; ++y) classify(y);
  const int inner = a - 2;
  // Every ring sum's fill: avg = sum / (4a - 4) truncated, the gray avg - 30 (0 below 30)
  // kept to its low 8 bits.
  const uint32_t ringCount = 4 * static_cast<uint32_t>(a) - 4;
  std::vector<uint32_t> fillOf(4 * static_cast<size_t>(a) * 254 + 1);
  std::vector<uint8_t> lumaOf(fillOf.size());
  std::vector<uint16_t> grayOf(fillOf.size());
  for (uint32_t sum = 0; sum < fillOf.size(); ++sum) {
    const uint32_t avg = sum / ringCount;
    const uint8_t v = avg < 30 ? 0 : static_cast<uint8_t>(avg - 30);
    const uint8_t lv = Luma(v, v, v);
    fillOf[sum] = v | uint32_t{lv} << 8 | uint32_t{lv < t} << 16;
    lumaOf[sum] = lv;
    grayOf[sum] = static_cast<uint16_t>(v * 0x101);
  }

  // Origin 0 always; further origins stop one short of the last place the window fits.
  const int32_t originRows = std::max(1, h - a);
  const int64_t originCols = std::max(1, w - a);
  std::vector<uint64_t> origins(words, 0);
  bitrows::SetFirstBits(origins.data(), words, originCols);

  std::vector<uint64_t> rowsOk(words), colOk(words), rest(words);
  std::vector<uint64_t*> windowDark(static_cast<size_t>(a));
  const bool pairs = a == 3 && pixelrows::HasFillRowPair3(isa);
  for (int32_t i = 0; i < originRows; ++i) {
    if (stage != nullptr) {
      // Rows of origins up to i - 1 wrote rows up to i - 1 + a - 2 and read pixels only
      // when classifying: rows 0 ... i are final.
      stage->Done(i + 1);
      stage->Need(pairs && i + 1 < originRows ? i + a + 1 : i + a);
    }
    classify(i + a - 1);
    if (pairs && i + 1 < originRows) {
      classify(i + a);
      const auto row = [&](int32_t y) {
        return pixelrows::Fill3Pair::Row{
            {luma(y), luma(y + 1), luma(y + 2), rows[y + 1], grayOf.data(), lumaOf.data()},
            dark(y),
            dark(y + 1),
            dark(y + 2)};
      };
      pixelrows::FillRowPair3(isa, {row(i), row(i + 1), origins.data(), words}, tBits);
      ++i;
      continue;
    }
    // The rows of the windows, without a division for each.
    for (int32_t k = 0, s = static_cast<int32_t>(slot(i)); k < a;
         ++k, s = s + 1 == ring ? 0 : s + 1) {
      windowDark[k] = &darkRing[words * static_cast<size_t>(s)];
      lumaRows[k] = &lumaRing[width * static_cast<size_t>(s)];
    }
    if (!pixelrows::RingRows(isa, rowsOk.data(), windowDark[0], windowDark[a - 1], words, a)) {
      continue;
    }

    pixelrows::CombineRows(isa, colOk.data(), windowDark.data(), a, words, false);
    // The last word only pads the row: no origin lies in it.
    for (size_t q = 0; q + 1 < words; ++q) {
      rest[q] = rowsOk[q] & bitrows::BitsAt(colOk.data(), 64 * static_cast<int64_t>(q) + a - 1) &
                origins[q];
    }
    rest[words - 1] = 0;
    if (a == 3) {
      // The window steps one column whether it fills or not: the whole row of origins in one
      // pass over its bit words.
      pixelrows::FillRow3(
          isa, {lumaRows[0], lumaRows[1], lumaRows[2], rows[i + 1], grayOf.data(), lumaOf.data()},
          {rest.data(), colOk.data(), windowDark[1], words}, tBits);
      continue;
    }
    const Band band{lumaRows.data(), &rows[i], rest.data(), fillOf.data()};

    int64_t j = 0;  // the next origin the scan visits
    while (j < originCols) {
      // The first dark-ringed window at j or after.
      size_t q = static_cast<size_t>(j / 64);
      uint64_t cand = rest[q] & colOk[q] & (~uint64_t{0} << (j % 64));
      while (cand == 0 && ++q < words) cand = rest[q] & colOk[q];
      if (cand == 0) break;
      j = 64 * static_cast<int64_t>(q) + std::countr_zero(cand);

      const int64_t first = j;
      bool lastDark = false;
      switch (a) {
        case 4:
          j = FillRun<4>(band, a, j, lastDark);
          break;
        case 5:
          j = FillRun<5>(band, a, j, lastDark);
          break;
        default:
          j = FillRun<0>(band, a, j, lastDark);
          break;
      }
      // Every fill of the run but the last was dark, or the run would have stopped there.
      const int64_t lo = first + 1, hi = j + 1, lastLo = j + 1 - inner;
      for (int32_t r = i + 1; r < i + a - 1; ++r) {
        uint64_t* d = windowDark[r - i];
        bitrows::FillBits(d, lo, hi, true);
        if (!lastDark) bitrows::FillBits(d, lastLo, hi, false);
      }
      // Of the interior columns only the last, the next window's left column, is still
      // looked at in this row of origins, and only when rest says the window may pass:
      // which the run has just ruled out unless the last fill was light.
      if (!lastDark) bitrows::FillBits(colOk.data(), j, j + 1, false);
    }
  }
}

}  // namespace

void ComplementBlack(const Bitmap& src, Bitmap& dst, int32_t a, int32_t t) {
  Scan(src, dst, a, t, nullptr);
}

void ComplementBlack(Bitmap& page, int32_t a, int32_t t, RowStage& stage) {
  Scan(page, page, a, t, &stage);
  stage.Finish();
}

}  // namespace velmora
