/*
 * Stores pages in the ZIP under zero-padded numbers, so that sorting by name keeps reading order.
 */
#include "formats/CbzWriter.h"

#include <cstdio>

namespace velmora {

std::string CbzWriter::EntryName(int number, int pageCount, const std::string& ext) {
  int digits = 4;
  // 9999 pages keep four digits, 10000 need five.
  for (int n = pageCount / 10000; n > 0; n /= 10) ++digits;
  char text[32];
  std::snprintf(text, sizeof text, "%0*d", digits, number);
  return text + ext;
}

void CbzWriter::AddPage(const PackPage& page) {
  zip_.Add(EntryName(page.number, pageCount_, SpecOf(page.format).extension), *page.bytes);
}

}  // namespace velmora
