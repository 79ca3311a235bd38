// Turning a page about its centre by a small angle.
#pragma once

#include "kernel/Bitmap.h"

namespace velmora {

// The page turned counter-clockwise (as seen on screen) by degrees about its centre, so
// that content turned clockwise by degrees comes out straight; negative degrees turn it
// clockwise. Same size as page; bilinear interpolation; white where the turned page
// leaves nothing, blended with the page along its edges.
Bitmap RotatePage(const Bitmap& page, double degrees);

}  // namespace velmora
