// Finding how far the lines of a page are turned: text lines, columns of vertical text,
// the edges of picture blocks.
#pragma once

#include "kernel/Bitmap.h"

namespace velmora {

struct SkewResult {
  // True when the page has lines to go by; a blank page or a photograph has none, and
  // then angle is 0.
  bool found = false;
  // Degrees by which the page's content is turned clockwise as seen on screen, within
  // the searched range.
  double angle = 0;
  // How much the best angle stands out from the others: 1 means not at all.
  double confidence = 0;
};

// Angles searched, in degrees either way.
inline constexpr double kMaxSkewDegrees = 10.0;

// Finds the skew of the page's lines within +-kMaxSkewDegrees.
SkewResult FindSkew(const Bitmap& page);

}  // namespace velmora
