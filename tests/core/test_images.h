// Small image files made in memory for tests: BMP bytes laid out by hand, PNG, JPEG and
// GIF files made with libpng, libjpeg and giflib in any variant the decoders must read,
// and pages to compare decoded pictures with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/ImageCodecs.h"
#include "kernel/Bitmap.h"

namespace velmora::test {

// Colours are written 0xRRGGBB throughout.
using Rgb = uint32_t;

// A page from its pixels, row by row from the top.
Bitmap PageFromPixels(int32_t width, int32_t height, const std::vector<Rgb>& pixels);
// The page's pixels row by row from the top.
std::vector<Rgb> PixelsOf(const Bitmap& page);
// A colourful page with smooth areas, edges and fine detail.
Bitmap ColourPage(int32_t width, int32_t height);
// A gray page (every pixel has blue = green = red) using all 256 levels.
Bitmap GrayPage(int32_t width, int32_t height);
// Largest difference of any channel between two pages of the same size, and the mean.
int MaxChannelDifference(const Bitmap& a, const Bitmap& b);
double MeanChannelDifference(const Bitmap& a, const Bitmap& b);

// A BMP file around pixel bytes stored exactly as given.
struct BmpSpec {
  uint32_t headerSize = 40;  // 12, 16, 40, 52, 56, 64, 108 or 124
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down
  uint16_t bits = 24;
  uint32_t compression = 0;
  std::vector<Rgb> palette{};  // written as 3-byte entries for 12-byte headers, 4 otherwise
  uint32_t colorsUsed = 0;
  std::array<uint32_t, 3> masks{};  // red, green, blue; written for compression 3
  std::vector<uint8_t> pixels{};    // the stored rows
  // Default: right after the palette. A larger value leaves zeros before the pixels; a
  // smaller one only goes into the header.
  std::optional<uint32_t> pixelOffset{};
};
std::vector<uint8_t> MakeBmp(const BmpSpec& spec);

// A PNG file. samples holds width * height * channels values in file order (red, green,
// blue, alpha; gray, alpha; or palette indices), each at most 2^bitDepth - 1.
struct PngSpec {
  int32_t width = 0;
  int32_t height = 0;
  int colorType = 2;  // 0 gray, 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples{};
  std::vector<Rgb> palette{};
  std::vector<uint8_t> paletteAlpha{};                         // tRNS of a palette picture
  std::optional<std::array<uint16_t, 3>> transparentColour{};  // tRNS: gray uses [0]
};
std::vector<uint8_t> MakePng(const PngSpec& spec);

// A JPEG file. samples holds width * height * components bytes: gray, R G B, or C M Y K
// exactly as stored.
struct JpegSpec {
  int32_t width = 0;
  int32_t height = 0;
  int components = 3;  // 1 gray, 2 (unknown colour space), 3 YCbCr from RGB, 4 CMYK
  std::vector<uint8_t> samples{};
  int quality = 95;
  bool progressive = false;
  bool adobeMarker = true;  // CMYK only: libjpeg writes one unless told not to
  bool arithmetic = false;  // arithmetic coding instead of Huffman tables
  int restartRows = 0;      // a restart marker every so many rows of blocks; 0: none
  // Horizontal and vertical sampling factors of each component; empty: libjpeg's own.
  std::vector<std::pair<int, int>> sampling{};
};
std::vector<uint8_t> MakeJpeg(const JpegSpec& spec);
// JPEG of a page through libjpeg with R G B input.
std::vector<uint8_t> MakeJpeg(const Bitmap& page, int quality, bool progressive);
// The page at quality 90 in each JPEG layout a scanner writes: 4:4:4, 4:2:0, 4:2:2, gray
// (from the green channel), progressive 4:2:0, 4:2:0 with a restart marker every row of
// blocks, and CMYK (the page's inks, with Adobe's marker); each with its name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> JpegLayouts(const Bitmap& page);

// A GIF file with any number of frames.
struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<Rgb> localPalette{};  // empty: use the global one
  int transparentIndex = -1;        // >= 0: a graphics control extension marks it
  std::vector<uint8_t> indices{};   // width * height, rows from the top
};
struct GifSpec {
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<Rgb> globalPalette{};  // empty: no global colour table
  std::vector<GifFrame> frames{};
};
std::vector<uint8_t> MakeGif(const GifSpec& spec);

// Bytes 0 .. length - 1 of file.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& file, size_t length);

// The message of the ImageError that decode throws, or "no error". Other exceptions pass.
template <class Decode>
std::string ErrorOf(Decode&& decode) {
  try {
    decode();
  } catch (const ImageError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace velmora::test
