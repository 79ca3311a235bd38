/*
 * Runs both gray row conversions in the instruction set active at each call, so a ScopedIsa
 * governs them too.
 */
#include "kernel/GrayRows.h"

#include "kernel/PixelRows.h"

namespace velmora {

void ExpandGrayRow(const uint8_t* gray, uint8_t* bgr, size_t n) {
  pixelrows::ExpandGrayRow(pixelrows::ActiveIsa(), gray, bgr, n);
}

bool TakeGrayRow(const uint8_t* bgr, uint8_t* gray, size_t n) {
  return pixelrows::TakeGrayRow(pixelrows::ActiveIsa(), bgr, gray, n);
}

}  // namespace velmora
