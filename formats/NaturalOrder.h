// The reading order of page names inside an archive: "p2.jpg" before "p10.jpg", folder by
// folder, the way people number their scans.
#pragma once

#include <string_view>

namespace velmora {

// True when path a comes before path b. Paths are compared folder by folder ("/" or "\"
// separate them); within a name, runs of digits compare by their value and other bytes by
// their ASCII letter regardless of case. Names equal under those rules fall back to a
// plain byte comparison, so the order is total and does not depend on the input order.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace velmora
