/*
 * Makes TIFF files for tests in two ways. MakeTiff has libtiff write the samples in a given layout
 * to a temporary file and reads the bytes back, while TiffBuilder and LongChainTiff place each
 * byte themselves and can therefore form directory chains that loop or run very long.
 * LayoutSamples and LayoutPalette compute the picture from the layout and a seed, and
 * SamePictureAsPng encodes the same samples as PNG, so a test can decode both files and compare
 * them. For that, both must be given the same layout, size and samples. Samples are interleaved
 * pixel by pixel throughout, and are split into planes or tiles only while being written.
 */
#include "tests/core/tiff_files.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora::test {

// Counts colour channels only; extra samples such as alpha are added by the callers. Gray and
// palette pictures fall into the default, with one.
int Colours(const TiffLayout& layout) {
  switch (layout.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
      return 3;
    case PHOTOMETRIC_SEPARATED:
      return 4;
    default:
      return 1;
  }
}

// The same arguments give the same samples, so a failing test can be repeated. Values fill the
// whole range of the depth, for example 0 to 15 at 4 bits, except in lossy layouts.
std::vector<uint16_t> LayoutSamples(const TiffLayout& layout, int32_t width, int32_t height,
                                    uint32_t seed) {
  const int channels = Colours(layout) + layout.extra;
  const uint32_t top = (1u << layout.bits) - 1;
  std::vector<uint16_t> samples(static_cast<size_t>(width) * height * channels);
  uint32_t state = seed * 2654435761u + 12345;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Advances for each sample, even where the value is not used, so a random value depends
        // only on its position, the picture's shape and the seed.
        state = state * 1664525u + 1013904223u;
        uint32_t v;
        if (layout.lossy) {
          // Smooth (no wrap below 50 x 50 pixels), so that JPEG keeps it close.
          v = static_cast<uint32_t>((x * 3 + y * 2 + c * 40) % 256);
        } else if (c == Colours(layout) && (x + y) % 5 == 0) {
          v = top;  // opaque and fully transparent pixels as well as partial ones
        } else if (c == Colours(layout) && (x + y) % 7 == 0) {
          v = 0;
        } else {
          // Drops the low 8 bits of the state, because the lowest bits of such a generator repeat
          // after a few steps.
          v = (state >> 8) % (top + 1);
        }
        samples[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint16_t>(v);
      }
    }
  }
  return samples;
}

// One colour for each index the depth can hold. Entry 1 is red 37, green 91, blue 254, or
// 0x255BFE. Blue is 255 - i, which makes all entries different but needs a depth of at most 8
// bits.
std::vector<Rgb> LayoutPalette(const TiffLayout& layout) {
  std::vector<Rgb> palette(size_t{1} << layout.bits);
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = static_cast<Rgb>((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i));
  }
  return palette;
}

namespace {

std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/velmora-tiff-XXXXXX";
  // mkstemp replaces the X's in path itself and creates the file, which reserves the name. The
  // descriptor is closed because libtiff opens the file by name; the caller has to delete it.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  ::close(fd);
  return path;
}

// Packs one row of one plane (or of every sample, interleaved) at the layout's depth.
std::vector<uint8_t> PackRow(const TiffLayout& layout, const std::vector<uint16_t>& samples,
                             int32_t width, int32_t y, int plane, int channels) {
  // A negative plane asks for all channels interleaved, and 0 or more for that channel alone.
  const int perPixel = plane < 0 ? channels : 1;
  const size_t count = static_cast<size_t>(width) * perPixel;
  const int bits = layout.bits;
  // Starts as zeros, which the OR below relies on. The last byte is filled up with zero bits: 10
  // pixels of 1 bit take 2 bytes.
  std::vector<uint8_t> row((count * bits + 7) / 8);
  for (size_t i = 0; i < count; ++i) {
    // Turns the position in the output row into a pixel and channel of the interleaved source.
    // With 3 channels and no plane, i = 7 is channel 1 of pixel 2.
    const size_t x = i / perPixel;
    const int c = plane < 0 ? static_cast<int>(i % perPixel) : plane;
    const uint16_t v = samples[(static_cast<size_t>(y) * width + x) * channels + c];
    if (bits == 16) {
      std::memcpy(&row[i * 2], &v, 2);  // libtiff takes samples in the machine's order
    } else if (bits == 8) {
      row[i] = static_cast<uint8_t>(v);
    } else {
      const size_t bit = i * bits;
      // The first sample takes the high bits: at 4 bits, sample 0 is shifted left by 4 and sample
      // 1 by 0.
      row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
    }
  }
  return row;
}

}  // namespace

// Writes the same samples on each of the pages. For a page, the tags come first, then the pixel
// data as tiles or strips, then the directory, since libtiff needs the layout before it accepts
// data.
std::vector<uint8_t> MakeTiff(const TiffLayout& layout, int32_t width, int32_t height,
                              const std::vector<uint16_t>& samples, int pages) {
  const std::string path = TempPath();
  std::string mode = "w";
  // b and l fix the byte order of the file whatever the machine's own is, and 8 selects BigTIFF.
  mode += layout.bigEndian ? "b" : "l";
  if (layout.bigTiff) mode += "8";
  TIFF* tif = TIFFOpen(path.c_str(), mode.c_str());
  if (tif == nullptr) throw std::runtime_error("libtiff cannot write " + path);
  const int colours = Colours(layout);
  const int channels = colours + layout.extra;
  for (int page = 0; page < pages; ++page) {
    // All tags are set again for each page, because libtiff starts a fresh directory after
    // TIFFWriteDirectory.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(channels));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
    // libtiff knows this tag only once a compression that uses it has been chosen, so it follows
    // the compression tag. 1 means no predictor and is left out.
    if (layout.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.compression == COMPRESSION_JPEG) {
      TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
      if (layout.photometric == PHOTOMETRIC_YCBCR) {
        // Lets libtiff take red, green and blue samples and convert them to YCbCr itself, so the
        // samples need no conversion here.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      }
    }
    if (layout.extra > 0) {
      std::vector<uint16_t> types(layout.extra, EXTRASAMPLE_UNSPECIFIED);
      // Only the first extra channel gets the layout's type; further ones are marked unspecified.
      types[0] = layout.extraType;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, layout.extra, types.data());
    }
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
      const std::vector<Rgb> palette = LayoutPalette(layout);
      std::vector<uint16_t> r, g, b;
      for (Rgb c : palette) {
        // Colour map entries have 16 bits. Multiplying by 257 repeats the byte, so 255 becomes
        // 65535 and 37 (0x25) becomes 9509 (0x2525).
        r.push_back(static_cast<uint16_t>((c >> 16 & 255) * 257));
        g.push_back(static_cast<uint16_t>((c >> 8 & 255) * 257));
        b.push_back(static_cast<uint16_t>((c & 255) * 257));
      }
      TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    if (layout.dpi) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, *layout.dpi);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, *layout.dpi);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (pages > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      // Pages are numbered from 0, followed by the total.
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page),
                   static_cast<uint16_t>(pages));
    }
    // Extra channels have planes of their own too, so RGB with alpha in separate planes is written
    // in four passes.
    const int planes = layout.separate ? channels : 1;
    if (layout.tileSide > 0) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tileSide);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, layout.tileSide);
      const uint32_t side = layout.tileSide;
      for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t ty = 0; ty < static_cast<uint32_t>(height); ty += side) {
          for (uint32_t tx = 0; tx < static_cast<uint32_t>(width); tx += side) {
            // Zero at first, so the parts of edge tiles beyond the picture are written as zeros.
            // The size comes from libtiff and is right only after the tile tags are set.
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
            const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(tif));
            // Stops at the last picture row, as PackRow would read past the samples below it.
            for (uint32_t r = 0; r < side && ty + r < static_cast<uint32_t>(height); ++r) {
              const std::vector<uint8_t> row =
                  PackRow(layout, samples, width, static_cast<int32_t>(ty + r),
                          layout.separate ? plane : -1, channels);
              // The tile's part of the row: whole bytes, as tile widths are multiples of 16.
              const size_t start =
                  static_cast<size_t>(tx) * (layout.separate ? 1 : channels) * layout.bits / 8;
              // Limits the copy to what is left of the row. For 40 RGB pixels of 8 bits the row
              // has 120 bytes; the tile at tx = 32 starts at byte 96, so it gets 24 of its 48
              // bytes.
              const size_t n = std::min(tileRow, row.size() - std::min(row.size(), start));
              std::memcpy(&tile[r * tileRow], row.data() + start, n);
            }
            TIFFWriteTile(tif, tile.data(), tx, ty, 0, static_cast<uint16_t>(plane));
          }
        }
      }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                   layout.rowsPerStrip > 0 ? layout.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
      // Planes are written one after the other, each from top to bottom, because compressed strips
      // must be written in order.
      for (int plane = 0; plane < planes; ++plane) {
        for (int32_t y = 0; y < height; ++y) {
          std::vector<uint8_t> row =
              PackRow(layout, samples, width, y, layout.separate ? plane : -1, channels);
          if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y),
                                static_cast<uint16_t>(plane)) != 1) {
            TIFFClose(tif);
            throw std::runtime_error("libtiff cannot write the layout " + layout.label);
          }
        }
      }
    }
    // Ends the page. The next pass of the loop then describes a new one.
    TIFFWriteDirectory(tif);
  }
  // Closing flushes the file, so it has to come before the bytes are read back.
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

// Returns nothing where PNG cannot hold the same values: inks, CIELAB, alpha already multiplied
// into the colours, and lossy layouts, whose decoded pixels differ from the samples.
std::optional<std::vector<uint8_t>> SamePictureAsPng(const TiffLayout& layout, int32_t width,
                                                     int32_t height,
                                                     const std::vector<uint16_t>& samples) {
  const bool alpha = layout.extra > 0 && layout.extraType == EXTRASAMPLE_UNASSALPHA;
  if (layout.photometric == PHOTOMETRIC_SEPARATED || layout.photometric == PHOTOMETRIC_CIELAB ||
      layout.lossy || (layout.extra > 0 && layout.extraType == EXTRASAMPLE_ASSOCALPHA)) {
    return std::nullopt;
  }
  const int colours = Colours(layout);
  const int channels = colours + layout.extra;
  PngSpec png;
  png.width = width;
  png.height = height;
  png.bitDepth = layout.bits;
  const uint32_t top = (1u << layout.bits) - 1;
  switch (layout.photometric) {
    case PHOTOMETRIC_PALETTE:
      png.colorType = 3;
      png.palette = LayoutPalette(layout);
      break;
    case PHOTOMETRIC_RGB:
      png.colorType = alpha ? 6 : 2;
      break;
    default:
      png.colorType = alpha ? 4 : 0;
      break;
  }
  // An extra channel that is not plain alpha is dropped, so the PNG shows just the colours.
  const int kept = colours + (alpha ? 1 : 0);
  for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p) {
    for (int c = 0; c < kept; ++c) {
      uint16_t v = samples[p * channels + c];
      // PNG gray has 0 as black, so samples with 0 as white are turned round: at 4 bits, 3 becomes
      // 12. Alpha means the same in both formats and stays as it is.
      if (layout.photometric == PHOTOMETRIC_MINISWHITE && c < colours) {
        v = static_cast<uint16_t>(top - v);
      }
      png.samples.push_back(v);
    }
  }
  return MakePng(png);
}

// The list is built on the first call and lives until the program ends, so callers may keep
// references to its entries.
const std::vector<TiffLayout>& EveryTiffLayout() {
  static const std::vector<TiffLayout> layouts = [] {
    std::vector<TiffLayout> l;
    // Fields not named in an entry keep the defaults of TiffLayout. Those that are named must
    // follow the order in which the struct declares them, or the entry does not compile.
    auto add = [&l](TiffLayout t) { l.push_back(std::move(t)); };
    add({.label = "bilevel-g4", .photometric = 0, .bits = 1, .compression = COMPRESSION_CCITTFAX4});
    add({.label = "bilevel-g3",
         .photometric = 0,
         .bits = 1,
         .compression = COMPRESSION_CCITTFAX3,
         .bigEndian = true});
    add({.label = "bilevel-packbits-black",
         .photometric = 1,
         .bits = 1,
         .compression = COMPRESSION_PACKBITS});
    // Few rows per strip, so that even a small picture is spread over several strips.
    add({.label = "bilevel-none-white", .photometric = 0, .bits = 1, .rowsPerStrip = 3});
    add({.label = "gray2-none", .photometric = 1, .bits = 2});
    add({.label = "gray4-lzw-white", .photometric = 0, .bits = 4, .compression = COMPRESSION_LZW});
    add({.label = "gray8-deflate",
         .photometric = 1,
         .bits = 8,
         .compression = COMPRESSION_ADOBE_DEFLATE,
         .predictor = 2});
    add({.label = "gray8-none-white-tiled", .photometric = 0, .bits = 8, .tileSide = 16});
    add({.label = "gray16-none-big-endian", .photometric = 1, .bits = 16, .bigEndian = true});
    add({.label = "gray8-alpha",
         .photometric = 1,
         .bits = 8,
         .extra = 1,
         .compression = COMPRESSION_LZW});
    add({.label = "gray16-alpha",
         .photometric = 1,
         .bits = 16,
         .extra = 1,
         .compression = COMPRESSION_ADOBE_DEFLATE});
    add({.label = "palette8-lzw", .photometric = 3, .bits = 8, .compression = COMPRESSION_LZW});
    add({.label = "palette4-packbits",
         .photometric = 3,
         .bits = 4,
         .compression = COMPRESSION_PACKBITS});
    add({.label = "palette1-none", .photometric = 3, .bits = 1});
    add({.label = "rgb8-lzw-predictor",
         .photometric = 2,
         .bits = 8,
         .compression = COMPRESSION_LZW,
         .predictor = 2,
         .rowsPerStrip = 5});
    add({.label = "rgb8-deflate-tiled",
         .photometric = 2,
         .bits = 8,
         .compression = COMPRESSION_ADOBE_DEFLATE,
         .tileSide = 16});
    add({.label = "rgb8-separate-lzw",
         .photometric = 2,
         .bits = 8,
         .compression = COMPRESSION_LZW,
         .separate = true});
    add({.label = "rgb8-separate-tiled-big-endian",
         .photometric = 2,
         .bits = 8,
         .separate = true,
         .tileSide = 16,
         .bigEndian = true});
    add({.label = "rgb16-deflate-big-endian",
         .photometric = 2,
         .bits = 16,
         .compression = COMPRESSION_ADOBE_DEFLATE,
         .bigEndian = true});
    add({.label = "rgb16-separate-tiled",
         .photometric = 2,
         .bits = 16,
         .separate = true,
         .tileSide = 16});
    add({.label = "rgba8-deflate",
         .photometric = 2,
         .bits = 8,
         .extra = 1,
         .compression = COMPRESSION_ADOBE_DEFLATE});
    add({.label = "rgba16-lzw",
         .photometric = 2,
         .bits = 16,
         .extra = 1,
         .compression = COMPRESSION_LZW});
    // Extra type 1 is alpha already multiplied into the colours, so SamePictureAsPng gives no PNG
    // for this layout.
    add({.label = "rgba8-associated", .photometric = 2, .bits = 8, .extra = 1, .extraType = 1});
    // Extra type 0 gives the fourth channel no meaning; the matching PNG is plain RGB.
    add({.label = "rgb8-unspecified-extra",
         .photometric = 2,
         .bits = 8,
         .extra = 1,
         .extraType = 0});
    add({.label = "cmyk8-lzw", .photometric = 5, .bits = 8, .compression = COMPRESSION_LZW});
    add({.label = "cmyk16-none", .photometric = 5, .bits = 16});
    add({.label = "rgb8-bigtiff-lzw",
         .photometric = 2,
         .bits = 8,
         .compression = COMPRESSION_LZW,
         .bigTiff = true});
    add({.label = "gray8-bigtiff-big-endian",
         .photometric = 1,
         .bits = 8,
         .bigEndian = true,
         .bigTiff = true});
    // JPEG strips must hold whole rows of blocks. With libtiff's default 2 x 2 subsampling for
    // YCbCr these are 16 pixels high, while the RGB layout below manages with 8.
    add({.label = "ycbcr-jpeg",
         .photometric = 6,
         .bits = 8,
         .compression = COMPRESSION_JPEG,
         .rowsPerStrip = 16,
         .lossy = true});
    add({.label = "gray-jpeg-tiled",
         .photometric = 1,
         .bits = 8,
         .compression = COMPRESSION_JPEG,
         .tileSide = 16,
         .lossy = true});
    add({.label = "rgb-jpeg",
         .photometric = 2,
         .bits = 8,
         .compression = COMPRESSION_JPEG,
         .rowsPerStrip = 8,
         .lossy = true});
    return l;
  }();
  return layouts;
}

namespace {

// Overwrites bytes at a given place, low byte first, to match the II header. out must already
// reach that far, since nothing is appended.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Lays out each page as pixels, then values too long for their entries, then the directory.
// Offsets to later directories are not known at that time, so their places are noted and filled in
// at the end.
std::vector<uint8_t> TiffBuilder::Build() {
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  // Emptied so that a repeated Build does not keep offsets from the previous one.
  directoryOffsets.clear();
  std::vector<size_t> nextFields;
  for (const Page& page : pages) {
    std::vector<uint8_t> pixels = page.pixels;
    if (pixels.empty()) {
      // A page without pixels gets a pattern: 0, 17, 34 and so on up to 255 at i = 15, then 272,
      // stored as 16.
      for (uint32_t i = 0; i < page.width * page.height; ++i)
        pixels.push_back(static_cast<uint8_t>(i * 17));
    }
    const uint32_t pixelAt = static_cast<uint32_t>(out.size());
    out.insert(out.end(), pixels.begin(), pixels.end());
    // TIFF wants values and directories at even offsets. Both have even sizes, so one padding byte
    // after the pixels is enough for the page.
    if (out.size() % 2 != 0) out.push_back(0);

    // Describes an uncompressed 8-bit gray picture in a single strip. Type 3 is a 2-byte number
    // and type 4 a 4-byte one. The byte count is that of the actual pixels, even if the width and
    // height call for another.
    std::vector<Entry> entries = {
        {256, 4, 1, {page.width}},
        {257, 4, 1, {page.height}},
        {258, 3, 1, {8}},
        {259, 3, 1, {1}},
        {262, 3, 1, {1}},
        {273, 4, 1, {pixelAt}},
        {277, 3, 1, {1}},
        {278, 4, 1, {page.height}},
        {279, 4, 1, {static_cast<uint32_t>(pixels.size())}},
    };
    for (const Entry& e : page.extra) {
      auto same = std::find_if(entries.begin(), entries.end(),
                               [&](const Entry& o) { return o.tag == e.tag; });
      // An entry with neither count nor values is a request to delete. Otherwise an entry replaces
      // the one with its tag or is added, so no tag occurs twice.
      if (e.count == 0 && e.values.empty()) {
        if (same != entries.end()) entries.erase(same);  // removes the tag
      } else if (same != entries.end()) {
        *same = e;
      } else {
        entries.push_back(e);
      }
    }
    // TIFF requires the entries in ascending order of tag, and added ones were put at the end.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // Values that do not fit in an entry go before the directory.
    std::vector<uint32_t> valueAt(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      // Measured from the values present, not from count, so an entry may claim another count than
      // it has values. Two 2-byte values fit into the entry; three take 6 bytes and go outside.
      const size_t bytes = e.type == 3 ? 2 * e.values.size() : 4 * e.values.size();
      if (bytes <= 4) continue;
      valueAt[i] = static_cast<uint32_t>(out.size());
      const size_t at = out.size();
      out.resize(at + bytes);
      for (size_t k = 0; k < e.values.size(); ++k) {
        if (e.type == 3) {
          Put16(out, at + 2 * k, e.values[k]);
        } else {
          Put32(out, at + 4 * k, e.values[k]);
        }
      }
    }
    const size_t dir = out.size();
    directoryOffsets.push_back(static_cast<uint32_t>(dir));
    // Two bytes for the number of entries, 12 for each entry and 4 for the next offset: 114 bytes
    // for nine entries. New bytes are zero, so unused value bytes stay zero.
    out.resize(dir + 2 + entries.size() * 12 + 4);
    Put16(out, dir, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const size_t at = dir + 2 + i * 12;
      Put16(out, at, e.tag);
      Put16(out, at + 2, e.type);
      Put32(out, at + 4, e.count);
      // 0 can stand for values inside the entry because no outside value lies at offset 0, where
      // the header is.
      if (valueAt[i] != 0) {
        Put32(out, at + 8, valueAt[i]);
      } else if (e.type == 3) {
        for (size_t k = 0; k < e.values.size(); ++k) Put16(out, at + 8 + 2 * k, e.values[k]);
      } else if (!e.values.empty()) {
        Put32(out, at + 8, e.values[0]);
      }
    }
    nextFields.push_back(dir + 2 + entries.size() * 12);
  }
  // Without pages the header keeps 0 as its first directory offset.
  if (!directoryOffsets.empty()) Put32(out, 4, directoryOffsets[0]);
  // Links each directory to the following one, now that all offsets are known.
  for (size_t i = 0; i + 1 < nextFields.size(); ++i)
    Put32(out, nextFields[i], directoryOffsets[i + 1]);
  if (!nextFields.empty()) {
    // loopTo is the index of a page for the last directory to point back to, which makes the chain
    // a cycle, and must be below the number of pages. If it is negative, lastNext is written as
    // given.
    const uint32_t last = loopTo >= 0 ? directoryOffsets[static_cast<size_t>(loopTo)] : lastNext;
    Put32(out, nextFields.back(), last);
  }
  return out;
}

// Each directory has no entries and takes 6 bytes: a count of 0 and the next offset. With count =
// 3 they lie at 8, 14 and 20 and point to 14, 20 and 0, in a file of 26 bytes.
std::vector<uint8_t> LongChainTiff(uint32_t count) {
  std::vector<uint8_t> out(8 + static_cast<size_t>(count) * 6, 0);
  out[0] = 'I';
  out[1] = 'I';
  out[2] = 42;
  Put32(out, 4, 8);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t dir = 8 + static_cast<size_t>(i) * 6;
    Put16(out, dir, 0);
    Put32(out, dir + 2, i + 1 < count ? static_cast<uint32_t>(dir + 6) : 0);
  }
  return out;
}

}  // namespace velmora::test
