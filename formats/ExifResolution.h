// The resolution an EXIF block (a JPEG's APP1 segment) states in its first directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "formats/PageInfo.h"

namespace velmora {

// data is the segment's content, starting with "Exif\0\0". None when the block is not
// EXIF, is damaged, states no X and Y resolution, or states them without a unit.
std::optional<Resolution> ExifResolution(const uint8_t* data, size_t size);

}  // namespace velmora
