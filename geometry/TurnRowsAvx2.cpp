// AVX2 page turn. The function carries its own target attribute, so the rest of the
// program is built for the baseline processor and this runs only after a check.
//
// Four source pixels are fetched per output pixel with two 64-bit gathers (the left and
// right neighbour of a row lie next to each other: six bytes of eight). Each pixel's
// channels then sit in 16-bit lanes, four to a pixel, so the weights are applied with
// plain 16-bit multiplies: every sum stays below 65536, exactly as in the portable form.
#include "geometry/TurnRowsAvx2.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define VELMORA_AVX2 __attribute__((target("avx2")))

namespace velmora::turnrows::avx2 {

namespace {

// Bytes of a 64-bit lane (left pixel, right pixel, two spare) into 16-bit lanes: the left
// pixel's three channels and a 0, or the right pixel's.
VELMORA_AVX2 inline __m256i LeftWords() {
  return _mm256_setr_epi8(0, -1, 1, -1, 2, -1, -1, -1, 8, -1, 9, -1, 10, -1, -1, -1, 0, -1, 1, -1,
                          2, -1, -1, -1, 8, -1, 9, -1, 10, -1, -1, -1);
}
VELMORA_AVX2 inline __m256i RightWords() {
  return _mm256_setr_epi8(3, -1, 4, -1, 5, -1, -1, -1, 11, -1, 12, -1, 13, -1, -1, -1, 3, -1, 4, -1,
                          5, -1, -1, -1, 11, -1, 12, -1, 13, -1, -1, -1);
}
// The low word of each 64-bit lane into all four of its words.
VELMORA_AVX2 inline __m256i SpreadWord() {
  return _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 0, 1, 0, 1, 0, 1, 0, 1, 8,
                          9, 8, 9, 8, 9, 8, 9);
}

// Four pixels, each as four 16-bit lanes (three channels and a 0): the blend of their left
// and right source pixels in the upper and lower source row, by the weights fx and fy of
// the right and lower neighbours (0 ... 255, 32-bit lanes).
VELMORA_AVX2 inline __m256i BlendFour(__m256i upperLeft, __m256i upperRight, __m256i lowerLeft,
                                      __m256i lowerRight, __m128i fx, __m128i fy) {
  const __m256i full = _mm256_set1_epi16(256);
  const __m256i wx = _mm256_shuffle_epi8(_mm256_cvtepu32_epi64(fx), SpreadWord());
  const __m256i wy = _mm256_shuffle_epi8(_mm256_cvtepu32_epi64(fy), SpreadWord());
  const __m256i gx = _mm256_sub_epi16(full, wx);
  const __m256i gy = _mm256_sub_epi16(full, wy);
  const __m256i up = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(upperLeft, gx), _mm256_mullo_epi16(upperRight, wx)), 8);
  const __m256i down = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(lowerLeft, gx), _mm256_mullo_epi16(lowerRight, wx)), 8);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(up, gy), _mm256_mullo_epi16(down, wy)),
                       _mm256_set1_epi16(128)),
      8);
}

// The same from gathered source: top and bottom hold in each 64-bit lane a pixel's left
// and right source pixels of the upper and lower row.
VELMORA_AVX2 inline __m256i BlendGathered(__m256i top, __m256i bottom, __m128i fx, __m128i fy) {
  return BlendFour(_mm256_shuffle_epi8(top, LeftWords()), _mm256_shuffle_epi8(top, RightWords()),
                   _mm256_shuffle_epi8(bottom, LeftWords()),
                   _mm256_shuffle_epi8(bottom, RightWords()), fx, fy);
}

// The bytes of the low (high) half of v widened to 16-bit lanes.
VELMORA_AVX2 inline __m256i Low(__m256i v) {
  return _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
}
VELMORA_AVX2 inline __m256i High(__m256i v) {
  return _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
}

}  // namespace

VELMORA_AVX2 size_t TurnRow(const uint8_t* page, size_t stride, int32_t width, int32_t height,
                            int64_t sx, int64_t sy, int64_t stepX, int64_t stepY, uint8_t* dst,
                            size_t n) {
  // A pixel whose upper-left source neighbour is (ix, iy) reads bytes 3 ix ... 3 ix + 7 of
  // rows iy and iy + 1.
  const int64_t maxX = int64_t{width} - 3;
  const int64_t maxY = int64_t{height} - 2;
  const auto inside = [&](int64_t x, int64_t y) {
    const int64_t ix = x >> 16;
    const int64_t iy = y >> 16;
    return ix >= 0 && ix <= maxX && iy >= 0 && iy <= maxY;
  };
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i laneX = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(stepX)));
  const __m256i laneY = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(stepY)));
  const __m256i rowBytes = _mm256_set1_epi32(static_cast<int32_t>(stride));
  const __m256i fraction = _mm256_set1_epi32(255);
  const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const auto* base = reinterpret_cast<const long long*>(page);
  // 16 bytes read from a half's first source pixel stay inside its row.
  const int64_t maxLoad = int64_t{width} - 6;
  const __m256i halfFirst = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
  // Shuffle indices of a pixel's three bytes (and a 0) from its first byte b: b * spreadByte
  // + leftBytes gives b, b + 1, b + 2 and b + 0x80 (its top bit set: a 0).
  const __m256i spreadByte = _mm256_set1_epi32(0x01010101);
  const __m256i leftBytes = _mm256_set1_epi32(static_cast<int32_t>(0x80020100u));
  const __m256i nextPixel = _mm256_set1_epi32(0x00030303);

  size_t done = 0;
  for (; done + 8 <= n; done += 8, dst += 24) {
    const int64_t x0 = sx + static_cast<int64_t>(done) * stepX;
    const int64_t y0 = sy + static_cast<int64_t>(done) * stepY;
    // Source points lie on a line: when the first and the last of the group are inside,
    // so is every one between.
    if (!inside(x0, y0) || !inside(x0 + 7 * stepX, y0 + 7 * stepY)) break;
    const __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(x0)), laneX);
    const __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(y0)), laneY);
    const __m256i ix = _mm256_srli_epi32(vx, 16);
    const __m256i iy = _mm256_srli_epi32(vy, 16);
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(vx, 8), fraction);
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vy, 8), fraction);
    __m256i first, second;
    const int64_t x4 = x0 + 4 * stepX;
    const int64_t y4 = y0 + 4 * stepY;
    if ((y0 >> 16) == ((y0 + 3 * stepY) >> 16) && (y4 >> 16) == ((y4 + 3 * stepY) >> 16) &&
        (x4 >> 16) <= maxLoad) {
      // Each half's four pixels read one pair of rows, and their source pixels lie within
      // 16 bytes from the half's first: two plain loads per row pair and byte shuffles
      // instead of gathers. Pixel k of a half reads from byte 3 (ix_k - ix_first).
      const uint8_t* a = page + (y0 >> 16) * stride + 3 * (x0 >> 16);
      const uint8_t* b = page + (y4 >> 16) * stride + 3 * (x4 >> 16);
      const __m256i top = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
      const __m256i bottom = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + stride))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + stride)), 1);
      const __m256i from = _mm256_sub_epi32(ix, _mm256_permutevar8x32_epi32(ix, halfFirst));
      const __m256i left = _mm256_add_epi32(
          _mm256_mullo_epi32(_mm256_add_epi32(from, _mm256_add_epi32(from, from)), spreadByte),
          leftBytes);
      const __m256i right = _mm256_add_epi32(left, nextPixel);
      const __m256i ul = _mm256_shuffle_epi8(top, left);
      const __m256i ur = _mm256_shuffle_epi8(top, right);
      const __m256i ll = _mm256_shuffle_epi8(bottom, left);
      const __m256i lr = _mm256_shuffle_epi8(bottom, right);
      first = BlendFour(Low(ul), Low(ur), Low(ll), Low(lr), _mm256_castsi256_si128(fx),
                        _mm256_castsi256_si128(fy));
      second = BlendFour(High(ul), High(ur), High(ll), High(lr), _mm256_extracti128_si256(fx, 1),
                         _mm256_extracti128_si256(fy, 1));
    } else {
      const __m256i upper = _mm256_add_epi32(_mm256_mullo_epi32(iy, rowBytes),
                                             _mm256_add_epi32(ix, _mm256_add_epi32(ix, ix)));
      const __m256i lower = _mm256_add_epi32(upper, rowBytes);
      const __m256i top0 = _mm256_i32gather_epi64(base, _mm256_castsi256_si128(upper), 1);
      const __m256i top1 = _mm256_i32gather_epi64(base, _mm256_extracti128_si256(upper, 1), 1);
      const __m256i bottom0 = _mm256_i32gather_epi64(base, _mm256_castsi256_si128(lower), 1);
      const __m256i bottom1 = _mm256_i32gather_epi64(base, _mm256_extracti128_si256(lower, 1), 1);
      first = BlendGathered(top0, bottom0, _mm256_castsi256_si128(fx), _mm256_castsi256_si128(fy));
      second = BlendGathered(top1, bottom1, _mm256_extracti128_si256(fx, 1),
                             _mm256_extracti128_si256(fy, 1));
    }
    // Pixels 0 1 4 5 | 2 3 6 7 as four bytes each, put in order, then three bytes each.
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, compact), together);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return done;
}

}  // namespace velmora::turnrows::avx2

#else  // not x86-64: the processor check never chooses this.

namespace velmora::turnrows::avx2 {
size_t TurnRow(const uint8_t*, size_t, int32_t, int32_t, int64_t, int64_t, int64_t, int64_t,
               uint8_t*, size_t) {
  return 0;
}
}  // namespace velmora::turnrows::avx2

#endif
