// GIF streams that keep using a full code table instead of clearing it ("deferred clear"),
// as several encoders write them, decode to their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "formats/ImageCodecs.h"

namespace velmora {
namespace {

// LZW data of a GIF frame. Once the table holds 4096 codes no code is added and codes stay
// 12 bits wide; a clear code is sent after clearAfter such codes (0: never). *fullCodes
// counts the codes sent while the table was full.
std::vector<uint8_t> LzwKeepingAFullTable(const std::vector<uint8_t>& indices, int minCodeSize,
                                          int clearAfter, int* fullCodes) {
  const int clear = 1 << minCodeSize;
  // A string is its prefix's code and its last index.
  std::map<std::pair<int, uint8_t>, int> codes;
  int next = 0;
  int size = 0;
  const auto reset = [&] {
    codes.clear();
    next = clear + 2;
    size = minCodeSize + 1;
  };
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  const auto emit = [&](int code) {
    bits |= static_cast<uint32_t>(code) << count;
    count += size;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  reset();
  emit(clear);
  int w = -1;  // code of the string so far
  int sinceFull = 0;
  for (uint8_t k : indices) {
    if (w < 0) {
      w = k;
      continue;
    }
    const auto found = codes.find({w, k});
    if (found != codes.end()) {
      w = found->second;
      continue;
    }
    emit(w);
    if (next < 4096) {
      codes[{w, k}] = next++;
      if (next > (1 << size) && size < 12) ++size;
    } else if (++*fullCodes, clearAfter > 0 && ++sinceFull == clearAfter) {
      emit(clear);
      reset();
      sinceFull = 0;
    }
    w = k;
  }
  emit(w);
  emit(clear + 1);
  if (count > 0) out.push_back(static_cast<uint8_t>(bits));
  return out;
}

std::vector<uint8_t> GifOf(int width, int height, int colours, int minCodeSize,
                           const std::vector<uint8_t>& lzw) {
  int tableBits = 1;
  while ((1 << tableBits) < colours) ++tableBits;
  std::vector<uint8_t> g = {'G',
                            'I',
                            'F',
                            '8',
                            '9',
                            'a',
                            static_cast<uint8_t>(width),
                            static_cast<uint8_t>(width >> 8),
                            static_cast<uint8_t>(height),
                            static_cast<uint8_t>(height >> 8),
                            static_cast<uint8_t>(0x80 | (tableBits - 1)),
                            0,
                            0};
  for (int i = 0; i < (1 << tableBits); ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / ((1 << tableBits) - 1));
    g.insert(g.end(), {v, v, v});
  }
  g.insert(g.end(), {',', 0, 0, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                     static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0,
                     static_cast<uint8_t>(minCodeSize)});
  for (size_t i = 0; i < lzw.size(); i += 255) {
    const size_t n = std::min<size_t>(255, lzw.size() - i);
    g.push_back(static_cast<uint8_t>(n));
    g.insert(g.end(), lzw.begin() + static_cast<long>(i), lzw.begin() + static_cast<long>(i + n));
  }
  g.insert(g.end(), {0, ';'});
  return g;
}

TEST(GifDecode, FullCodeTableWithoutClearCodesDecodesToItsPixels) {
  struct Case {
    const char* label;
    int width, height, colours, minCodeSize, clearAfter;
    int paperPercent;  // share of pixels of colour 0; the rest random
  };
  const Case cases[] = {
      {"256 colours, never cleared", 200, 200, 256, 8, 0, 0},
      {"4 colours, never cleared", 300, 300, 4, 2, 0, 0},
      {"2 colours, mostly paper", 700, 700, 2, 2, 0, 97},
      {"4 colours, cleared late", 300, 300, 4, 2, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint32_t state = 7;
    std::vector<uint8_t> indices(static_cast<size_t>(c.width) * c.height);
    for (uint8_t& v : indices) {
      state = state * 1664525u + 1013904223u;
      const bool paper = static_cast<int>((state >> 8) % 100) < c.paperPercent;
      v = paper ? 0 : static_cast<uint8_t>((state >> 16) % c.colours);
    }
    int fullCodes = 0;
    const std::vector<uint8_t> lzw =
        LzwKeepingAFullTable(indices, c.minCodeSize, c.clearAfter, &fullCodes);
    ASSERT_GT(fullCodes, 1000);  // the stream does keep using a full table
    const std::vector<uint8_t> gif = GifOf(c.width, c.height, c.colours, c.minCodeSize, lzw);
    Bitmap page;
    ASSERT_NO_THROW(page = DecodeGif(gif.data(), gif.size(), "t.gif"));
    ASSERT_EQ(page.Width(), c.width);
    int tableBits = 1;
    while ((1 << tableBits) < c.colours) ++tableBits;
    size_t wrong = 0;
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        const int expected =
            indices[static_cast<size_t>(y) * c.width + x] * 255 / ((1 << tableBits) - 1);
        wrong += page.ScanLine(y)[x * 3] != expected;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace velmora
