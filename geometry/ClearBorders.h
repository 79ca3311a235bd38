// Clearing the dark bands that run along a page's edges: the scanner lid, the spine
// shadow, the edge of the neighbouring page.
#pragma once

#include <cstdint>

#include "kernel/Bitmap.h"

namespace velmora {

// How deep the band cleared along each edge reaches into the page (the median over the
// lines along the edge where it was found), in pixels; 0 where no band was found.
struct BorderResult {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool Any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};

// Finds the dark bands along the edges of page and makes them white. A band is dark from
// the edge inwards along most of the edge's length with a fairly straight inner side;
// what reaches the edge without being such a band (a picture printed to the edge, a
// dark patch on part of the edge) stays. A band's soft inner fringe (a shadow fading into
// the paper) is cleared with it. whiteLead: pure white pixels at an edge that may come
// before a band, where turning the page has left white corners.
BorderResult ClearBorders(Bitmap& page, int32_t whiteLead = 0);

}  // namespace velmora
