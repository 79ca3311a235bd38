// Names of the pages of a file that holds several (a multi-page scan, an archive, a
// spread cut in two): the input's base name, "-p" and the page number.
#pragma once

#include <string>

namespace velmora {

// "-p" + number, counted from 1, with at least three digits and as many as count needs:
// (1, 40) gives "-p001", (12, 1500) gives "-p0012".
std::string PageSuffix(int number, int count);

// path with PageSuffix(number, count) inserted before the extension of its file name:
// ("/in/issue.tif", 1, 40) gives "/in/issue-p001.tif", ("/in/scan", 2, 2) gives
// "/in/scan-p002". The output naming rule then gives issue-p001.jpg.
std::string NumberedPagePath(const std::string& path, int number, int count);

}  // namespace velmora
