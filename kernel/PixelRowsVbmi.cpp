// Vector row routines. Every function carries its own target attribute, so the rest of
// the program is built for the baseline processor and these run only after a check.
#include "kernel/PixelRowsVbmi.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "kernel/CalcTable.h"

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

VELMORA_VBMI size_t DarkBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* dark, uint8_t* luma,
                             int lightFrom) {
  const LumaTables tables = LoadLumaTables();
  const __m512i limit = _mm512_set1_epi8(static_cast<char>(t));
  const bool skipLight = lightFrom <= 255;
  const __m512i light = _mm512_set1_epi8(static_cast<char>(skipLight ? lightFrom : 0));
  size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    const Group g = LoadGroup(src + 3 * x);
    if (skipLight) {
      const __m512i least = _mm512_min_epu8(_mm512_min_epu8(g.v[0], g.v[1]), g.v[2]);
      if (_mm512_cmplt_epu8_mask(least, light) == 0) {
        dark[x / 64] = 0;
        continue;
      }
    }
    const __m512i l = LumaOf(tables, g);
    _mm512_storeu_si512(luma + x, l);
    dark[x / 64] = _mm512_cmplt_epu8_mask(l, limit);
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
}  // namespace velmora::pixelrows::vbmi

#endif
