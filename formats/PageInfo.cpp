/*
 * Converts resolutions between dots per inch and pixels per metre and adjusts them for the user's
 * rules and for resizing. Resolutions computed here pass through ValidResolution, so zero,
 * negative, infinite or NaN values end as no resolution. PixelsPerMetre clamps its result to 1 to
 * 2147483647 instead.
 */
#include "formats/PageInfo.h"

#include <cmath>

namespace velmora {

uint32_t PixelsPerMetre(double dpi) {
  const double ppm = std::round(dpi / kMetresPerInch);
  // Negated so that NaN gives 1 too.
  if (!(ppm >= 1)) return 1;
  return ppm >= 2147483647.0 ? 2147483647u : static_cast<uint32_t>(ppm);
}

std::optional<Resolution> ResolutionFromPixelsPerMetre(double x, double y) {
  const auto dpi = [](double ppm) {
    const double exact = ppm * kMetresPerInch;
    const double whole = std::round(exact);
    // 11811 gives 299.9994, within 0.0127 of 300, so 300 is returned; 3000 gives 76.2, which is
    // kept.
    return std::abs(exact - whole) <= 0.5 * kMetresPerInch ? whole : exact;
  };
  return ValidResolution(dpi(x), dpi(y));
}

std::optional<Resolution> ValidResolution(double x, double y) {
  if (!(std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0)) return std::nullopt;
  return Resolution{x, y};
}

PageInfo ResolutionRule::Apply(PageInfo info) const {
  // An override that is not valid clears the page's own resolution.
  if (overrideDpi) {
    info.resolution = ValidResolution(*overrideDpi, *overrideDpi);
  } else if (missingDpi && !info.resolution) {
    info.resolution = ValidResolution(*missingDpi, *missingDpi);
  }
  return info;
}

PageInfo ScaledPageInfo(const PageInfo& info, int32_t fromWidth, int32_t fromHeight,
                        int32_t toWidth, int32_t toHeight) {
  PageInfo out = info;
  if (!info.resolution) return out;
  if (fromWidth <= 0 || fromHeight <= 0 || toWidth <= 0 || toHeight <= 0) {
    out.resolution.reset();
    return out;
  }
  out.resolution = ValidResolution(info.resolution->x * toWidth / fromWidth,
                                   info.resolution->y * toHeight / fromHeight);
  return out;
}

}  // namespace velmora
