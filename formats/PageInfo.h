// What a page file says about its page besides the pixels, carried from the input through
// the cleaning to every output that can hold it.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora {

// Dots per inch across (x) and down (y); both positive.
struct Resolution {
  double x = 0;
  double y = 0;
  bool operator==(const Resolution&) const = default;
};

struct PageInfo {
  // None when the file states no resolution (or a unit-less aspect ratio only).
  std::optional<Resolution> resolution;
  bool operator==(const PageInfo&) const = default;
};

// Resolutions the user gives for the inputs: one for pages that state none (scanners that
// write nothing), or one for every page.
struct ResolutionRule {
  std::optional<double> missingDpi;
  std::optional<double> overrideDpi;
  // info with the rule applied; without a rule, info itself.
  PageInfo Apply(PageInfo info) const;
  bool operator==(const ResolutionRule&) const = default;
};

// The information of a page of fromWidth x fromHeight pixels once it is resized to
// toWidth x toHeight: the resolution follows the exact size, so 2480 pixels at 300 dpi
// becoming 1240 pixels gives 150 dpi. Sides that are not positive leave no resolution.
PageInfo ScaledPageInfo(const PageInfo& info, int32_t fromWidth, int32_t fromHeight,
                        int32_t toWidth, int32_t toHeight);

// Conversions for formats that count pixels per metre or per centimetre.
inline constexpr double kMetresPerInch = 0.0254;

// A resolution in dots per inch as whole pixels per metre, rounded, at least 1.
uint32_t PixelsPerMetre(double dpi);

// Pixels per metre as dots per inch. A value within half a pixel per metre of whole dots
// per inch is taken as those (11811 is 300 dpi), since the file could not say it closer.
std::optional<Resolution> ResolutionFromPixelsPerMetre(double x, double y);

// A resolution read from a file, in dots per inch, or none when a value is not a
// positive finite number.
std::optional<Resolution> ValidResolution(double x, double y);

}  // namespace velmora
