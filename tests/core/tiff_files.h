// TIFF files for tests and fuzz seeds: written by libtiff in every layout the reader takes,
// with the same samples as a PNG file where PNG can hold them, and a byte-level builder
// for damaged files libtiff would never write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/test_images.h"

namespace velmora::test {

struct TiffLayout {
  std::string label;
  // 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette, 5 CMYK, 6 YCbCr, 8 CIE L*a*b*
  uint16_t photometric = 2;
  uint16_t bits = 8;
  uint16_t extra = 0;        // extra samples after the colours
  uint16_t extraType = 2;    // 1 associated alpha, 2 unassociated alpha, 0 unspecified
  uint16_t compression = 1;  // libtiff's COMPRESSION_* values
  uint16_t predictor = 1;
  bool separate = false;      // planar configuration 2
  uint32_t rowsPerStrip = 0;  // 0: libtiff's default strip size
  uint32_t tileSide = 0;      // > 0: square tiles of this side
  bool bigEndian = false;
  bool bigTiff = false;
  uint16_t orientation = 1;
  std::optional<float> dpi{};  // X and Y resolution in dots per inch
  bool lossy = false;          // JPEG: pixels are near the samples, not equal
};

// Colour samples per pixel of the layout (1, 3 or 4).
int Colours(const TiffLayout& layout);

// width x height pixels of colours + extra samples, interleaved, each below 2^bits.
std::vector<uint16_t> LayoutSamples(const TiffLayout& layout, int32_t width, int32_t height,
                                    uint32_t seed = 1);

// A palette layout's colour map as 8-bit colours (written to the file times 257).
std::vector<Rgb> LayoutPalette(const TiffLayout& layout);

// One or more pages (each with the same samples) through libtiff.
std::vector<uint8_t> MakeTiff(const TiffLayout& layout, int32_t width, int32_t height,
                              const std::vector<uint16_t>& samples, int pages = 1);

// The same picture as PNG, when PNG can hold it (not CMYK, L*a*b*, associated alpha or JPEG).
std::optional<std::vector<uint8_t>> SamePictureAsPng(const TiffLayout& layout, int32_t width,
                                                     int32_t height,
                                                     const std::vector<uint16_t>& samples);

// Every layout the reader takes: bilevel (CCITT G3, G4, PackBits, none; both polarities),
// 2, 4, 8 and 16-bit gray, palettes, RGB, gray and RGB with alpha, CMYK, LZW, Deflate,
// JPEG, strips and tiles, contiguous and separate planes, both byte orders, BigTIFF.
const std::vector<TiffLayout>& EveryTiffLayout();

// A classic little-endian TIFF laid out by hand: pages of uncompressed 8-bit gray whose
// directory entries a test may change or add to, and whose chain it may bend.
class TiffBuilder {
 public:
  struct Entry {
    uint16_t tag;
    uint16_t type;  // 3 short, 4 long, 5 rational
    uint32_t count;
    std::vector<uint32_t> values;  // longs, shorts, or numerator and denominator pairs
  };
  struct Page {
    uint32_t width = 4;
    uint32_t height = 4;
    std::vector<uint8_t> pixels{};  // width * height gray samples; empty: a gradient
    // Added to the standard entries, or replacing the entry of the same tag; an entry of
    // count 0 without values removes the tag.
    std::vector<Entry> extra{};
  };
  std::vector<Page> pages;
  // Next-directory offset of the last page: 0 ends the chain; otherwise the offset of
  // page loopTo's directory (a loop), or a raw offset when loopTo < 0.
  int loopTo = -1;
  uint32_t lastNext = 0;

  std::vector<uint8_t> Build();
  // Offset of page i's directory in the built file.
  std::vector<uint32_t> directoryOffsets;
};

// A little-endian TIFF whose chain has `count` empty directories, 6 bytes each.
std::vector<uint8_t> LongChainTiff(uint32_t count);

}  // namespace velmora::test
