// Gray pictures into the working raster, for the decoders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// bgr (3n bytes) := the pixels (v, v, v) for the bytes v of gray (n bytes), with the
// fastest form of the processor (see kernel/PixelRows.h). The rows must not overlap.
void ExpandGrayRow(const uint8_t* gray, uint8_t* bgr, size_t n);

}  // namespace velmora
