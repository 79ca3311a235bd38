/*
 * Takes a page through cutting, straightening and border clearing, then words the outcome as log
 * lines. The cut comes first, so each half gets its own skew angle and borders; within a page the
 * turn precedes border clearing, which is told how deep the turn's white wedges may reach. The log
 * is built from the recorded results alone, without reading pixels.
 */
#include "geometry/PageGeometry.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "geometry/RotatePage.h"

namespace velmora {

namespace {

void Straighten(GeometryPage& p, const GeometryOptions& options) {
  int32_t whiteLead = 0;
  if (options.deskew) {
    p.skew = FindSkew(p.page);
    if (p.skew.found && std::fabs(p.skew.angle) >= kMinTurnDegrees) {
      p.page = RotatePage(p.page, p.skew.angle);
      p.turned = true;
      // The turn leaves white wedges along the edges, at most this deep.
      const double s = std::fabs(std::sin(p.skew.angle * (M_PI / 180.0)));
      // RotatePage keeps the page's size, so the longer side bounds the wedge: 1 degree on 2000 x
      // 3000 pixels gives ceil(52.36) + 2 = 55. An unturned page passes 0.
      whiteLead =
          static_cast<int32_t>(std::ceil(s * std::max(p.page.Width(), p.page.Height()))) + 2;
    }
  }
  if (options.borders) p.borders = ClearBorders(p.page, whiteLead);
}

std::string Degrees(double angle) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", angle);
  std::string s = text;
  // A small negative angle such as -0.003 prints as "-0.00"; its sign is dropped.
  if (s == "-0.00") s = "0.00";
  return s + "\xC2\xB0";  // degree sign, UTF-8
}

}  // namespace

GeometryResult ApplyGeometry(Bitmap page, const GeometryOptions& options) {
  GeometryResult result;
  if (options.split != SplitMode::Off && IsSpread(page)) {
    result.cut = true;
    result.gutter = FindGutter(page);
    const ReadingOrder order =
        options.split == SplitMode::LeftFirst ? ReadingOrder::LeftFirst : ReadingOrder::RightFirst;
    std::vector<Bitmap> halves = CutSpread(page, result.gutter.column, order);
    page = Bitmap();
    for (Bitmap& half : halves)
      result.pages.push_back(GeometryPage{std::move(half), {}, false, {}});
  } else {
    result.pages.push_back(GeometryPage{std::move(page), {}, false, {}});
  }
  for (GeometryPage& p : result.pages) Straighten(p, options);
  return result;
}

std::vector<std::string> GeometryLog(const GeometryResult& result, const GeometryOptions& options) {
  std::vector<std::string> lines;
  if (result.cut) {
    // Indexed by the cue's numeric value: the order must follow that enum, and a new cue needs an
    // entry here.
    static const char* const kCues[] = {"fold shadow", "white gap", "middle"};
    lines.push_back("spread cut at column " + std::to_string(result.gutter.column) + " (" +
                    kCues[static_cast<int>(result.gutter.cue)] + ")");
  }
  for (size_t i = 0; i < result.pages.size(); ++i) {
    const GeometryPage& p = result.pages[i];
    const std::string prefix =
        result.pages.size() > 1 ? "page " + std::to_string(i + 1) + ": " : std::string();
    // Needs the options ApplyGeometry ran with: a page never searched keeps found = false and
    // would be logged as "skew not found". A skew under kMinTurnDegrees is logged although the
    // page was not turned.
    if (options.deskew) {
      lines.push_back(prefix + (p.skew.found ? "skew " + Degrees(p.skew.angle) : "skew not found"));
    }
    if (options.borders && p.borders.Any()) {
      std::string text = prefix + "borders cleared:";
      const std::pair<const char*, int32_t> sides[] = {{"left", p.borders.left},
                                                       {"top", p.borders.top},
                                                       {"right", p.borders.right},
                                                       {"bottom", p.borders.bottom}};
      const char* separator = " ";
      for (const auto& [name, depth] : sides) {
        if (depth == 0) continue;
        text += separator + std::string(name) + " " + std::to_string(depth) + " px";
        separator = ", ";
      }
      lines.push_back(text);
    }
  }
  return lines;
}

}  // namespace velmora
