#include "kernel/GrayRows.h"

#include "kernel/PixelRows.h"

namespace velmora {

void ExpandGrayRow(const uint8_t* gray, uint8_t* bgr, size_t n) {
  pixelrows::ExpandGrayRow(pixelrows::ActiveIsa(), gray, bgr, n);
}

}  // namespace velmora
