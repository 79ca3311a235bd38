#include "tests/core/torture_files.h"

#include <zlib.h>

#include <algorithm>
#include <tuple>

#include "tests/core/test_images.h"

namespace velmora::testing {

namespace {

using test::Rgb;

// Odd sides, so that every row of every layout needs padding.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

uint8_t Red(Rgb c) { return static_cast<uint8_t>(c >> 16); }
uint8_t Green(Rgb c) { return static_cast<uint8_t>(c >> 8); }
uint8_t Blue(Rgb c) { return static_cast<uint8_t>(c); }

std::vector<Rgb> Palette(int colours) {
  std::vector<Rgb> palette;
  for (int i = 0; i < colours; ++i) {
    palette.push_back(static_cast<Rgb>((i * 67 % 256) << 16 | (255 - i) << 8 | (i * 29 % 256)));
  }
  return palette;
}

// Palette indices with long runs on the left half (what run-length coding packs) and no
// two equal neighbours on the right half (what it stores literally).
std::vector<uint8_t> Indices(int colours) {
  std::vector<uint8_t> indices;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int i = x < kWidth / 2 ? x / 5 + y : x * 7 + y * 3;
      indices.push_back(static_cast<uint8_t>(i % colours));
    }
  }
  return indices;
}

Bitmap PageOfIndices(const std::vector<uint8_t>& indices, const std::vector<Rgb>& palette) {
  std::vector<Rgb> pixels;
  for (uint8_t i : indices) pixels.push_back(palette[i]);
  return test::PageFromPixels(kWidth, kHeight, pixels);
}

// Rows packed most significant bits first, bottom row first, padded to 4 bytes.
std::vector<uint8_t> PackedRows(const std::vector<uint8_t>& indices, int bits) {
  std::vector<uint8_t> out;
  const size_t rowBytes = (static_cast<size_t>(kWidth) * bits + 31) / 32 * 4;
  for (int y = kHeight - 1; y >= 0; --y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < kWidth; ++x) {
      const size_t bit = static_cast<size_t>(x) * bits;
      const int shift = 8 - bits - static_cast<int>(bit % 8);
      row[bit / 8] |= static_cast<uint8_t>(indices[y * kWidth + x] << shift);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Run-length coding as BMP stores it (8 or 4 bits per index), bottom row first: runs of
// three or more equal pixels as repeat runs, the rest as literal runs.
std::vector<uint8_t> RunLengthRows(const std::vector<uint8_t>& indices, int bits) {
  std::vector<uint8_t> out;
  auto repeat = [&](int count, uint8_t index) {
    out.push_back(static_cast<uint8_t>(count));
    out.push_back(bits == 8 ? index : static_cast<uint8_t>(index << 4 | index));
  };
  for (int y = kHeight - 1; y >= 0; --y) {
    const uint8_t* row = &indices[static_cast<size_t>(y) * kWidth];
    int x = 0;
    while (x < kWidth) {
      int run = 1;
      while (x + run < kWidth && run < 255 && row[x + run] == row[x]) ++run;
      if (run >= 3 || kWidth - x < 3) {
        repeat(run, row[x]);
        x += run;
        continue;
      }
      int n = 0;
      while (
          x + n < kWidth && n < 255 &&
          !(x + n + 2 < kWidth && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2])) {
        ++n;
      }
      if (n < 3) {  // a literal run holds at least three pixels
        for (int i = 0; i < n; ++i) repeat(1, row[x + i]);
      } else {
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(n));
        std::vector<uint8_t> data;
        for (int i = 0; i < n; ++i) {
          if (bits == 8) {
            data.push_back(row[x + i]);
          } else if (i % 2 == 0) {
            data.push_back(static_cast<uint8_t>(row[x + i] << 4));
          } else {
            data.back() |= row[x + i];
          }
        }
        if (data.size() % 2 != 0) data.push_back(0);  // runs end on a 16-bit boundary
        out.insert(out.end(), data.begin(), data.end());
      }
      x += n;
    }
    out.push_back(0);
    out.push_back(y > 0 ? 0 : 1);  // end of line, or end of picture after the top row
  }
  return out;
}

// A smooth colour picture with gentle edges: what a lossy coder keeps well.
Bitmap SmoothPage() {
  std::vector<Rgb> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int r = 200 - x * 3, g = 60 + y * 6, b = 40 + (x + y) * 2;
      pixels.push_back(static_cast<Rgb>(r << 16 | g << 8 | b));
    }
  }
  return test::PageFromPixels(kWidth, kHeight, pixels);
}

std::vector<ValidFile> BmpFiles() {
  std::vector<ValidFile> files;
  const std::vector<Rgb> two = {0x102030, 0xF0E0D0};
  const std::vector<Rgb> sixteen = Palette(16);
  const std::vector<Rgb> all = Palette(256);

  const std::vector<uint8_t> bits1 = Indices(2), bits4 = Indices(16), bits8 = Indices(256);
  files.push_back({"bmp-1bit.bmp",
                   test::MakeBmp({.width = kWidth,
                                  .height = kHeight,
                                  .bits = 1,
                                  .palette = two,
                                  .pixels = PackedRows(bits1, 1)}),
                   PageOfIndices(bits1, two)});
  files.push_back({"bmp-4bit.bmp",
                   test::MakeBmp({.width = kWidth,
                                  .height = kHeight,
                                  .bits = 4,
                                  .palette = sixteen,
                                  .colorsUsed = 16,
                                  .pixels = PackedRows(bits4, 4)}),
                   PageOfIndices(bits4, sixteen)});
  files.push_back({"bmp-8bit.bmp",
                   test::MakeBmp({.width = kWidth,
                                  .height = kHeight,
                                  .bits = 8,
                                  .palette = all,
                                  .pixels = PackedRows(bits8, 8)}),
                   PageOfIndices(bits8, all)});
  files.push_back({"bmp-rle4.bmp",
                   test::MakeBmp({.width = kWidth,
                                  .height = kHeight,
                                  .bits = 4,
                                  .compression = 2,
                                  .palette = sixteen,
                                  .colorsUsed = 16,
                                  .pixels = RunLengthRows(bits4, 4)}),
                   PageOfIndices(bits4, sixteen)});
  files.push_back({"bmp-rle8.bmp",
                   test::MakeBmp({.width = kWidth,
                                  .height = kHeight,
                                  .bits = 8,
                                  .compression = 1,
                                  .palette = all,
                                  .pixels = RunLengthRows(bits8, 8)}),
                   PageOfIndices(bits8, all)});

  // 16 bits, 5-5-5: each 5-bit channel comes back stretched to 8 bits, rounded.
  const std::vector<Rgb> colours = test::PixelsOf(test::ColourPage(kWidth, kHeight));
  std::vector<uint8_t> rows16, rows32, topDown;
  std::vector<Rgb> stretched;
  auto stretch = [](uint8_t v) { return static_cast<Rgb>(((v >> 3) * 255 + 15) / 31); };
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = colours[y * kWidth + x];
      const uint16_t v =
          static_cast<uint16_t>((Red(c) >> 3) << 10 | (Green(c) >> 3) << 5 | Blue(c) >> 3);
      rows16.insert(rows16.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
      rows32.insert(rows32.end(), {Blue(c), Green(c), Red(c), 0xFF});
    }
    rows16.resize((rows16.size() + 3) / 4 * 4, 0);
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = colours[y * kWidth + x];
      stretched.push_back(stretch(Red(c)) << 16 | stretch(Green(c)) << 8 | stretch(Blue(c)));
      topDown.insert(topDown.end(), {Blue(c), Green(c), Red(c)});
    }
    topDown.resize((topDown.size() + 3) / 4 * 4, 0);
  }
  files.push_back(
      {"bmp-16bit.bmp",
       test::MakeBmp({.width = kWidth, .height = kHeight, .bits = 16, .pixels = rows16}),
       test::PageFromPixels(kWidth, kHeight, stretched)});
  files.push_back(
      {"bmp-32bit.bmp",
       test::MakeBmp({.width = kWidth, .height = kHeight, .bits = 32, .pixels = rows32}),
       test::ColourPage(kWidth, kHeight)});
  files.push_back(
      {"bmp-top-down.bmp",
       test::MakeBmp({.width = kWidth, .height = -kHeight, .bits = 24, .pixels = topDown}),
       test::ColourPage(kWidth, kHeight)});
  return files;
}

std::vector<ValidFile> PngFiles() {
  std::vector<ValidFile> files;
  const std::vector<Rgb> colours = test::PixelsOf(test::ColourPage(kWidth, kHeight));

  // 16 bits per sample, each near a multiple of 257 so that it rounds to a known byte.
  test::PngSpec deep{.width = kWidth, .height = kHeight, .colorType = 2, .bitDepth = 16};
  for (size_t i = 0; i < colours.size(); ++i) {
    for (uint8_t c : {Red(colours[i]), Green(colours[i]), Blue(colours[i])}) {
      const int off = static_cast<int>(i % 100);
      deep.samples.push_back(static_cast<uint16_t>(c * 257 + (c < 128 ? off : -off)));
    }
  }
  files.push_back({"png-16bit.png", test::MakePng(deep), test::ColourPage(kWidth, kHeight)});

  // Palette whose entry 3 is transparent: those pixels are paper.
  const std::vector<Rgb> palette = Palette(16);
  const std::vector<uint8_t> indices = Indices(16);
  test::PngSpec trns{.width = kWidth,
                     .height = kHeight,
                     .colorType = 3,
                     .bitDepth = 4,
                     .palette = palette,
                     .paletteAlpha = {255, 255, 255, 0}};
  std::vector<Rgb> seen;
  for (uint8_t i : indices) {
    trns.samples.push_back(i);
    seen.push_back(i == 3 ? 0xFFFFFF : palette[i]);
  }
  files.push_back({"png-palette-transparent.png", test::MakePng(trns),
                   test::PageFromPixels(kWidth, kHeight, seen)});

  test::PngSpec interlaced{
      .width = kWidth, .height = kHeight, .colorType = 2, .bitDepth = 8, .interlaced = true};
  for (Rgb c : colours)
    interlaced.samples.insert(interlaced.samples.end(), {Red(c), Green(c), Blue(c)});
  files.push_back(
      {"png-interlaced.png", test::MakePng(interlaced), test::ColourPage(kWidth, kHeight)});

  // Gray with alpha, each pixel either clear (paper) or opaque.
  test::PngSpec grayAlpha{.width = kWidth, .height = kHeight, .colorType = 4, .bitDepth = 8};
  const std::vector<Rgb> grays = test::PixelsOf(test::GrayPage(kWidth, kHeight));
  std::vector<Rgb> composed;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t g = Blue(grays[y * kWidth + x]);
      const bool clear = (x + 2 * y) % 7 == 0;
      grayAlpha.samples.insert(grayAlpha.samples.end(),
                               {g, static_cast<uint16_t>(clear ? 0 : 255)});
      composed.push_back(clear ? 0xFFFFFF : grays[y * kWidth + x]);
    }
  }
  files.push_back({"png-gray-alpha.png", test::MakePng(grayAlpha),
                   test::PageFromPixels(kWidth, kHeight, composed)});
  return files;
}

// A progressive gray JPEG with a single scan, of AC coefficients only, that codes every
// block as empty in runs of 32767 blocks, 15 bits each.
std::vector<uint8_t> JpegOfEmptyBands(uint16_t width, uint16_t height) {
  std::vector<uint8_t> file = {0xFF, 0xD8};
  const auto segment = [&](uint8_t marker, std::vector<uint8_t> payload) {
    const size_t length = payload.size() + 2;
    file.insert(file.end(),
                {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    file.insert(file.end(), payload.begin(), payload.end());
  };
  std::vector<uint8_t> quantisation(65, 1);
  quantisation[0] = 0;  // 8-bit table 0
  segment(0xDB, quantisation);
  segment(0xC2, {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                 static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0});
  // AC table 0: the only code, "0", is a run of 2^14 empty blocks plus 14 more bits.
  std::vector<uint8_t> table = {0x10, 1};
  table.resize(17, 0);
  table.push_back(0xE0);
  segment(0xC4, table);
  segment(0xDA, {1, 1, 0x00, 1, 63, 0});
  const uint64_t blocks = uint64_t{(width + 7u) / 8} * ((height + 7u) / 8);
  uint32_t bits = 0;
  int count = 0;
  const auto put = [&](uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      bits = bits << 1 | (value >> i & 1);
      if (++count < 8) continue;
      file.push_back(static_cast<uint8_t>(bits));
      if ((bits & 0xFF) == 0xFF) file.push_back(0);  // a stuffed byte
      bits = 0;
      count = 0;
    }
  };
  // The last run may reach past the last block; the rest of it goes unused.
  for (uint64_t done = 0; done < blocks; done += 32767) put(0x3FFF, 15);
  if (count > 0) put(0x7F, 8 - count);  // padded with ones
  file.insert(file.end(), {0xFF, 0xD9});
  return file;
}

std::vector<ValidFile> JpegFiles() {
  std::vector<ValidFile> files;
  test::JpegSpec gray{.width = kWidth, .height = kHeight, .components = 1, .quality = 95};
  std::vector<Rgb> grays;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto g = static_cast<uint8_t>(30 + x * 4 + y * 2);
      gray.samples.push_back(g);
      grays.push_back(static_cast<Rgb>(g) * 0x010101);
    }
  }
  files.push_back(
      {"jpeg-gray.jpg", test::MakeJpeg(gray), test::PageFromPixels(kWidth, kHeight, grays), 2});

  // CMYK as Adobe software stores it, inverted; the page shows (1 - ink) * (1 - black).
  test::JpegSpec cmyk{.width = kWidth, .height = kHeight, .components = 4, .quality = 95};
  std::vector<Rgb> printed;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int c = x * 6, m = y * 10, yellow = 90, k = 40 + x;
      for (int ink : {c, m, yellow, k}) cmyk.samples.push_back(static_cast<uint8_t>(255 - ink));
      auto channel = [&](int ink) { return static_cast<Rgb>((255 - ink) * (255 - k) / 255); };
      printed.push_back(channel(c) << 16 | channel(m) << 8 | channel(yellow));
    }
  }
  files.push_back(
      {"jpeg-cmyk.jpg", test::MakeJpeg(cmyk), test::PageFromPixels(kWidth, kHeight, printed), 3});

  files.push_back(
      {"jpeg-progressive.jpg", test::MakeJpeg(SmoothPage(), 95, true), SmoothPage(), 6});
  // No DC scan: every coefficient stays 0, which is mid-gray.
  files.push_back(
      {"jpeg-empty-bands.jpg", JpegOfEmptyBands(kWidth, kHeight),
       test::PageFromPixels(kWidth, kHeight, std::vector<Rgb>(kWidth * kHeight, 0x808080)), 0});
  return files;
}

std::vector<ValidFile> GifFiles() {
  std::vector<ValidFile> files;
  const std::vector<Rgb> palette = Palette(16);
  const std::vector<uint8_t> indices = Indices(16);

  // Three frames; only the first is the page.
  std::vector<uint8_t> shifted;
  for (uint8_t i : indices) shifted.push_back(static_cast<uint8_t>((i + 5) % 16));
  files.push_back(
      {"gif-animated.gif",
       test::MakeGif({.screenWidth = kWidth,
                      .screenHeight = kHeight,
                      .globalPalette = palette,
                      .frames = {{.width = kWidth, .height = kHeight, .indices = indices},
                                 {.width = kWidth, .height = kHeight, .indices = shifted},
                                 {.left = 3,
                                  .top = 2,
                                  .width = 4,
                                  .height = 4,
                                  .indices = std::vector<uint8_t>(16, 0)}}}),
       PageOfIndices(indices, palette)});

  std::vector<Rgb> seen;
  for (uint8_t i : indices) seen.push_back(i == 6 ? 0xFFFFFF : palette[i]);
  files.push_back({"gif-transparent.gif",
                   test::MakeGif({.screenWidth = kWidth,
                                  .screenHeight = kHeight,
                                  .globalPalette = palette,
                                  .frames = {{.width = kWidth,
                                              .height = kHeight,
                                              .transparentIndex = 6,
                                              .indices = indices}}}),
                   test::PageFromPixels(kWidth, kHeight, seen)});

  // An interlaced 20 x 10 frame at (9, 7) of the 37 x 23 screen: the rest is paper.
  constexpr int kLeft = 9, kTop = 7, kFrameWidth = 20, kFrameHeight = 10;
  test::GifFrame frame{
      .left = kLeft, .top = kTop, .width = kFrameWidth, .height = kFrameHeight, .interlaced = true};
  std::vector<Rgb> screen(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFF);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const auto i = static_cast<uint8_t>((x * 3 + y * 5) % 16);
      frame.indices.push_back(i);
      screen[(kTop + y) * kWidth + kLeft + x] = palette[i];
    }
  }
  files.push_back({"gif-small-frame.gif",
                   test::MakeGif({.screenWidth = kWidth,
                                  .screenHeight = kHeight,
                                  .globalPalette = palette,
                                  .frames = {frame}}),
                   test::PageFromPixels(kWidth, kHeight, screen)});
  return files;
}

std::vector<uint8_t> Named(const std::vector<ValidFile>& files, const std::string& name) {
  for (const ValidFile& f : files) {
    if (f.name == name) return f.bytes;
  }
  return {};
}

void Put32BigEndian(std::vector<uint8_t>& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The PNG with the size in its header replaced, and the header's checksum made right.
std::vector<uint8_t> PngClaiming(std::vector<uint8_t> file, uint32_t width, uint32_t height) {
  Put32BigEndian(file, 16, width);
  Put32BigEndian(file, 20, height);
  Put32BigEndian(file, 29, static_cast<uint32_t>(crc32(0, file.data() + 12, 17)));
  return file;
}

// The JPEG with the size in its frame header replaced.
std::vector<uint8_t> JpegClaiming(std::vector<uint8_t> file, uint16_t width, uint16_t height) {
  for (size_t p = 2; p + 9 < file.size(); p += 2 + (file[p + 2] << 8 | file[p + 3])) {
    if (file[p + 1] == 0xC0 || file[p + 1] == 0xC2) {
      file[p + 5] = static_cast<uint8_t>(height >> 8);
      file[p + 6] = static_cast<uint8_t>(height);
      file[p + 7] = static_cast<uint8_t>(width >> 8);
      file[p + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return file;
}

// The GIF with its logical screen, or its first frame (a file without extensions before
// it), claiming another size.
std::vector<uint8_t> GifClaiming(std::vector<uint8_t> file, bool frame, uint16_t width,
                                 uint16_t height) {
  const size_t table = (file[10] & 0x80) != 0 ? size_t{3} << ((file[10] & 7) + 1) : 0;
  const size_t at = frame ? 13 + table + 5 : 6;
  file[at] = static_cast<uint8_t>(width);
  file[at + 1] = static_cast<uint8_t>(width >> 8);
  file[at + 2] = static_cast<uint8_t>(height);
  file[at + 3] = static_cast<uint8_t>(height >> 8);
  return file;
}

}  // namespace

std::vector<ValidFile> ValidTortureFiles() {
  std::vector<ValidFile> files;
  for (auto&& group : {BmpFiles(), PngFiles(), JpegFiles(), GifFiles()}) {
    for (const ValidFile& f : group) files.push_back({f.name, f.bytes, f.expected, f.tolerance});
  }
  return files;
}

std::vector<BrokenFile> BrokenTortureFiles() {
  const std::vector<ValidFile> valid = ValidTortureFiles();
  std::vector<BrokenFile> files;

  // Each kind cut at several lengths, from inside the signature to just before the last
  // byte it needs: the GIF's trailer, the PNG's closing chunk and the padding of a BMP's
  // last row are never read.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t unread;  // bytes at the end that the decoder does not need
  } whole[] = {
      {"bmp-rle8.bmp", Named(valid, "bmp-rle8.bmp"), 0},
      {"bmp-top-down.bmp", Named(valid, "bmp-top-down.bmp"), 1},  // the last row's padding
      {"jpeg-sequential.jpg", test::MakeJpeg(SmoothPage(), 90, false), 0},
      {"jpeg-progressive.jpg", Named(valid, "jpeg-progressive.jpg"), 0},
      {"png-16bit.png", Named(valid, "png-16bit.png"), 12},
      {"png-interlaced.png", Named(valid, "png-interlaced.png"), 12},
      {"gif-transparent.gif", Named(valid, "gif-transparent.gif"), 1},
  };
  for (const auto& w : whole) {
    const size_t needed = w.bytes.size() - w.unread;
    for (size_t length : {size_t{1}, size_t{13}, size_t{60}, needed / 2, needed - 1}) {
      files.push_back(
          {"cut-" + std::to_string(length) + "-" + w.name, test::Prefix(w.bytes, length), ""});
    }
  }

  for (const char* name : {"zero.jpg", "zero.png", "zero.gif", "zero.bmp"}) {
    files.push_back({name, {}, "empty file"});
  }

  const std::string text = "Scanned on 2026-12-01\nPage 12\n";
  files.push_back({"png-named.jpg", Named(valid, "png-16bit.png"), "not a JPEG file"});
  files.push_back(
      {"text-named.bmp", std::vector<uint8_t>(text.begin(), text.end()), "not a BMP file"});
  files.push_back({"bmp-named.gif", Named(valid, "bmp-8bit.bmp"), "not a GIF file"});
  files.push_back({"jpeg-named.png", Named(valid, "jpeg-gray.jpg"), "not a PNG file"});

  // Headers claiming far more pixels than any page: refused before anything is allocated.
  // JPEG and GIF cannot store 100000: the JPEG claims more than most pages, the GIF its
  // largest side.
  files.push_back({"huge.bmp",
                   test::MakeBmp({.width = 100000, .height = 100000, .pixels = {0, 0, 0, 0}}),
                   "picture too large: 100000 x 100000 pixels, the limit is 400 megapixels"});
  files.push_back({"huge.png", PngClaiming(Named(valid, "png-interlaced.png"), 100000, 100000),
                   "picture too large: 100000 x 100000 pixels, the limit is 400 megapixels"});
  files.push_back({"huge.jpg", JpegClaiming(Named(valid, "jpeg-gray.jpg"), 60000, 60000),
                   "picture too large: 60000 x 60000 pixels, the limit is 400 megapixels"});
  files.push_back({"huge.gif",
                   GifClaiming(Named(valid, "gif-transparent.gif"), false, 65535, 65535),
                   "picture too large: 65535 x 65535 pixels, the limit is 400 megapixels"});

  // Sizes a page may have, with the data of a tiny picture.
  files.push_back({"claims-20000.bmp",
                   test::MakeBmp({.width = 20000, .height = 20000, .pixels = {0, 0, 0, 0}}),
                   "truncated"});
  files.push_back(
      {"claims-20000.png", PngClaiming(Named(valid, "png-16bit.png"), 20000, 20000), "truncated"});
  files.push_back({"claims-20000.gif",
                   GifClaiming(Named(valid, "gif-small-frame.gif"), true, 20000, 20000),
                   "truncated"});
  files.push_back(
      {"claims-20000.jpg", JpegClaiming(Named(valid, "jpeg-gray.jpg"), 20000, 20000), ""});

  // Tiny files whose codes may leave a page blank: run-length pictures that end at once,
  // a 1 x 1 frame on a huge screen, a progressive JPEG of empty blocks. Nothing in them is
  // truncated.
  for (const auto& [name, bits, compression] :
       {std::tuple{"blank-rle8.bmp", 8, 1}, std::tuple{"blank-rle4.bmp", 4, 2}}) {
    files.push_back({name,
                     test::MakeBmp({.width = 20000,
                                    .height = 20000,
                                    .bits = static_cast<uint16_t>(bits),
                                    .compression = static_cast<uint32_t>(compression),
                                    .palette = {0xFFFFFF},
                                    .pixels = {0, 1}}),
                     ""});
  }
  files.push_back({"blank-screen.gif",
                   test::MakeGif({.screenWidth = 20000,
                                  .screenHeight = 20000,
                                  .globalPalette = {0x000000, 0xFFFFFF},
                                  .frames = {{.width = 1, .height = 1, .indices = {0}}}}),
                   ""});
  files.push_back({"blank-bands.jpg", JpegOfEmptyBands(20000, 20000), ""});
  for (BrokenFile& f : files) {
    if (f.name.starts_with("blank-")) {
      f.reason = "picture far larger than its file can describe (20000 x 20000 pixels in " +
                 std::to_string(f.bytes.size()) + " bytes)";
    }
  }
  return files;
}

}  // namespace velmora::testing
