/*
 * Checks the TIFF reader and writer by building files in memory, decoding them and comparing
 * pixels, page information or error text. Good files come from libtiff through MakeTiff and are
 * judged against a PNG of the same samples, libtiff's own picture or values worked out here. Files
 * with odd or damaged directories come from TiffBuilder, which writes entries as given. Tests that
 * loop over cases name the current one with SCOPED_TRACE, so a failure tells which layout or file
 * caused it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/CodecSupport.h"
#include "formats/PageFiles.h"
#include "formats/TiffCodec.h"
#include "formats/TiffIo.h"
#include "tests/core/job_test_support.h"
#include "tests/core/test_images.h"
#include "tests/core/tiff_files.h"

namespace velmora {
namespace {

using test::Rgb;
using test::TiffBuilder;
using test::TiffLayout;

// The name is not a path to read: it is the text that error messages quote, which the damaged-file
// cases match.
std::unique_ptr<PageSource> Open(const std::vector<uint8_t>& bytes, const std::string& name) {
  return OpenTiff(CopyBytes(bytes.data(), bytes.size()), name);
}

Bitmap DecodeFirst(const std::vector<uint8_t>& bytes) {
  return Open(bytes, "t.tif")->DecodePage(0).bitmap;
}

// What the reader should give for layouts PNG cannot hold, from the samples alone.
Bitmap ExpectedWithoutPng(const TiffLayout& l, int32_t w, int32_t h,
                          const std::vector<uint16_t>& s) {
  // The stride counts extra samples too. Both kinds of pixel handled below have four samples, so
  // v[3] is black for CMYK and alpha for the other branch.
  const int channels = test::Colours(l) + l.extra;
  // The largest sample value: 255 for 8 bits, 65535 for 16.
  const double top = (1 << l.bits) - 1;
  std::vector<Rgb> pixels;
  for (size_t p = 0; p < static_cast<size_t>(w) * h; ++p) {
    const uint16_t* v = &s[p * channels];
    int rgb[3];
    if (l.photometric == 5) {  // CMYK
      // Brings a sample to 8 bits before any mixing, so 16-bit CMYK is rounded here first: 32768
      // of 65535 becomes 128.
      const auto to8 = [top](uint16_t x) { return std::round(x * 255.0 / top); };
      for (int c = 0; c < 3; ++c) {
        // Light left by the ink times light left by black, rounded to nearest: ink 100 with black
        // 51 gives 155 * 204 / 255 = 124.
        rgb[c] = static_cast<int>(std::round((255 - to8(v[c])) * (255 - to8(v[3])) / 255.0));
      }
    } else {  // colours with alpha multiplied in: shown on white by adding what alpha lacks
      // Samples are taken as 8-bit without scaling, so only 8-bit layouts with three colours and
      // one alpha fit this branch. Colour 50 with alpha 100 shows as 50 + 155 = 205. The cap
      // matters when a sample exceeds its alpha: 200 with alpha 100 would reach 355 and spill into
      // the next channel.
      for (int c = 0; c < 3; ++c) rgb[c] = std::min(255, v[c] + 255 - v[3]);
    }
    pixels.push_back(static_cast<Rgb>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]));
  }
  return test::PageFromPixels(w, h, pixels);
}

// Each layout is judged by the strictest reference available: the decoded PNG if there is one,
// else near equality for lossy layouts, else the values of ExpectedWithoutPng.
TEST(TiffDecode, EveryLayoutGivesThePixelsOfTheSamePictureAsPng) {
  // Odd sizes: partial tiles, partial last strips and rows that end inside a byte.
  constexpr int32_t kWidth = 37;
  constexpr int32_t kHeight = 23;
  for (const TiffLayout& layout : test::EveryTiffLayout()) {
    SCOPED_TRACE(layout.label);
    const std::vector<uint16_t> samples = test::LayoutSamples(layout, kWidth, kHeight);
    const std::vector<uint8_t> tiff = test::MakeTiff(layout, kWidth, kHeight, samples);
    Bitmap page;
    // The page is declared outside because the macro puts its statement in a block of its own. An
    // ASSERT that fails here ends the whole test, so later layouts are not tried.
    ASSERT_NO_THROW(page = DecodeFirst(tiff));
    ASSERT_EQ(page.Width(), kWidth);
    ASSERT_EQ(page.Height(), kHeight);
    if (const auto png = test::SamePictureAsPng(layout, kWidth, kHeight, samples)) {
      EXPECT_TRUE(testing::SameBitmap(DecodePng(png->data(), png->size(), "t.png"), page));
    } else if (layout.lossy) {
      std::vector<Rgb> pixels;
      const int channels = test::Colours(layout);
      for (size_t p = 0; p < static_cast<size_t>(kWidth) * kHeight; ++p) {
        const uint16_t* v = &samples[p * channels];
        // Multiplying by 0x010101 copies a gray sample into all three channels: 0x40 becomes
        // 0x404040.
        pixels.push_back(channels == 1 ? static_cast<Rgb>(v[0] * 0x010101u)
                                       : static_cast<Rgb>(v[0] << 16 | v[1] << 8 | v[2]));
      }
      EXPECT_LE(test::MaxChannelDifference(page, test::PageFromPixels(kWidth, kHeight, pixels)),
                16);
    } else {
      EXPECT_TRUE(testing::SameBitmap(ExpectedWithoutPng(layout, kWidth, kHeight, samples), page));
    }
  }
}

TEST(TiffDecode, OrientationTurnsThePageUpright) {
  // Stored 3 x 2: a b c / d e f, each a distinct gray.
  const std::vector<uint16_t> stored = {10, 10, 10, 20, 20, 20, 30, 30, 30,
                                        40, 40, 40, 50, 50, 50, 60, 60, 60};
  // Indexed directly by the orientation value, which starts at 1, hence the null at index 0.
  // Letters are pixels and slashes separate rows, so values 5 to 8 also prove that the 3 x 2
  // picture became 2 x 3.
  const char* expected[9] = {
      nullptr,    "abc/def",  // 1
      "cba/fed",              // 2 mirrored
      "fed/cba",              // 3 half round
      "def/abc",              // 4 upside down
      "ad/be/cf",             // 5 transposed
      "da/eb/fc",             // 6 a quarter clockwise
      "fc/eb/da",             // 7 transversed
      "cf/be/ad",             // 8 a quarter anticlockwise
  };
  for (uint16_t o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    TiffLayout layout{.label = "orientation", .photometric = 2, .bits = 8, .orientation = o};
    const Bitmap page = DecodeFirst(test::MakeTiff(layout, 3, 2, stored));
    std::string shown;
    for (int32_t y = 0; y < page.Height(); ++y) {
      if (y > 0) shown += '/';
      for (int32_t x = 0; x < page.Width(); ++x) {
        // Turns gray back into its letter: 40 / 10 - 1 = 3 gives 'd'. One byte of each 3-byte
        // pixel is enough because the channels are equal.
        shown += static_cast<char>('a' + page.ScanLine(y)[x * 3] / 10 - 1);
      }
    }
    EXPECT_EQ(shown, expected[o]);
  }
}

TEST(TiffDecode, ResolutionWithItsUnitAndTurnedWithThePage) {
  struct Case {
    const char* label;
    std::vector<TiffBuilder::Entry> entries;
    std::optional<Resolution> expected;
  };
  const TiffBuilder::Entry x300{282, 5, 1, {300, 1}};
  // A denominator other than 1 shows that the fraction is divided: 300 / 2 = 150. It also makes
  // the axes differ, so that a swap is visible.
  const TiffBuilder::Entry y150{283, 5, 1, {300, 2}};
  // Both axes must be present and non-zero, otherwise no resolution is reported at all.
  // Orientation 6 lays the page on its side, so 300 x 150 comes back as 150 x 300.
  const Case cases[] = {
      {"inches by default", {x300, y150}, Resolution{300, 150}},
      {"centimetres",
       {{282, 5, 1, {118, 1}}, {283, 5, 1, {118, 1}}, {296, 3, 1, {3}}},
       Resolution{118 * 2.54, 118 * 2.54}},
      {"no unit: an aspect ratio only", {x300, y150, {296, 3, 1, {1}}}, std::nullopt},
      {"only one of the two", {x300}, std::nullopt},
      {"zero", {{282, 5, 1, {0, 1}}, y150}, std::nullopt},
      {"on its side", {x300, y150, {274, 3, 1, {6}}}, Resolution{150, 300}},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TiffBuilder b;
    b.pages.push_back({.width = 4, .height = 3, .extra = c.entries});
    const PageInfo info = Open(b.Build(), "t.tif")->DecodePage(0).info;
    // Must stop the test on a mismatch, since the lines below read the optional's value.
    ASSERT_EQ(info.resolution.has_value(), c.expected.has_value());
    if (c.expected) {
      // The tolerance leaves room for rounding in the conversion from centimetres, where 118 *
      // 2.54 is 299.72.
      EXPECT_NEAR(info.resolution->x, c.expected->x, 1e-3);
      EXPECT_NEAR(info.resolution->y, c.expected->y, 1e-3);
    }
  }
}

// Layouts that only libtiff's RGBA reader converts (here CIE L*a*b*) are read a band of
// rows at a time, bands ending with strips or rows of tiles: however the page is cut, it
// gives the picture libtiff reads in one piece.
TEST(TiffDecode, RgbaReaderLayoutsGiveLibtiffsPictureHoweverThePageIsCut) {
  constexpr int32_t kWidth = 37;
  constexpr int32_t kHeight = 150;
  struct Case {
    const char* label;
    uint32_t rowsPerStrip;
    uint32_t tileSide;
  };
  // Most cuts leave a partial piece at the end: 150 rows make strips of 100 and 50, or 21 strips
  // of 7 and one of 3. Tiles of 16 go three across with 5 columns used in the last, and ten down
  // with 6 rows used in the last.
  const Case cases[] = {
      {"one strip", kHeight, 0}, {"strips of 100 rows", 100, 0}, {"strips of 7 rows", 7, 0},
      {"tiles of 16", 0, 16},    {"tiles of 48", 0, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TiffLayout layout{.label = "lab",
                            .photometric = PHOTOMETRIC_CIELAB,
                            .compression = COMPRESSION_ADOBE_DEFLATE,
                            .rowsPerStrip = c.rowsPerStrip,
                            .tileSide = c.tileSide};
    const std::vector<uint8_t> bytes =
        test::MakeTiff(layout, kWidth, kHeight, test::LayoutSamples(layout, kWidth, kHeight));

    TiffStream stream;
    // The stream only points into bytes, so bytes has to outlive the handle. Declaring the handle
    // last means it is closed first.
    stream.data = bytes.data();
    stream.size = bytes.size();
    const TiffHandle tif = OpenTiffReader(stream, "r", 0);
    ASSERT_TRUE(tif);
    std::vector<uint32_t> raster(static_cast<size_t>(kWidth) * kHeight);
    // Top-left is asked for because libtiff otherwise puts the bottom row first. The final 1 makes
    // it stop at an error instead of returning a partly filled raster.
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tif.get(), kWidth, kHeight, raster.data(),
                                          ORIENTATION_TOPLEFT, 1));
    std::vector<Rgb> pixels;
    for (uint32_t v : raster) {
      // libtiff packs red in the lowest byte, the reverse of Rgb, so the channels are taken out
      // and repacked; alpha is dropped.
      pixels.push_back(static_cast<Rgb>(TIFFGetR(v) << 16 | TIFFGetG(v) << 8 | TIFFGetB(v)));
    }
    EXPECT_TRUE(
        testing::SameBitmap(test::PageFromPixels(kWidth, kHeight, pixels), DecodeFirst(bytes)));
  }
}

TEST(TiffDecode, MultiPageFileHasEveryPageInOrder) {
  const TiffLayout layout{.label = "pages", .photometric = 0, .bits = 1, .compression = 4 /* G4 */};
  const std::vector<uint16_t> samples = test::LayoutSamples(layout, 40, 30);
  const std::unique_ptr<PageSource> source =
      Open(test::MakeTiff(layout, 40, 30, samples, 3), "issue.tif");
  ASSERT_EQ(source->PageCount(), 3);
  // Pages are decoded in the order 0, 2, 1, so the source must also be able to go back to an
  // earlier directory.
  const Bitmap first = source->DecodePage(0).bitmap;
  EXPECT_TRUE(testing::SameBitmap(first, source->DecodePage(2).bitmap));
  EXPECT_TRUE(testing::SameBitmap(first, source->DecodePage(1).bitmap));
  // Page indices start at 0 but messages count from 1, so index 3 is reported as page 4.
  EXPECT_EQ(test::ErrorOf([&] { source->DecodePage(3); }),
            "cannot read issue.tif page 4 of 3: no such page");
}

// Damaged files, each failing quickly with a message that names the file (and the page
// when there are several), never crashing or hanging.
TEST(TiffDecode, DamagedFilesFailNamingTheFile) {
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    const char* message;  // part of the expected message
  };
  std::vector<Case> cases;
  {
    TiffBuilder b;
    b.pages.push_back({.width = 64, .height = 64});
    // Built once just to learn the file's size. Replacing the strip offset, an entry the page
    // already has, keeps that size, so the offset still lands 100 bytes before the end.
    const size_t size = b.Build().size();
    // The strip starts 100 bytes before the end but claims all of its 4096 bytes.
    b.pages[0].extra = {{273, 4, 1, {static_cast<uint32_t>(size - 100)}}};
    cases.push_back({"truncated strip", b.Build(), "cannot read x.tif: "});
  }
  {
    TiffBuilder b;
    // Removes the strip entries and describes tiles instead: 64 / 16 = 4 each way makes 16 tiles
    // of 16 * 16 = 256 bytes, all starting far past the end.
    b.pages.push_back({.width = 64,
                       .height = 64,
                       .extra = {{273, 0, 0, {}},
                                 {278, 0, 0, {}},
                                 {279, 0, 0, {}},
                                 {322, 3, 1, {16}},
                                 {323, 3, 1, {16}},
                                 {324, 4, 16, std::vector<uint32_t>(16, 0x7FFFFF00)},
                                 {325, 4, 16, std::vector<uint32_t>(16, 256)}}});
    cases.push_back({"tiles past the end", b.Build(), "cannot read x.tif: "});
  }
  {
    TiffBuilder b;
    // At 4 bytes each, this count comes to 0xFFFFFFFC bytes, just under what 32 bits can hold.
    b.pages.push_back({.width = 8, .height = 8, .extra = {{273, 4, 0x3FFFFFFF, {8}}}});
    cases.push_back({"absurd count of strip offsets", b.Build(), "cannot read x.tif: "});
  }
  {
    TiffBuilder b;
    b.pages.push_back({.width = 8, .height = 8, .extra = {{258, 3, 0x7FFFFFFF, {8}}}});
    cases.push_back({"absurd count of bits per sample", b.Build(), "cannot read x.tif: "});
  }
  {
    TiffBuilder b;
    // Here count times 4 no longer fits in 32 bits, so a size computed in 32 bits would wrap.
    b.pages.push_back({.width = 8, .height = 8, .extra = {{40000, 4, 0xFFFFFFFF, {8}}}});
    // An unknown tag whose values cannot be in the file does not spoil the page.
    Case c{"absurd count of an unknown tag", b.Build(), nullptr};
    cases.push_back(c);
  }
  {
    TiffBuilder b;
    b.pages.resize(3);
    // The chain runs 0, 1, 2 and back to 1, so three distinct pages are seen before the loop is
    // noticed.
    b.loopTo = 1;
    cases.push_back({"page chain loops", b.Build(),
                     "cannot read x.tif: the chain of pages loops back after 3 pages"});
  }
  cases.push_back(
      {"a million pages", test::LongChainTiff(1'000'000),
       "cannot read x.tif: too many pages: more than 10,000, the limit is 10,000 pages"});
  {
    TiffBuilder b;
    // 20001 * 20000 is 400,020,000 pixels, just over the limit. The next case's 20000 * 20000
    // meets it exactly, so that file passes the size check and has to fail on its missing data.
    b.pages.push_back(
        {.width = 8, .height = 8, .extra = {{256, 4, 1, {20001}}, {257, 4, 1, {20000}}}});
    cases.push_back({"over the pixel limit", b.Build(),
                     "cannot read x.tif: picture too large: 20001 x 20000 pixels, the limit is "
                     "400 megapixels"});
  }
  {
    TiffBuilder b;
    b.pages.push_back({.width = 8,
                       .height = 8,
                       .extra = {{256, 4, 1, {20000}}, {257, 4, 1, {20000}}, {259, 3, 1, {5}}}});
    cases.push_back(
        {"tiny LZW file claiming a huge page", b.Build(), "cannot read x.tif: truncated"});
  }
  // The version number is 43, as in BigTIFF, but the data stops after 10 of the 16 bytes such a
  // header takes.
  cases.push_back(
      {"not TIFF", {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}, "cannot read x.tif: not a TIFF file"});
  cases.push_back({"empty", {}, "cannot read x.tif: empty file"});
  {
    TiffBuilder b;
    b.pages.push_back({});
    // The last page links to a directory outside the file. The link still counts as a page, so the
    // count is 2, the first page decodes and only the second fails. This is checked apart from the
    // table because the good page must be shown to survive.
    b.lastNext = 0x10000000;
    const std::vector<uint8_t> bytes = b.Build();
    const auto source = Open(bytes, "x.tif");
    ASSERT_EQ(source->PageCount(), 2);
    EXPECT_NO_THROW(source->DecodePage(0));
    EXPECT_EQ(test::ErrorOf([&] { source->DecodePage(1); }),
              "cannot read x.tif page 2 of 2: truncated: page outside the file");
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Opening and decoding share one lambda because some files are refused at once and others only
    // when a page is read.
    const std::string error = test::ErrorOf([&] {
      const auto source = Open(c.bytes, "x.tif");
      for (int i = 0; i < source->PageCount(); ++i) source->DecodePage(i);
    });
    // A null message marks a file that must decode; "no error" is the text expected from ErrorOf
    // when nothing is thrown.
    if (c.message == nullptr) {
      EXPECT_EQ(error, "no error");
    } else {
      // Searching backwards from position 0 can only match at the start, so this tests for a
      // prefix and the wording after it may vary.
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
  }
}

TEST(TiffEncode, RoundTripsGrayAndColourPagesWithTheirResolution) {
  const Bitmap colour = test::ColourPage(41, 27);
  const Bitmap gray = test::GrayPage(41, 27);
  // Pointers are listed because an initializer list of bitmaps would copy them.
  for (const Bitmap* page : {&colour, &gray}) {
    // Covers a page without resolution, which must come back without one, and one whose axes
    // differ, so that swapping them would show.
    for (const PageInfo& info : {PageInfo{}, PageInfo{Resolution{150, 75}}}) {
      const std::vector<uint8_t> bytes = EncodeTiff(*page, 6, info);
      const DecodedPage back = Open(bytes, "t.tif")->DecodePage(0);
      EXPECT_TRUE(testing::SameBitmap(*page, back.bitmap));
      EXPECT_EQ(back.info, info);
    }
  }
  // Gray pages are stored as one sample per pixel: a third of the colour page's data.
  EXPECT_LT(EncodeTiff(gray, 0).size() * 2, EncodeTiff(test::ColourPage(41, 27), 0).size());
}

}  // namespace
}  // namespace velmora
