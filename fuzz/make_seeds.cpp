// Writes the fuzzers' seed corpus: small valid files of every kind and variant that the
// decoders read, into <folder>/bmp, <folder>/gif, <folder>/jpeg, <folder>/png and
// <folder>/tiff, and
// settings texts into <folder>/text.
//   make_seeds build-fuzz/seeds
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/ImageCodecs.h"
#include "formats/TiffCodec.h"
#include "settings/SettingsFile.h"
#include "tests/core/test_images.h"
#include "tests/core/tiff_files.h"

namespace {

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

// main sets this before it calls a seed function; Write and TextSeeds build their paths from it.
fs::path gFolder;
int gCount = 0;

// The kind serves as both subfolder and extension: "bmp" and "24bit" give bmp/24bit.bmp. A name
// used twice within a kind replaces the earlier file, yet gCount still goes up, so names must be
// unique. A file that cannot be opened ends in an exception, which main reports.
void Write(const std::string& kind, const std::string& name, const std::vector<uint8_t>& bytes) {
  const fs::path folder = gFolder / kind;
  fs::create_directories(folder);
  std::ofstream out(folder / (name + "." + kind), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
  ++gCount;
}

std::vector<Rgb> Palette(int count) {
  std::vector<Rgb> palette;
  // The odd step keeps the colours distinct, and the modulo keeps them within 24 bits. Entry 0 is
  // 0, and entry 17 wraps from 0x101121F to 0x01121F.
  for (int i = 0; i < count; ++i) palette.push_back(static_cast<Rgb>(i * 0x0F1F2F % 0x1000000));
  return palette;
}

// Stored rows of a width x height picture at bits per pixel, padded to 4 bytes.
std::vector<uint8_t> Rows(int width, int height, int bits) {
  // Bits are rounded up to whole 32-bit words: 9 pixels at 4 bits are 36 bits, hence two words or
  // 8 bytes. The height must be positive here, even for a top-down picture.
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> rows(stride * height);
  // Since 37 is odd, the byte pattern repeats only after 256 bytes. The padding bytes get the
  // pattern too, so they are not zero.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + 11);
  return rows;
}

void BmpSeeds() {
  Write("bmp", "24bit", EncodeBmp(ColourPage(13, 7)));
  for (int bits : {1, 2, 4, 8}) {
    // A negative height marks a BMP whose rows run from top to bottom. Rows still gets 5, since it
    // needs the number of rows and not their direction.
    for (int height : {5, -5}) {
      Write("bmp", std::to_string(bits) + "bit" + (height < 0 ? "_topdown" : ""),
            MakeBmp({.width = 9,
                     .height = height,
                     .bits = static_cast<uint16_t>(bits),
                     .palette = Palette(1 << bits),
                     .pixels = Rows(9, 5, bits)}));
    }
  }
  // The file declares 5 colours where 8 bits allow 256. The first pixel bytes are 11 and 48, so
  // these indices point past the table.
  Write("bmp", "8bit_short_palette",
        MakeBmp({.width = 6,
                 .height = 3,
                 .bits = 8,
                 .palette = Palette(5),
                 .colorsUsed = 5,
                 .pixels = Rows(6, 3, 8)}));
  // The 12-byte core header has no field for the number of colours, so the palette has the full
  // 256 entries.
  Write("bmp", "core_8bit",
        MakeBmp({.headerSize = 12,
                 .width = 6,
                 .height = 3,
                 .bits = 8,
                 .palette = Palette(256),
                 .pixels = Rows(6, 3, 8)}));
  Write("bmp", "16bit_555",
        MakeBmp({.width = 7, .height = 4, .bits = 16, .pixels = Rows(7, 4, 16)}));
  Write("bmp", "16bit_565",
        MakeBmp({.width = 7,
                 .height = 4,
                 .bits = 16,
                 .compression = 3,
                 .masks = {0xF800, 0x07E0, 0x001F},
                 .pixels = Rows(7, 4, 16)}));
  Write("bmp", "32bit", MakeBmp({.width = 5, .height = 4, .bits = 32, .pixels = Rows(5, 4, 32)}));
  // The three masks take 10 bits each, more than the 8 bits of an output channel, so the decoder
  // has to scale the values and not just shift them.
  Write("bmp", "32bit_10bit_fields",
        MakeBmp({.width = 5,
                 .height = 4,
                 .bits = 32,
                 .compression = 3,
                 .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
                 .pixels = Rows(5, 4, 32)}));
  for (uint32_t header : {16u, 52u, 56u, 64u, 108u, 124u}) {
    // No depth is given here, so the default of MakeBmp's argument has to agree with rows laid out
    // for 24 bits.
    Write("bmp", "header" + std::to_string(header),
          MakeBmp({.headerSize = header, .width = 5, .height = 3, .pixels = Rows(5, 3, 24)}));
  }
  // The colour masks sit in the upper three bytes, leaving the lowest byte of each pixel unused.
  Write("bmp", "v5_bitfields",
        MakeBmp({.headerSize = 124,
                 .width = 5,
                 .height = 3,
                 .bits = 32,
                 .compression = 3,
                 .masks = {0xFF00, 0xFF0000, 0xFF000000},
                 .pixels = Rows(5, 3, 32)}));
  // The codes are: four 1s, three 2s, end of line; the literals 5, 6, 7 with a pad byte; a jump of
  // 2 across and 1 line on; two 9s, end of line; nine 3s; end of picture. The last run is one
  // pixel longer than the 8-pixel row.
  Write("bmp", "rle8",
        MakeBmp(
            {.width = 8,
             .height = 4,
             .bits = 8,
             .compression = 1,
             .palette = Palette(16),
             .pixels = {4, 1, 3, 2, 0, 0, 0, 3, 5, 6, 7, 0, 0, 2, 2, 1, 2, 9, 0, 0, 9, 3, 0, 1}}));
  // In this form a run alternates two indices: 6, 0x12 gives 1 2 1 2 1 2. Five literals fill three
  // bytes and a pad byte makes them even. After the jump to column 6, the run of three ends one
  // pixel past the 8-pixel row.
  Write("bmp", "rle4",
        MakeBmp({.width = 8,
                 .height = 3,
                 .bits = 4,
                 .compression = 2,
                 .palette = Palette(16),
                 .pixels = {6, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 2, 1, 1, 3, 0xAB, 0, 1}}));
}

void PngSeeds() {
  // These are the 15 pairs of colour type and bit depth that PNG allows; with and without
  // interlacing they give 30 files.
  const std::pair<int, std::vector<int>> types[] = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  for (const auto& [type, depths] : types) {
    for (int depth : depths) {
      for (bool interlaced : {false, true}) {
        PngSpec spec{.width = 11,
                     .height = 9,
                     .colorType = type,
                     .bitDepth = depth,
                     .interlaced = interlaced};
        const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        const int max = (1 << depth) - 1;
        for (int i = 0; i < 11 * 9 * channels; ++i) {
          // The unsigned product wraps without overflow trouble and scatters the values. The
          // modulo keeps samples within 0 to max, so for type 3 each one is a valid index into the
          // palette of max + 1 colours.
          spec.samples.push_back(static_cast<uint16_t>((i * 2654435761u >> 7) % (max + 1)));
        }
        if (type == 3) {
          spec.palette = Palette(max + 1);
          spec.paletteAlpha = {255, 0, 128};
          // The alpha list may not be longer than the palette: at 1 bit there are two colours, so
          // it shrinks to 255, 0. At larger depths three entries remain and the other colours
          // count as opaque.
          spec.paletteAlpha.resize(std::min<size_t>(3, spec.palette.size()));
        }
        // A single transparent colour is valid only for types 0 and 2, since types 4 and 6 carry
        // an alpha channel.
        if (type == 0 && depth == 8) spec.transparentColour = std::array<uint16_t, 3>{7, 7, 7};
        if (type == 2 && depth == 8) spec.transparentColour = std::array<uint16_t, 3>{1, 2, 3};
        Write("png",
              "type" + std::to_string(type) + "_" + std::to_string(depth) + "bit" +
                  (interlaced ? "_interlaced" : ""),
              MakePng(spec));
      }
    }
  }
  Write("png", "encoder_output", EncodePng(ColourPage(13, 7), 6));
}

void JpegSeeds() {
  const Bitmap page = ColourPage(24, 17);
  Write("jpeg", "baseline", MakeJpeg(page, 85, false));
  Write("jpeg", "progressive", MakeJpeg(page, 85, true));
  Write("jpeg", "encoder_output", EncodeJpeg(page, 75));
  // Both sides are one more than a multiple of 8, so the last blocks on the right and at the
  // bottom are only partly filled.
  JpegSpec base{.width = 17, .height = 9};
  auto samples = [](int count) {
    std::vector<uint8_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) s[i] = static_cast<uint8_t>(i * 29);
    return s;
  };
  for (int components : {1, 3, 4}) {
    JpegSpec spec = base;
    spec.components = components;
    spec.samples = samples(17 * 9 * components);
    const std::string name = components == 1 ? "gray" : components == 3 ? "colour" : "cmyk";
    Write("jpeg", name, MakeJpeg(spec));
    // Each option is switched back before the next is set, so a seed differs from the plain one in
    // a single feature. spec is made anew for each component count, so nothing carries over to the
    // next round.
    spec.arithmetic = true;
    Write("jpeg", name + "_arithmetic", MakeJpeg(spec));
    spec.arithmetic = false;
    spec.restartRows = 1;
    Write("jpeg", name + "_restart", MakeJpeg(spec));
    spec.restartRows = 0;
    spec.progressive = true;
    Write("jpeg", name + "_progressive", MakeJpeg(spec));
    if (components == 4) {
      spec.progressive = false;
      // Progressive goes off first, so that the missing Adobe marker is the only difference from
      // the "cmyk" seed.
      spec.adobeMarker = false;
      Write("jpeg", "cmyk_plain", MakeJpeg(spec));
    }
  }
}

void GifSeeds() {
  std::vector<uint8_t> indices(12 * 9);
  // As 7 and 16 share no factor, the 108 pixels use all 16 palette entries, including the indices
  // 3 and 0 made transparent below.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 7 % 16);
  Write("gif", "plain",
        MakeGif({.screenWidth = 12,
                 .screenHeight = 9,
                 .globalPalette = Palette(16),
                 .frames = {{.width = 12, .height = 9, .indices = indices}}}));
  Write("gif", "interlaced_transparent",
        MakeGif({.screenWidth = 12,
                 .screenHeight = 9,
                 .globalPalette = Palette(16),
                 .frames = {{.width = 12,
                             .height = 9,
                             .interlaced = true,
                             .transparentIndex = 3,
                             .indices = indices}}}));
  // The frame covers columns 3 to 14 and rows 2 to 10 of a 20 x 15 screen, leaving a margin on
  // each side. Its colours come from its own table, as no global one is given.
  Write("gif", "small_frame_local_table",
        MakeGif({.screenWidth = 20,
                 .screenHeight = 15,
                 .frames = {{.left = 3,
                             .top = 2,
                             .width = 12,
                             .height = 9,
                             .localPalette = Palette(16),
                             .indices = indices}}}));
  // Shifted by one pixel at full screen size, the second frame reaches one column and one row past
  // the screen.
  Write("gif", "two_frames",
        MakeGif({.screenWidth = 12,
                 .screenHeight = 9,
                 .globalPalette = Palette(16),
                 .frames = {{.width = 12, .height = 9, .indices = indices},
                            {.left = 1,
                             .top = 1,
                             .width = 12,
                             .height = 9,
                             .transparentIndex = 0,
                             .indices = indices}}}));
  Write("gif", "gray_page", EncodeGif(GrayPage(30, 20)));
  Write("gif", "colour_page", EncodeGif(ColourPage(30, 20)));
}

// Every layout libtiff writes that the TIFF reader takes, a multi-page file, L*a*b* pages
// for libtiff's RGBA reader, and a few hand-made files (resolution, orientation, a chain of
// several pages).
void TiffSeeds() {
  for (const TiffLayout& layout : EveryTiffLayout()) {
    // Labels become file names, so two layouts with the same label would leave one file. The
    // samples must be made for the same size as the file.
    Write("tiff", layout.label, MakeTiff(layout, 21, 13, LayoutSamples(layout, 21, 13)));
  }
  // The first layout in the list is used, so reordering that list changes what three_pages holds.
  const TiffLayout& g4 = EveryTiffLayout().front();
  Write("tiff", "three_pages", MakeTiff(g4, 24, 10, LayoutSamples(g4, 24, 10), 3));
  // Orientation 6 means a quarter turn for display, so the 7 x 5 stored pixels show as 5 x 7.
  TiffLayout turned{
      .label = "turned", .photometric = 2, .bits = 8, .orientation = 6, .dpi = 300.0f};
  Write("tiff", "turned", MakeTiff(turned, 7, 5, LayoutSamples(turned, 7, 5)));
  // A layout only libtiff's RGBA reader converts, in strips and in tiles.
  for (const uint32_t tileSide : {0u, 16u}) {
    // In strips of 4 rows the 13 rows need four strips, the last holding one row. With 16-pixel
    // tiles the 21 columns need two tiles, the second mostly padding.
    const TiffLayout lab{
        .label = "lab", .photometric = 8, .bits = 8, .rowsPerStrip = 4, .tileSide = tileSide};
    Write("tiff", tileSide > 0 ? "lab_tiled" : "lab",
          MakeTiff(lab, 21, 13, LayoutSamples(lab, 21, 13)));
  }
  TiffBuilder b;
  b.pages.resize(2);
  // These tags give 300 pixels per centimetre (unit 3), which is 762 per inch. Only the first page
  // has them.
  b.pages[0].extra = {{282, 5, 1, {300, 1}}, {283, 5, 1, {300, 1}}, {296, 3, 1, {3}}};
  Write("tiff", "hand_made", b.Build());
  Write("tiff", "encoder_output", EncodeTiff(ColourPage(13, 7), 6, PageInfo{Resolution{150, 150}}));
}

}  // namespace

// A settings file as the program saves it, with values away from the defaults, and one
// that uses every integer form, odd line ends and a repeated key.
void TextSeeds() {
  const fs::path folder = gFolder / "text";
  fs::create_directories(folder);
  Parameters p = Parameters::WindowStart("/scan/out/");
  p.inputFolder = "/scan/in/";
  p[Slider::Base] = -20;
  p[Switch::Bleach] = true;
  SaveSettings(p, (folder / "example.vm").string());
  // The keys mix upper and lower case, and scale comes twice with different values, 0x20 (32) and
  // 7. Lines end in LF, CRLF or a lone CR, one is empty, and the last has no line end.
  const std::string forms =
      "jpegquality= $1F\nscale=0x20\r\nBASE=-2147483648\rNOISE=\t1 2\n\nOUTPUTFORMAT=png"
      "\nSCALE=7";
  std::ofstream out(folder / "forms.vm", std::ios::binary);
  out << forms;
  if (!out) throw std::runtime_error("cannot write " + (folder / "forms.vm").string());
  // These two files bypass Write, since their extension differs from their folder's name, so they
  // are counted here.
  gCount += 2;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <folder>\n");
    return 2;
  }
  gFolder = argv[1];
  // The first failure skips the remaining groups and returns 1; files already written stay in
  // place.
  try {
    BmpSeeds();
    PngSeeds();
    JpegSeeds();
    GifSeeds();
    TiffSeeds();
    TextSeeds();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  std::printf("make_seeds: %d files in %s\n", gCount, gFolder.c_str());
  return 0;
}
