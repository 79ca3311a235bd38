// The page stages that run on a decoded page before the cleaning, each off unless asked
// for: cutting a spread into its two pages, straightening each page, clearing the dark
// bands along its edges.
#pragma once

#include <string>
#include <vector>

#include "geometry/ClearBorders.h"
#include "geometry/FindSkew.h"
#include "geometry/SplitSpread.h"
#include "kernel/Bitmap.h"

namespace velmora {

enum class SplitMode { Off, LeftFirst, RightFirst };

struct GeometryOptions {
  bool deskew = false;
  bool borders = false;
  SplitMode split = SplitMode::Off;

  bool AnyOn() const { return deskew || borders || split != SplitMode::Off; }
  bool operator==(const GeometryOptions&) const = default;
};

// Skews below this many degrees are left: turning the page would only soften it.
inline constexpr double kMinTurnDegrees = 0.02;

struct GeometryPage {
  Bitmap page;
  SkewResult skew;       // when deskewing
  bool turned = false;   // the page was turned back by skew.angle
  BorderResult borders;  // when clearing borders
};

struct GeometryResult {
  // One page, or the two pages of a spread in reading order.
  std::vector<GeometryPage> pages;
  bool cut = false;  // the page was a spread and was cut at gutter
  GutterResult gutter;
};

// Runs the stages that options turn on: a page wider than high is cut at its gutter when
// splitting; each page is then straightened when deskewing (left as it is when it has
// no lines to go by) and its edge bands cleared when clearing borders. With every stage
// off the page comes back untouched, without a copy.
GeometryResult ApplyGeometry(Bitmap page, const GeometryOptions& options);

// Log lines describing what the stages did: "skew 1.35°", "skew not found", the cut of
// a spread, the bands cleared. Pages of a cut spread are named "page 1", "page 2".
std::vector<std::string> GeometryLog(const GeometryResult& result, const GeometryOptions& options);

}  // namespace velmora
