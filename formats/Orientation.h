// Turning a page stored in one of the eight orientations of the TIFF and EXIF orientation
// tag upright.
#pragma once

#include "kernel/Bitmap.h"

namespace velmora {

// Where the stored first row and first column are shown:
// 1 top, left (as stored); 2 top, right (mirrored); 3 bottom, right (turned half round);
// 4 bottom, left (upside down); 5 left, top (transposed); 6 right, top (turned a quarter
// clockwise); 7 right, bottom (transversed); 8 left, bottom (turned a quarter
// anticlockwise). Other values count as 1.
bool SwapsSides(int orientation);

// The stored page shown upright; the page itself for orientation 1.
Bitmap Upright(Bitmap stored, int orientation);

}  // namespace velmora
