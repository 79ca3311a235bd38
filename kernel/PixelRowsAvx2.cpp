// AVX2 row routines. Every function carries its own target attribute, so the rest of the
// program is built for the baseline processor and these run only after a check.
//
// AVX2 has no byte permute across a whole register and no 256-entry table lookup, so
// Luma is computed rather than looked up: each table entry is i * weight rounded, which a
// multiply-high and a shift give for all but a few entries (the rounded halves), and a
// 256-bit table of corrections adds 1 where the rounding went up. The constants are
// checked against the tables at compile time.
#include "kernel/PixelRowsAvx2.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "kernel/BitRows.h"
#include "kernel/CalcTable.h"
#include "kernel/PixelRows.h"

#define VELMORA_AVX2 __attribute__((target("avx2")))
// For the bit walks: tzcnt, blsr and shifts by a register without the count register.
#define VELMORA_AVX2_BMI __attribute__((target("avx2,bmi,bmi2")))

namespace velmora::pixelrows::avx2 {

namespace {

// Entry i of a Luma table as ((((256 i + c) * m) >> 16) + d) >> s, plus correction[i].
struct LinearTable {
  uint16_t m, d;
  uint8_t c, s;
};
constexpr LinearTable kRed{19661, 115, 0, 8};
constexpr LinearTable kGreen{4834, 15, 6, 5};
constexpr LinearTable kBlue{901, 16, 2, 5};

constexpr int Linear(const LinearTable& t, int i) {
  return static_cast<int>((((static_cast<uint32_t>(256 * i + t.c) * t.m) >> 16) + t.d) >> t.s);
}

// Bit i of the 256-bit map: the table entry is one more than the linear form. Empty when
// some entry differs otherwise.
struct Corrections {
  std::array<uint8_t, 32> bits{};
  bool exact = true;    // the linear form plus the bits gives every entry
  bool needed = false;  // some bit is set
};
constexpr Corrections MakeCorrections(const LinearTable& t, const std::array<uint8_t, 256>& table) {
  Corrections c;
  for (int i = 0; i < 256; ++i) {
    const int diff = table[static_cast<size_t>(i)] - Linear(t, i);
    if (diff == 1) {
      c.bits[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1 << (i % 8));
      c.needed = true;
    } else if (diff != 0) {
      c.exact = false;
    }
  }
  return c;
}
constexpr Corrections kRedFix = MakeCorrections(kRed, LumaTableR);
constexpr Corrections kGreenFix = MakeCorrections(kGreen, LumaTableG);
constexpr Corrections kBlueFix = MakeCorrections(kBlue, LumaTableB);
static_assert(kRedFix.exact && kGreenFix.exact && kBlueFix.exact);

// The Luma of a gray pixel (v, v, v) is v, v + 1 or v - 1: bit v of kGrayUp, of kGrayDown.
struct GrayFix {
  Corrections up, down;
  bool exact = true;  // no other difference
};
constexpr GrayFix MakeGrayFix() {
  GrayFix f;
  for (int v = 0; v < 256; ++v) {
    const size_t i = static_cast<size_t>(v);
    const int diff = LumaTableR[i] + LumaTableG[i] + LumaTableB[i] - v;
    if (diff == 1) f.up.bits[i / 8] |= static_cast<uint8_t>(1 << (v % 8));
    if (diff == -1) f.down.bits[i / 8] |= static_cast<uint8_t>(1 << (v % 8));
    if (diff < -1 || diff > 1) f.exact = false;
  }
  return f;
}
constexpr GrayFix kGrayFix = MakeGrayFix();
static_assert(kGrayFix.exact);
static_assert(!kGreenFix.needed, "green is computed without corrections");

// 32 pixels are 96 bytes. Lane 0 of a register works on pixels 0-15, lane 1 on 16-31, so
// that the in-lane byte shuffle can move bytes between pixels and planes.
struct Shuffles {
  // Plane c from the lane's 16-byte chunk q: byte k takes byte 3k + c if it lies in chunk q.
  alignas(32) uint8_t plane[3][3][32];
  // Chunk q of the interleaved lane from one plane: byte m takes lane byte (16q + m) / 3.
  alignas(32) uint8_t spread[3][32];
  // Chunk q from plane c, zero where chunk byte m belongs to another channel.
  alignas(32) uint8_t weave[3][3][32];
};
constexpr Shuffles MakeShuffles() {
  Shuffles s{};
  for (int lane = 0; lane < 2; ++lane) {
    for (int q = 0; q < 3; ++q) {
      for (int m = 0; m < 16; ++m) {
        const int byte = 16 * q + m;
        s.spread[q][16 * lane + m] = static_cast<uint8_t>(byte / 3);
        for (int c = 0; c < 3; ++c) {
          s.weave[c][q][16 * lane + m] = byte % 3 == c ? static_cast<uint8_t>(byte / 3) : 0x80;
          const int from = 3 * m + c;  // plane c, pixel m
          s.plane[c][q][16 * lane + m] = from / 16 == q ? static_cast<uint8_t>(from % 16) : 0x80;
        }
      }
    }
  }
  return s;
}
constexpr Shuffles kShuffles = MakeShuffles();

VELMORA_AVX2 inline __m256i Load(const uint8_t (&bytes)[32]) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

VELMORA_AVX2 inline __m256i LoadU(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The three registers of 32 pixels as they lie in memory, and in lane order: chunk q of
// lane 0 (bytes 16q ...) and of lane 1 (bytes 48 + 16q ...).
struct Group {
  __m256i mem[3];
};

VELMORA_AVX2 inline Group LoadGroup(const uint8_t* p) {
  return {{LoadU(p), LoadU(p + 32), LoadU(p + 64)}};
}

struct Lanes {
  __m256i chunk[3];
};

VELMORA_AVX2 inline Lanes ToLanes(const Group& g) {
  return {{_mm256_permute2x128_si256(g.mem[0], g.mem[1], 0x30),
           _mm256_permute2x128_si256(g.mem[0], g.mem[2], 0x21),
           _mm256_permute2x128_si256(g.mem[1], g.mem[2], 0x30)}};
}

VELMORA_AVX2 inline Group ToMemory(const Lanes& l) {
  return {{_mm256_permute2x128_si256(l.chunk[0], l.chunk[1], 0x20),
           _mm256_permute2x128_si256(l.chunk[2], l.chunk[0], 0x30),
           _mm256_permute2x128_si256(l.chunk[1], l.chunk[2], 0x31)}};
}

VELMORA_AVX2 inline __m256i Plane(const Lanes& l, int c) {
  const __m256i a = _mm256_shuffle_epi8(l.chunk[0], Load(kShuffles.plane[c][0]));
  const __m256i b = _mm256_shuffle_epi8(l.chunk[1], Load(kShuffles.plane[c][1]));
  const __m256i d = _mm256_shuffle_epi8(l.chunk[2], Load(kShuffles.plane[c][2]));
  return _mm256_or_si256(_mm256_or_si256(a, b), d);
}

struct Planes {
  __m256i b, g, r;
};

VELMORA_AVX2 inline Planes ToPlanes(const Lanes& l) {
  return {Plane(l, 0), Plane(l, 1), Plane(l, 2)};
}

// The lane layout with every byte of a pixel taken from v's byte of that pixel.
VELMORA_AVX2 inline Lanes Spread(__m256i v) {
  return {{_mm256_shuffle_epi8(v, Load(kShuffles.spread[0])),
           _mm256_shuffle_epi8(v, Load(kShuffles.spread[1])),
           _mm256_shuffle_epi8(v, Load(kShuffles.spread[2]))}};
}

// The lane layout from three planes.
VELMORA_AVX2 inline Lanes Weave(const Planes& p) {
  Lanes l;
  for (int q = 0; q < 3; ++q) {
    l.chunk[q] =
        _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(p.b, Load(kShuffles.weave[0][q])),
                                        _mm256_shuffle_epi8(p.g, Load(kShuffles.weave[1][q]))),
                        _mm256_shuffle_epi8(p.r, Load(kShuffles.weave[2][q])));
  }
  return l;
}

VELMORA_AVX2 inline void Store(uint8_t* p, const Group& g, bool stream) {
  for (int q = 0; q < 3; ++q) {
    auto* at = reinterpret_cast<__m256i*>(p + 32 * q);
    if (stream) {
      _mm256_stream_si256(at, g.mem[q]);
    } else {
      _mm256_store_si256(at, g.mem[q]);
    }
  }
}

// The linear part of one table for the 16-bit lanes that hold (x << 8) | c.
VELMORA_AVX2 inline __m256i LinearPart(__m256i shifted, const LinearTable& t) {
  const __m256i high = _mm256_mulhi_epu16(shifted, _mm256_set1_epi16(static_cast<short>(t.m)));
  return _mm256_srli_epi16(_mm256_add_epi16(high, _mm256_set1_epi16(static_cast<short>(t.d))), t.s);
}

// 0xFF for the bytes x whose bit is set in the 256-bit map.
VELMORA_AVX2 inline __m256i MapBit(__m256i x, const Corrections& fix) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fix.bits.data()));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fix.bits.data() + 16));
  // Byte x / 8 of the map: its low four bits pick within a half, bit 7 of x the half.
  const __m256i index = _mm256_and_si256(_mm256_srli_epi16(x, 3), _mm256_set1_epi8(0x0F));
  const __m256i byte =
      _mm256_blendv_epi8(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(lo), index),
                         _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(hi), index), x);
  const __m256i powers = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                          2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i bit = _mm256_shuffle_epi8(powers, _mm256_and_si256(x, _mm256_set1_epi8(7)));
  return _mm256_cmpeq_epi8(_mm256_and_si256(byte, bit), bit);
}

// The 16-bit lanes (x << 8) | c of half h (0: bytes 0-7 of each lane, 1: bytes 8-15).
VELMORA_AVX2 inline __m256i Widen(__m256i plane, uint8_t c, int h) {
  const __m256i low = _mm256_set1_epi8(static_cast<char>(c));
  return h == 0 ? _mm256_unpacklo_epi8(low, plane) : _mm256_unpackhi_epi8(low, plane);
}

// Luma of 32 pixels, in pixel order within each lane as the planes are.
VELMORA_AVX2 inline __m256i LumaOf(const Planes& p) {
  __m256i half[2];
  for (int h = 0; h < 2; ++h) {
    half[h] = _mm256_add_epi16(_mm256_add_epi16(LinearPart(Widen(p.r, kRed.c, h), kRed),
                                                LinearPart(Widen(p.g, kGreen.c, h), kGreen)),
                               LinearPart(Widen(p.b, kBlue.c, h), kBlue));
  }
  __m256i l = _mm256_packus_epi16(half[0], half[1]);
  // Subtracting 0xFF (-1) adds the corrections.
  l = _mm256_sub_epi8(l, MapBit(p.r, kRedFix));
  if (kBlueFix.needed) l = _mm256_sub_epi8(l, MapBit(p.b, kBlueFix));
  return l;
}

VELMORA_AVX2 inline __m256i AtLeast(__m256i x, __m256i t) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(x, t), x);
}
VELMORA_AVX2 inline __m256i AtMost(__m256i x, __m256i t) {
  return _mm256_cmpeq_epi8(_mm256_min_epu8(x, t), x);
}

VELMORA_AVX2 inline uint32_t Bits(__m256i mask) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(mask));
}

// A 256-entry byte table as 16 rows of 16, each in both lanes.
struct Lut {
  __m256i row[16];
};

VELMORA_AVX2 inline Lut LoadLut(const uint8_t* map) {
  Lut t;
  for (int k = 0; k < 16; ++k) {
    t.row[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + 16 * k)));
  }
  return t;
}

// map[x] for each byte: row k is taken for every x of row k or above, so the last one
// taken is x's own row. Bit 7 of x + 128 - 16k, saturated at 0 and 255, tells whether
// x >= 16k.
VELMORA_AVX2 inline __m256i Lookup(const Lut& t, __m256i x) {
  const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
  __m256i out = _mm256_shuffle_epi8(t.row[0], low);
  for (int k = 1; k < 16; ++k) {
    const __m256i reached =
        k < 8 ? _mm256_adds_epu8(x, _mm256_set1_epi8(static_cast<char>(128 - 16 * k)))
              : _mm256_subs_epu8(x, _mm256_set1_epi8(static_cast<char>(16 * k - 128)));
    out = _mm256_blendv_epi8(out, _mm256_shuffle_epi8(t.row[k], low), reached);
  }
  return out;
}

}  // namespace

VELMORA_AVX2 size_t GrayRow(const uint8_t* src, uint8_t* dst, size_t n, uint8_t cut, bool stream) {
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(255 - cut));
  size_t x = 0;
  for (; x + 32 <= n; x += 32) {
    __m256i l = LumaOf(ToPlanes(ToLanes(LoadGroup(src + 3 * x))));
    if (cut != 0) l = _mm256_or_si256(l, AtLeast(l, limit));
    Store(dst + 3 * x, ToMemory(Spread(l)), stream);
  }
  if (stream) _mm_sfence();
  return x;
}

VELMORA_AVX2 size_t WhiteOutRow(const uint8_t* src, uint8_t* dst, size_t n, bool stream) {
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(201));
  size_t x = 0;
  for (; x + 32 <= n; x += 32) {
    Group g = LoadGroup(src + 3 * x);
    const __m256i bright = AtLeast(LumaOf(ToPlanes(ToLanes(g))), limit);
    const Group white = ToMemory(Spread(bright));
    for (int q = 0; q < 3; ++q) g.mem[q] = _mm256_or_si256(g.mem[q], white.mem[q]);
    Store(dst + 3 * x, g, stream);
  }
  if (stream) _mm_sfence();
  return x;
}

// Sixteen gray bytes give 48 bytes of pixels: three byte shuffles of the same register.
VELMORA_AVX2 size_t ExpandGrayRow(const uint8_t* src, uint8_t* dst, size_t n) {
  const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i third =
      _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  const size_t groups = n / 32;
  for (size_t i = 0; i < 2 * groups; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * i));
    auto* out = reinterpret_cast<__m128i*>(dst + 48 * i);
    _mm_storeu_si128(out, _mm_shuffle_epi8(v, first));
    _mm_storeu_si128(out + 1, _mm_shuffle_epi8(v, second));
    _mm_storeu_si128(out + 2, _mm_shuffle_epi8(v, third));
  }
  return groups * 32;
}

VELMORA_AVX2 size_t TakeGrayRow(const uint8_t* src, uint8_t* dst, size_t n, bool& gray) {
  __m256i differ = _mm256_setzero_si256();
  size_t x = 0;
  for (; x + 32 <= n; x += 32) {
    const Planes p = ToPlanes(ToLanes(LoadGroup(src + 3 * x)));
    differ = _mm256_or_si256(
        differ, _mm256_or_si256(_mm256_xor_si256(p.b, p.g), _mm256_xor_si256(p.b, p.r)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), p.b);
  }
  if (!_mm256_testz_si256(differ, differ)) gray = false;
  return x;
}

VELMORA_AVX2 size_t BleachRow(uint8_t* p, size_t n, uint8_t rgMin, uint8_t bMax) {
  const __m256i rg = _mm256_set1_epi8(static_cast<char>(rgMin));
  const __m256i b = _mm256_set1_epi8(static_cast<char>(bMax));
  size_t x = 0;
  for (; x + 32 <= n; x += 32) {
    Group g = LoadGroup(p + 3 * x);
    const Planes planes = ToPlanes(ToLanes(g));
    const __m256i mask = _mm256_and_si256(
        _mm256_and_si256(AtLeast(planes.r, rg), AtLeast(planes.g, rg)), AtMost(planes.b, b));
    if (_mm256_testz_si256(mask, mask)) continue;
    const Group white = ToMemory(Spread(mask));
    for (int q = 0; q < 3; ++q) g.mem[q] = _mm256_or_si256(g.mem[q], white.mem[q]);
    Store(p + 3 * x, g, false);
  }
  return x;
}

VELMORA_AVX2 size_t MapRow(uint8_t* p, size_t n, const uint8_t* maps) {
  const Lut blue = LoadLut(maps), green = LoadLut(maps + 256), red = LoadLut(maps + 512);
  size_t x = 0;
  for (; x + 32 <= n; x += 32) {
    Planes planes = ToPlanes(ToLanes(LoadGroup(p + 3 * x)));
    planes.b = Lookup(blue, planes.b);
    planes.g = Lookup(green, planes.g);
    planes.r = Lookup(red, planes.r);
    Store(p + 3 * x, ToMemory(Weave(planes)), false);
  }
  return x;
}

VELMORA_AVX2 size_t MapBytes(uint8_t* p, size_t bytes, const uint8_t* map) {
  const Lut t = LoadLut(map);
  size_t k = 0;
  for (; k + 32 <= bytes; k += 32) {
    auto* at = reinterpret_cast<__m256i*>(p + k);
    _mm256_store_si256(at, Lookup(t, _mm256_load_si256(at)));
  }
  return k;
}

VELMORA_AVX2 size_t ShiftBytes(uint8_t* p, size_t bytes, int32_t offset) {
  // One of the two is 0: a saturating add, then a saturating subtraction.
  const __m256i up = _mm256_set1_epi8(static_cast<char>(std::max(offset, 0)));
  const __m256i down = _mm256_set1_epi8(static_cast<char>(std::max(-offset, 0)));
  size_t k = 0;
  for (; k + 32 <= bytes; k += 32) {
    auto* at = reinterpret_cast<__m256i*>(p + k);
    _mm256_store_si256(at, _mm256_subs_epu8(_mm256_adds_epu8(_mm256_load_si256(at), up), down));
  }
  return k;
}

VELMORA_AVX2 size_t BrightBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* bright,
                               uint64_t* notWhite) {
  const __m256i above = _mm256_set1_epi8(static_cast<char>(t + 1));  // t is at most 253
  const __m256i ones = _mm256_set1_epi8(-1);
  size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    uint64_t b = 0, nw = 0;
    for (int h = 0; h < 2; ++h) {
      const Group g = LoadGroup(src + 3 * (x + 32 * h));
      const Planes planes = ToPlanes(ToLanes(g));
      b |= uint64_t{Bits(AtLeast(LumaOf(planes), above))} << (32 * h);
      const __m256i white = _mm256_and_si256(_mm256_and_si256(planes.b, planes.g), planes.r);
      nw |= uint64_t{~Bits(_mm256_cmpeq_epi8(white, ones))} << (32 * h);
    }
    bright[x / 64] = b;
    notWhite[x / 64] = nw;
  }
  return x;
}

namespace {

// The 192 bytes of 64 pixels as six registers, register j holding bytes 32j ... 32j + 31.
// Byte i belongs to pixel i / 3, and the pixel is gray when byte i equals byte i + 1 for
// every i % 3 < 2. Register j starts at a byte 2j % 3 into its first pixel.
struct PairMasks {
  // Mask r: 0xFF at the bytes m with (m + r) % 3 < 2, those compared with the next byte.
  alignas(32) uint8_t keep[3][32];
};
constexpr PairMasks MakePairMasks() {
  PairMasks k{};
  for (int r = 0; r < 3; ++r) {
    for (int m = 0; m < 32; ++m) k.keep[r][m] = (m + r) % 3 < 2 ? 0xFF : 0;
  }
  return k;
}
constexpr PairMasks kPairs = MakePairMasks();

// Whether all 64 pixels at p are gray: each byte against the next one, read a byte further
// on. The last register is compared from byte 159, so that nothing past the group is read.
VELMORA_AVX2 inline __m256i NextDiffers(const uint8_t* p) {
  return _mm256_xor_si256(LoadU(p), LoadU(p + 1));
}
VELMORA_AVX2 inline bool AllGray(const uint8_t* p) {
  // Registers from bytes 0, 96 and 159 start at a pixel, from 32 and 128 two bytes into one,
  // from 64 one byte into one.
  const __m256i start =
      _mm256_or_si256(_mm256_or_si256(NextDiffers(p), NextDiffers(p + 96)), NextDiffers(p + 159));
  const __m256i second = _mm256_or_si256(NextDiffers(p + 32), NextDiffers(p + 128));
  const __m256i first = NextDiffers(p + 64);
  const __m256i any =
      _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(start, Load(kPairs.keep[0])),
                                      _mm256_and_si256(second, Load(kPairs.keep[2]))),
                      _mm256_and_si256(first, Load(kPairs.keep[1])));
  return _mm256_testz_si256(any, any);
}

// The lane layout of the 32 pixels at p (as ToLanes gives it) from overlapping loads and
// blends instead of lane permutes.
VELMORA_AVX2 inline Lanes LoadLanes(const uint8_t* p) {
  const __m256i at32 = LoadU(p + 32);
  return {{_mm256_blend_epi32(LoadU(p), at32, 0xF0),
           _mm256_blend_epi32(LoadU(p + 16), LoadU(p + 48), 0xF0),
           _mm256_blend_epi32(at32, LoadU(p + 64), 0xF0)}};
}

// The Luma of gray pixels from their blue plane: v, v + 1 or v - 1. Bit h of byte l of
// a map tells for v = 16h + l (h < 8) and for v = 128 + 16h + l (the map of the upper
// half), so that a byte shuffle by v itself finds the byte (it gives 0 when bit 7 of its
// index is set). The maps are kept in both lanes, as the shuffles read them.
struct GrayMaps {
  alignas(32) uint8_t up[2][32];  // the lower and the upper half
  alignas(32) uint8_t down[2][32];
  alignas(32) uint8_t powers[32];  // 1 << (k % 8) at byte k of each lane
  alignas(32) uint8_t high[32];    // 0x80
  alignas(32) uint8_t low3[32];    // 7
};
constexpr GrayMaps MakeGrayMaps() {
  GrayMaps m{};
  for (int v = 0; v < 256; ++v) {
    const bool up = (kGrayFix.up.bits[static_cast<size_t>(v / 8)] >> (v % 8)) & 1;
    const bool down = (kGrayFix.down.bits[static_cast<size_t>(v / 8)] >> (v % 8)) & 1;
    const int half = v / 128, h = (v / 16) % 8, l = v % 16;
    for (int lane = 0; lane < 2; ++lane) {
      if (up) m.up[half][16 * lane + l] |= static_cast<uint8_t>(1 << h);
      if (down) m.down[half][16 * lane + l] |= static_cast<uint8_t>(1 << h);
    }
  }
  for (int k = 0; k < 32; ++k) {
    m.powers[k] = static_cast<uint8_t>(1 << (k % 8));
    m.high[k] = 0x80;
    m.low3[k] = 7;
  }
  return m;
}
constexpr GrayMaps kGrayMaps = MakeGrayMaps();

struct GrayLut {
  __m256i upLo, upHi, downLo, downHi, powers, high, low3;
};

VELMORA_AVX2 inline GrayLut LoadGrayLut() {
  GrayLut m{Load(kGrayMaps.up[0]),   Load(kGrayMaps.up[1]),  Load(kGrayMaps.down[0]),
            Load(kGrayMaps.down[1]), Load(kGrayMaps.powers), Load(kGrayMaps.high),
            Load(kGrayMaps.low3)};
#if defined(__GNUC__)
  // Empty statements that keep the compiler from building the two constants anew inside
  // the loop (from an immediate, in three instructions) instead of keeping them.
  asm("" : "+x"(m.high));
  asm("" : "+x"(m.low3));
#endif
  return m;
}

VELMORA_AVX2 inline __m256i GrayLuma(const GrayLut& m, __m256i v) {
  const __m256i upper = _mm256_xor_si256(v, m.high);  // bit 7 set below 128
  const __m256i bit =
      _mm256_shuffle_epi8(m.powers, _mm256_and_si256(_mm256_srli_epi16(v, 4), m.low3));
  const __m256i up =
      _mm256_or_si256(_mm256_shuffle_epi8(m.upLo, v), _mm256_shuffle_epi8(m.upHi, upper));
  const __m256i down =
      _mm256_or_si256(_mm256_shuffle_epi8(m.downLo, v), _mm256_shuffle_epi8(m.downHi, upper));
  // Subtracting 0xFF (-1) adds 1, adding it takes 1 away.
  return _mm256_add_epi8(_mm256_sub_epi8(v, _mm256_cmpeq_epi8(_mm256_and_si256(up, bit), bit)),
                         _mm256_cmpeq_epi8(_mm256_and_si256(down, bit), bit));
}

// Fetches the three cache lines of the group 8 KiB after the one at p: the rows of a window
// filter are classified one after the other, between the fills of a row of windows, and the
// processor's own fetching does not run far enough ahead to have the next pixels on hand
// (near a row's end, this fetches the start of the next row). A fetch never faults, past the
// end of the pixels either.
VELMORA_AVX2 inline void FetchAhead(const uint8_t* p) {
  constexpr int kAhead = 8192;
  for (int line = 0; line < 3; ++line) {
    _mm_prefetch(reinterpret_cast<const char*>(p + kAhead + 64 * line), _MM_HINT_T0);
  }
}

// Whether no byte of the 64 pixels at p lies below light.
VELMORA_AVX2 inline bool AllLight(const uint8_t* p, __m256i light) {
  __m256i least = LoadU(p);
  for (int k = 1; k < 6; ++k) least = _mm256_min_epu8(least, LoadU(p + 32 * k));
  // light - least saturates to 0 in every byte at or above light.
  const __m256i below = _mm256_subs_epu8(light, least);
  return _mm256_testz_si256(below, below);
}

}  // namespace

VELMORA_AVX2 size_t DarkBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* dark, uint8_t* luma,
                             int lightFrom) {
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(t));
  const bool skipLight = lightFrom <= 255;
  const __m256i light = _mm256_set1_epi8(static_cast<char>(skipLight ? lightFrom : 0));
  const GrayLut grayLut = LoadGrayLut();
  size_t x = 0;
  while (x + 64 <= n) {
    // Gray groups (the window filters mostly see gray pages) take their Luma from one
    // plane and two bit maps instead of the three weighted planes, in a loop of their own
    // that keeps the maps in registers; light or not, since the test for light groups
    // costs more in mispredicted branches than that Luma.
    for (; x + 64 <= n; x += 64) {
      const uint8_t* p = src + 3 * x;
      FetchAhead(p);
      if (!AllGray(p)) break;
      uint64_t d = 0;
      for (int h = 0; h < 2; ++h) {
        const __m256i l = GrayLuma(grayLut, Plane(LoadLanes(p + 96 * h), 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + x + 32 * h), l);
        d |= uint64_t{~Bits(AtLeast(l, limit))} << (32 * h);
      }
      dark[x / 64] = d;
    }
    if (x + 64 > n) break;
    // A group that is not gray (fetched ahead already).
    const uint8_t* p = src + 3 * x;
    uint64_t d = 0;
    if (!skipLight || !AllLight(p, light)) {
      for (int h = 0; h < 2; ++h) {
        const __m256i l = LumaOf(ToPlanes(LoadLanes(p + 96 * h)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + x + 32 * h), l);
        d |= uint64_t{~Bits(AtLeast(l, limit))} << (32 * h);
      }
    }
    dark[x / 64] = d;
    x += 64;
  }
  return x;
}

VELMORA_AVX2 void CombineRows(uint64_t* out, const uint64_t* const* rows, size_t count,
                              size_t words, bool any) {
  size_t q = 0;
  for (; q + 4 <= words; q += 4) {
    __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[0] + q));
    for (size_t r = 1; r < count; ++r) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + q));
      acc = any ? _mm256_or_si256(acc, v) : _mm256_and_si256(acc, v);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + q), acc);
  }
  for (; q < words; ++q) {
    uint64_t acc = rows[0][q];
    for (size_t r = 1; r < count; ++r) acc = any ? acc | rows[r][q] : acc & rows[r][q];
    out[q] = acc;
  }
}

namespace {

// One doubling step of WindowBits: every bit combined with the one shift bits on, read from
// the word itself and the next (0 past the row). In increasing order, so each step still
// reads the pass's old next words.
VELMORA_AVX2 void WindowPass(uint64_t* row, size_t words, int shift, bool any) {
  const __m128i right = _mm_cvtsi32_si128(shift), left = _mm_cvtsi32_si128(64 - shift);
  size_t q = 0;
  for (; q + 5 <= words; q += 4) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + q));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + q + 1));
    const __m256i moved = _mm256_or_si256(_mm256_srl_epi64(x, right), _mm256_sll_epi64(next, left));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + q),
                        any ? _mm256_or_si256(x, moved) : _mm256_and_si256(x, moved));
  }
  for (; q < words; ++q) {
    const uint64_t next = q + 1 < words ? row[q + 1] << (64 - shift) : 0;
    const uint64_t moved = (row[q] >> shift) | next;
    row[q] = any ? row[q] | moved : row[q] & moved;
  }
}

}  // namespace

VELMORA_AVX2 void WindowBits(uint64_t* row, size_t words, int k, bool any) {
  int span = 1;
  while (2 * span <= k) {
    WindowPass(row, words, span, any);
    span *= 2;
  }
  if (k > span) WindowPass(row, words, k - span, any);
}

VELMORA_AVX2 void ShuffleBlocks(const uint8_t* src, uint8_t* dst, const ShuffleBlock* blocks,
                                size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const ShuffleBlock& b = blocks[k];
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b.srcByte));
    const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(b.index));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + b.dstByte), _mm_shuffle_epi8(in, index));
  }
}

namespace {

// The ring sums of windows k ... k + 15 of a row of origins, whose top-left pixels are the
// Luma bytes top, mid and bottom point at, as pairs: with the page's middle pixel as the
// left side, then without a left side (for a window whose left side is the fill before).
VELMORA_AVX2 inline __m256i Widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
VELMORA_AVX2 inline void RingSums16(const uint8_t* top, const uint8_t* mid, const uint8_t* bottom,
                                    uint16_t* pairs) {
  const __m256i corners = _mm256_add_epi16(_mm256_add_epi16(Widen(top), Widen(bottom)),
                                           _mm256_add_epi16(Widen(top + 2), Widen(bottom + 2)));
  const __m256i others = _mm256_add_epi16(
      _mm256_add_epi16(corners, corners),
      _mm256_add_epi16(_mm256_add_epi16(Widen(top + 1), Widen(bottom + 1)), Widen(mid + 2)));
  const __m256i withPage = _mm256_add_epi16(others, Widen(mid));
  // Each 128-bit lane pairs up its own windows: the low unpack holds windows 0-3 and 8-11,
  // the high one 4-7 and 12-15.
  const __m256i low = _mm256_unpacklo_epi16(withPage, others);
  const __m256i high = _mm256_unpackhi_epi16(withPage, others);
  _mm256_store_si256(reinterpret_cast<__m256i*>(pairs), _mm256_permute2x128_si256(low, high, 0x20));
  _mm256_store_si256(reinterpret_cast<__m256i*>(pairs + 16),
                     _mm256_permute2x128_si256(low, high, 0x31));
}

// The fills of one row of origins, a word at a time: as the portable form, window after
// window, each waiting for the Luma of the fill before, with a word's fills worked out on
// the assumption that they are dark. Here a word's ring sums come from vector additions,
// both with and without the page's left side, so that the left side is chosen by an index
// instead of a branch, and the chain from one fill to the next is one AND and one load.
class FillWalk {
 public:
  FillWalk(const Fill3Rows& rows, uint8_t t)
      : top_(rows.top), mid_(rows.mid), bottom_(rows.bottom), pixels_(rows.pixels), t_(t) {}

  // Starts word q, whose windows the scan visits where rest says and whose page columns
  // are dark in all three rows where pageDark says.
  // Returns false for a word without candidates, which then needs no Finish.
  VELMORA_AVX2_BMI bool Start(size_t q, uint64_t rest, uint64_t pageDark) {
    rest_ = rest;
    pageDark_ = pageDark;
    base_ = 64 * q;
    // Window k of the word fills pixel k + 1 of the word.
    wordPixels_ = pixels_ + 3 * base_ + 3;
    wordMid_ = mid_ + base_ + 1;
    if (rest == 0) {
      carry_ = 0;
      fills_ = follows_ = pending_ = light_ = 0;
      return false;
    }
    // Read before the word's fills: window k's middle pixel k + 2 is filled only after the
    // window, and its page pixel k is used only when window k - 1 did not fill.
    for (size_t g = 0; g < 64; g += 16) {
      RingSums16(top_ + base_ + g, mid_ + base_ + g, bottom_ + base_ + g, pairs_ + 2 * g);
    }
    const uint64_t seeds =
        rest & (carry_ != 0 ? (pageDark & ~uint64_t{1}) | uint64_t{lv_ < t_} : pageDark);
    fills_ = bitrows::SeedsToStretchEnds(rest, seeds);
    follows_ = fills_ << 1 | carry_;
    pending_ = fills_;
    light_ = 0;
    return true;
  }

  bool Pending() const { return pending_ != 0; }

  // The next fill of the word.
  VELMORA_AVX2_BMI void Step(const uint8_t* lumaOf, const uint16_t* grayOf) {
    const auto k = static_cast<unsigned>(std::countr_zero(pending_));
    pending_ &= pending_ - 1;
    const auto before = static_cast<uint32_t>((follows_ >> k) & 1);
    const uint32_t sides = pairs_[2 * k + before];
    const uint32_t left = lv_ & (0U - before);
    // The row of the table is found beforehand; the empty statement keeps the compiler from
    // adding the sides to the index instead, which would put an addition in the chain.
    const uint8_t* lumaRow = lumaOf + sides;
#if defined(__GNUC__)
    asm("" : "+r"(lumaRow));
#endif
    lv_ = lumaRow[left];
    const uint16_t gray = grayOf[sides + left];
    uint8_t* p = wordPixels_ + 3 * k;
    std::memcpy(p, &gray, 2);
    p[2] = static_cast<uint8_t>(gray);
    wordMid_[k] = static_cast<uint8_t>(lv_);
    if (lv_ >= t_) [[unlikely]] {
      // The next window's left side is this light fill: it does not fill, and the windows
      // after it start afresh from the page (in the next word, carry and lv tell).
      light_ |= uint64_t{1} << k;
      fills_ = bitrows::FillsAfterLight(fills_, static_cast<int>(k), rest_, pageDark_, pending_);
      follows_ = fills_ << 1 | carry_;
    }
  }

  // Ends the word: a fill at j sets the middle row's dark bit j + 1 to its own darkness. The
  // words are written whether they change or not, which costs less than the branches.
  VELMORA_AVX2_BMI void Finish(uint64_t* midDark) {
    const size_t q = base_ / 64;
    const uint64_t darkBits = fills_ & ~light_;
    carry_ = fills_ >> 63;
    midDark[q] = (midDark[q] & ~(fills_ << 1)) | darkBits << 1;
    midDark[q + 1] = (midDark[q + 1] & ~carry_) | darkBits >> 63;
  }

 private:
  const uint8_t* top_;
  uint8_t* mid_;
  const uint8_t* bottom_;
  uint8_t* pixels_;
  uint8_t t_;
  uint32_t lv_ = 0;     // the last fill's Luma
  uint64_t carry_ = 0;  // 1 when the window just before the word filled
  size_t base_ = 0;
  uint8_t* wordPixels_ = nullptr;
  uint8_t* wordMid_ = nullptr;
  uint64_t rest_ = 0, pageDark_ = 0, fills_ = 0, follows_ = 0, pending_ = 0;
  uint64_t light_ = 0;  // the fills that are not dark
  alignas(32) uint16_t pairs_[128]{};
};

// The bit words of the words of a row of origins, one after the other, from the dark bits of
// its three rows: rest (the window's top, bottom and right sides dark, and an origin) and the
// page's columns dark in all three rows. Each word's columns are read with the word before;
// the one bit of them a fill before may have changed since, the first, is looked at only
// when that fill was not there.
struct WordBits {
  uint64_t rest, pageDark;
};
class RowBits {
 public:
  // The row's pointers are read where they are each time (the fills' byte stores could
  // change them as far as the compiler knows), which keeps them out of the registers the
  // fills need.
  RowBits(const Fill3Pair::Row& row, const uint64_t* const& origins)
      : row_(row), origins_(origins) {}

  // Word q, after word q - 1 (the first call: q = 0, read only then: the second row's top
  // row is the first row's middle row, which its fills change).
  WordBits Of(size_t q) {
    if (q == 0) {
      sides_ = row_.darkTop[0] & row_.darkBottom[0];
      column_ = sides_ & row_.darkMid[0];
    }
    const uint64_t sides = sides_, column = column_;
    sides_ = row_.darkTop[q + 1] & row_.darkBottom[q + 1];
    column_ = sides_ & row_.darkMid[q + 1];
    const uint64_t topBottom = sides & (sides >> 1 | sides_ << 63) & (sides >> 2 | sides_ << 62);
    return {topBottom & (column >> 2 | column_ << 62) & origins_[q], column};
  }

 private:
  const Fill3Pair::Row& row_;
  const uint64_t* const& origins_;
  uint64_t sides_ = 0, column_ = 0;  // of the next word
};

// Starts word q of a walk with its bits.
VELMORA_AVX2_BMI inline bool StartWord(FillWalk& walk, RowBits& bits, size_t q) {
  const WordBits b = bits.Of(q);
  return walk.Start(q, b.rest, b.pageDark);
}

}  // namespace

VELMORA_AVX2_BMI void FillRow3(const Fill3Rows& rows, const Fill3Bits& bits, uint8_t t) {
  FillWalk walk(rows, t);
  // The last word only pads the row: no origin lies in it.
  for (size_t q = 0; q + 1 < bits.words; ++q) {
    if (!walk.Start(q, bits.rest[q], bits.colOk[q])) continue;
    while (walk.Pending()) walk.Step(rows.lumaOf, rows.grayOf);
    walk.Finish(bits.midDark);
  }
}

VELMORA_AVX2_BMI void FillRowPair3(const Fill3Pair& pair, uint8_t t) {
  FillWalk first(pair.first.rows, t), second(pair.second.rows, t);
  const uint8_t* const lumaOf = pair.first.rows.lumaOf;
  const uint16_t* const grayOf = pair.first.rows.grayOf;
  const size_t words = pair.words - 1;  // the last word only pads the row
  // The second row's word q - 2 goes with the first row's word q: its bits and ring sums
  // read the first row's fills up to column 64 (q - 1) + 1, which the first row's words
  // up to q - 1 made, and it writes the middle row of the second row, which the first reads
  // as its bottom row, only up to column 64 (q - 1). The two chains of fills then run side
  // by side. (Words start by plain calls, not closures: a closure holding the walks would
  // keep them in memory, and the chain's last Luma with them.)
  RowBits bitsFirst(pair.first, pair.origins), bitsSecond(pair.second, pair.origins);
  // The first row's first two words alone.
  for (size_t q = 0; q < 2 && q < words; ++q) {
    if (!StartWord(first, bitsFirst, q)) continue;
    while (first.Pending()) first.Step(lumaOf, grayOf);
    first.Finish(pair.first.darkMid);
  }
  for (size_t q = 2; q < words; ++q) {
    const bool one = StartWord(first, bitsFirst, q), two = StartWord(second, bitsSecond, q - 2);
    while (first.Pending() && second.Pending()) {
      first.Step(lumaOf, grayOf);
      second.Step(lumaOf, grayOf);
    }
    if (one) {
      while (first.Pending()) first.Step(lumaOf, grayOf);
      first.Finish(pair.first.darkMid);
    }
    if (two) {
      while (second.Pending()) second.Step(lumaOf, grayOf);
      second.Finish(pair.second.darkMid);
    }
  }
  // The second row's last two words alone.
  for (size_t q = words < 2 ? 0 : words - 2; q < words; ++q) {
    if (!StartWord(second, bitsSecond, q)) continue;
    while (second.Pending()) second.Step(lumaOf, grayOf);
    second.Finish(pair.second.darkMid);
  }
}

}  // namespace velmora::pixelrows::avx2

#else  // not x86-64: the processor check never chooses these.

namespace velmora::pixelrows::avx2 {
size_t GrayRow(const uint8_t*, uint8_t*, size_t, uint8_t, bool) { return 0; }
size_t WhiteOutRow(const uint8_t*, uint8_t*, size_t, bool) { return 0; }
size_t BleachRow(uint8_t*, size_t, uint8_t, uint8_t) { return 0; }
size_t ExpandGrayRow(const uint8_t*, uint8_t*, size_t) { return 0; }
size_t TakeGrayRow(const uint8_t*, uint8_t*, size_t, bool&) { return 0; }
size_t MapRow(uint8_t*, size_t, const uint8_t*) { return 0; }
size_t MapBytes(uint8_t*, size_t, const uint8_t*) { return 0; }
size_t ShiftBytes(uint8_t*, size_t, int32_t) { return 0; }
size_t BrightBits(const uint8_t*, size_t, uint8_t, uint64_t*, uint64_t*) { return 0; }
size_t DarkBits(const uint8_t*, size_t, uint8_t, uint64_t*, uint8_t*, int) { return 0; }
void CombineRows(uint64_t*, const uint64_t* const*, size_t, size_t, bool) {}
void WindowBits(uint64_t*, size_t, int, bool) {}
void ShuffleBlocks(const uint8_t*, uint8_t*, const ShuffleBlock*, size_t) {}
void FillRow3(const Fill3Rows&, const Fill3Bits&, uint8_t) {}
void FillRowPair3(const Fill3Pair&, uint8_t) {}
}  // namespace velmora::pixelrows::avx2

#endif
