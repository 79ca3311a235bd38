// The AVX2 form of the page turn's inner loop (RotatePage.cpp holds the portable form and
// decides which runs); call it only when the processor has AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::turnrows::avx2 {

// Output pixels of one row, in groups of 8 from the first, each the bilinear blend of the
// four source pixels around its source point, with the same arithmetic as the portable
// form. Pixel k's source point is (sx + k stepX, sy + k stepY) in 16.16 fixed point. Stops
// before the first group of which a pixel has a neighbour outside the page or lies less
// than two columns from its right edge, or when fewer than 8 pixels are left; returns the
// pixels done. The page's bytes must be addressable with 32-bit offsets (height * stride
// below 2^31).
size_t TurnRow(const uint8_t* page, size_t stride, int32_t width, int32_t height, int64_t sx,
               int64_t sy, int64_t stepX, int64_t stepY, uint8_t* dst, size_t n);

}  // namespace velmora::turnrows::avx2
