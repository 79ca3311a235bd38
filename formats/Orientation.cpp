/*
 * Turns a stored page upright by copying each pixel to the place its orientation gives it.
 * SwapsSides sets the size of the new page and the switch in Upright sets the positions, so the
 * two must agree on which values exchange rows and columns. Values outside 2 to 8 hand the stored
 * page back as it is.
 */
#include "formats/Orientation.h"

#include <cstring>
#include <utility>

namespace velmora {

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

Bitmap Upright(Bitmap stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  const int32_t w = stored.Width();
  const int32_t h = stored.Height();
  const bool swap = SwapsSides(orientation);
  // Every pixel is written below, since each orientation maps pixels one to one, so the page needs
  // no clearing.
  Bitmap out = Bitmap::Uninitialized(swap ? h : w, swap ? w : h);
  // Stored pixel (column c, row r) goes to (x, y) of the upright page.
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* src = stored.ScanLine(r);
    for (int32_t c = 0; c < w; ++c) {
      int32_t x = c;
      int32_t y = r;
      switch (orientation) {
        case 2:
          x = w - 1 - c;
          break;
        case 3:
          x = w - 1 - c;
          y = h - 1 - r;
          break;
        case 4:
          y = h - 1 - r;
          break;
        case 5:
          x = r;
          y = c;
          break;
        // With w = 3 and h = 2, stored pixel (0, 0) goes to (1, 0), the top right of a 2 x 3 page.
        case 6:
          x = h - 1 - r;
          y = c;
          break;
        case 7:
          x = h - 1 - r;
          y = w - 1 - c;
          break;
        case 8:
          x = r;
          y = w - 1 - c;
          break;
        default:
          break;
      }
      std::memcpy(out.ScanLine(y) + static_cast<size_t>(x) * 3, src + static_cast<size_t>(c) * 3,
                  3);
    }
  }
  return out;
}

}  // namespace velmora
