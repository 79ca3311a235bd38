// Plain transcriptions of the two window filters, one ring test and one fill per origin,
// kept as the yardstick for the kernel's faster versions.
#pragma once

#include <cstdint>

#include "kernel/Bitmap.h"

namespace velmora::reference {

void RemoveNoise(Bitmap& bmp, int32_t a, int32_t t);

void ComplementBlack(const Bitmap& src, Bitmap& dst, int32_t a, int32_t t);

}  // namespace velmora::reference
