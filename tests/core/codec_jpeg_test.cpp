#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formats/ImageCodecs.h"
#include "kernel/PixelRows.h"
#include "tests/core/test_images.h"

extern "C" {
#include <jpeglib.h>
}

namespace velmora {
namespace {

using test::ErrorOf;
using test::JpegSpec;
using test::MakeJpeg;
using test::Rgb;

Bitmap Decode(const std::vector<uint8_t>& file) {
  return DecodeJpeg(file.data(), file.size(), "t.jpg");
}

// Smooth colour: what JPEG keeps well, so that differences point at the codec's use.
Bitmap SmoothPage(int32_t width, int32_t height) {
  Bitmap page(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = page.ScanLine(y) + x * 3;
      p[0] = static_cast<uint8_t>(40 + x * 150 / width);
      p[1] = static_cast<uint8_t>(60 + y * 150 / height);
      p[2] = static_cast<uint8_t>(200 - (x + y) * 100 / (width + height));
    }
  }
  return page;
}

// Markers of the file's header segments up to the first scan, and the precision (0: 8
// bits, 1: 16 bits) of every quantisation table.
struct Segments {
  std::vector<uint8_t> markers;
  std::vector<int> tablePrecisions;
  int frameComponents = 0;
};
Segments ReadSegments(const std::vector<uint8_t>& file) {
  Segments s;
  size_t p = 2;
  while (p + 4 <= file.size() && file[p] == 0xFF) {
    const uint8_t marker = file[p + 1];
    const size_t length = file[p + 2] << 8 | file[p + 3];
    s.markers.push_back(marker);
    if (marker == 0xDA) break;
    if (marker == 0xDB) {
      for (size_t q = p + 4; q < p + 2 + length;) {
        const int precision = file[q] >> 4;
        s.tablePrecisions.push_back(precision);
        q += 1 + 64 * (precision + 1);
      }
    }
    if (marker >= 0xC0 && marker <= 0xC2) s.frameComponents = file[p + 9];
    p += 2 + length;
  }
  return s;
}

bool Has(const std::vector<uint8_t>& markers, uint8_t marker) {
  return std::find(markers.begin(), markers.end(), marker) != markers.end();
}

TEST(JpegEncoder, WritesSequentialColourWithBaselineTables) {
  const Bitmap page = SmoothPage(40, 24);
  for (int quality : {1, 30, 100}) {
    SCOPED_TRACE(quality);
    const Segments s = ReadSegments(EncodeJpeg(page, quality));
    EXPECT_TRUE(Has(s.markers, 0xC0));   // baseline sequential frame
    EXPECT_FALSE(Has(s.markers, 0xC2));  // not progressive
    EXPECT_EQ(s.frameComponents, 3);     // colour, even for a gray page
    ASSERT_FALSE(s.tablePrecisions.empty());
    for (int precision : s.tablePrecisions) EXPECT_EQ(precision, 0);  // forced to 8 bits
  }
  EXPECT_EQ(ReadSegments(EncodeJpeg(test::GrayPage(16, 16), 80)).frameComponents, 3);
}

TEST(JpegEncoder, RoundTripIsCloseAndQualityCounts) {
  const Bitmap page = SmoothPage(64, 48);
  const std::vector<uint8_t> low = EncodeJpeg(page, 30);
  const std::vector<uint8_t> high = EncodeJpeg(page, 100);
  EXPECT_LT(low.size(), high.size());
  const Bitmap lowPage = Decode(low);
  const Bitmap highPage = Decode(high);
  ASSERT_EQ(highPage.Width(), 64);
  ASSERT_EQ(highPage.Height(), 48);
  EXPECT_LE(test::MaxChannelDifference(highPage, page), 6);
  EXPECT_LT(test::MeanChannelDifference(highPage, page), 1.5);
  EXPECT_LT(test::MeanChannelDifference(highPage, page),
            test::MeanChannelDifference(lowPage, page));
}

// The library's own encoding of page from its pixels, with the encoder's settings.
std::vector<uint8_t> LibraryJpeg(const Bitmap& page, int quality, const PageInfo& info) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(page.Width());
  cinfo.image_height = static_cast<JDIMENSION>(page.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (info.resolution) {
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(info.resolution->x);
    cinfo.Y_density = static_cast<UINT16>(info.resolution->y);
  }
  jpeg_start_compress(&cinfo, TRUE);
  for (int32_t y = 0; y < page.Height(); ++y) {
    JSAMPROW row = const_cast<uint8_t*>(page.ScanLine(y));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// A gray page is compressed from its gray bytes; the file must be the one the library makes
// from the pixels, on every path, for sizes that fill no whole block, band or vector group.
TEST(JpegEncoder, GrayPagesGiveTheLibrarysOwnBytes) {
  for (const auto& [width, height] : {std::pair{1, 1}, {17, 9}, {16, 16}, {33, 47}, {250, 31}}) {
    Bitmap gray(width, height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = gray.ScanLine(y) + 3 * x;
        p[0] = p[1] = p[2] = static_cast<uint8_t>((x * 37 + y * 101) % 253);
      }
    }
    // The same page with one pixel of colour, last, where a check of the first rows alone
    // would miss it.
    Bitmap tinted = gray;
    tinted.ScanLine(height - 1)[3 * (width - 1) + 2] ^= 1;
    for (const int quality : {50, 93}) {
      for (const PageInfo& info : {PageInfo{}, PageInfo{Resolution{300, 300}}}) {
        for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
          SCOPED_TRACE(std::string(pixelrows::IsaName(isa)) + ", " + std::to_string(width) + " x " +
                       std::to_string(height) + ", quality " + std::to_string(quality));
          const pixelrows::ScopedIsa scoped(isa);
          EXPECT_EQ(EncodeJpeg(gray, quality, info), LibraryJpeg(gray, quality, info));
          EXPECT_EQ(EncodeJpeg(tinted, quality, info), LibraryJpeg(tinted, quality, info));
        }
      }
    }
  }
}

TEST(JpegEncoder, RefusesPagesItCannotWrite) {
  EXPECT_THROW(EncodeJpeg(Bitmap(), 80), ImageError);
  EXPECT_EQ(ErrorOf([] { EncodeJpeg(Bitmap(70000, 1), 80); }),
            "cannot encode JPEG: Maximum supported image dimension is 65500 pixels");
}

TEST(JpegDecoder, ReadsProgressiveLikeSequential) {
  const Bitmap page = SmoothPage(64, 48);
  const std::vector<uint8_t> file = MakeJpeg(page, 95, true);
  EXPECT_TRUE(Has(ReadSegments(file).markers, 0xC2));
  const Bitmap progressive = Decode(file);
  EXPECT_LE(test::MaxChannelDifference(progressive, page), 8);
  EXPECT_LE(test::MaxChannelDifference(progressive, Decode(MakeJpeg(page, 95, false))), 2);
}

TEST(JpegDecoder, ArithmeticCodingAndRestartMarkersGiveTheSamePixels) {
  // Both change only how the coefficients are stored, so the pixels must be identical.
  JpegSpec spec{.width = 40, .height = 24, .components = 3, .quality = 90};
  for (Rgb c : test::PixelsOf(SmoothPage(40, 24))) {
    spec.samples.insert(
        spec.samples.end(),
        {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  }
  const Bitmap huffman = Decode(MakeJpeg(spec));
  JpegSpec arithmetic = spec;
  arithmetic.arithmetic = true;
  JpegSpec restarts = spec;
  restarts.restartRows = 1;
  EXPECT_EQ(test::PixelsOf(Decode(MakeJpeg(arithmetic))), test::PixelsOf(huffman));
  EXPECT_EQ(test::PixelsOf(Decode(MakeJpeg(restarts))), test::PixelsOf(huffman));
}

TEST(JpegDecoder, KeepsOnlyTheWantedRowsExactlyAsAFullDecodingGivesThem) {
  const Bitmap page = test::ColourPage(45, 37);
  JpegSpec gray{.width = 45, .height = 37, .components = 1};
  for (Rgb c : test::PixelsOf(page)) gray.samples.push_back(static_cast<uint8_t>(c >> 8));
  JpegSpec colour{.width = 45, .height = 37, .components = 3};
  for (Rgb c : test::PixelsOf(page)) {
    colour.samples.insert(
        colour.samples.end(),
        {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  }
  // Layouts whose rows come in groups of two or more that the upsampling does not smooth
  // across: skipping into the middle of such a group must not shift the rows after it.
  JpegSpec grayGroups = gray;
  grayGroups.sampling = {{2, 2}};
  JpegSpec tallGray = gray;
  tallGray.sampling = {{1, 3}};
  JpegSpec chromaHalvedAcross = colour;
  chromaHalvedAcross.sampling = {{2, 2}, {1, 2}, {1, 2}};
  JpegSpec chromaThirds = colour;
  chromaThirds.sampling = {{1, 3}, {1, 1}, {1, 1}};
  JpegSpec cmyk{.width = 45, .height = 37, .components = 4};
  for (Rgb c : test::PixelsOf(page)) {
    cmyk.samples.insert(cmyk.samples.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c),
                                             static_cast<uint8_t>(c >> 8), 40});
  }
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } files[] = {
      {"colour, chroma halved both ways", EncodeJpeg(page, 85)},
      {"progressive", MakeJpeg(page, 85, true)},
      {"gray", MakeJpeg(gray)},
      {"gray stored in 2 x 2 groups", MakeJpeg(grayGroups)},
      {"gray stored in groups of three rows", MakeJpeg(tallGray)},
      {"colour, chroma halved across only, in 2 x 2 groups", MakeJpeg(chromaHalvedAcross)},
      {"colour, chroma a third of the rows", MakeJpeg(chromaThirds)},
      {"CMYK", MakeJpeg(cmyk)},
      {"colour, chroma halved both ways, progressive, restarts",
       [&] {
         JpegSpec s = colour;
         s.sampling = {{2, 2}, {1, 1}, {1, 1}};
         s.progressive = true;
         s.restartRows = 1;
         return MakeJpeg(s);
       }()},
  };
  const auto marks = [](int32_t n, auto wanted) {
    std::vector<bool> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = wanted(i);
    return v;
  };
  // Rows: single ones, runs, the first and the last, and none at all. Columns: every other
  // one, a run long enough to be copied straight, the last one alone, and every one.
  const PartWanted patterns[] = {
      [&](int32_t, int32_t h) { return marks(h, [](int32_t y) { return y % 3 == 1 || y > 30; }); },
      [&](int32_t, int32_t h) { return marks(h, [](int32_t y) { return (y / 9) % 2 == 0; }); },
      [&](int32_t, int32_t h) { return marks(h, [](int32_t) { return false; }); },
      [&](int32_t w, int32_t h) {
        return PicturePart(marks(h, [](int32_t y) { return y % 3 == 1 || y > 30; }),
                           marks(w, [](int32_t x) { return x % 2 == 0 || (x > 3 && x < 29); }));
      },
      [&](int32_t w, int32_t h) {
        return PicturePart(marks(h, [](int32_t y) { return y % 2 == 0; }),
                           marks(w, [w](int32_t x) { return x == w - 1; }));
      },
      [&](int32_t w, int32_t) {
        return PicturePart({}, marks(w, [](int32_t x) { return x % 3 != 1; }));
      },
  };
  // The indices a part keeps of n rows or columns.
  const auto keptOf = [](const std::vector<bool>& wanted, int32_t n) {
    std::vector<int32_t> kept;
    for (int32_t i = 0; i < n; ++i) {
      if (wanted.empty() || wanted[static_cast<size_t>(i)]) kept.push_back(i);
    }
    return kept;
  };
  for (const auto& f : files) {
    const Bitmap full = Decode(f.file);
    for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
      // The columns are gathered by each processor path's own routine.
      const pixelrows::ScopedIsa scoped(isa);
      for (size_t n = 0; n < std::size(patterns); ++n) {
        SCOPED_TRACE(std::string(f.what) + ", pattern " + std::to_string(n) + ", " +
                     pixelrows::IsaName(isa));
        const Bitmap part = DecodeJpegPart(f.file.data(), f.file.size(), "t.jpg", patterns[n]);
        // The page keeps the wanted rows and columns alone, in order.
        const PicturePart wanted = patterns[n](full.Width(), full.Height());
        const std::vector<int32_t> rows = keptOf(wanted.rows, full.Height());
        const std::vector<int32_t> columns = keptOf(wanted.columns, full.Width());
        ASSERT_EQ(part.Height(), static_cast<int32_t>(rows.size()));
        ASSERT_EQ(part.Width(), static_cast<int32_t>(columns.size()));
        for (size_t k = 0; k < rows.size(); ++k) {
          for (size_t c = 0; c < columns.size(); ++c) {
            ASSERT_EQ(0, std::memcmp(part.ScanLine(static_cast<int32_t>(k)) + 3 * c,
                                     full.ScanLine(rows[k]) + 3 * columns[c], 3))
                << "row " << rows[k] << ", column " << columns[c];
          }
        }
      }
    }
  }
}

// 16 x 16 picture of four flat 8 x 8 blocks, each block one sample tuple.
JpegSpec Blocks(int components, const std::vector<std::vector<uint8_t>>& blocks) {
  JpegSpec spec{.width = 16, .height = 16, .components = components};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const auto& b = blocks[(y / 8) * 2 + x / 8];
      spec.samples.insert(spec.samples.end(), b.begin(), b.end());
    }
  }
  return spec;
}

void ExpectBlocks(const Bitmap& page, const std::vector<Rgb>& colours) {
  ASSERT_EQ(page.Width(), 16);
  ASSERT_EQ(page.Height(), 16);
  for (int block = 0; block < 4; ++block) {
    const uint8_t* p = page.ScanLine(block / 2 * 8 + 4) + (block % 2 * 8 + 4) * 3;
    const Rgb c = colours[block];
    EXPECT_NEAR(p[2], static_cast<int>(c >> 16), 2) << "block " << block;
    EXPECT_NEAR(p[1], static_cast<int>(c >> 8 & 255), 2) << "block " << block;
    EXPECT_NEAR(p[0], static_cast<int>(c & 255), 2) << "block " << block;
  }
}

// The pixels libjpeg itself gives for file as blue, green, red (the file is known good).
std::vector<uint8_t> LibraryBgr(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t{cinfo.output_width} * 3;
  std::vector<uint8_t> pixels(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

TEST(JpegDecoder, GrayPicturesGiveTheLibrarysOwnThreeByteRowsOnEveryPath) {
  // Gray is read at one byte a pixel and expanded by the vector routines, or gathered and
  // expanded at once when only some columns are kept: the rows must be those the library's
  // expansion gives, with widths around the routines' groups and rows read in batches that
  // the picture's height does not divide.
  for (int32_t width : {1, 31, 77, 130}) {
    // Neighbours differ, so that a pixel given its neighbour's gray shows.
    JpegSpec gray{.width = width, .height = 41, .components = 1, .quality = 95};
    for (uint32_t i = 0; i < static_cast<uint32_t>(width) * 41; ++i) {
      gray.samples.push_back(static_cast<uint8_t>(i * 97 % 251));
    }
    JpegSpec grouped = gray;
    grouped.sampling = {{2, 2}};
    for (const JpegSpec& spec : {gray, grouped}) {
      const std::vector<uint8_t> file = MakeJpeg(spec);
      const std::vector<uint8_t> want = LibraryBgr(file);
      const PartWanted everyThird = [](int32_t, int32_t h) {
        std::vector<bool> rows(static_cast<size_t>(h));
        for (size_t y = 0; y < rows.size(); y += 3) rows[y] = true;
        return rows;
      };
      // Every third row, and the columns a 50 % scaling keeps plus a straight run.
      const PartWanted someColumns = [&](int32_t w, int32_t h) {
        std::vector<bool> columns(static_cast<size_t>(w));
        for (size_t x = 0; x < columns.size(); ++x) columns[x] = x % 2 == 1 || (x > 40 && x < 70);
        return PicturePart(everyThird(w, h).rows, columns);
      };
      for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
        SCOPED_TRACE(std::string(pixelrows::IsaName(isa)) + ", width " + std::to_string(width));
        const pixelrows::ScopedIsa scoped(isa);
        const Bitmap full = Decode(file);
        const Bitmap part = DecodeJpegPart(file.data(), file.size(), "t.jpg", everyThird);
        const Bitmap gathered = DecodeJpegPart(file.data(), file.size(), "t.jpg", someColumns);
        const PicturePart columns = someColumns(width, 41);
        std::vector<int32_t> keptColumns;
        for (int32_t c = 0; c < width; ++c) {
          if (columns.columns[static_cast<size_t>(c)]) keptColumns.push_back(c);
        }
        ASSERT_EQ(gathered.Width(), static_cast<int32_t>(keptColumns.size()));
        ASSERT_EQ(gathered.Height(), 14);
        for (int32_t y = 0; y < 41; y += 3) {
          for (size_t x = 0; x < keptColumns.size(); ++x) {
            ASSERT_EQ(0, std::memcmp(gathered.ScanLine(y / 3) + 3 * x,
                                     want.data() + full.Stride() * static_cast<size_t>(y) +
                                         3 * static_cast<size_t>(keptColumns[x]),
                                     3))
                << "row " << y << ", column " << keptColumns[x];
          }
        }
        ASSERT_EQ(full.Width(), width);
        ASSERT_EQ(full.Height(), 41);
        for (int32_t y = 0; y < 41; ++y) {
          const uint8_t* expected = want.data() + full.Stride() * static_cast<size_t>(y);
          ASSERT_EQ(0, std::memcmp(full.ScanLine(y), expected, full.Stride())) << "row " << y;
          if (y % 3 == 0) {
            ASSERT_EQ(0, std::memcmp(part.ScanLine(y / 3), expected, full.Stride())) << "row " << y;
          }
        }
      }
    }
  }
}

TEST(JpegDecoder, ExpandsGray) {
  ExpectBlocks(Decode(MakeJpeg(Blocks(1, {{0}, {90}, {200}, {255}}))),
               {0x000000, 0x5A5A5A, 0xC8C8C8, 0xFFFFFF});
}

TEST(JpegDecoder, ConvertsCmykWithAndWithoutAdobeInversion) {
  // Ink amounts: none, full cyan, full black, and a mix.
  const std::vector<std::vector<uint8_t>> ink = {
      {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 128, 255, 64}};
  const std::vector<Rgb> colours = {0xFFFFFF, 0x00FFFF, 0x000000, 0xBF5F00};
  std::vector<std::vector<uint8_t>> inverted = ink;
  for (auto& b : inverted) {
    for (auto& v : b) v = static_cast<uint8_t>(255 - v);
  }
  JpegSpec adobe = Blocks(4, inverted);  // Adobe's convention: stored inverted
  JpegSpec plain = Blocks(4, ink);
  plain.adobeMarker = false;
  {
    SCOPED_TRACE("Adobe marker, inverted");
    ExpectBlocks(Decode(MakeJpeg(adobe)), colours);
  }
  {
    SCOPED_TRACE("no marker, plain");
    ExpectBlocks(Decode(MakeJpeg(plain)), colours);
  }
}

TEST(JpegDecoder, RefusesBrokenFiles) {
  const std::vector<uint8_t> good = MakeJpeg(SmoothPage(32, 32), 90, false);
  std::vector<uint8_t> huge = good;
  // Height and width of the frame header.
  for (size_t p = 2; p + 9 < huge.size(); p += 2 + (huge[p + 2] << 8 | huge[p + 3])) {
    if (huge[p + 1] == 0xC0) {
      huge[p + 5] = huge[p + 7] = 0xEA;
      huge[p + 6] = huge[p + 8] = 0x60;  // 60000
      break;
    }
  }
  std::vector<uint8_t> markerInScan = good;
  markerInScan[good.size() - 40] = 0xFF;
  markerInScan[good.size() - 39] = 0xD9;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "cannot read t.jpg: empty file"},
      {"a PNG",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
       "cannot read t.jpg: not a JPEG file"},
      {"start marker only", {0xFF, 0xD8}, "cannot read t.jpg: truncated"},
      {"cut in the scan", test::Prefix(good, good.size() / 2 + 100),
       "cannot read t.jpg: truncated"},
      {"end marker missing", test::Prefix(good, good.size() - 2), "cannot read t.jpg: truncated"},
      {"forged huge size", huge,
       "cannot read t.jpg: picture too large: 60000 x 60000 pixels, the limit is 400 megapixels"},
      {"end marker inside the scan", markerInScan,
       "cannot read t.jpg: Corrupt JPEG data: premature end of data segment"},
      {"two components",
       MakeJpeg(JpegSpec{
           .width = 2, .height = 2, .components = 2, .samples = std::vector<uint8_t>(8, 9)}),
       "cannot read t.jpg: unsupported JPEG colour space with 2 components"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { Decode(c.bytes); }), c.message);
  }
}

TEST(JpegDecoder, RefusesAFileWithThousandsOfScans) {
  // A progressive file whose first scan (DC values only, read the same way whatever came
  // before) is repeated: each repeat is one more pass over the whole picture.
  const std::vector<uint8_t> file = MakeJpeg(SmoothPage(16, 16), 80, true);
  const uint8_t kStartOfScan[] = {0xFF, 0xDA};
  const auto sos =
      std::search(file.begin(), file.end(), std::begin(kStartOfScan), std::end(kStartOfScan));
  auto end = sos + 2;
  while (end + 1 < file.end() && !(end[0] == 0xFF && end[1] != 0x00)) ++end;
  ASSERT_LT(end + 1, file.end());
  std::vector<uint8_t> many(file.begin(), end);
  for (int i = 0; i < 1000; ++i) many.insert(many.end(), sos, end);
  many.insert(many.end(), end, file.end());
  EXPECT_EQ(ErrorOf([&] { Decode(file); }), "no error");
  EXPECT_EQ(ErrorOf([&] { Decode(many); }), "cannot read t.jpg: too many scans");
}

TEST(JpegDecoder, EveryTruncationFails) {
  for (bool progressive : {false, true}) {
    const std::vector<uint8_t> file = MakeJpeg(SmoothPage(24, 16), 80, progressive);
    ASSERT_EQ(ErrorOf([&] { Decode(file); }), "no error");
    for (size_t n = 0; n < file.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_NE(ErrorOf([&] { Decode(test::Prefix(file, n)); }), "no error");
    }
  }
}

}  // namespace
}  // namespace velmora
