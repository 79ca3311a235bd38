#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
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
  // For each ring sum: the fill's Luma alone, which the next window of a run needs first.
  const uint8_t* lumaOf;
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

// The 3 x 3 window, the most frequent and the one with the most fills: the run moves one
// column a time, so the sides' sums slide along with it. With tb(c) the top and bottom
// Luma of column c and mid the row between them, the window at j sums
// 2 tb(j) + tb(j + 1) + 2 tb(j + 2) + mid(j) + mid(j + 2).
//
// Each window of a run waits for the Luma of the fill before it (its left column), so that
// chain bounds the run: the rest of the sum is added up beforehand, and the Luma comes from
// a table of its own, one addition and one load after the one before.
template <>
int64_t FillRun<3>(const Band& b, int32_t, int64_t j, bool& lastDark) {
  const uint8_t* top = b.luma[0];
  uint8_t* mid = b.luma[1];
  const uint8_t* bottom = b.luma[2];
  uint8_t* pixels = b.rows[1];
  const auto tb = [&](int64_t c) { return uint32_t{top[c]} + bottom[c]; };
  uint32_t t0 = tb(j), t1 = tb(j + 1), t2 = tb(j + 2);
  uint32_t left = mid[j];
  for (;;) {
    const uint32_t sum = (2 * t0 + t1 + 2 * t2 + mid[j + 2]) + left;
    const uint8_t lv = b.lumaOf[sum];
    const uint32_t fill = b.fillOf[sum];
    uint8_t* p = pixels + 3 * (j + 1);
    p[0] = p[1] = p[2] = static_cast<uint8_t>(fill);
    mid[j + 1] = lv;
    lastDark = (fill >> 16) & 1;
    ++j;
    if (!lastDark || !Bit(b.rest, j)) return j;
    t0 = t1;
    t1 = t2;
    t2 = tb(j + 2);
    left = lv;
  }
}

// The windows of rest (bits of one word) that fill when every fill but the last of a run
// is dark: from each seed to the end of its stretch of rest. Adding the seeds to rest
// carries from a stretch's first seed to its end, clearing the bits on the way; later
// seeds of the same stretch keep their bit, so they are added back.
uint64_t FillsIfDark(uint64_t rest, uint64_t seeds) { return rest & (~(rest + seeds) | seeds); }

// The 3 x 3 window steps one column whether it fills or not, so a row of origins is one
// pass over the windows rest lets through (bit j: top, bottom and right side dark), in
// order: the window at j is dark-ringed when its left side, the middle pixel at j, is dark.
// That pixel is the fill of the window at j - 1 when that one filled, the page's own pixel
// otherwise. On a page of text most runs of fills are one to three windows long, so a loop
// that branched on where each run starts would be guessed wrong at nearly every run.
// Instead the windows that fill are worked out a word at a time on the assumption that
// fills are dark (a run then lasts to the end of its stretch of rest); each fill checks the
// assumption for the window after it, and the rare light fill that breaks it has the rest
// of the word worked out again. Pixels, the middle row's Luma and its dark bits are
// written here.
[[gnu::noinline]] void FillRow3(const Band& b, const uint64_t* colOk, uint64_t* midDark,
                                size_t words) {
  const uint8_t* top = b.luma[0];
  uint8_t* mid = b.luma[1];
  const uint8_t* bottom = b.luma[2];
  uint8_t* const pixels = b.rows[1];
  const uint8_t* lumaOf = b.lumaOf;
  const uint32_t* const fillOf = b.fillOf;
  uint32_t lv = 0, lastDark = 0;  // the last fill's Luma and whether it was dark
  uint64_t carry = 0;             // 1 when the window just before the word filled
  for (size_t q = 0; q < words; ++q) {
    const uint64_t rest = b.rest[q];
    if (rest == 0) {
      carry = 0;
      continue;
    }
    const int64_t base = 64 * static_cast<int64_t>(q);
    // The page's middle row under the word's windows, as it is before they fill: a start's
    // left side is read from here, apart from the fills' writes.
    uint8_t page[64];
    std::memcpy(page, mid + base, 64);
    // Each window's ring sum without its left side; a loop the compiler turns into vector
    // instructions. The middle pixels it reads (j + 2) are filled only after the window
    // at j is done.
    uint16_t others[64];
    for (int k = 0; k < 64; ++k) {
      const int64_t j = base + k;
      others[k] = static_cast<uint16_t>(2 * (top[j] + bottom[j]) + top[j + 1] + bottom[j + 1] +
                                        2 * (top[j + 2] + bottom[j + 2]) + mid[j + 2]);
    }
    const uint64_t pageDark = colOk[q];
    // The first window continues the run of the word before when there is one: it fills
    // when that run's last fill was dark, whatever the page holds under it.
    const uint64_t seeds = rest & (carry != 0 ? (pageDark & ~uint64_t{1}) | lastDark : pageDark);
    uint64_t fills = FillsIfDark(rest, seeds);
    uint64_t follows = fills << 1 | carry;  // bit k: the window before k fills
    uint64_t pending = fills;
    uint64_t darkBits = 0;
    while (pending != 0) {
      const int k = std::countr_zero(pending);
      pending &= pending - 1;
      const uint32_t cont = static_cast<uint32_t>(follows >> k) & 1;
      if (cont > lastDark) {
        // The fill before was light, so this window's left side is light: it does not
        // fill, and the windows after it start afresh from the page.
        const uint64_t after = ~uint64_t{1} << k;
        fills = (fills & ~(after | uint64_t{1} << k)) |
                FillsIfDark(rest & after, pageDark & rest & after);
        follows = fills << 1 | carry;
        pending = fills & after;
        continue;
      }
      const int64_t j = base + k;
      const uint32_t left = cont != 0 ? lv : uint32_t{page[k]};
      // The next window waits for this Luma: one load from a row of the table found
      // beforehand, after the choice of the left side.
      const uint8_t* lumaRow = lumaOf + others[k];
#if defined(__GNUC__)
      // An empty statement that keeps the compiler from adding others to the index again.
      asm("" : "+r"(lumaRow));
#endif
      lv = lumaRow[left];
      const uint32_t fill = fillOf[others[k] + left];
      uint8_t* p = pixels + 3 * (j + 1);
      p[0] = p[1] = p[2] = static_cast<uint8_t>(fill);
      mid[j + 1] = static_cast<uint8_t>(lv);
      lastDark = (fill >> 16) & 1;
      darkBits |= uint64_t{lastDark} << k;
    }
    // A fill at j sets the middle row's dark bit j + 1 to its own darkness.
    midDark[q] = (midDark[q] & ~(fills << 1)) | darkBits << 1;
    carry = fills >> 63;
    if (carry != 0) midDark[q + 1] = (midDark[q + 1] & ~uint64_t{1}) | darkBits >> 63;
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
  // Dark bits and Luma of the a rows the current windows cover, row y in slot y % a;
  // the Luma for the ring sums.
  std::vector<uint64_t> darkRing(words * static_cast<size_t>(a), 0);
  // Bytes past the last row, which the window 3 pass reads along with a row's last word.
  std::vector<uint8_t> lumaRing(width * static_cast<size_t>(a) + 128);
  const auto dark = [&](int32_t y) { return &darkRing[words * static_cast<size_t>(y % a)]; };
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
    pixelrows::DarkBitsSparse(isa, rows[y], width, tBits, dark(y),
                              &lumaRing[width * static_cast<size_t>(y % a)]);
  };
  if (stage != nullptr) stage->Need(a - 1);
  for (int32_t y = 0; y < a - 1; ++y) classify(y);
  const int inner = a - 2;
  // Every ring sum's fill: avg = sum / (4a - 4) truncated, the gray avg - 30 (0 below 30)
  // kept to its low 8 bits.
  const uint32_t ringCount = 4 * static_cast<uint32_t>(a) - 4;
  std::vector<uint32_t> fillOf(4 * static_cast<size_t>(a) * 254 + 1);
  std::vector<uint8_t> lumaOf(fillOf.size());
  for (uint32_t sum = 0; sum < fillOf.size(); ++sum) {
    const uint32_t avg = sum / ringCount;
    const uint8_t v = avg < 30 ? 0 : static_cast<uint8_t>(avg - 30);
    const uint8_t lv = Luma(v, v, v);
    fillOf[sum] = v | uint32_t{lv} << 8 | uint32_t{lv < t} << 16;
    lumaOf[sum] = lv;
  }

  // Origin 0 always; further origins stop one short of the last place the window fits.
  const int32_t originRows = std::max(1, h - a);
  const int64_t originCols = std::max(1, w - a);
  std::vector<uint64_t> origins(words, 0);
  bitrows::SetFirstBits(origins.data(), words, originCols);

  std::vector<uint64_t> rowsOk(words), colOk(words), rest(words);
  std::vector<uint64_t*> windowDark(static_cast<size_t>(a));
  for (int32_t i = 0; i < originRows; ++i) {
    if (stage != nullptr) {
      // Rows of origins up to i - 1 wrote rows up to i - 1 + a - 2 and read pixels only
      // when classifying: rows 0 ... i are final.
      stage->Done(i + 1);
      stage->Need(i + a);
    }
    classify(i + a - 1);
    // The rows of the windows, without a division for each.
    for (int32_t k = 0, slot = i % a; k < a; ++k, slot = slot + 1 == a ? 0 : slot + 1) {
      windowDark[k] = &darkRing[words * static_cast<size_t>(slot)];
      lumaRows[k] = &lumaRing[width * static_cast<size_t>(slot)];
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
    const Band band{lumaRows.data(), &rows[i], rest.data(), fillOf.data(), lumaOf.data()};
    if (a == 3) {
      FillRow3(band, colOk.data(), windowDark[1], words);
      continue;
    }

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
        case 3:
          j = FillRun<3>(band, a, j, lastDark);
          break;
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
