// Gray pictures into the working raster and out of it, for the decoders and encoders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// bgr (3n bytes) := the pixels (v, v, v) for the bytes v of gray (n bytes), with the
// fastest form of the processor (see kernel/PixelRows.h). The rows must not overlap.
void ExpandGrayRow(const uint8_t* gray, uint8_t* bgr, size_t n);
// The reverse, for the encoders: gray (n bytes) := the blue bytes of bgr (3n bytes). Returns
// whether every pixel is gray (blue, green and red the same).
bool TakeGrayRow(const uint8_t* bgr, uint8_t* gray, size_t n);

}  // namespace velmora
