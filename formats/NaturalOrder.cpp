#include "formats/NaturalOrder.h"

#include <cstddef>

namespace velmora {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the digit runs a[i..) and b[j..), advancing both past them: by value (leading
// zeros ignored), so that runs of any length compare without overflow.
int CompareNumbers(std::string_view a, size_t& i, std::string_view b, size_t& j) {
  while (i < a.size() && a[i] == '0' && i + 1 < a.size() && IsDigit(a[i + 1])) ++i;
  while (j < b.size() && b[j] == '0' && j + 1 < b.size() && IsDigit(b[j + 1])) ++j;
  size_t ei = i, ej = j;
  while (ei < a.size() && IsDigit(a[ei])) ++ei;
  while (ej < b.size() && IsDigit(b[ej])) ++ej;
  int result = 0;
  if (ei - i != ej - j) {
    result = ei - i < ej - j ? -1 : 1;
  } else {
    for (size_t k = 0; k < ei - i; ++k) {
      if (a[i + k] != b[j + k]) {
        result = a[i + k] < b[j + k] ? -1 : 1;
        break;
      }
    }
  }
  i = ei;
  j = ej;
  return result;
}

// Natural comparison with folder separators ranked before every other byte, so that the
// folder "a/" and its pages come before "a b/" and "a1/".
int CompareNatural(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const int c = CompareNumbers(a, i, b, j);
      if (c != 0) return c;
      continue;
    }
    const bool sa = IsSeparator(a[i]), sb = IsSeparator(b[j]);
    if (sa != sb) return sa ? -1 : 1;
    if (!sa) {
      const auto ca = static_cast<unsigned char>(FoldCase(a[i]));
      const auto cb = static_cast<unsigned char>(FoldCase(b[j]));
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const int c = CompareNatural(a, b);
  return c != 0 ? c < 0 : a < b;
}

}  // namespace velmora
