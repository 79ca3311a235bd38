#include "kernel/PixelRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "kernel/BitRows.h"
#include "kernel/CalcTable.h"
#include "kernel/PixelRowsAvx2.h"
#include "kernel/PixelRowsVbmi.h"

namespace velmora::pixelrows {

namespace {

constexpr uint8_t kWhiteOutLuma = 200;

void SetWhite(uint8_t* p) { p[0] = p[1] = p[2] = 255; }

void GrayPortable(const uint8_t* src, uint8_t* dst, size_t n, uint8_t cut) {
  for (size_t x = 0; x < n; ++x, src += 3, dst += 3) {
    const int l = Luma(src);
    dst[0] = dst[1] = dst[2] = l + cut >= 255 ? 255 : static_cast<uint8_t>(l);
  }
}

void WhiteOutPortable(const uint8_t* src, uint8_t* dst, size_t n) {
  for (size_t x = 0; x < n; ++x, src += 3, dst += 3) {
    if (Luma(src) > kWhiteOutLuma) {
      SetWhite(dst);
    } else if (src != dst) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
  }
}

void BleachPortable(uint8_t* p, size_t n, uint8_t rgMin, uint8_t bMax) {
  for (size_t x = 0; x < n; ++x, p += 3) {
    if (p[2] >= rgMin && p[1] >= rgMin && p[0] <= bMax) SetWhite(p);
  }
}

void ExpandGrayPortable(const uint8_t* src, uint8_t* dst, size_t n) {
  if (n == 0) return;
  // One four-byte store a pixel, whose fourth byte the next pixel's store rewrites.
  size_t x = 0;
  for (; x + 1 < n; ++x) {
    const uint32_t v = src[x] * 0x01010101u;
    std::memcpy(dst + 3 * x, &v, 4);
  }
  dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
}

void MapRowPortable(uint8_t* p, size_t n, const uint8_t* maps) {
  for (size_t x = 0; x < n; ++x, p += 3) {
    p[0] = maps[p[0]];
    p[1] = maps[256 + p[1]];
    p[2] = maps[512 + p[2]];
  }
}

void MapBytesPortable(uint8_t* p, size_t bytes, const uint8_t* map) {
  for (size_t k = 0; k < bytes; ++k) p[k] = map[p[k]];
}

// offset lies in -255 ... 255.
void ShiftBytesPortable(uint8_t* p, size_t bytes, int32_t offset) {
  for (size_t k = 0; k < bytes; ++k) p[k] = static_cast<uint8_t>(std::clamp(p[k] + offset, 0, 255));
}

// Bits for pixels [0, n) of src into words starting at bits[0]; the caller's words hold
// whole groups of 64, so this writes (n + 63) / 64 words.
template <typename Test>
void BitsPortable(const uint8_t* src, size_t n, uint64_t* bits, Test test) {
  for (size_t w = 0; w * 64 < n; ++w) {
    uint64_t word = 0;
    const size_t end = std::min<size_t>(64, n - w * 64);
    for (size_t b = 0; b < end; ++b, src += 3) word |= static_cast<uint64_t>(test(src)) << b;
    bits[w] = word;
  }
}

bool IsWhite(const uint8_t* p) { return (p[0] & p[1] & p[2]) == 255; }

}  // namespace

Isa DetectIsa() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi")) {
    return Isa::Avx512Vbmi;
  }
  // The AVX2 forms use BMI1 and BMI2 in their bit walks, which every processor with AVX2
  // known so far has as well.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2")) {
    return Isa::Avx2;
  }
#endif
  return Isa::Portable;
}

const char* IsaName(Isa isa) {
  switch (isa) {
    case Isa::Avx2:
      return "avx2";
    case Isa::Avx512Vbmi:
      return "avx512";
    case Isa::Portable:
      break;
  }
  return "portable";
}

std::optional<Isa> ParseIsa(std::string_view name) {
  for (Isa isa : {Isa::Portable, Isa::Avx2, Isa::Avx512Vbmi}) {
    if (name == IsaName(isa)) return isa;
  }
  return std::nullopt;
}

std::vector<Isa> RunnableIsas() {
  std::vector<Isa> forms;
  for (Isa isa : {Isa::Portable, Isa::Avx2, Isa::Avx512Vbmi}) {
    if (isa <= DetectIsa()) forms.push_back(isa);
  }
  return forms;
}

namespace {

Isa Lower(Isa a, Isa b) { return a < b ? a : b; }

// The processor's form lowered by VELMORA_ISA, found once.
Isa ChosenIsa() {
  static const Isa chosen = [] {
    const char* env = std::getenv("VELMORA_ISA");
    const std::optional<Isa> asked = env != nullptr ? ParseIsa(env) : std::nullopt;
    return asked ? Lower(*asked, DetectIsa()) : DetectIsa();
  }();
  return chosen;
}

// A ScopedIsa's form, or -1.
std::atomic<int> scopedIsa{-1};

}  // namespace

Isa ActiveIsa() {
  const int scoped = scopedIsa.load(std::memory_order_relaxed);
  return scoped >= 0 ? Lower(static_cast<Isa>(scoped), DetectIsa()) : ChosenIsa();
}

ScopedIsa::ScopedIsa(Isa isa) : previous_(scopedIsa.exchange(static_cast<int>(isa))) {}

ScopedIsa::~ScopedIsa() { scopedIsa.store(previous_); }

// The vector forms handle whole groups of 64 pixels (or bytes) and return how many they
// did; the portable forms do the rest. Writing routines first bring the destination to a
// 64-byte boundary with the portable form, so that no vector store splits a cache line.

namespace {

// Pixels before dst reaches a 64-byte boundary: p with 3p = -dst (mod 64); 43 is the
// inverse of 3 modulo 64.
size_t HeadPixels(const uint8_t* dst, size_t n) {
  const size_t bytes = (64 - reinterpret_cast<uintptr_t>(dst) % 64) % 64;
  return std::min(n, bytes * 43 % 64);
}

size_t HeadBytes(const uint8_t* p, size_t n) {
  return std::min(n, (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64);
}

// Outputs this large bypass the cache: they would leave it long before being read again.
constexpr size_t kStreamBytes = size_t{4} << 20;

bool Stream(const uint8_t* src, const uint8_t* dst, size_t n) {
  return src != dst && 3 * n >= kStreamBytes;
}

}  // namespace

void GrayRow(Isa isa, const uint8_t* src, uint8_t* dst, size_t n, uint8_t cut) {
  size_t done = 0;
  if (isa == Isa::Avx512Vbmi) {
    done = HeadPixels(dst, n);
    GrayPortable(src, dst, done, cut);
    done += vbmi::GrayRow(src + 3 * done, dst + 3 * done, n - done, cut, Stream(src, dst, n));
  } else if (isa == Isa::Avx2) {
    done = HeadPixels(dst, n);
    GrayPortable(src, dst, done, cut);
    done += avx2::GrayRow(src + 3 * done, dst + 3 * done, n - done, cut, Stream(src, dst, n));
  }
  GrayPortable(src + 3 * done, dst + 3 * done, n - done, cut);
}

void WhiteOutRow(Isa isa, const uint8_t* src, uint8_t* dst, size_t n) {
  size_t done = 0;
  if (isa == Isa::Avx512Vbmi) {
    done = HeadPixels(dst, n);
    WhiteOutPortable(src, dst, done);
    done += vbmi::WhiteOutRow(src + 3 * done, dst + 3 * done, n - done, Stream(src, dst, n));
  } else if (isa == Isa::Avx2) {
    done = HeadPixels(dst, n);
    WhiteOutPortable(src, dst, done);
    done += avx2::WhiteOutRow(src + 3 * done, dst + 3 * done, n - done, Stream(src, dst, n));
  }
  WhiteOutPortable(src + 3 * done, dst + 3 * done, n - done);
}

void ExpandGrayRow(Isa isa, const uint8_t* src, uint8_t* dst, size_t n) {
  // AVX-512 adds nothing here: the stores bound the work.
  const size_t done = isa >= Isa::Avx2 ? avx2::ExpandGrayRow(src, dst, n) : 0;
  ExpandGrayPortable(src + done, dst + 3 * done, n - done);
}

bool TakeGrayRow(Isa isa, const uint8_t* src, uint8_t* dst, size_t n) {
  bool gray = true;
  // AVX-512 adds nothing here either.
  const size_t done = isa >= Isa::Avx2 ? avx2::TakeGrayRow(src, dst, n, gray) : 0;
  uint8_t differ = 0;
  for (size_t x = done; x < n; ++x) {
    const uint8_t* p = src + 3 * x;
    differ |= static_cast<uint8_t>((p[0] ^ p[1]) | (p[0] ^ p[2]));
    dst[x] = p[0];
  }
  return gray && differ == 0;
}

void BleachRow(Isa isa, uint8_t* p, size_t n, uint8_t rgMin, uint8_t bMax) {
  size_t done = 0;
  if (isa == Isa::Avx512Vbmi) {
    done = HeadPixels(p, n);
    BleachPortable(p, done, rgMin, bMax);
    done += vbmi::BleachRow(p + 3 * done, n - done, rgMin, bMax);
  } else if (isa == Isa::Avx2) {
    done = HeadPixels(p, n);
    BleachPortable(p, done, rgMin, bMax);
    done += avx2::BleachRow(p + 3 * done, n - done, rgMin, bMax);
  }
  BleachPortable(p + 3 * done, n - done, rgMin, bMax);
}

void MapRow(Isa isa, uint8_t* p, size_t n, const uint8_t* maps) {
  size_t done = 0;
  if (isa == Isa::Avx512Vbmi) {
    done = HeadPixels(p, n);
    MapRowPortable(p, done, maps);
    done += vbmi::MapRow(p + 3 * done, n - done, maps);
  } else if (isa == Isa::Avx2) {
    done = HeadPixels(p, n);
    MapRowPortable(p, done, maps);
    done += avx2::MapRow(p + 3 * done, n - done, maps);
  }
  MapRowPortable(p + 3 * done, n - done, maps);
}

void MapBytes(Isa isa, uint8_t* p, size_t n, const uint8_t* map) {
  const size_t bytes = 3 * n;
  size_t done = 0;
  if (isa == Isa::Avx512Vbmi) {
    done = HeadBytes(p, bytes);
    MapBytesPortable(p, done, map);
    done += vbmi::MapBytes(p + done, bytes - done, map);
  } else if (isa == Isa::Avx2) {
    done = HeadBytes(p, bytes);
    MapBytesPortable(p, done, map);
    done += avx2::MapBytes(p + done, bytes - done, map);
  }
  MapBytesPortable(p + done, bytes - done, map);
}

void ShiftBytes(Isa isa, uint8_t* p, size_t n, int32_t offset) {
  // Beyond a byte's range every offset has the effect of -255 or 255.
  offset = std::clamp(offset, -255, 255);
  const size_t bytes = 3 * n;
  size_t done = 0;
  // Saturating adds are as fast in 32 bytes as in 64: the pass waits on memory. So the AVX2
  // form serves AVX-512 processors too.
  if (isa != Isa::Portable) {
    done = HeadBytes(p, bytes);
    ShiftBytesPortable(p, done, offset);
    done += avx2::ShiftBytes(p + done, bytes - done, offset);
  }
  ShiftBytesPortable(p + done, bytes - done, offset);
}

namespace {

// The vector forms do whole groups of 64 pixels. The last, partial group goes through
// them too, copied into a group of its own: the portable form would take longer on those
// few pixels than the vector form on all the others of a row.
constexpr size_t kGroup = 64;

struct TailGroup {
  uint8_t pixels[3 * kGroup] = {};
  uint64_t bits[2] = {};
  uint8_t luma[kGroup] = {};
};

}  // namespace

void BrightBits(Isa isa, const uint8_t* src, size_t n, uint8_t t, uint64_t* bright,
                uint64_t* notWhite) {
  const auto vector = [isa, t](const uint8_t* s, size_t count, uint64_t* b, uint64_t* nw) {
    return isa == Isa::Avx512Vbmi ? vbmi::BrightBits(s, count, t, b, nw)
           : isa == Isa::Avx2     ? avx2::BrightBits(s, count, t, b, nw)
                                  : size_t{0};
  };
  size_t done = vector(src, n, bright, notWhite);
  if (isa != Isa::Portable && done < n) {
    TailGroup g;
    const size_t rest = n - done;
    std::memcpy(g.pixels, src + 3 * done, 3 * rest);
    vector(g.pixels, kGroup, &g.bits[0], &g.bits[1]);
    const uint64_t valid = bitrows::LowBits(static_cast<int>(rest));
    bright[done / 64] = g.bits[0] & valid;
    notWhite[done / 64] = g.bits[1] & valid;
    done = n;
  }
  // Both rows of bits in one pass over the pixels.
  const uint8_t* p = src + 3 * done;
  for (size_t x = done; x < n; x += 64) {
    uint64_t b = 0, nw = 0;
    const size_t end = std::min<size_t>(64, n - x);
    for (size_t k = 0; k < end; ++k, p += 3) {
      b |= static_cast<uint64_t>(Luma(p) > t) << k;
      nw |= static_cast<uint64_t>(!IsWhite(p)) << k;
    }
    bright[x / 64] = b;
    notWhite[x / 64] = nw;
  }
}

namespace {

// Entry t: the smallest byte m whose gray (m, m, m) has a Luma of t or more, 256 for none.
// Luma grows with each of the three bytes, so a pixel whose bytes are all m or more is not
// darker than that gray.
constexpr std::array<int, 256> MakeLightFrom() {
  std::array<int, 256> from{};
  for (int t = 0; t < 256; ++t) {
    int m = 0;
    while (m < 256 && LumaTableR[static_cast<size_t>(m)] + LumaTableG[static_cast<size_t>(m)] +
                              LumaTableB[static_cast<size_t>(m)] <
                          t) {
      ++m;
    }
    from[static_cast<size_t>(t)] = m;
  }
  return from;
}
constexpr std::array<int, 256> kLightFrom = MakeLightFrom();

// lightFrom: as the vector forms take it; 256 computes every Luma.
void DarkBitsFrom(Isa isa, const uint8_t* src, size_t n, uint8_t t, uint64_t* dark, uint8_t* luma,
                  int lightFrom) {
  const auto vector = [isa, t, lightFrom](const uint8_t* s, size_t count, uint64_t* d, uint8_t* l) {
    return isa == Isa::Avx512Vbmi ? vbmi::DarkBits(s, count, t, d, l, lightFrom)
           : isa == Isa::Avx2     ? avx2::DarkBits(s, count, t, d, l, lightFrom)
                                  : size_t{0};
  };
  size_t done = vector(src, n, dark, luma);
  if (isa != Isa::Portable && done < n && n >= kGroup) {
    // The last 64 pixels of the row as a group of their own, overlapping the one before:
    // their Luma is the same in both, and the word keeps the bits of the pixels after done.
    uint64_t last = 0;
    vector(src + 3 * (n - kGroup), kGroup, &last, luma + n - kGroup);
    dark[done / 64] = last >> (kGroup - (n - done));
    done = n;
  }
  if (isa != Isa::Portable && done < n) {
    TailGroup g;
    const size_t rest = n - done;
    std::memcpy(g.pixels, src + 3 * done, 3 * rest);
    vector(g.pixels, kGroup, &g.bits[0], g.luma);
    dark[done / 64] = g.bits[0] & bitrows::LowBits(static_cast<int>(rest));
    std::memcpy(luma + done, g.luma, rest);
    done = n;
  }
  for (size_t x = done; x < n; ++x) luma[x] = Luma(src + 3 * x);
  BitsPortable(src + 3 * done, n - done, dark + done / 64,
               [src, luma, t](const uint8_t* p) { return luma[(p - src) / 3] < t; });
}

}  // namespace

void DarkBits(Isa isa, const uint8_t* src, size_t n, uint8_t t, uint64_t* dark, uint8_t* luma) {
  DarkBitsFrom(isa, src, n, t, dark, luma, 256);
}

void DarkBitsSparse(Isa isa, const uint8_t* src, size_t n, uint8_t t, uint64_t* dark,
                    uint8_t* luma) {
  DarkBitsFrom(isa, src, n, t, dark, luma, kLightFrom[t]);
}

void CombineRows(Isa isa, uint64_t* out, const uint64_t* const* rows, size_t count, size_t words,
                 bool any) {
  if (isa == Isa::Avx512Vbmi) {
    vbmi::CombineRows(out, rows, count, words, any);
    return;
  }
  if (isa == Isa::Avx2) {
    avx2::CombineRows(out, rows, count, words, any);
    return;
  }
  std::copy(rows[0], rows[0] + words, out);
  for (size_t r = 1; r < count; ++r) {
    const uint64_t* row = rows[r];
    if (any) {
      for (size_t q = 0; q < words; ++q) out[q] |= row[q];
    } else {
      for (size_t q = 0; q < words; ++q) out[q] &= row[q];
    }
  }
}

void WindowBits(Isa isa, uint64_t* row, size_t words, int k, bool any) {
  if (isa == Isa::Avx512Vbmi) {
    vbmi::WindowBits(row, words, k, any);
  } else if (isa == Isa::Avx2) {
    avx2::WindowBits(row, words, k, any);
  } else {
    bitrows::Window(row, row, words, k, any);
  }
}

bool RingRows(Isa isa, uint64_t* out, const uint64_t* top, const uint64_t* bottom, size_t words,
              int k) {
  for (size_t q = 0; q < words; ++q) out[q] = top[q] & bottom[q];
  WindowBits(isa, out, words, k, false);
  bool any = false;
  for (size_t q = 0; q < words; ++q) any |= out[q] != 0;
  return any;
}

bool NoiseRowBits(Isa isa, const NoiseRows& rows, const NoiseBits& bits) {
  if (isa == Isa::Avx512Vbmi) return vbmi::NoiseRowBits(rows, bits);
  const int a = rows.a;
  const int inner = a - 2;
  const size_t words = rows.words;
  if (!RingRows(isa, bits.rowsOk, rows.bright[0], rows.bright[a - 1], words, a)) return false;
  CombineRows(isa, bits.colNw, rows.notWhite + 1, static_cast<size_t>(inner), words, true);
  bool anyNw = false;
  for (size_t q = 0; q < words; ++q) anyNw |= bits.colNw[q] != 0;
  if (!anyNw) return false;
  CombineRows(isa, bits.colOk, rows.bright, static_cast<size_t>(a), words, false);
  for (size_t q = 0; q + 1 < words; ++q) {
    bits.nwAny[q] = bitrows::BitsAt(bits.colNw, 64 * static_cast<int64_t>(q) + 1);
  }
  bits.nwAny[words - 1] = bits.colNw[words - 1] >> 1;
  WindowBits(isa, bits.nwAny, words, inner, true);
  return true;
}

void FillRow3(Isa isa, const Fill3Rows& rows, const Fill3Bits& bits, uint8_t t) {
  if (isa == Isa::Avx512Vbmi) {
    vbmi::FillRow3(rows, bits, t);
    return;
  }
  if (isa == Isa::Avx2) {
    avx2::FillRow3(rows, bits, t);
    return;
  }
  // Window after window, each waiting for the Luma of the fill before: one addition and one
  // load. The windows that fill are worked out a word at a time on the assumption that fills
  // are dark (a run then lasts to the end of its stretch of windows whose other sides are
  // dark); the rare light fill that breaks it has the rest of the word worked out again.
  const uint8_t* top = rows.top;
  uint8_t* mid = rows.mid;
  const uint8_t* bottom = rows.bottom;
  uint8_t* const pixels = rows.pixels;
  const uint8_t* lumaOf = rows.lumaOf;
  const uint16_t* const grayOf = rows.grayOf;
  const uint64_t* const colOk = bits.colOk;
  uint32_t lv = 0;     // the last fill's Luma
  uint64_t carry = 0;  // 1 when the window just before the word filled
  for (size_t q = 0; q + 1 < bits.words; ++q) {
    const uint64_t rest = bits.rest[q];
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
    const uint64_t seeds =
        rest & (carry != 0 ? (pageDark & ~uint64_t{1}) | uint64_t{lv < t} : pageDark);
    uint64_t fills = bitrows::SeedsToStretchEnds(rest, seeds);
    uint64_t follows = fills << 1 | carry;  // bit k: the window before k fills
    uint64_t pending = fills;
    uint64_t light = 0;  // the fills that are not dark
    while (pending != 0) {
      const int k = std::countr_zero(pending);
      pending &= pending - 1;
      const int64_t j = base + k;
      const uint32_t left = ((follows >> k) & 1) != 0 ? lv : uint32_t{page[k]};
      // The next window waits for this Luma: one load from a row of the table found
      // beforehand, after the choice of the left side.
      const uint8_t* lumaRow = lumaOf + others[k];
#if defined(__GNUC__)
      // An empty statement that keeps the compiler from adding others to the index again.
      asm("" : "+r"(lumaRow));
#endif
      lv = lumaRow[left];
      const uint16_t gray = grayOf[others[k] + left];
      uint8_t* p = pixels + 3 * (j + 1);
      std::memcpy(p, &gray, 2);
      p[2] = static_cast<uint8_t>(gray);
      mid[j + 1] = static_cast<uint8_t>(lv);
      if (lv >= t) [[unlikely]] {
        // The next window's left side is this light fill: it does not fill, and the windows
        // after it start afresh from the page (in the next word, carry and lv tell).
        light |= uint64_t{1} << k;
        fills = bitrows::FillsAfterLight(fills, k, rest, pageDark, pending);
        follows = fills << 1 | carry;
      }
    }
    const uint64_t darkBits = fills & ~light;
    // A fill at j sets the middle row's dark bit j + 1 to its own darkness.
    bits.midDark[q] = (bits.midDark[q] & ~(fills << 1)) | darkBits << 1;
    carry = fills >> 63;
    if (carry != 0) bits.midDark[q + 1] = (bits.midDark[q + 1] & ~uint64_t{1}) | darkBits >> 63;
  }
}

bool HasFillRowPair3(Isa isa) { return isa == Isa::Avx2; }

void FillRowPair3(Isa isa, const Fill3Pair& pair, uint8_t t) {
  if (isa != Isa::Avx2) throw std::invalid_argument("only the AVX2 form fills rows in pairs");
  avx2::FillRowPair3(pair, t);
}

ColumnPlan::ColumnPlan(Isa isa, bool pairByPair, const std::vector<int64_t>& dstX,
                       const std::vector<int64_t>& srcX, int64_t srcWidth, int srcPixelBytes)
    : isa_(isa), gray_(srcPixelBytes == 1), dstX_(dstX), srcX_(srcX) {
  if (srcPixelBytes != 1 && srcPixelBytes != 3) {
    throw std::invalid_argument("a column plan's source has 1 or 3 bytes a pixel");
  }
  if (gray_ && pairByPair) throw std::invalid_argument("a gray source is never copied into itself");
  if (dstX.empty()) return;
  base_ = 3 * dstX.front();
  // A permute block reads 128 source bytes at once, so its pixels must lie within a
  // 128-byte stretch of the row, and writes at most 63 destination bytes (21 pixels). A
  // shuffle block reads 16 source bytes and writes 16, of which its pixels take up to 15.
  const int64_t sb = gray_ ? 1 : 3;  // source bytes a pixel
  const int64_t rowBytes = sb * srcWidth;
  const bool permutes = isa == Isa::Avx512Vbmi && rowBytes >= 128 && !pairByPair;
  const bool shuffles = isa == Isa::Avx2 && rowBytes >= 16 && !pairByPair;
  const int64_t reach = permutes ? 128 : 16;
  const size_t maxPixels = permutes ? 21 : 5;
  // Shorter straight stretches go into blocks.
  const size_t kStraightRun = pairByPair ? SIZE_MAX : 16;
  const size_t n = dstX.size();
  // The indices of a block's output bytes, pixels first ... last - 1, into the source from
  // srcByte: a pixel's three bytes, or its gray byte three times.
  const auto fillIndex = [&](uint8_t* index, size_t first, size_t last, int64_t srcByte) {
    for (size_t k = first; k < last; ++k) {
      for (int c = 0; c < 3; ++c) {
        index[3 * (k - first) + c] = static_cast<uint8_t>(sb * srcX[k] + (gray_ ? 0 : c) - srcByte);
      }
    }
  };
  size_t p = 0;
  while (p < n) {
    // The stretch of consecutive destination pixels starting at p.
    size_t end = p + 1;
    while (end < n && dstX[end] == dstX[end - 1] + 1) ++end;
    const int64_t endByte = 3 * (dstX[end - 1] + 1);
    while (p < end) {
      size_t q = p + 1;
      while (q < end && srcX[q] == srcX[q - 1] + 1) ++q;
      // A shuffle block stores all 16 bytes, so it must end inside the stretch.
      const bool blockFits = permutes || (shuffles && 3 * dstX[p] + 16 <= endByte);
      if (q - p >= kStraightRun || !blockFits) {
        if (q - p < kStraightRun) q = p + 1;  // pair by pair
        const bool straight = q - p >= kStraightRun;
        if (!straight && !runs_.empty() && !runs_.back().straight &&
            runs_.back().firstPair + runs_.back().count == p) {
          ++runs_.back().count;
        } else {
          runs_.push_back(
              {3 * dstX[p] - base_, sb * srcX[p], static_cast<int64_t>(q - p), straight, p});
        }
        p = q;
        continue;
      }
      int64_t lo = sb * srcX[p], hi = lo + sb - 1;
      q = p + 1;
      while (q < end && q - p < maxPixels) {
        const int64_t nlo = std::min(lo, sb * srcX[q]), nhi = std::max(hi, sb * srcX[q] + sb - 1);
        if (nhi - nlo >= reach) break;
        lo = nlo;
        hi = nhi;
        ++q;
      }
      // Near the end of the row the stretch moves left so that it stays inside the row.
      const int64_t srcByte = std::min(lo, rowBytes - reach);
      const int64_t dstByte = 3 * dstX[p] - base_;
      if (shuffles) {
        avx2::ShuffleBlock block{};
        std::fill(std::begin(block.index), std::end(block.index), uint8_t{0x80});
        block.srcByte = srcByte;
        block.dstByte = dstByte;
        fillIndex(block.index, p, q, srcByte);
        shuffles_.push_back(block);
        p = q;
        continue;
      }
      vbmi::PermuteBlock block{};
      block.srcByte = srcByte;
      block.dstByte = dstByte;
      fillIndex(block.index, p, q, srcByte);
      const size_t bytes = 3 * (q - p);
      block.mask = 3 * dstX[p] + 64 <= endByte ? ~uint64_t{0} : (uint64_t{1} << bytes) - 1;
      blocks_.push_back(block);
      p = q;
    }
  }
}

void ColumnPlan::CopyRow(const uint8_t* src, uint8_t* dst, const uint8_t* next) const {
  uint8_t* out = dst + base_;
  if (!blocks_.empty()) vbmi::PermuteBlocks(src, out, blocks_.data(), blocks_.size(), next);
  if (!shuffles_.empty()) avx2::ShuffleBlocks(src, out, shuffles_.data(), shuffles_.size());
  for (const Run& r : runs_) {
    if (r.straight) {
      if (gray_) {
        ExpandGrayRow(isa_, src + r.srcByte, out + r.dstByte, static_cast<size_t>(r.count));
      } else {
        std::memmove(out + r.dstByte, src + r.srcByte, static_cast<size_t>(3 * r.count));
      }
      continue;
    }
    if (gray_) {
      for (size_t k = r.firstPair; k < r.firstPair + static_cast<size_t>(r.count); ++k) {
        uint8_t* d = out + 3 * dstX_[k] - base_;
        d[0] = d[1] = d[2] = src[srcX_[k]];
      }
      continue;
    }
    for (size_t k = r.firstPair; k < r.firstPair + static_cast<size_t>(r.count); ++k) {
      const uint8_t* s = src + 3 * srcX_[k];
      uint8_t* d = out + 3 * dstX_[k] - base_;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

}  // namespace velmora::pixelrows
