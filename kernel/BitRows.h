// Rows of bits, one per pixel (bit x % 64 of word x / 64), as the window filters keep
// them: every row has one more word than its pixels need, always 0 past the pixels, so
// that 64 bits can be read from any pixel of the row.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::bitrows {

inline size_t WordsFor(int64_t pixels) { return static_cast<size_t>(pixels / 64 + 2); }

// The 64 bits starting at bit pos.
inline uint64_t BitsAt(const uint64_t* row, int64_t pos) {
  const size_t w = static_cast<size_t>(pos / 64);
  const int s = static_cast<int>(pos % 64);
  return s == 0 ? row[w] : (row[w] >> s) | (row[w + 1] << (64 - s));
}

// Bits 0 ... n - 1 (n at most 64).
inline uint64_t LowBits(int n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// Of the stretches of set bits of one word, the bits from each seed to the end of its
// stretch. Adding the seeds to the stretches carries from a stretch's first seed to its end,
// clearing the bits on the way; later seeds of the same stretch keep their bit, so they are
// added back.
inline uint64_t SeedsToStretchEnds(uint64_t stretches, uint64_t seeds) {
  return stretches & (~(stretches + seeds) | seeds);
}

// A word of window-3 fills worked out on the assumption that every fill is dark, after the
// fill at k (0 ... 63) turned out light: the window at k + 1, whose left side that fill is,
// does not fill, and from k + 2 on the stretches of rest start afresh where the page's left
// side is dark. Returns the fills; pending gets those after k.
inline uint64_t FillsAfterLight(uint64_t fills, int k, uint64_t rest, uint64_t pageDark,
                                uint64_t& pending) {
  const uint64_t after = ~uint64_t{1} << k << 1;
  fills =
      (fills & ~(~uint64_t{1} << k)) | SeedsToStretchEnds(rest & after, pageDark & rest & after);
  pending = fills & after;
  return fills;
}

// Sets bits [pos, pos + n) of row to the matching bits of value (n at most 63).
inline void PutBits(uint64_t* row, int64_t pos, int n, uint64_t value) {
  const size_t w = static_cast<size_t>(pos / 64);
  const int s = static_cast<int>(pos % 64);
  const uint64_t mask = LowBits(n);
  value &= mask;
  row[w] = (row[w] & ~(mask << s)) | (value << s);
  if (s + n > 64) {
    row[w + 1] = (row[w + 1] & ~(mask >> (64 - s))) | (value >> (64 - s));
  }
}

// Bits [lo, hi) of row := 1 (value true) or 0; lo < hi.
inline void FillBits(uint64_t* row, int64_t lo, int64_t hi, bool value) {
  const uint64_t first = static_cast<uint64_t>(lo) / 64, last = static_cast<uint64_t>(hi - 1) / 64;
  const uint64_t head = ~uint64_t{0} << (lo % 64);
  const uint64_t tail = ~uint64_t{0} >> (63 - (hi - 1) % 64);
  if (first == last) {
    row[first] = value ? row[first] | (head & tail) : row[first] & ~(head & tail);
    return;
  }
  row[first] = value ? row[first] | head : row[first] & ~head;
  for (uint64_t w = first + 1; w < last; ++w) row[w] = value ? ~uint64_t{0} : 0;
  row[last] = value ? row[last] | tail : row[last] & ~tail;
}

// Bits [lo, hi) of row := the same bits of a & b.
inline void AndBits(uint64_t* row, const uint64_t* a, const uint64_t* b, int64_t lo, int64_t hi) {
  for (int64_t x = lo; x < hi;) {
    const size_t w = static_cast<size_t>(x / 64);
    const int s = static_cast<int>(x % 64);
    const int n = static_cast<int>(std::min<int64_t>(64 - s, hi - x));
    const uint64_t mask = LowBits(n) << s;
    row[w] = (row[w] & ~mask) | (a[w] & b[w] & mask);
    x += n;
  }
}

// Sets bits 0 ... n - 1 of a row of words words and clears the rest.
inline void SetFirstBits(uint64_t* row, size_t words, int64_t n) {
  for (size_t q = 0; q < words; ++q) {
    const int64_t left = n - 64 * static_cast<int64_t>(q);
    row[q] = left >= 64 ? ~uint64_t{0} : left > 0 ? LowBits(static_cast<int>(left)) : 0;
  }
}

// out bit j := the AND (or, with any = true, the OR) of in bits j ... j + k - 1, for every
// word of the row; k from 1 to 64. Bits past the pixels read as 0. out may be in.
inline void Window(const uint64_t* in, uint64_t* out, size_t words, int k, bool any) {
  if (out != in) std::copy(in, in + words, out);
  // Doubling: after each pass out bit j covers span bits from j on.
  int span = 1;
  auto pass = [&](int shift) {
    for (size_t q = 0; q + 1 < words; ++q) {
      const uint64_t moved = (out[q] >> shift) | (out[q + 1] << (64 - shift));
      out[q] = any ? out[q] | moved : out[q] & moved;
    }
    out[words - 1] = any ? out[words - 1] | (out[words - 1] >> shift)
                         : out[words - 1] & (out[words - 1] >> shift);
  };
  while (2 * span <= k) {
    pass(span);
    span *= 2;
  }
  if (k > span) pass(k - span);
}

}  // namespace velmora::bitrows
