/*
 * Checks the BMP decoder and encoder against pixel values and file bytes written out by hand. A
 * BmpSpec describes a file, MakeBmp turns it into bytes and Decode reads them from memory, so no
 * file on disk is involved. The table from Variants serves two tests: one decodes complete files,
 * the other drops the padding of the last row. Broken files are matched by their exact error
 * message. The encoder is compared with literal bytes first, and its round trips then rely on the
 * decoder.
 */
#include <gtest/gtest.h>

#include <climits>

#include "formats/ImageCodecs.h"
#include "tests/core/test_images.h"

namespace velmora {
namespace {

using test::BmpSpec;
using test::ErrorOf;
using test::MakeBmp;
using test::PixelsOf;
using test::Rgb;

constexpr Rgb W = 0xFFFFFF;  // paper, where an RLE picture writes nothing
constexpr Rgb K = 0x000000;
// Values read 0xRRGGBB, while the file stores blue first. P0 and P1 have three different channel
// bytes, so swapped channels cannot go unnoticed.
constexpr Rgb P0 = 0x112233, P1 = 0xAABBCC, P2 = 0xFF0000, P3 = 0x00FF00, P4 = 0x0000FF,
              P5 = 0x808080;
const std::vector<Rgb> kPalette = {P0, P1, P2, P3, P4, P5};

Bitmap Decode(const std::vector<uint8_t>& file) {
  // The name serves as a label for error messages, which begin with "cannot read t.bmp".
  return DecodeBmp(file.data(), file.size(), "t.bmp");
}

// Two pixels of colour 1, a delta one right and one up, one pixel of colour 4, end of
// line, a literal run of three, end of picture.
BmpSpec Rle8Spec() {
  // Rows count from the bottom. The run {2, 1} fills x 0 and 1 of row 0; the delta {0, 2, 1, 1}
  // moves from x 2 to x 3 of row 1, where {1, 4} puts one pixel. After {0, 0} the literal {0, 3,
  // 2, 3, 5, 0} fills x 0 to 2 of row 2; its last 0 pads three indices to an even count. The
  // skipped pixels stay white.
  return {.width = 4,
          .height = 3,
          .bits = 8,
          .compression = 1,
          .palette = kPalette,
          .pixels = {2, 1, 0, 2, 1, 1, 1, 4, 0, 0, 0, 3, 2, 3, 5, 0, 0, 1}};
}

struct Variant {
  // Named in the failure trace, since the table is walked in a loop.
  const char* what;
  // A negative height marks rows stored from the top; expected keeps the same order either way.
  BmpSpec spec;
  std::vector<Rgb> expected;  // rows from the top
};

// Pixels are packed from the high bit down, and a positive height stores the bottom row first. In
// the first entry 0x48 is 01001 followed by unused bits, which gives the bottom row P0 P1 P0 P0
// P1; 0xB0 is 10110 and gives the top row P1 P0 P1 P1 P0. The top-down entry swaps the two stored
// rows and expects the same page.
std::vector<Variant> Variants() {
  // Narrow channels are scaled to 0..255 with rounding. In 5-5-5, the pixel 0x4210 holds 16 in
  // each channel, and 16 * 255 / 31 is about 131.6, so 132 or 0x84. In 5-6-5, 0x0821 holds 1, 1
  // and 1: five bits give 8, six bits give 4. In the 10-bit case 512 * 255 / 1023 is about 127.6,
  // so 0x80. Runs in the RLE entries are cut at the row end: a run of 4 on a row of 2 keeps two
  // pixels.
  return {
      {"1 bit, bottom-up, rows padded to 4 bytes",
       {.width = 5,
        .height = 2,
        .bits = 1,
        .palette = {P0, P1},
        .pixels = {0x48, 0, 0, 0, 0xB0, 0, 0, 0}},
       {P1, P0, P1, P1, P0, P0, P1, P0, P0, P1}},
      {"1 bit, top-down",
       {.width = 5,
        .height = -2,
        .bits = 1,
        .palette = {P0, P1},
        .pixels = {0xB0, 0, 0, 0, 0x48, 0, 0, 0}},
       {P1, P0, P1, P1, P0, P0, P1, P0, P0, P1}},
      {"2 bits",
       {.width = 5,
        .height = 2,
        .bits = 2,
        .palette = {P0, P1, P2, P3},
        .pixels = {0xE4, 0x80, 0, 0, 0x1B, 0x40, 0, 0}},
       {P0, P1, P2, P3, P1, P3, P2, P1, P0, P2}},
      {"4 bits with a 6-colour palette",
       {.width = 5,
        .height = 2,
        .bits = 4,
        .palette = kPalette,
        .colorsUsed = 6,
        .pixels = {0x54, 0x32, 0x10, 0, 0x01, 0x23, 0x40, 0}},
       {P0, P1, P2, P3, P4, P5, P4, P3, P2, P1}},
      {"8 bits, index beyond the palette is black",
       {.width = 5,
        .height = 2,
        .bits = 8,
        .palette = {P0, P1, P2},
        .colorsUsed = 3,
        .pixels = {2, 2, 1, 0, 0, 0, 0, 0, 0, 1, 2, 7, 1, 0, 0, 0}},
       {P0, P1, P2, K, P1, P2, P2, P1, P0, P0}},
      {"8 bits, pixel offset 0 means after the palette",
       {.width = 2,
        .height = 1,
        .bits = 8,
        .palette = {P4, P5},
        .colorsUsed = 2,
        .pixels = {1, 0, 0, 0},
        .pixelOffset = 0},
       {P5, P4}},
      {"core header, 3-byte palette entries",
       {.headerSize = 12,
        .width = 2,
        .height = 1,
        .bits = 8,
        .palette = {P2, P3},
        .pixels = {1, 0, 0, 0}},
       {P3, P2}},
      {"16 bits 5-5-5, channels stretched to 8 bits",
       {.width = 2,
        .height = 2,
        .bits = 16,
        .pixels = {0x1F, 0x00, 0x10, 0x42, 0x00, 0x7C, 0xE0, 0x03}},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848484}},
      {"16 bits, 5-6-5 bit fields",
       {.width = 3,
        .height = 1,
        .bits = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0x00, 0xF8, 0xE0, 0x07, 0x21, 0x08, 0, 0}},
       {0xFF0000, 0x00FF00, 0x080408}},
      {"24 bits, bottom-up",
       {.width = 3, .height = 2, .pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                                            10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}},
       {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
      {"24 bits, top-down",
       {.width = 3, .height = -2, .pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                                             10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}},
       {0x030201, 0x060504, 0x090807, 0x0C0B0A, 0x0F0E0D, 0x121110}},
      {"32 bits, the fourth byte ignored",
       {.width = 2, .height = 1, .bits = 32, .pixels = {1, 2, 3, 0xFF, 4, 5, 6, 0x80}},
       {0x030201, 0x060504}},
      {"32 bits, bit fields with red in the low byte",
       {.width = 2,
        .height = 1,
        .bits = 32,
        .compression = 3,
        .masks = {0x000000FF, 0x0000FF00, 0x00FF0000},
        .pixels = {1, 2, 3, 0, 4, 5, 6, 0}},
       {0x010203, 0x040506}},
      {"32 bits, 10-bit fields",
       {.width = 1,
        .height = 1,
        .bits = 32,
        .compression = 3,
        .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
        .pixels = {0x00, 0x00, 0xF8, 0x3F}},  // red 1023, green 512, blue 0
       {0xFF8000}},
      {"V2 header (52) with bit fields inside",
       {.headerSize = 52,
        .width = 1,
        .height = 1,
        .bits = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0x1F, 0x00, 0, 0}},
       {0x0000FF}},
      {"V3 header (56)",
       {.headerSize = 56, .width = 1, .height = 1, .pixels = {1, 2, 3, 0}},
       {0x030201}},
      {"V4 header (108)",
       {.headerSize = 108, .width = 1, .height = 1, .pixels = {1, 2, 3, 0}},
       {0x030201}},
      {"V5 header (124) with bit fields inside",
       {.headerSize = 124,
        .width = 1,
        .height = 1,
        .bits = 32,
        .compression = 3,
        .masks = {0x0000FF00, 0x00FF0000, 0xFF000000},
        .pixels = {0, 3, 2, 1}},
       {0x030201}},
      {"OS/2 header (64)",
       {.headerSize = 64, .width = 1, .height = 1, .pixels = {1, 2, 3, 0}},
       {0x030201}},
      {"OS/2 short header (16)",
       {.headerSize = 16, .width = 1, .height = 1, .pixels = {1, 2, 3, 0}},
       {0x030201}},
      {"RLE8: runs, delta, end of line, literal run, end of picture",
       Rle8Spec(),
       {P2, P3, P5, W, W, W, W, P4, P1, P1, W, W}},
      {"RLE8: a run past the row end is dropped, not wrapped",
       {.width = 2,
        .height = 2,
        .bits = 8,
        .compression = 1,
        .palette = kPalette,
        .pixels = {5, 1, 0, 0, 1, 2, 0, 1}},
       {P2, W, P1, P1}},
      // The top row is decoded last; its row of the page is followed in memory by the row
      // below, which a run spilling past the row end would overwrite.
      {"RLE8: runs past the end of the top row leave the rows below alone",
       {.width = 2,
        .height = 3,
        .bits = 8,
        .compression = 1,
        .palette = kPalette,
        .pixels = {2, 3, 0, 0, 2, 4, 0, 0, 4, 1, 0, 1}},
       {P1, P1, P4, P4, P3, P3}},
      {"RLE8: a literal run past the end of the top row leaves the rows below alone",
       {.width = 2,
        .height = 3,
        .bits = 8,
        .compression = 1,
        .palette = kPalette,
        .pixels = {2, 3, 0, 0, 2, 4, 0, 0, 0, 4, 1, 2, 1, 2, 0, 1}},
       {P1, P2, P4, P4, P3, P3}},
      {"RLE4: runs past the end of the top row leave the rows below alone",
       {.width = 2,
        .height = 3,
        .bits = 4,
        .compression = 2,
        .palette = kPalette,
        .pixels = {2, 0x33, 0, 0, 2, 0x44, 0, 0, 4, 0x12, 0, 1}},
       {P1, P2, P4, P4, P3, P3}},
      {"RLE4: alternating run, literal run",
       {.width = 5,
        .height = 2,
        .bits = 4,
        .compression = 2,
        .palette = kPalette,
        .pixels = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}},
       {P3, P4, P5, W, W, P1, P2, P1, P2, P1}},
  };
}

TEST(BmpDecoder, ReadsEveryLayout) {
  for (const Variant& v : Variants()) {
    SCOPED_TRACE(v.what);
    Bitmap page;
    // The assertion is fatal, so the first variant that throws ends the test instead of letting an
    // empty page be compared.
    ASSERT_NO_THROW(page = Decode(MakeBmp(v.spec)));
    EXPECT_EQ(page.Width(), v.spec.width);
    // The sign of the height tells the row order and is not part of the page's size.
    EXPECT_EQ(page.Height(), std::abs(v.spec.height));
    EXPECT_EQ(PixelsOf(page), v.expected);
  }
}

TEST(BmpDecoder, RefusesBrokenFiles) {
  auto file = [](BmpSpec spec) { return MakeBmp(spec); };
  // Three pixels of 24 bits take 9 bytes, padded to 12, so two rows need exactly 24 bytes. The
  // forged files below start from this valid one.
  const BmpSpec ok{.width = 3, .height = 2, .pixels = std::vector<uint8_t>(24, 0)};
  // Compression 3 means bit fields in the Windows headers but Huffman coding in the 64-byte OS/2
  // header, so the header size must decide how the number is read.
  BmpSpec os2Bitfields = ok;
  os2Bitfields.headerSize = 64;
  os2Bitfields.compression = 3;
  os2Bitfields.bits = 16;
  std::vector<uint8_t> badHeader = file(ok);
  // The header size starts at byte 14, directly after the file header. 20 matches none of the
  // sizes that the variants use.
  badHeader[14] = 20;
  std::vector<uint8_t> farPixels = file(ok);
  // Bytes 10 to 13 hold the pixel offset, low byte first. These two make it at least 0xFFF0, or
  // 65520, far beyond the end of this small file.
  farPixels[10] = 0xF0;
  farPixels[11] = 0xFF;
  // The messages are compared in full, so they also fix which check comes first. The forged huge
  // size must be refused for its size although its four pixel bytes are also too few. The height
  // INT32_MIN has no positive counterpart in 32 bits, so 2147483648 in the message needs a wider
  // type. The mask 0x0F0F has a gap between its set bits, which leaves no single channel to shift
  // and scale.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "cannot read t.bmp: empty file"},
      {"other magic", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0}, "cannot read t.bmp: not a BMP file"},
      {"magic alone", {'B', 'M'}, "cannot read t.bmp: truncated"},
      {"unknown header size", badHeader, "cannot read t.bmp: unsupported BMP header size 20"},
      {"JPEG inside", file({.width = 1, .height = 1, .compression = 4, .pixels = {1, 2, 3, 4}}),
       "cannot read t.bmp: unsupported BMP compression 4"},
      {"OS/2 Huffman", file(os2Bitfields), "cannot read t.bmp: unsupported BMP compression 3"},
      {"7 bits", file({.width = 1, .height = 1, .bits = 7, .pixels = {0, 0, 0, 0}}),
       "cannot read t.bmp: unsupported BMP bit depth 7 with compression 0"},
      {"RLE8 at 4 bits",
       file({.width = 1, .height = 1, .bits = 4, .compression = 1, .pixels = {0, 1}}),
       "cannot read t.bmp: unsupported BMP bit depth 4 with compression 1"},
      {"forged huge size", file({.width = 100000, .height = 100000, .pixels = {0, 0, 0, 0}}),
       "cannot read t.bmp: picture too large: 100000 x 100000 pixels, the limit is 400 megapixels"},
      {"most negative height", file({.width = 1, .height = INT32_MIN, .pixels = {0, 0, 0, 0}}),
       "cannot read t.bmp: picture too large: 1 x 2147483648 pixels, the limit is 400 megapixels"},
      {"zero width", file({.width = 0, .height = 2}),
       "cannot read t.bmp: empty picture (0 x 2 pixels)"},
      {"last row missing", file({.width = 3, .height = 2, .pixels = std::vector<uint8_t>(12, 0)}),
       "cannot read t.bmp: truncated"},
      {"palette cut short",
       test::Prefix(file({.width = 1,
                          .height = 1,
                          .bits = 8,
                          .palette = std::vector<Rgb>(256, P1),
                          .pixels = {0, 0, 0, 0}}),
                    200),
       "cannot read t.bmp: truncated"},
      {"pixels beyond the end", farPixels, "cannot read t.bmp: truncated"},
      {"scattered colour mask",
       file({.width = 1,
             .height = 1,
             .bits = 16,
             .compression = 3,
             .masks = {0x0F0F, 0x00F0, 0},
             .pixels = {0, 0, 0, 0}}),
       "cannot read t.bmp: invalid BMP colour mask"},
      {"RLE8 ending without end of picture",
       file({.width = 2, .height = 2, .bits = 8, .compression = 1, .pixels = {2, 0, 0, 0}}),
       "cannot read t.bmp: truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // ErrorOf gives "no error" when nothing is thrown, so a broken file that decodes fails here as
    // well.
    EXPECT_EQ(ErrorOf([&] { Decode(c.bytes); }), c.message);
  }
}

// Some writers stop after the last row's pixels, without padding it to four bytes: such a
// file is read in full. One byte less is truncated.
TEST(BmpDecoder, TheLastRowMayLackItsPadding) {
  size_t tried = 0;
  for (const Variant& v : Variants()) {
    // RLE data is a stream of codes without padded rows, so the row arithmetic below does not
    // apply to it.
    if (v.spec.compression == 1 || v.spec.compression == 2) continue;
    const uint64_t rowBits = static_cast<uint64_t>(v.spec.width) * v.spec.bits;
    // Bytes in a padded row minus bytes that hold pixels. For 5 pixels of 4 bits, 20 bits round up
    // to 4 bytes with padding and to 3 without, so the padding is 1.
    const size_t padding = static_cast<size_t>((rowBits + 31) / 32 * 4 - (rowBits + 7) / 8);
    // A row that fills its four-byte groups exactly, as at 32 bits, has nothing to leave out.
    if (padding == 0) continue;
    SCOPED_TRACE(v.what);
    ++tried;
    const std::vector<uint8_t> file = MakeBmp(v.spec);
    Bitmap page;
    // This cuts the row stored last, which is the top row of a bottom-up picture. The padding of
    // the earlier rows must stay, because the next row starts after it.
    ASSERT_NO_THROW(page = Decode(test::Prefix(file, file.size() - padding)));
    EXPECT_EQ(PixelsOf(page), v.expected);
    // One byte further reaches real pixel data, even where just a few bits of that byte are used.
    EXPECT_EQ(ErrorOf([&] { Decode(test::Prefix(file, file.size() - padding - 1)); }),
              "cannot read t.bmp: truncated");
  }
  EXPECT_GE(tried, 4u);  // the table holds padded layouts of several depths
}

TEST(BmpDecoder, EveryTruncationFails) {
  // Neither file has padding at its end, so every byte is needed.
  const std::vector<std::vector<uint8_t>> files = {
      MakeBmp({.width = 4, .height = 3, .pixels = std::vector<uint8_t>(36, 7)}),
      MakeBmp(Rle8Spec()),
  };
  for (const auto& file : files) {
    // The complete file must decode first. Otherwise a file that is refused at any length would
    // pass the loop without testing a single cut.
    ASSERT_EQ(ErrorOf([&] { Decode(file); }), "no error");
    for (size_t n = 0; n < file.size(); ++n) {
      SCOPED_TRACE(n);
      // The message is left open because it depends on the cut: no bytes at all give "empty file",
      // while later cuts give other errors.
      EXPECT_NE(ErrorOf([&] { Decode(test::Prefix(file, n)); }), "no error");
    }
  }
}

TEST(BmpEncoder, WritesBottomUp24BitRowsPaddedToFourBytes) {
  // One pixel takes 3 bytes and 1 of padding, so two rows make 8 image bytes. With the 54 bytes of
  // headers the file has 62, the size stored after the magic.
  const Bitmap page = test::PageFromPixels(1, 2, {0x010203, 0x040506});
  const std::vector<uint8_t> file = EncodeBmp(page);
  // Numbers are stored low byte first and pixels as blue, green, red, so the lower pixel 0x040506
  // opens the image data as 6, 5, 4.
  const std::vector<uint8_t> expected = {
      'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
      40,  0,   0,  0, 1, 0, 0, 0, 2, 0, 0,  0,              // size, width, height (bottom-up)
      1,   0,   24, 0, 0, 0, 0, 0, 8, 0, 0,  0,              // planes, bits, BI_RGB, image bytes
      0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  // resolution, colours
      6,   5,   4,  0,                                       // bottom row first
      3,   2,   1,  0};
  EXPECT_EQ(file, expected);
}

TEST(BmpEncoder, RoundTripIsExact) {
  // Widths 1 to 5 need 1, 2, 3, 0 and 1 bytes of padding, which covers each possible amount.
  for (int32_t width = 1; width <= 5; ++width) {
    for (int32_t height = 1; height <= 3; ++height) {
      const Bitmap page = test::ColourPage(width, height);
      const std::vector<uint8_t> file = EncodeBmp(page);
      // A mistake shared by encoder and decoder would cancel out here; the tests with literal
      // bytes are what would show it.
      EXPECT_EQ(PixelsOf(Decode(file)), PixelsOf(page)) << width << " x " << height;
    }
  }
  const Bitmap page = test::ColourPage(37, 23);
  EXPECT_EQ(PixelsOf(Decode(EncodeBmp(page))), PixelsOf(page));
}

// A default Bitmap has no pixels, and the encoder must throw instead of writing a file that holds
// just a header.
TEST(BmpEncoder, RefusesAnEmptyPage) { EXPECT_THROW(EncodeBmp(Bitmap()), ImageError); }

}  // namespace
}  // namespace velmora
