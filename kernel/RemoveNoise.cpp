#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/BitRows.h"
#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"
#include "kernel/RowStage.h"

namespace velmora {

namespace {

// Bytes p[0 ... n) := 255, for n from 3 to 90 (a row of a fill), in a few stores of 4 to 16 bytes
// that may overlap; cheaper than a call for these short stretches.
inline void WhiteBytes(uint8_t* p, size_t n) {
  static constexpr uint8_t kWhite[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255};
  if (n >= 16) {
    for (size_t k = 0; k + 16 < n; k += 16) std::memcpy(p + k, kWhite, 16);
    std::memcpy(p + n - 16, kWhite, 16);
  } else if (n >= 8) {
    std::memcpy(p, kWhite, 8);
    std::memcpy(p + n - 8, kWhite, 8);
  } else if (n >= 4) {
    std::memcpy(p, kWhite, 4);
    std::memcpy(p + n - 4, kWhite, 4);
  } else {
    std::memcpy(p, kWhite, 2);
    p[2] = 255;
  }
}

// The scan visits the same origins in the same order as a window-by-window ring test,
// and makes the same fills, but keeps for every pixel two bits up to date: bright
// (Luma > t) and not white. A window's ring then is tested a machine word at a time, and
// a window whose interior is already white is passed over: filling it would change
// nothing, neither pixels nor bits.
//
// For the row of origins i, with the ring's top row i and bottom row i + a - 1:
//   rowsOk bit j: the top and bottom rows are bright in columns j ... j + a - 1;
//   colOk bit c:  column c is bright in every row i ... i + a - 1;
//   colNw bit c:  column c has a pixel that is not white in rows i + 1 ... i + a - 2.
// The window at j passes when rowsOk[j], colOk[j] and colOk[j + a - 1] hold, and changes
// something when colNw has a bit in j + 1 ... j + a - 2. A fill only touches the interior
// rows: rowsOk stays; colOk of the interior columns becomes top & bottom, white being
// bright at every threshold a ring can pass; colNw of the interior columns becomes 0.
//
// A stage waits for a row before classifying it and, since a row's pixels are read only
// then, passes rows on as soon as no later fill reaches them.
void Scan(Bitmap& bmp, int32_t a, int32_t t, RowStage* stage) {
  a = std::clamp(a, 3, 32);
  const int32_t h = bmp.Height();
  const int32_t w = bmp.Width();
  if (h < a || w < a) return;
  if (t >= 254) return;  // Luma never exceeds 254: no ring can pass

  const size_t words = bitrows::WordsFor(w);
  // Bits of the a rows the current windows cover, row y in slot y % a.
  std::vector<uint64_t> brightRing(words * static_cast<size_t>(a), 0);
  std::vector<uint64_t> notWhiteRing(words * static_cast<size_t>(a), 0);
  const auto bright = [&](int32_t y) { return &brightRing[words * static_cast<size_t>(y % a)]; };
  const auto notWhite = [&](int32_t y) {
    return &notWhiteRing[words * static_cast<size_t>(y % a)];
  };
  const size_t lastByte = 3 * static_cast<size_t>(w) - 1;
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[y] = bmp.ScanLine(y);
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  const bool fetchAhead = isa == pixelrows::Isa::Avx512Vbmi;
  // Rows are classified just before a window first covers them, while no fill has reached
  // them yet and while their pixels are about to be used anyway. Below 0 every pixel is
  // bright.
  const uint8_t tBits = static_cast<uint8_t>(std::max(t, 0));
  const auto classify = [&](int32_t y) {
    pixelrows::BrightBits(isa, rows[y], static_cast<size_t>(w), tBits, bright(y), notWhite(y));
    if (t < 0) bitrows::SetFirstBits(bright(y), words, w);
  };
  if (stage != nullptr) stage->Need(a - 1);
  for (int32_t y = 0; y < a - 1; ++y) classify(y);
  const int inner = a - 2;

  // Origin 0 always; further origins stop one short of the last place the window fits.
  const int32_t originRows = std::max(1, h - a);
  const int32_t originCols = std::max(1, w - a);

  std::vector<uint64_t> rowsOk(words), colOk(words), colNw(words), nwAny(words),
      startCandidates(words);
  std::vector<uint64_t*> windowBright(static_cast<size_t>(a)),
      windowNotWhite(static_cast<size_t>(a));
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
      windowBright[k] = &brightRing[words * static_cast<size_t>(slot)];
      windowNotWhite[k] = &notWhiteRing[words * static_cast<size_t>(slot)];
    }
    const uint64_t* top = windowBright[0];
    const uint64_t* bottom = windowBright[a - 1];
    // The pixels of the row classified two rows of origins from now, fetched while this row is
    // scanned, a word's 64 pixels at a time and in the order of their addresses: the wider the
    // window, the longer the scan of a row and the further the page's memory falls behind the
    // classification without it. Only on the AVX-512 path, whose classification is the
    // fastest; on AVX2 the fetches cost window 3 more than they save. A row the stage before
    // has not finished is left alone. (The fetches are written out in the loops below: the
    // compiler takes a helper that holds nothing but them for one without effects and drops
    // its calls.)
    const int32_t ahead = i + a + 1;
    const uint8_t* next = fetchAhead && ahead < h && (stage == nullptr || ahead < stage->Known())
                              ? rows[ahead]
                              : nullptr;
    const size_t lastWord = static_cast<size_t>(originCols - 1) / 64;
    // No ring passes, or every interior is white already: no fill can change anything.
    // nwAny bit j: colNw has a bit in j + 1 ... j + a - 2, as it is before any fill of the
    // row; `from` below passes over what the fills have since made white.
    if (!pixelrows::NoiseRowBits(isa, {windowBright.data(), windowNotWhite.data(), a, words},
                                 {rowsOk.data(), colOk.data(), colNw.data(), nwAny.data()})) {
      for (size_t k = 0; next != nullptr && k <= lastByte; k += 64) __builtin_prefetch(next + k);
      continue;
    }

    // The first origin whose interior may still hold a pixel that is not white: after a
    // fill at j, the interiors of the windows up to j + a - 2 are white but for the columns
    // from j + a - 1 on, so the next window to change something starts at the next such
    // column less a - 2. Earlier fills whitened columns left of j + a - 1 only, so every
    // candidate from `from` on has a pixel that is not white inside and fills.
    int64_t from = 0;
    // The windows of word q that pass and may change something, of those valid keeps; a
    // shift of a - 1 (2 to 31) takes their right-hand columns from words q and q + 1.
    const auto candidatesIn = [&](size_t q, uint64_t valid) {
      const uint64_t right = colOk[q] >> (a - 1) | colOk[q + 1] << (65 - a);
      return rowsOk[q] & colOk[q] & right & nwAny[q] & valid;
    };
    const uint64_t lastValid = bitrows::LowBits((originCols - 1) % 64 + 1);
    const auto candidatesOf = [&](size_t q) {
      return candidatesIn(q, q < lastWord ? ~uint64_t{0} : lastValid);
    };
    // The candidates of every word before any fill of the row, in one pass the compiler
    // can turn into vector instructions. A fill changes colOk in the columns of its
    // interior only, which reach into the next word at most: a word is looked at again
    // only after a fill in the word before it.
    for (size_t q = 0; q < lastWord; ++q) startCandidates[q] = candidatesIn(q, ~uint64_t{0});
    startCandidates[lastWord] = candidatesIn(lastWord, lastValid);
    bool filledWordBefore = false;
    // The pixels past the last word of origins now, the others with their words.
    for (size_t k = 192 * (lastWord + 1); next != nullptr && k <= lastByte; k += 64) {
      __builtin_prefetch(next + k);
    }
    for (size_t q = 0; q <= lastWord; ++q) {
      if (next != nullptr) {
        __builtin_prefetch(next + std::min(192 * q, lastByte));
        __builtin_prefetch(next + std::min(192 * q + 64, lastByte));
        __builtin_prefetch(next + std::min(192 * q + 128, lastByte));
      }
      // The bits of this word from origin `from` on.
      auto fromOn = [&] {
        const int64_t skipped = from - 64 * static_cast<int64_t>(q);
        if (skipped <= 0) return ~uint64_t{0};
        return skipped >= 64 ? 0 : ~bitrows::LowBits(static_cast<int>(skipped));
      };
      uint64_t cand = filledWordBefore ? candidatesOf(q) : startCandidates[q];
      if (cand == 0) {
        filledWordBefore = false;
        continue;
      }
      cand &= fromOn();
      filledWordBefore = cand != 0;
      while (cand != 0) {
        const int bit = std::countr_zero(cand);
        const int64_t j = 64 * static_cast<int64_t>(q) + bit;
        // Fill: whiten the interior's pixels that are not white yet. The interior's bits
        // lie in word `word` from bit s on and, past its end, at the start of word `word` + 1.
        const size_t word = static_cast<size_t>((j + 1) / 64);
        const int s = static_cast<int>((j + 1) % 64);
        const uint64_t inLo = bitrows::LowBits(inner) << s;
        const uint64_t inHi = s + inner > 64 ? bitrows::LowBits(inner) >> (64 - s) : 0;
        for (int32_t r = i + 1; r < i + a - 1; ++r) {
          uint64_t* nw = windowNotWhite[r - i];
          const uint64_t inW = nw[word] & inLo, inNext = nw[word + 1] & inHi;
          if ((inW | inNext) == 0) continue;
          // White is bright at every threshold a ring can pass.
          uint64_t* b = windowBright[r - i];
          nw[word] &= ~inLo;
          nw[word + 1] &= ~inHi;
          b[word] |= inW;
          b[word + 1] |= inNext;
          // Every pixel of the interior ends up white: the row's stretch is written whole, in
          // stores of a size that stays the same from fill to fill, and those pixels that are
          // white already get the same bytes again.
          WhiteBytes(rows[r] + 3 * (j + 1), 3 * static_cast<size_t>(inner));
        }
        bitrows::PutBits(colOk.data(), j + 1, inner,
                         bitrows::BitsAt(top, j + 1) & bitrows::BitsAt(bottom, j + 1));
        bitrows::PutBits(colNw.data(), j + 1, inner, 0);
        const uint64_t beyond = bitrows::BitsAt(colNw.data(), j + a - 1) & bitrows::LowBits(inner);
        from = j + 1 + (beyond == 0 ? inner : std::countr_zero(beyond));
        cand = candidatesOf(q) & fromOn();
      }
    }
  }
}

}  // namespace

void RemoveNoise(Bitmap& bmp, int32_t a, int32_t t) { Scan(bmp, a, t, nullptr); }

void RemoveNoise(Bitmap& page, int32_t a, int32_t t, RowStage& stage) {
  Scan(page, a, t, &stage);
  stage.Finish();
}

}  // namespace velmora
