/*
 * Checks PNG decoding and encoding against colours worked out in the test itself. MakeVariant
 * pairs a PngSpec with the pixels a correct decoding must give; MakePng turns the spec into file
 * bytes and Decode's result is compared with those pixels. The refusal tests start from a valid
 * file, alter or shorten its bytes and compare the error text, which carries the name t.png that
 * Decode passes in. The encoder tests read header bytes and sizes directly, while the round trip
 * goes through the decoder as well.
 */
#include <gtest/gtest.h>

#include <zlib.h>
#include <cmath>

#include "formats/ImageCodecs.h"
#include "tests/core/test_images.h"

namespace velmora {
namespace {

using test::ErrorOf;
using test::MakePng;
using test::PixelsOf;
using test::PngSpec;
using test::Rgb;

// Colour type codes of the PNG header, sums of 1 for palette, 2 for colour and 4 for alpha: 6 is
// colour with alpha.
constexpr int kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6;

Bitmap Decode(const std::vector<uint8_t>& file) {
  return DecodePng(file.data(), file.size(), "t.png");
}

// A sample value 0..max that varies with position and channel.
uint16_t Sample(int x, int y, int channel, int max) {
  // The unsigned product wraps modulo 2^32, and the shift drops its least mixed low bits. The same
  // arguments give the same sample, so failures can be repeated.
  const uint32_t h = static_cast<uint32_t>(x * 31 + y * 17 + channel * 53) * 2654435761u;
  return static_cast<uint16_t>((h >> 8) % (static_cast<uint32_t>(max) + 1));
}

// A sample stretched or reduced to 8 bits, rounded.
uint8_t To8(uint16_t v, int depth) {
  // 65535 / 257 is exactly 255, so full scale maps to full scale; 32768 / 257 = 127.502 rounds to
  // 128.
  if (depth == 16) return static_cast<uint8_t>(std::lround(v / 257.0));
  // For depths 1, 2, 4 and 8 the divisor 1, 3, 15 or 255 divides 255, so nothing is lost: the
  // 2-bit value 2 gives 2 * 255 / 3 = 170.
  return static_cast<uint8_t>(v * 255 / ((1 << depth) - 1));
}

Rgb Colour(int r, int g, int b) { return static_cast<Rgb>(r << 16 | g << 8 | b); }

// One picture and its right answer: expected holds one colour for each pixel, row by row, already
// composed onto white.
struct Variant {
  std::string what;
  PngSpec spec;
  std::vector<Rgb> expected;
};

// A 9 x 9 picture (big enough for every interlace pass) of the colour type and depth.
// Alpha is either none or full, so that composing onto white is exact.
Variant MakeVariant(int colorType, int depth, bool interlaced) {
  Variant v;
  v.what = "colour type " + std::to_string(colorType) + ", " + std::to_string(depth) + " bits" +
           (interlaced ? ", interlaced" : "");
  PngSpec& s = v.spec;
  s.width = s.height = 9;
  s.colorType = colorType;
  s.bitDepth = depth;
  s.interlaced = interlaced;
  // The largest sample of the depth, 65535 for 16 bits; it also serves as full alpha.
  const int max = (1 << depth) - 1;
  if (colorType == kPalette) {
    // The palette has an entry for every index the depth can hold, so Sample cannot pick a missing
    // one. Green, 255 - i, differs in each entry, so a wrong index shows.
    for (int i = 0; i <= max; ++i) s.palette.push_back(Colour(i * 3 % 256, 255 - i, i * 7 % 256));
  }
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      // Clear pixels fall on a slanted pattern, for example (0, 0), (5, 0) and (3, 1), so that
      // each row mixes clear and opaque ones.
      const bool clear = (x + 2 * y) % 5 == 0;
      const uint16_t alpha = clear ? 0 : static_cast<uint16_t>(max);
      Rgb colour = 0;
      switch (colorType) {
        case kGray:
        case kGrayAlpha: {
          const uint16_t g = Sample(x, y, 0, max);
          s.samples.push_back(g);
          if (colorType == kGrayAlpha) s.samples.push_back(alpha);
          colour = Colour(To8(g, depth), To8(g, depth), To8(g, depth));
          break;
        }
        case kPalette: {
          const uint16_t i = Sample(x, y, 0, max);
          s.samples.push_back(i);
          // Palette entries are 8 bits a channel whatever the index depth, so To8 is not applied
          // here.
          colour = s.palette[i];
          break;
        }
        default: {
          const uint16_t r = Sample(x, y, 0, max), g = Sample(x, y, 1, max),
                         b = Sample(x, y, 2, max);
          // Samples go in the file's channel order, with alpha last.
          s.samples.insert(s.samples.end(), {r, g, b});
          if (colorType == kRgba) s.samples.push_back(alpha);
          colour = Colour(To8(r, depth), To8(g, depth), To8(b, depth));
        }
      }
      const bool hasAlpha = colorType == kGrayAlpha || colorType == kRgba;
      // A clear pixel keeps its colour samples in the file, so a decoder that ignored alpha would
      // show them instead of white.
      v.expected.push_back(hasAlpha && clear ? 0xFFFFFF : colour);
    }
  }
  return v;
}

TEST(PngDecoder, ReadsEveryColourTypeAndDepth) {
  std::vector<Variant> variants;
  // The loops follow the depths PNG allows: gray takes all five, a palette index at most 8 bits,
  // and the other types only 8 or 16.
  for (int depth : {1, 2, 4, 8, 16}) variants.push_back(MakeVariant(kGray, depth, false));
  for (int depth : {1, 2, 4, 8}) variants.push_back(MakeVariant(kPalette, depth, false));
  for (int type : {kRgb, kGrayAlpha, kRgba}) {
    for (int depth : {8, 16}) variants.push_back(MakeVariant(type, depth, false));
  }
  for (auto [type, depth] :
       {std::pair{kGray, 1}, {kGray, 16}, {kPalette, 4}, {kRgb, 16}, {kGrayAlpha, 8}, {kRgba, 8}}) {
    variants.push_back(MakeVariant(type, depth, true));
  }
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    Bitmap page;
    // The first file that fails to decode ends the whole test, since there would be no page to
    // compare.
    ASSERT_NO_THROW(page = Decode(MakePng(v.spec)));
    EXPECT_EQ(page.Width(), 9);
    EXPECT_EQ(page.Height(), 9);
    EXPECT_EQ(PixelsOf(page), v.expected);
  }
}

TEST(PngDecoder, TransparencyChunkMakesPixelsWhite) {
  // Palette: entry 1 transparent, entries past the tRNS list opaque.
  PngSpec palette{.width = 4,
                  .height = 1,
                  .colorType = kPalette,
                  .bitDepth = 8,
                  .samples = {0, 1, 2, 3},
                  .palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0},
                  .paletteAlpha = {255, 0}};
  EXPECT_EQ(PixelsOf(Decode(MakePng(palette))),
            (std::vector<Rgb>{0x102030, 0xFFFFFF, 0x708090, 0xA0B0C0}));
  PngSpec gray{.width = 3,
               .height = 1,
               .colorType = kGray,
               .bitDepth = 8,
               .samples = {7, 8, 7},
               .transparentColour = std::array<uint16_t, 3>{7, 7, 7}};
  EXPECT_EQ(PixelsOf(Decode(MakePng(gray))), (std::vector<Rgb>{0xFFFFFF, 0x080808, 0xFFFFFF}));
  // The two pixels differ only in blue, so matching the transparent colour has to compare all
  // three channels.
  PngSpec rgb{.width = 2,
              .height = 1,
              .colorType = kRgb,
              .bitDepth = 8,
              .samples = {1, 2, 3, 1, 2, 4},
              .transparentColour = std::array<uint16_t, 3>{1, 2, 3}};
  EXPECT_EQ(PixelsOf(Decode(MakePng(rgb))), (std::vector<Rgb>{0xFFFFFF, 0x010204}));
}

TEST(PngDecoder, PartialAlphaIsComposedOntoWhite) {
  // value * alpha + 255 * (1 - alpha), within rounding.
  const struct {
    PngSpec spec;
    // Gray 200 at alpha 64 gives 200 * 64 / 255 + 255 - 64 = 50.2 + 191, about 241. The colours
    // are gray, so one number serves all three channels.
    int expected;
  } cases[] = {
      {{.width = 1, .height = 1, .colorType = kGrayAlpha, .samples = {0, 128}}, 127},
      {{.width = 1, .height = 1, .colorType = kGrayAlpha, .samples = {200, 64}}, 241},
      {{.width = 1, .height = 1, .colorType = kRgba, .bitDepth = 16, .samples = {0, 0, 0, 32768}},
       127},
      {{.width = 1,
        .height = 1,
        .colorType = kPalette,
        .samples = {0},
        .palette = {0x000000},
        .paletteAlpha = {191}},
       64},
  };
  for (const auto& c : cases) {
    const Bitmap page = Decode(MakePng(c.spec));
    // The tolerance of 1 accepts either rounding of a half: black at alpha 32768 of 65535 comes to
    // about 127.5.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(page.ScanLine(0)[i], c.expected, 1);
  }
}

// The file with its IHDR size replaced and the chunk's checksum made right again.
std::vector<uint8_t> WithSize(std::vector<uint8_t> file, uint32_t width, uint32_t height) {
  // After the 8 signature bytes and the chunk's length and type, width starts at byte 16 and
  // height at 20, highest byte first.
  for (int i = 0; i < 4; ++i) {
    file[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    file[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // The checksum covers the 4 type bytes and 13 data bytes, 17 in all, and follows them at byte
  // 29. Left stale, it could get the file refused before its size is looked at.
  const uLong crc = crc32(0, file.data() + 12, 17);
  for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return file;
}

TEST(PngDecoder, RefusesBrokenFiles) {
  const std::vector<uint8_t> good = MakePng(MakeVariant(kRgb, 8, false).spec);
  std::vector<uint8_t> badCrc = good;
  // This alters the top byte of the height and leaves the checksum as it was.
  badCrc[20] ^= 1;
  std::vector<uint8_t> badData = good;
  for (size_t i = 45; i < 60; ++i) badData[i] ^= 0x5A;  // inside the image data
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;  // empty: any ImageError
  } cases[] = {
      {"empty", {}, "cannot read t.png: empty file"},
      {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "cannot read t.png: not a PNG file"},
      {"signature only", test::Prefix(good, 8), "cannot read t.png: truncated"},
      {"forged huge size", WithSize(good, 100000, 100000),
       "cannot read t.png: picture too large: 100000 x 100000 pixels, the limit is 400 megapixels"},
      {"large size, a few bytes of data", WithSize(good, 20000, 20000),
       "cannot read t.png: truncated"},
      {"zero width", WithSize(good, 0, 9), ""},
      {"header checksum wrong", badCrc, ""},
      {"image data damaged", badData, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = ErrorOf([&] { Decode(c.bytes); });
    // Where no exact message is given, only the prefix naming the file is fixed.
    if (c.message.empty()) {
      EXPECT_TRUE(error.starts_with("cannot read t.png: ")) << error;
    } else {
      EXPECT_EQ(error, c.message);
    }
  }
}

TEST(PngDecoder, EveryTruncationBeforeTheEndChunkFails) {
  // The closing IEND chunk (12 bytes) is never needed.
  for (bool interlaced : {false, true}) {
    const std::vector<uint8_t> file = MakePng(MakeVariant(kRgba, 16, interlaced).spec);
    // The longest prefix has size - 13 bytes, one short of the end of the chunk before IEND.
    // Adding 12 on the left avoids an unsigned subtraction.
    for (size_t n = 0; n + 12 < file.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_NE(ErrorOf([&] { Decode(test::Prefix(file, n)); }), "no error");
    }
  }
}

TEST(PngEncoder, WritesEightBitTruecolourNotInterlaced) {
  const std::vector<uint8_t> file = EncodePng(test::ColourPage(5, 3), 6);
  // The signature and the whole IHDR chunk take 8 + 25 = 33 bytes; the check keeps the iterators
  // below inside the file.
  ASSERT_GT(file.size(), 33u);
  const std::vector<uint8_t> ihdr(file.begin() + 12, file.begin() + 29);
  const std::vector<uint8_t> expected = {
      'I', 'H', 'D', 'R', 0, 0, 0, 5, 0, 0, 0, 3, 8, 2, 0, 0, 0};  // depth, RGB, ..., interlace
  // Width 5 and height 3 take four bytes each, then come depth 8, colour type 2 and zeros for
  // compression, filter and interlace.
  EXPECT_EQ(ihdr, expected);
}

TEST(PngEncoder, RoundTripIsExactAtEveryLevel) {
  const Bitmap page = test::ColourPage(37, 23);
  // Levels 0 to 9 are zlib's whole explicit range; they may change the size but not a pixel.
  for (int level = 0; level <= 9; ++level) {
    EXPECT_EQ(PixelsOf(Decode(EncodePng(page, level))), PixelsOf(page)) << level;
  }
}

TEST(PngEncoder, LevelSetsTheCompression) {
  const Bitmap page = test::GrayPage(200, 100);
  const size_t raw = page.Stride() * page.Height();
  const size_t stored = EncodePng(page, 0).size();
  const size_t best = EncodePng(page, 9).size();
  // PNG puts a filter byte before each row, so 100 rows stored without compression must exceed the
  // raw size.
  EXPECT_GT(stored, raw);  // level 0 stores the rows as they are
  EXPECT_LT(best, raw / 4);
}

TEST(PngEncoder, RefusesAnEmptyPage) { EXPECT_THROW(EncodePng(Bitmap(), 6), ImageError); }

}  // namespace
}  // namespace velmora
