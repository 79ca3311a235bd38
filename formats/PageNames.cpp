/*
 * Builds page file names by putting a zero-padded page number between base name and extension.
 */
#include "formats/PageNames.h"

#include "util/DString.h"

namespace velmora {

std::string PageSuffix(int number, int count) {
  size_t width = 3;
  // Each further digit of count widens the number: 1500 gives width 4.
  for (int c = count; c >= 1000; c /= 10) ++width;
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return "-p" + digits;
}

std::string NumberedPagePath(const std::string& path, int number, int count) {
  const std::string ext = ExtractFileExt(path);
  return ChangeFileExt(path, "") + PageSuffix(number, count) + ext;
}

}  // namespace velmora
