// Cutting a scan of two facing pages at its gutter.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/Bitmap.h"

namespace velmora {

// What the gutter was found from.
enum class GutterCue {
  Shadow,  // the paper darkens towards the fold
  Gap,     // the widest white gap between the two pages' print
  Middle,  // neither: the middle of the spread
};

struct GutterResult {
  int32_t column = 0;  // first column of the right-hand page
  GutterCue cue = GutterCue::Middle;
};

// Finds the gutter of a spread in its middle part (30 % to 70 % of the width).
GutterResult FindGutter(const Bitmap& spread);

// True for a page wider than high: only such pages are cut.
inline bool IsSpread(const Bitmap& page) { return page.Width() > page.Height(); }

// Which page of a spread comes first.
enum class ReadingOrder {
  LeftFirst,   // Western magazines
  RightFirst,  // Japanese magazines, read right to left
};

// The two pages of spread cut at column, in reading order. column is limited to 1 ...
// width - 1.
std::vector<Bitmap> CutSpread(const Bitmap& spread, int32_t column, ReadingOrder order);

}  // namespace velmora
