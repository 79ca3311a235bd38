// AVX2 page turn. The function carries its own target attribute, so the rest of the
// program is built for the baseline processor and this runs only after a check.
//
// A group of 8 output pixels is two halves of 4. Turned by less than about 19 degrees, the
// source points of a half lie within 4 source columns and 2 source rows of its first, so
// each half reads 16 bytes from each of three source rows with plain loads: byte shuffles
// pick every pixel's left and right neighbours from each row, and a per-pixel choice
// between the rows gives its upper and lower pair. The channels then sit in 16-bit lanes,
// four to a pixel, and the blend is the portable form's, written as differences:
//   upper = a + floor((b - a) fx / 256)   with a multiply-high of 2 (b - a) and 128 fx,
//   value = upper + floor(((lower - upper) fy + 128) / 256)   with a rounding multiply-
//   high of (lower - upper) and 128 fy,
// which are exactly the sums (a (256 - fx) + b fx) >> 8 and (upper (256 - fy) + lower fy +
// 128) >> 8 of the portable form.
#include "geometry/TurnRowsAvx2.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define VELMORA_AVX2 __attribute__((target("avx2")))

namespace velmora::turnrows::avx2 {

namespace {

// Output rows ahead whose source is fetched into the cache while this one is turned.
constexpr int64_t kRowsAhead = 4;

VELMORA_AVX2 inline __m256i Rows(const uint8_t* a, const uint8_t* b) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}

// Four pixels as 16-bit lanes (three channels and a 0): the portable blend of their upper
// left, upper right, lower left and lower right source pixels by 128 fx and 128 fy, which
// hold each pixel's weights in all four of its lanes.
VELMORA_AVX2 inline __m256i Blend(__m256i ul, __m256i ur, __m256i ll, __m256i lr, __m256i fx,
                                  __m256i fy) {
  const __m256i du = _mm256_sub_epi16(ur, ul);
  const __m256i dl = _mm256_sub_epi16(lr, ll);
  const __m256i upper = _mm256_add_epi16(ul, _mm256_mulhi_epi16(_mm256_add_epi16(du, du), fx));
  const __m256i lower = _mm256_add_epi16(ll, _mm256_mulhi_epi16(_mm256_add_epi16(dl, dl), fx));
  return _mm256_add_epi16(upper, _mm256_mulhrs_epi16(_mm256_sub_epi16(lower, upper), fy));
}

}  // namespace

VELMORA_AVX2 size_t TurnRow(const uint8_t* page, size_t stride, int32_t width, int32_t height,
                            int64_t sx, int64_t sy, int64_t stepX, int64_t stepY, uint8_t* dst,
                            size_t n) {
  constexpr int64_t kOne = int64_t{1} << 16;
  const int64_t absY = stepY < 0 ? -stepY : stepY;
  if (stepX < 0 || stepX > kOne || 3 * absY >= kOne) return 0;
  // The pixel of each half whose source row is the half's upper one: its first when the
  // source points go down the page, its last when they go up.
  const int64_t upperPixel = stepY >= 0 ? 0 : 3;
  const int64_t lastColumn = int64_t{width} - 6;  // 16 bytes from it stay in the row
  const int64_t lastRow = int64_t{height} - 3;    // three rows from it stay on the page

  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i laneX = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(stepX)));
  const __m256i laneY = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(stepY)));
  const __m256i groupX = _mm256_set1_epi32(static_cast<int32_t>(8 * stepX));
  const __m256i groupY = _mm256_set1_epi32(static_cast<int32_t>(8 * stepY));
  __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(sx)), laneX);
  __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(sy)), laneY);
  const __m256i halfFirst = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
  const __m256i halfUpper = stepY >= 0 ? halfFirst : _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7);
  const __m256i one = _mm256_set1_epi32(1);
  // A pixel's first source byte b (0 ... 9) into shuffle indices b, b + 1, b + 2 and one
  // with its top bit set (a 0); the right neighbour's are 3 more.
  const __m256i lowByte = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0,
                                           0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m256i leftBytes = _mm256_set1_epi32(static_cast<int32_t>(0x80020100u));
  const __m256i nextPixel = _mm256_set1_epi32(0x00030303);
  // Byte 1 of a coordinate (its weight) into the low byte of each lane of a pixel: pixels
  // 0, 1 of each half (the lanes unpacked low), or 2, 3 (unpacked high).
  const __m256i weightLow =
      _mm256_setr_epi8(1, -1, 1, -1, 1, -1, 1, -1, 5, -1, 5, -1, 5, -1, 5, -1, 1, -1, 1, -1, 1, -1,
                       1, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i weightHigh =
      _mm256_setr_epi8(9, -1, 9, -1, 9, -1, 9, -1, 13, -1, 13, -1, 13, -1, 13, -1, 9, -1, 9, -1, 9,
                       -1, 9, -1, 13, -1, 13, -1, 13, -1, 13, -1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);

  size_t done = 0;
  int64_t x0 = sx;
  int64_t y0 = sy + upperPixel * stepY;
  for (; done + 8 <= n; done += 8, dst += 24, x0 += 8 * stepX, y0 += 8 * stepY) {
    const int64_t columnA = x0 >> 16;
    const int64_t columnB = (x0 + 4 * stepX) >> 16;
    const int64_t rowA = y0 >> 16;
    const int64_t rowB = (y0 + 4 * stepY) >> 16;
    if (columnA < 0 || columnB > lastColumn || (rowA < rowB ? rowA : rowB) < 0 ||
        (rowA < rowB ? rowB : rowA) > lastRow) {
      break;
    }
    const uint8_t* a = page + rowA * static_cast<int64_t>(stride) + 3 * columnA;
    const uint8_t* b = page + rowB * static_cast<int64_t>(stride) + 3 * columnB;
    {
      // The source of the same output pixels kRowsAhead rows further down the page, which
      // turned pages read in an order the processor does not foresee: (x, y) + k (-s, c).
      const int64_t aheadRow = (y0 + kRowsAhead * stepX) >> 16;
      const int64_t aheadColumn = (x0 - kRowsAhead * stepY) >> 16;
      // Addresses only: a prefetch beyond the page does nothing.
      const uintptr_t ahead = reinterpret_cast<uintptr_t>(page) +
                              static_cast<uintptr_t>(aheadRow * static_cast<int64_t>(stride)) +
                              static_cast<uintptr_t>(3 * aheadColumn);
      _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead + stride), _MM_HINT_T0);
    }
    const __m256i row0 = Rows(a, b);
    const __m256i row1 = Rows(a + stride, b + stride);
    const __m256i row2 = Rows(a + 2 * stride, b + 2 * stride);

    const __m256i ix = _mm256_srli_epi32(vx, 16);
    const __m256i iy = _mm256_srli_epi32(vy, 16);
    const __m256i from = _mm256_sub_epi32(ix, _mm256_permutevar8x32_epi32(ix, halfFirst));
    const __m256i lowerRow =
        _mm256_cmpeq_epi32(_mm256_sub_epi32(iy, _mm256_permutevar8x32_epi32(iy, halfUpper)), one);
    const __m256i left = _mm256_add_epi32(
        _mm256_shuffle_epi8(_mm256_add_epi32(from, _mm256_add_epi32(from, from)), lowByte),
        leftBytes);
    const __m256i right = _mm256_add_epi32(left, nextPixel);
    const __m256i l0 = _mm256_shuffle_epi8(row0, left);
    const __m256i r0 = _mm256_shuffle_epi8(row0, right);
    const __m256i l1 = _mm256_shuffle_epi8(row1, left);
    const __m256i r1 = _mm256_shuffle_epi8(row1, right);
    const __m256i l2 = _mm256_shuffle_epi8(row2, left);
    const __m256i r2 = _mm256_shuffle_epi8(row2, right);
    const __m256i ul = _mm256_blendv_epi8(l0, l1, lowerRow);
    const __m256i ur = _mm256_blendv_epi8(r0, r1, lowerRow);
    const __m256i ll = _mm256_blendv_epi8(l1, l2, lowerRow);
    const __m256i lr = _mm256_blendv_epi8(r1, r2, lowerRow);

    const __m256i fxLow = _mm256_slli_epi16(_mm256_shuffle_epi8(vx, weightLow), 7);
    const __m256i fxHigh = _mm256_slli_epi16(_mm256_shuffle_epi8(vx, weightHigh), 7);
    const __m256i fyLow = _mm256_slli_epi16(_mm256_shuffle_epi8(vy, weightLow), 7);
    const __m256i fyHigh = _mm256_slli_epi16(_mm256_shuffle_epi8(vy, weightHigh), 7);
    const __m256i low =
        Blend(_mm256_unpacklo_epi8(ul, zero), _mm256_unpacklo_epi8(ur, zero),
              _mm256_unpacklo_epi8(ll, zero), _mm256_unpacklo_epi8(lr, zero), fxLow, fyLow);
    const __m256i high =
        Blend(_mm256_unpackhi_epi8(ul, zero), _mm256_unpackhi_epi8(ur, zero),
              _mm256_unpackhi_epi8(ll, zero), _mm256_unpackhi_epi8(lr, zero), fxHigh, fyHigh);
    // Each half's four pixels as four bytes in order, then three bytes each.
    const __m256i bytes = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), compact), together);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(bytes, 1));
    vx = _mm256_add_epi32(vx, groupX);
    vy = _mm256_add_epi32(vy, groupY);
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
