// Vector row routines. Every function carries its own target attribute, so the rest of
// the program is built for the baseline processor and these run only after a check.
#include "kernel/PixelRowsVbmi.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "kernel/BitRows.h"
#include "kernel/CalcTable.h"
#include "kernel/PixelRows.h"

#define VELMORA_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace velmora::pixelrows::vbmi {

namespace {

// A group of 64 pixels is 192 bytes in three registers. Plane c (0 blue, 1 green, 2 red)
// gathers byte 3k + c into lane k; the first 128 bytes come from a two-register permute,
// the rest from the third register.
struct PlaneIndex {
  alignas(64) uint8_t index[3][64];
  uint64_t fromThird[3];
};
constexpr PlaneIndex MakePlaneIndex() {
  PlaneIndex p{};
  for (int c = 0; c < 3; ++c) {
    p.fromThird[c] = 0;
    for (int k = 0; k < 64; ++k) {
      p.index[c][k] = static_cast<uint8_t>(3 * k + c);
      if (3 * k + c >= 128) p.fromThird[c] |= uint64_t{1} << k;
    }
  }
  return p;
}
constexpr PlaneIndex kPlanes = MakePlaneIndex();

// Register q of a group holds bytes 64q ... 64q + 63, byte m belonging to pixel
// (64q + m) / 3 and channel (64q + m) % 3.
struct SpreadIndex {
  alignas(64) uint8_t index[3][64];
  uint64_t channel[3][3];
};
constexpr SpreadIndex MakeSpreadIndex() {
  SpreadIndex s{};
  for (int q = 0; q < 3; ++q) {
    for (int c = 0; c < 3; ++c) s.channel[q][c] = 0;
    for (int m = 0; m < 64; ++m) {
      s.index[q][m] = static_cast<uint8_t>((64 * q + m) / 3);
      s.channel[q][(64 * q + m) % 3] |= uint64_t{1} << m;
    }
  }
  return s;
}
constexpr SpreadIndex kSpread = MakeSpreadIndex();

struct Table {
  __m512i part[4];
};

VELMORA_VBMI inline Table LoadTable(const uint8_t* t) {
  return {{_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
           _mm512_loadu_si512(t + 192)}};
}

// t[x] for each byte x: two 128-entry permutes, chosen by the top bit.
VELMORA_VBMI inline __m512i Lookup(const Table& t, __m512i x) {
  const __m512i lo = _mm512_permutex2var_epi8(t.part[0], x, t.part[1]);
  const __m512i hi = _mm512_permutex2var_epi8(t.part[2], x, t.part[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
}

struct Group {
  __m512i v[3];
};

VELMORA_VBMI inline Group LoadGroup(const uint8_t* p) {
  return {{_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64), _mm512_loadu_si512(p + 128)}};
}

// p on a 64-byte boundary.
VELMORA_VBMI inline void StoreGroup(uint8_t* p, const Group& g) {
  _mm512_store_si512(p, g.v[0]);
  _mm512_store_si512(p + 64, g.v[1]);
  _mm512_store_si512(p + 128, g.v[2]);
}

VELMORA_VBMI inline void StreamGroup(uint8_t* p, const Group& g) {
  _mm512_stream_si512(reinterpret_cast<__m512i*>(p), g.v[0]);
  _mm512_stream_si512(reinterpret_cast<__m512i*>(p + 64), g.v[1]);
  _mm512_stream_si512(reinterpret_cast<__m512i*>(p + 128), g.v[2]);
}

VELMORA_VBMI inline __m512i Plane(const Group& g, int c) {
  const __m512i index = _mm512_load_si512(kPlanes.index[c]);
  const __m512i first = _mm512_permutex2var_epi8(g.v[0], index, g.v[1]);
  return _mm512_mask_permutexvar_epi8(first, kPlanes.fromThird[c], index, g.v[2]);
}

struct LumaTables {
  Table r, g, b;
};

VELMORA_VBMI inline LumaTables LoadLumaTables() {
  return {LoadTable(LumaTableR.data()), LoadTable(LumaTableG.data()), LoadTable(LumaTableB.data())};
}

// Luma of 64 pixels; the sum stays below 255, so byte additions are exact.
VELMORA_VBMI inline __m512i LumaOf(const LumaTables& t, const Group& g) {
  const __m512i b = Lookup(t.b, Plane(g, 0));
  const __m512i gr = Lookup(t.g, Plane(g, 1));
  const __m512i r = Lookup(t.r, Plane(g, 2));
  return _mm512_add_epi8(_mm512_add_epi8(r, gr), b);
}

// v[index[k]] for every lane k. (The unmasked intrinsic starts from an undefined register,
// which GCC 12 reports as uninitialised.)
VELMORA_VBMI inline __m512i Permute(__m512i index, __m512i v) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, v);
}

// Byte q of pixel k := lane k of v, for the three registers of a group.
VELMORA_VBMI inline Group Spread(__m512i v) {
  Group g;
  for (int q = 0; q < 3; ++q) {
    g.v[q] = Permute(_mm512_load_si512(kSpread.index[q]), v);
  }
  return g;
}

// The pixels of mask turned white.
VELMORA_VBMI inline Group Whiten(const Group& g, __mmask64 mask) {
  const Group m = Spread(_mm512_movm_epi8(mask));
  Group out;
  for (int q = 0; q < 3; ++q) out.v[q] = _mm512_or_si512(g.v[q], m.v[q]);
  return out;
}

}  // namespace

VELMORA_VBMI size_t GrayRow(const uint8_t* src, uint8_t* dst, size_t n, uint8_t cut, bool stream) {
  const LumaTables t = LoadLumaTables();
  const __m512i limit = _mm512_set1_epi8(static_cast<char>(255 - cut));
  const __m512i ones = _mm512_set1_epi8(-1);
  size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    __m512i l = LumaOf(t, LoadGroup(src + 3 * x));
    if (cut != 0) l = _mm512_mask_mov_epi8(l, _mm512_cmpge_epu8_mask(l, limit), ones);
    if (stream) {
      StreamGroup(dst + 3 * x, Spread(l));
    } else {
      StoreGroup(dst + 3 * x, Spread(l));
    }
  }
  if (stream) _mm_sfence();
  return x;
}

VELMORA_VBMI size_t WhiteOutRow(const uint8_t* src, uint8_t* dst, size_t n, bool stream) {
  const LumaTables t = LoadLumaTables();
  const __m512i limit = _mm512_set1_epi8(static_cast<char>(200));
  size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    const Group g = LoadGroup(src + 3 * x);
    const __mmask64 bright = _mm512_cmpgt_epu8_mask(LumaOf(t, g), limit);
    if (stream) {
      StreamGroup(dst + 3 * x, Whiten(g, bright));
    } else {
      StoreGroup(dst + 3 * x, Whiten(g, bright));
    }
  }
  if (stream) _mm_sfence();
  return x;
}

VELMORA_VBMI size_t BleachRow(uint8_t* p, size_t n, uint8_t rgMin, uint8_t bMax) {
  const __m512i rg = _mm512_set1_epi8(static_cast<char>(rgMin));
  const __m512i b = _mm512_set1_epi8(static_cast<char>(bMax));
  size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    const Group g = LoadGroup(p + 3 * x);
    const __mmask64 mask = _mm512_cmpge_epu8_mask(Plane(g, 2), rg) &
                           _mm512_cmpge_epu8_mask(Plane(g, 1), rg) &
                           _mm512_cmple_epu8_mask(Plane(g, 0), b);
    if (mask != 0) StoreGroup(p + 3 * x, Whiten(g, mask));
  }
  return x;
}

VELMORA_VBMI size_t MapRow(uint8_t* p, size_t n, const uint8_t* maps) {
  const Table t[3] = {LoadTable(maps), LoadTable(maps + 256), LoadTable(maps + 512)};
  size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    uint8_t* g = p + 3 * x;
    for (int q = 0; q < 3; ++q) {
      const __m512i v = _mm512_loadu_si512(g + 64 * q);
      __m512i out = Lookup(t[0], v);
      out = _mm512_mask_blend_epi8(kSpread.channel[q][1], out, Lookup(t[1], v));
      out = _mm512_mask_blend_epi8(kSpread.channel[q][2], out, Lookup(t[2], v));
      _mm512_store_si512(g + 64 * q, out);
    }
  }
  return x;
}

VELMORA_VBMI size_t MapBytes(uint8_t* p, size_t bytes, const uint8_t* map) {
  const Table t = LoadTable(map);
  size_t k = 0;
  for (; k + 64 <= bytes; k += 64) {
    _mm512_store_si512(p + k, Lookup(t, _mm512_load_si512(p + k)));
  }
  return k;
}

VELMORA_VBMI size_t BrightBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* bright,
                               uint64_t* notWhite) {
  const LumaTables tables = LoadLumaTables();
  const __m512i limit = _mm512_set1_epi8(static_cast<char>(t));
  const __m512i ones = _mm512_set1_epi8(-1);
  size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    const Group g = LoadGroup(src + 3 * x);
    bright[x / 64] = _mm512_cmpgt_epu8_mask(LumaOf(tables, g), limit);
    const __m512i all = _mm512_and_si512(_mm512_and_si512(g.v[0], g.v[1]), g.v[2]);
    if (_mm512_cmpneq_epu8_mask(all, ones) == 0) {
      notWhite[x / 64] = 0;  // the whole group is white
    } else {
      const __m512i w = _mm512_and_si512(_mm512_and_si512(Plane(g, 0), Plane(g, 1)), Plane(g, 2));
      notWhite[x / 64] = _mm512_cmpneq_epu8_mask(w, ones);
    }
  }
  return x;
}

namespace {

// Register q of a group of 64 pixels read from byte 64q (the last from byte 127, so that a
// register one byte further on stays inside the group): bit m is set where byte m is to
// equal the byte after it in a gray pixel, its first two.
struct PairMasks {
  uint64_t keep[3];
};
constexpr PairMasks MakePairMasks() {
  PairMasks k{};
  constexpr int kFrom[3] = {0, 64, 127};
  for (int q = 0; q < 3; ++q) {
    for (int m = 0; m < 64; ++m) {
      if ((kFrom[q] + m) % 3 < 2) k.keep[q] |= uint64_t{1} << m;
    }
  }
  return k;
}
constexpr PairMasks kPairs = MakePairMasks();

// Whether all 64 pixels at p are gray: each byte against the next one.
VELMORA_VBMI inline bool AllGray(const uint8_t* p) {
  const auto differ = [p](int q, int from) VELMORA_VBMI {
    return _mm512_mask_cmpneq_epu8_mask(kPairs.keep[q], _mm512_loadu_si512(p + from),
                                        _mm512_loadu_si512(p + from + 1));
  };
  return (differ(0, 0) | differ(1, 64) | differ(2, 127)) == 0;
}

// Fetches the three cache lines of the group 8 KiB after the one at p: the rows of a window
// filter are classified one after the other, between the fills of a row of windows, and the
// processor's own fetching does not run far enough ahead to have the next pixels on hand
// (near a row's end, this fetches the start of the next row). A fetch never faults, past the
// end of the pixels either.
VELMORA_VBMI inline void FetchAhead(const uint8_t* p) {
  constexpr int kAhead = 8192;
  for (int line = 0; line < 3; ++line) {
    _mm_prefetch(reinterpret_cast<const char*>(p + kAhead + 64 * line), _MM_HINT_T0);
  }
}

}  // namespace

VELMORA_VBMI size_t DarkBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* dark, uint8_t* luma,
                             int lightFrom) {
  const LumaTables tables = LoadLumaTables();
  const Table grayLuma = LoadTable(GrayLumaTable.data());
  const __m512i limit = _mm512_set1_epi8(static_cast<char>(t));
  const bool skipLight = lightFrom <= 255;
  const __m512i light = _mm512_set1_epi8(static_cast<char>(skipLight ? lightFrom : 0));
  size_t x = 0;
  while (x + 64 <= n) {
    // Gray groups (the window filters mostly see gray pages) take their Luma from one
    // table instead of three, in a loop of their own; light or not, since the test for
    // light groups costs more in mispredicted branches than that Luma.
    for (; x + 64 <= n; x += 64) {
      const uint8_t* p = src + 3 * x;
      FetchAhead(p);
      if (!AllGray(p)) break;
      const __m512i l = Lookup(grayLuma, Plane(LoadGroup(p), 0));
      _mm512_storeu_si512(luma + x, l);
      dark[x / 64] = _mm512_cmplt_epu8_mask(l, limit);
    }
    if (x + 64 > n) break;
    // A group that is not gray (fetched ahead already).
    const Group g = LoadGroup(src + 3 * x);
    if (skipLight) {
      const __m512i least = _mm512_min_epu8(_mm512_min_epu8(g.v[0], g.v[1]), g.v[2]);
      if (_mm512_cmplt_epu8_mask(least, light) == 0) {
        dark[x / 64] = 0;
        x += 64;
        continue;
      }
    }
    const __m512i l = LumaOf(tables, g);
    _mm512_storeu_si512(luma + x, l);
    dark[x / 64] = _mm512_cmplt_epu8_mask(l, limit);
    x += 64;
  }
  return x;
}

VELMORA_VBMI void CombineRows(uint64_t* out, const uint64_t* const* rows, size_t count,
                              size_t words, bool any) {
  for (size_t q = 0; q < words; q += 8) {
    const __mmask8 lanes = words - q >= 8 ? 0xFF : static_cast<__mmask8>((1u << (words - q)) - 1);
    __m512i acc = _mm512_maskz_loadu_epi64(lanes, rows[0] + q);
    for (size_t r = 1; r < count; ++r) {
      const __m512i v = _mm512_maskz_loadu_epi64(lanes, rows[r] + q);
      acc = any ? _mm512_or_si512(acc, v) : _mm512_and_si512(acc, v);
    }
    _mm512_mask_storeu_epi64(out + q, lanes, acc);
  }
}

namespace {

// One doubling step of WindowBits: every bit combined with the one shift bits on, read from
// the word itself and the next (0 past the row). Eight words a step, in increasing order,
// so each step still reads the pass's old next words.
VELMORA_VBMI void WindowPass(uint64_t* row, size_t words, int shift, bool any) {
  const __m128i right = _mm_cvtsi32_si128(shift), left = _mm_cvtsi32_si128(64 - shift);
  for (size_t q = 0; q < words; q += 8) {
    const __mmask8 lanes = words - q >= 8 ? 0xFF : static_cast<__mmask8>((1u << (words - q)) - 1);
    const __mmask8 nextLanes = static_cast<__mmask8>(lanes >> 1 | (words - q > 8 ? 0x80 : 0));
    const __m512i x = _mm512_maskz_loadu_epi64(lanes, row + q);
    const __m512i next = _mm512_maskz_loadu_epi64(nextLanes, row + q + 1);
    const __m512i moved = _mm512_or_si512(_mm512_maskz_srl_epi64(0xFF, x, right),
                                          _mm512_maskz_sll_epi64(0xFF, next, left));
    _mm512_mask_storeu_epi64(row + q, lanes,
                             any ? _mm512_or_si512(x, moved) : _mm512_and_si512(x, moved));
  }
}

}  // namespace

VELMORA_VBMI void WindowBits(uint64_t* row, size_t words, int k, bool any) {
  int span = 1;
  while (2 * span <= k) {
    WindowPass(row, words, span, any);
    span *= 2;
  }
  if (k > span) WindowPass(row, words, k - span, any);
}

namespace {

// The doubling steps of WindowBits for a window of k bits: the shifts, right and left.
struct WindowSteps {
  __m128i right[6];
  __m128i left[6];
  int count = 0;
};

WindowSteps StepsFor(int k) {
  WindowSteps steps;
  const auto add = [&](int shift) {
    steps.right[steps.count] = _mm_cvtsi32_si128(shift);
    steps.left[steps.count] = _mm_cvtsi32_si128(64 - shift);
    ++steps.count;
  };
  int span = 1;
  while (2 * span <= k) {
    add(span);
    span *= 2;
  }
  if (k > span) add(k - span);
  return steps;
}

// A window of the steps' width over words lo, each with the word after it in hi. A window of
// up to 64 bits from a bit of lo reaches no further than hi, so the steps need nothing
// beyond it: hi's own bits move in zeros, which reach only bits of lo that no window of the
// width starting in lo uses.
VELMORA_VBMI __m512i Window(__m512i lo, __m512i hi, const WindowSteps& steps, bool any) {
  for (int s = 0; s < steps.count; ++s) {
    const __m512i movedLo = _mm512_or_si512(_mm512_maskz_srl_epi64(0xFF, lo, steps.right[s]),
                                            _mm512_maskz_sll_epi64(0xFF, hi, steps.left[s]));
    const __m512i movedHi = _mm512_maskz_srl_epi64(0xFF, hi, steps.right[s]);
    lo = any ? _mm512_or_si512(lo, movedLo) : _mm512_and_si512(lo, movedLo);
    hi = any ? _mm512_or_si512(hi, movedHi) : _mm512_and_si512(hi, movedHi);
  }
  return lo;
}

}  // namespace

// Eight words at a time from the right, so that each group has the group after it at hand
// for the words that follow its last one.
VELMORA_VBMI bool NoiseRowBits(const NoiseRows& rows, const NoiseBits& bits) {
  const int a = rows.a;
  const size_t inner = static_cast<size_t>(a - 2);
  const size_t words = rows.words;
  const WindowSteps ring = StepsFor(a), interior = StepsFor(a - 2);
  const uint64_t* const top = rows.bright[0];
  const uint64_t* const bottom = rows.bright[a - 1];
  __m512i nextEnds = _mm512_setzero_si512(), nextNw = _mm512_setzero_si512();
  __m512i anyRows = _mm512_setzero_si512(), anyNw = _mm512_setzero_si512();
  for (size_t q = (words - 1) / 8 * 8;; q -= 8) {
    const __mmask8 lanes = words - q >= 8 ? 0xFF : static_cast<__mmask8>((1u << (words - q)) - 1);
    const __m512i ends = _mm512_and_si512(_mm512_maskz_loadu_epi64(lanes, top + q),
                                          _mm512_maskz_loadu_epi64(lanes, bottom + q));
    const __m512i rowsOk =
        Window(ends, _mm512_maskz_alignr_epi64(0xFF, nextEnds, ends, 1), ring, false);
    nextEnds = ends;
    _mm512_mask_storeu_epi64(bits.rowsOk + q, lanes, rowsOk);
    anyRows = _mm512_or_si512(anyRows, rowsOk);

    // The interior rows, both ways in one loop; colOk's top and bottom rows are the ends.
    __m512i nw = _mm512_setzero_si512(), ok = ends;
    for (size_t r = 1; r <= inner; ++r) {
      nw = _mm512_or_si512(nw, _mm512_maskz_loadu_epi64(lanes, rows.notWhite[r] + q));
      ok = _mm512_and_si512(ok, _mm512_maskz_loadu_epi64(lanes, rows.bright[r] + q));
    }
    _mm512_mask_storeu_epi64(bits.colOk + q, lanes, ok);
    const __m512i nwNext = _mm512_maskz_alignr_epi64(0xFF, nextNw, nw, 1);
    nextNw = nw;
    _mm512_mask_storeu_epi64(bits.colNw + q, lanes, nw);
    anyNw = _mm512_or_si512(anyNw, nw);
    // The interiors start one column on.
    const __m512i nwFrom1 = _mm512_or_si512(_mm512_maskz_srli_epi64(0xFF, nw, 1),
                                            _mm512_maskz_slli_epi64(0xFF, nwNext, 63));
    _mm512_mask_storeu_epi64(
        bits.nwAny + q, lanes,
        Window(nwFrom1, _mm512_maskz_srli_epi64(0xFF, nwNext, 1), interior, true));
    if (q == 0) break;
  }
  return _mm512_test_epi64_mask(anyRows, anyRows) != 0 && _mm512_test_epi64_mask(anyNw, anyNw) != 0;
}

VELMORA_VBMI void PermuteBlocks(const uint8_t* src, uint8_t* dst, const PermuteBlock* blocks,
                                size_t count, const uint8_t* next) {
  for (size_t k = 0; k < count; ++k) {
    const PermuteBlock& b = blocks[k];
    if (next != nullptr) {
      // The rows a scaling reads skip some rows and cross pages, which the hardware does
      // not foresee; fetching the next row's stretch while this one is copied hides that.
      _mm_prefetch(reinterpret_cast<const char*>(next + b.srcByte), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next + b.srcByte + 64), _MM_HINT_T0);
    }
    const __m512i out =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(src + b.srcByte), _mm512_load_si512(b.index),
                                 _mm512_loadu_si512(src + b.srcByte + 64));
    if (b.mask == ~uint64_t{0}) {
      _mm512_storeu_si512(dst + b.dstByte, out);
    } else {
      _mm512_mask_storeu_epi8(dst + b.dstByte, b.mask, out);
    }
  }
}

namespace {

// For a two-register permute: byte k takes byte k - 1 of the first register, byte 0 byte 63
// of the second.
struct ShiftIndex {
  alignas(64) uint8_t index[64];
};
constexpr ShiftIndex MakeShiftIndex() {
  ShiftIndex s{};
  s.index[0] = 127;
  for (int k = 1; k < 64; ++k) s.index[k] = static_cast<uint8_t>(k - 1);
  return s;
}
constexpr ShiftIndex kShiftUp = MakeShiftIndex();

// 2 (t0 + b0 + t2 + b2) + t1 + b1 + m2 in 16 bits, of bytes 0-7 of each 128-bit lane
// (high: bytes 8-15).
template <bool kHigh>
VELMORA_VBMI inline __m512i SidesOf(__m512i t0, __m512i t1, __m512i t2, __m512i b0, __m512i b1,
                                    __m512i b2, __m512i m2) {
  const __m512i zero = _mm512_setzero_si512();
  const auto wide = [zero](__m512i x) VELMORA_VBMI {
    return kHigh ? _mm512_unpackhi_epi8(x, zero) : _mm512_unpacklo_epi8(x, zero);
  };
  const __m512i outer =
      _mm512_add_epi16(_mm512_add_epi16(wide(t0), wide(b0)), _mm512_add_epi16(wide(t2), wide(b2)));
  return _mm512_add_epi16(_mm512_add_epi16(outer, outer),
                          _mm512_add_epi16(_mm512_add_epi16(wide(t1), wide(b1)), wide(m2)));
}

// A word of windows that may fill: those that would if every fill were dark.
struct FillWord {
  size_t q;
  uint64_t candidates;
  uint64_t fills;  // those that do
};

// What the next batch of words needs of the last one before it.
struct FillCarry {
  size_t q = SIZE_MAX;  // none
  uint64_t fills = 0;
  __m512i luma;  // the Luma of its fills, in place
};

constexpr size_t kFillBatch = 8;

// The fills are worked out for all windows of up to eight words at once, again and again:
// each round takes the windows that fill and their left sides from the fills of the round
// before. After n rounds the first n windows of every stretch of candidates are final, and a
// round that changes nothing has reached them all. A fill moves the next one's sum by an
// eighth of its Luma, so stretches settle in a few rounds whatever their length, and the
// words of a round do not wait for each other.
VELMORA_VBMI void FillBatch(const Fill3Rows& rows, const Fill3Bits& bits, FillWord* batch, size_t n,
                            uint8_t t, FillCarry& carry) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i shiftUp = _mm512_load_si512(kShiftUp.index);
  const __m512i thirty = _mm512_set1_epi16(30), low = _mm512_set1_epi16(0xFF);
  const __m512i limit = _mm512_set1_epi8(static_cast<char>(t));
  const Table grayLuma = LoadTable(GrayLumaTable.data());
  // The ring sums without the left side, in the order of the byte unpacks: per 128-bit
  // lane, bytes 0-7 in the low sums and 8-15 in the high ones, which the pack puts back in
  // order.
  __m512i sidesLow[kFillBatch], sidesHigh[kFillBatch], onPage[kFillBatch], left[kFillBatch],
      v[kFillBatch], l[kFillBatch];
  uint64_t pageDark[kFillBatch];
  bool joined[kFillBatch];  // the word follows the one before without a gap
  for (size_t i = 0; i < n; ++i) {
    FillWord& w = batch[i];
    const size_t base = 64 * w.q;
    const uint8_t* top = rows.top + base;
    const uint8_t* bottom = rows.bottom + base;
    const __m512i t0 = _mm512_loadu_si512(top), t1 = _mm512_loadu_si512(top + 1),
                  t2 = _mm512_loadu_si512(top + 2);
    const __m512i b0 = _mm512_loadu_si512(bottom), b1 = _mm512_loadu_si512(bottom + 1),
                  b2 = _mm512_loadu_si512(bottom + 2);
    const __m512i m2 = _mm512_loadu_si512(rows.mid + base + 2);
    sidesLow[i] = SidesOf<false>(t0, t1, t2, b0, b1, b2, m2);
    sidesHigh[i] = SidesOf<true>(t0, t1, t2, b0, b1, b2, m2);
    onPage[i] = left[i] = _mm512_loadu_si512(rows.mid + base);
    pageDark[i] = bits.colOk[w.q];
    joined[i] = (i == 0 ? carry.q : batch[i - 1].q) + 1 == w.q;
    w.fills = w.candidates;
  }
  // Every word of a round reads the round before, so that the words do not wait for each
  // other.
  for (;;) {
    for (size_t i = 0; i < n; ++i) {
      const __m512i s0 = _mm512_add_epi16(sidesLow[i], _mm512_unpacklo_epi8(left[i], zero));
      const __m512i s1 = _mm512_add_epi16(sidesHigh[i], _mm512_unpackhi_epi8(left[i], zero));
      // sum / 8 - 30, 0 below 30, in 8 bits.
      const __m512i g0 = _mm512_and_si512(_mm512_subs_epu16(_mm512_srli_epi16(s0, 3), thirty), low);
      const __m512i g1 = _mm512_and_si512(_mm512_subs_epu16(_mm512_srli_epi16(s1, 3), thirty), low);
      v[i] = _mm512_packus_epi16(g0, g1);
      l[i] = Lookup(grayLuma, v[i]);
    }
    uint64_t changed = 0;
    uint64_t fillsOfWordBefore = carry.fills;
    for (size_t i = 0; i < n; ++i) {
      FillWord& w = batch[i];
      // Window k's left side after a fill is the Luma of window k - 1; window 0's that of
      // the word before, byte 63 (byte 127 of the pair).
      const __m512i before =
          _mm512_permutex2var_epi8(l[i], shiftUp, i == 0 ? carry.luma : l[i - 1]);
      const uint64_t takesBefore = w.fills << 1 | (joined[i] ? fillsOfWordBefore >> 63 : 0);
      const uint64_t darkBefore = _mm512_cmplt_epu8_mask(before, limit);
      const uint64_t fills =
          w.candidates & ((takesBefore & darkBefore) | (~takesBefore & pageDark[i]));
      const __m512i nextLeft = _mm512_mask_blend_epi8(takesBefore, onPage[i], before);
      changed |= (fills ^ w.fills) | (_mm512_cmpneq_epi8_mask(nextLeft, left[i]) & fills);
      fillsOfWordBefore = w.fills;
      w.fills = fills;
      left[i] = nextLeft;
    }
    if (changed == 0) break;
  }
  for (size_t i = 0; i < n; ++i) {
    const FillWord& w = batch[i];
    const size_t base = 64 * w.q;
    _mm512_mask_storeu_epi8(rows.mid + base + 1, w.fills, l[i]);
    // Each gray into the three bytes of its pixel, the mask likewise.
    const __m512i fillBytes = _mm512_movm_epi8(w.fills);
    for (int r = 0; r < 3; ++r) {
      const __m512i index = _mm512_load_si512(kSpread.index[r]);
      _mm512_mask_storeu_epi8(
          rows.pixels + 3 * base + 3 + 64 * r,
          _mm512_movepi8_mask(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, fillBytes)),
          _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, v[i]));
    }
    // A fill at j sets the middle row's dark bit j + 1 to its own darkness.
    const uint64_t dark = _mm512_cmplt_epu8_mask(l[i], limit) & w.fills;
    uint64_t* midDark = bits.midDark + w.q;
    midDark[0] = (midDark[0] & ~(w.fills << 1)) | dark << 1;
    if ((w.fills >> 63) != 0) midDark[1] = (midDark[1] & ~uint64_t{1}) | dark >> 63;
  }
  carry.q = batch[n - 1].q;
  carry.fills = batch[n - 1].fills;
  carry.luma = l[n - 1];
}

}  // namespace

VELMORA_VBMI void FillRow3(const Fill3Rows& rows, const Fill3Bits& bits, uint8_t t) {
  FillWord batch[kFillBatch];
  size_t n = 0;
  FillCarry carry;
  carry.luma = _mm512_setzero_si512();
  uint64_t mayFollow = 0;  // 1 when the last window of the word before may fill
  // The last word only pads the row: no origin lies in it.
  for (size_t q = 0; q + 1 < bits.words; ++q) {
    const uint64_t rest = bits.rest[q];
    // The windows that fill if every fill is dark: runs from a window whose left side is dark
    // on the page, or from the word before, to the end of their stretch of rest.
    const uint64_t candidates =
        bitrows::SeedsToStretchEnds(rest, rest & (bits.colOk[q] | mayFollow));
    mayFollow = candidates >> 63;
    // Written for every word, kept for those with candidates: a branch here would be guessed
    // wrong at every other word of a line of text.
    batch[n] = {q, candidates, 0};
    n += candidates != 0 ? 1 : 0;
    if (n == kFillBatch) {
      FillBatch(rows, bits, batch, n, t, carry);
      n = 0;
    }
  }
  if (n != 0) FillBatch(rows, bits, batch, n, t, carry);
}

}  // namespace velmora::pixelrows::vbmi

#else  // not x86-64: DetectIsa never chooses these.

namespace velmora::pixelrows::vbmi {
size_t GrayRow(const uint8_t*, uint8_t*, size_t, uint8_t, bool) { return 0; }
size_t WhiteOutRow(const uint8_t*, uint8_t*, size_t, bool) { return 0; }
size_t BleachRow(uint8_t*, size_t, uint8_t, uint8_t) { return 0; }
size_t MapRow(uint8_t*, size_t, const uint8_t*) { return 0; }
size_t MapBytes(uint8_t*, size_t, const uint8_t*) { return 0; }
size_t BrightBits(const uint8_t*, size_t, uint8_t, uint64_t*, uint64_t*) { return 0; }
size_t DarkBits(const uint8_t*, size_t, uint8_t, uint64_t*, uint8_t*, int) { return 0; }
void PermuteBlocks(const uint8_t*, uint8_t*, const PermuteBlock*, size_t, const uint8_t*) {}
void CombineRows(uint64_t*, const uint64_t* const*, size_t, size_t, bool) {}
void WindowBits(uint64_t*, size_t, int, bool) {}
bool NoiseRowBits(const NoiseRows&, const NoiseBits&) { return false; }
void FillRow3(const Fill3Rows&, const Fill3Bits&, uint8_t) {}
}  // namespace velmora::pixelrows::vbmi

#endif
