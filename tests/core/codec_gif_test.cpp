/*
 * Checks the GIF decoder and encoder in memory. MakeGif builds files from a GifSpec, and some
 * tests then patch or cut the bytes to get files that the builder would not produce. Decoding
 * yields the logical screen with the first frame drawn on it: white where nothing is drawn,
 * clipped at the edges, interlaced rows put back in order. Broken files are matched by exact
 * message. The encoder is tested by decoding its output, exactly where the colours fit a palette
 * and within a tolerance where they do not.
 */
#include <gtest/gtest.h>

#include "formats/ImageCodecs.h"
#include "tests/core/test_images.h"

namespace velmora {
namespace {

using test::ErrorOf;
using test::GifFrame;
using test::GifSpec;
using test::MakeGif;
using test::PixelsOf;
using test::Rgb;

constexpr Rgb W = 0xFFFFFF, K = 0x000000, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, Y = 0xFFFF00;

Bitmap Decode(const std::vector<uint8_t>& file) {
  return DecodeGif(file.data(), file.size(), "t.gif");
}

// Where the first image descriptor starts in a file without extensions.
size_t ImageDescriptorAt(const std::vector<uint8_t>& file) {
  // The top bit of byte 10 says that a global table follows, and the low three bits n give it
  // 2^(n+1) colours of 3 bytes. For n = 0 that is 3 << 1, or 6 bytes; for n = 7 it is 768. The 13
  // bytes before the table are the signature and the screen descriptor.
  const size_t table = (file[10] & 0x80) != 0 ? size_t{3} << ((file[10] & 7) + 1) : 0;
  return 13 + table;
}

// Overwrites two bytes in place, low byte first, so 20000 (0x4E20) becomes 0x20, 0x4E. Both
// positions must already exist in the file.
void Put16(std::vector<uint8_t>& file, size_t at, int value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(GifDecoder, RendersTheFirstFrameOnTheLogicalScreen) {
  // Indices run row by row within the frame, while expected covers the whole screen. In the
  // clipped case the 2 x 2 frame starts at column 2, row 2 of a 3 x 3 screen, so its first pixel
  // alone is visible: index 1, red, in the last place. White is the background even where the
  // palette holds no white.
  const struct {
    const char* what;
    GifSpec spec;
    int width, height;
    std::vector<Rgb> expected;
  } cases[] = {
      {"screen larger than the frame: the rest is white",
       {.screenWidth = 4,
        .screenHeight = 3,
        .globalPalette = {K, R, G, B},
        .frames = {{.left = 1, .top = 1, .width = 2, .height = 2, .indices = {1, 2, 3, 0}}}},
       4,
       3,
       {W, W, W, W, W, R, G, W, W, B, K, W}},
      {"transparent index is white whatever its colour",
       {.screenWidth = 3,
        .screenHeight = 1,
        .globalPalette = {K, R},
        .frames = {{.width = 3, .height = 1, .transparentIndex = 0, .indices = {0, 1, 0}}}},
       3,
       1,
       {W, R, W}},
      {"a local colour table wins over the global one",
       {.screenWidth = 2,
        .screenHeight = 1,
        .globalPalette = {K, R},
        .frames = {{.width = 2, .height = 1, .localPalette = {G, Y}, .indices = {0, 1}}}},
       2,
       1,
       {G, Y}},
      {"later frames are not drawn",
       {.screenWidth = 2,
        .screenHeight = 1,
        .globalPalette = {K, R, G, B},
        .frames = {{.width = 2, .height = 1, .indices = {1, 2}},
                   {.width = 2, .height = 1, .indices = {3, 3}}}},
       2,
       1,
       {R, G}},
      {"a frame reaching past the screen is clipped",
       {.screenWidth = 3,
        .screenHeight = 3,
        .globalPalette = {K, R, G, B},
        .frames = {{.left = 2, .top = 2, .width = 2, .height = 2, .indices = {1, 2, 3, 0}}}},
       3,
       3,
       {W, W, W, W, W, W, W, W, R}},
      {"a frame wholly outside the screen leaves it white",
       {.screenWidth = 2,
        .screenHeight = 1,
        .globalPalette = {K, R},
        .frames = {{.left = 5, .width = 1, .height = 1, .indices = {1}}}},
       2,
       1,
       {W, W}},
      {"a screen of 0 x 0 takes the frame's size",
       {.screenWidth = 0,
        .screenHeight = 0,
        .globalPalette = {K, R, G, B},
        .frames = {{.width = 2, .height = 2, .indices = {1, 2, 3, 0}}}},
       2,
       2,
       {R, G, B, K}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap page;
    ASSERT_NO_THROW(page = Decode(MakeGif(c.spec)));
    EXPECT_EQ(page.Width(), c.width);
    EXPECT_EQ(page.Height(), c.height);
    EXPECT_EQ(PixelsOf(page), c.expected);
  }
}

TEST(GifDecoder, PutsInterlacedRowsInPlace) {
  // Eleven rows cover all four passes; row y has colour y % 4.
  GifFrame frame{.width = 2, .height = 11, .interlaced = true};
  // Eleven rows arrive as 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
  std::vector<Rgb> expected;
  const Rgb palette[4] = {K, R, G, B};
  for (int y = 0; y < 11; ++y) {
    // Both lists are filled in display order, two pixels to a row. Neighbouring rows differ in
    // colour, so a row put one place off shows.
    frame.indices.insert(frame.indices.end(), 2, static_cast<uint8_t>(y % 4));
    expected.insert(expected.end(), 2, palette[y % 4]);
  }
  const Bitmap page = Decode(MakeGif(
      {.screenWidth = 2, .screenHeight = 11, .globalPalette = {K, R, G, B}, .frames = {frame}}));
  EXPECT_EQ(PixelsOf(page), expected);
}

// Interlaced rows come in four passes, so rows below the screen come between rows on it:
// each is read and dropped, the later passes still land where they belong.
TEST(GifDecoder, ClipsAnInterlacedFrameReachingBelowTheScreen) {
  // Moving the frame down changes how many of its rows fit on the screen: 3, 2 or 1.
  for (int top : {0, 1, 2}) {
    SCOPED_TRACE("frame top " + std::to_string(top));
    GifFrame frame{.top = top, .width = 2, .height = 40, .interlaced = true};
    const Rgb palette[4] = {K, R, G, B};
    for (int y = 0; y < 40; ++y) {
      frame.indices.insert(frame.indices.end(), 2, static_cast<uint8_t>(y % 4));
    }
    std::vector<Rgb> expected;
    // Screen row y shows frame row y - top. With top 1, row 0 is white and rows 1 and 2 show
    // palette entries 0 and 1. The last of these arrives in the fourth pass, after many rows that
    // were dropped.
    for (int y = 0; y < 3; ++y) expected.insert(expected.end(), 2, y < top ? W : palette[y - top]);
    const Bitmap page = Decode(MakeGif(
        {.screenWidth = 2, .screenHeight = 3, .globalPalette = {K, R, G, B}, .frames = {frame}}));
    EXPECT_EQ(PixelsOf(page), expected);
  }
}

TEST(GifDecoder, IndexBeyondTheColourTableIsBlack) {
  // A frame coded with 8-bit indices against a 2-colour global table: the frame's own
  // 256-colour table is cut out of the file after writing.
  std::vector<Rgb> local(256, Y);
  // The 256-colour table makes the writer code the pixels with 8-bit indices, which lets 200
  // appear in the data.
  std::vector<uint8_t> file = MakeGif(
      {.screenWidth = 3,
       .screenHeight = 1,
       .globalPalette = {R, G},
       .frames = {{.width = 3, .height = 1, .localPalette = local, .indices = {0, 1, 200}}}});
  const size_t at = ImageDescriptorAt(file);
  // Confirms that the offset points at the image separator before bytes are changed relative to
  // it.
  ASSERT_EQ(file[at], 0x2C);
  file[at + 9] &= 0x7F;  // no local colour table
  // The descriptor is 10 bytes long and its table 256 * 3 = 768. The table has to go together with
  // its flag, or the decoder would take colours for compressed data.
  file.erase(file.begin() + static_cast<ptrdiff_t>(at) + 10,
             file.begin() + static_cast<ptrdiff_t>(at) + 10 + 768);
  EXPECT_EQ(PixelsOf(Decode(file)), (std::vector<Rgb>{R, G, K}));
}

TEST(GifDecoder, RefusesBrokenFiles) {
  const GifSpec oneFrame{
      .screenWidth = 4,
      .screenHeight = 4,
      .globalPalette = {K, W},
      .frames = {{.width = 4, .height = 4, .indices = std::vector<uint8_t>(16, 1)}}};
  const std::vector<uint8_t> good = MakeGif(oneFrame);
  std::vector<uint8_t> hugeScreen = good;
  // The screen width is at byte 6 and its height at byte 8.
  Put16(hugeScreen, 6, 65535);
  Put16(hugeScreen, 8, 65535);
  const size_t image = ImageDescriptorAt(good);
  std::vector<uint8_t> hugeFrame = good;
  // Within the image descriptor, the separator and the left and top positions take 5 bytes, so
  // width and height follow at 5 and 7.
  Put16(hugeFrame, image + 5, 65535);
  Put16(hugeFrame, image + 7, 65535);
  std::vector<uint8_t> largeFrame = good;
  // 20000 * 20000 is exactly 400 million pixels, which the limit still admits. The file must
  // therefore fail for its missing data, not for its size.
  Put16(largeFrame, image + 5, 20000);
  Put16(largeFrame, image + 7, 20000);
  std::vector<uint8_t> noTable = good;
  noTable[10] &= 0x7F;
  // Removes the two colours, 6 bytes from 13 to 18, to match the cleared flag.
  noTable.erase(noTable.begin() + 13, noTable.begin() + 19);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "cannot read t.gif: empty file"},
      {"a BMP", {'B', 'M', 0, 0, 0, 0, 0, 0}, "cannot read t.gif: not a GIF file"},
      {"signature only", {'G', 'I', 'F', '8', '9', 'a'}, "cannot read t.gif: truncated"},
      {"no picture", MakeGif({.screenWidth = 4, .screenHeight = 4, .globalPalette = {K, W}}),
       "cannot read t.gif: no picture in the file"},
      {"no colour table", noTable, "cannot read t.gif: no colour table"},
      {"forged huge screen", hugeScreen,
       "cannot read t.gif: picture too large: 65535 x 65535 pixels, the limit is 400 megapixels"},
      {"forged huge frame", hugeFrame,
       "cannot read t.gif: picture too large: 65535 x 65535 pixels, the limit is 400 megapixels"},
      {"large frame, a few bytes of data", largeFrame, "cannot read t.gif: truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { Decode(c.bytes); }), c.message);
  }
}

TEST(GifDecoder, EveryTruncationBeforeTheTrailerFails) {
  // Only the final trailer byte is never read: nothing after the first frame matters.
  for (bool interlaced : {false, true}) {
    GifFrame frame{.width = 12, .height = 9, .interlaced = interlaced};
    // 7 and 16 share no factor, so the indices go through all 16 colours before they repeat.
    for (int i = 0; i < 12 * 9; ++i) frame.indices.push_back(static_cast<uint8_t>(i * 7 % 16));
    const std::vector<uint8_t> file = MakeGif({.screenWidth = 12,
                                               .screenHeight = 9,
                                               .globalPalette = std::vector<Rgb>(16, R),
                                               .frames = {frame}});
    // The bound stops at prefixes that lack two bytes. The one lacking just the trailer would
    // decode.
    for (size_t n = 0; n + 1 < file.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_NE(ErrorOf([&] { Decode(test::Prefix(file, n)); }), "no error");
    }
    // The whole file must decode, or the failures above would prove nothing about the cuts.
    EXPECT_EQ(ErrorOf([&] { Decode(file); }), "no error");
  }
}

TEST(GifEncoder, GrayPageRoundTripIsExact) {
  // Gray has at most 256 levels, which fit one GIF palette, so nothing may be lost.
  const Bitmap page = test::GrayPage(37, 23);
  EXPECT_EQ(PixelsOf(Decode(EncodeGif(page))), PixelsOf(page));
}

TEST(GifEncoder, PaletteIsAsSmallAsThePage) {
  // A black-and-white page gets a two-colour table.
  const Bitmap page = test::PageFromPixels(3, 2, {K, W, W, W, K, K});
  const std::vector<uint8_t> file = EncodeGif(page);
  // Fatal, because byte 10 is read next.
  ASSERT_GT(file.size(), 13u);
  EXPECT_EQ(file[10] & 0x80, 0x80);  // global table present
  // The field stores the exponent less one: 0 stands for 2^(0+1) = 2 colours.
  EXPECT_EQ(file[10] & 7, 0);        // of 2 entries
  EXPECT_EQ(PixelsOf(Decode(file)), PixelsOf(page));
}

TEST(GifEncoder, ColourPageWithFewColoursIsExact) {
  std::vector<Rgb> pixels;
  // Gives 250 different colours, few enough for one palette. The largest, 249 * 0x010305 + 7,
  // still fits in 24 bits.
  for (int i = 0; i < 40 * 30; ++i) pixels.push_back(static_cast<Rgb>((i % 250) * 0x010305 + 7));
  const Bitmap page = test::PageFromPixels(40, 30, pixels);
  EXPECT_EQ(PixelsOf(Decode(EncodeGif(page))), pixels);
}

TEST(GifEncoder, ColourPageWithManyColoursIsQuantised) {
  const Bitmap page = test::ColourPage(64, 48);
  const Bitmap decoded = Decode(EncodeGif(page));
  // The sizes must agree before a comparison pixel by pixel makes sense.
  ASSERT_EQ(decoded.Width(), 64);
  ASSERT_EQ(decoded.Height(), 48);
  // The palette can only approximate this page, so the test limits the mean error per channel and
  // does not ask for equality.
  EXPECT_LT(test::MeanChannelDifference(decoded, page), 8.0);
}

TEST(GifEncoder, RefusesPagesItCannotWrite) {
  EXPECT_THROW(EncodeGif(Bitmap()), ImageError);
  // GIF stores width and height in 16 bits. A width of 70000 must be refused, because cut to 16
  // bits it would turn into 4464.
  EXPECT_EQ(ErrorOf([] { EncodeGif(Bitmap(70000, 1)); }),
            "cannot encode GIF: page larger than 65535 pixels");
}

}  // namespace
}  // namespace velmora
