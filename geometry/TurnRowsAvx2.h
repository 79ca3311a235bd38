// The AVX2 form of the page turn's inner loop (RotatePage.cpp holds the portable form and
// decides which runs); call it only when the processor has AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::turnrows::avx2 {

// Output pixels of one row, in groups of 8 from the first, each the bilinear blend of the
// four source pixels around its source point, with the same arithmetic as the portable
// form. Pixel k's source point is (sx + k stepX, sy + k stepY) in 16.16 fixed point.
// Stops before the first group that reads outside the page's rows 0 ... height - 1 or
// columns 0 ... width - 1 (a group reads three source rows from its upper one, and 16
// bytes from each half's first source pixel), or when fewer than 8 pixels are left;
// returns the pixels done. Does nothing unless 0 <= stepX <= 1 and |stepY| < 1/3 (turns
// by less than about 19 degrees either way). The page's bytes must be addressable with
// 32-bit offsets and coordinates (width and height below 32768).
size_t TurnRow(const uint8_t* page, size_t stride, int32_t width, int32_t height, int64_t sx,
               int64_t sy, int64_t stepX, int64_t stepY, uint8_t* dst, size_t n);

}  // namespace velmora::turnrows::avx2
