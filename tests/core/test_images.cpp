/*
 * Builds test pictures in memory and encodes them as BMP, PNG, JPEG and GIF bytes. Pages hold
 * three bytes a pixel in the order blue, green, red, while colour values and encoder samples put
 * red first, so the channels change places whenever a page is filled or read. A maker takes a
 * spec, arranges its samples, indices or palette as the format or library wants them, and returns
 * the bytes in a vector. PNG and GIF output arrives through callbacks that append to that vector,
 * whereas JPEG output is copied from a buffer that libjpeg allocates. The PNG and JPEG makers
 * throw before encoding if the sample count does not match the picture size.
 */
#include "tests/core/test_images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern "C" {
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
}

namespace velmora::test {
namespace {

// Appends the low 16 bits with the low byte first, as BMP stores numbers. Higher bits are dropped,
// so 0x12345 becomes the bytes 45 23.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint8_t Red(Rgb c) { return static_cast<uint8_t>(c >> 16); }
uint8_t Green(Rgb c) { return static_cast<uint8_t>(c >> 8); }
uint8_t Blue(Rgb c) { return static_cast<uint8_t>(c); }

}  // namespace

// The count is checked before the page is made because the loop indexes pixels as y * width + x
// with no further test. PixelsOf is the inverse and gives the same list back.
Bitmap PageFromPixels(int32_t width, int32_t height, const std::vector<Rgb>& pixels) {
  if (pixels.size() != static_cast<size_t>(width) * height) {
    throw std::invalid_argument("PageFromPixels: wrong number of pixels");
  }
  Bitmap page(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = page.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      const Rgb c = pixels[static_cast<size_t>(y) * width + x];
      row[x * 3] = Blue(c);
      row[x * 3 + 1] = Green(c);
      row[x * 3 + 2] = Red(c);
    }
  }
  return page;
}

std::vector<Rgb> PixelsOf(const Bitmap& page) {
  std::vector<Rgb> pixels;
  for (int32_t y = 0; y < page.Height(); ++y) {
    const uint8_t* row = page.ScanLine(y);
    for (int32_t x = 0; x < page.Width(); ++x) {
      // Byte 2 is red and byte 0 is blue, so the stored bytes 10, 20, 30 (hex) become 0x302010.
      pixels.push_back(static_cast<Rgb>(row[x * 3 + 2]) << 16 | row[x * 3 + 1] << 8 | row[x * 3]);
    }
  }
  return pixels;
}

Bitmap ColourPage(int32_t width, int32_t height) {
  Bitmap page(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = page.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = row + x * 3;
      // Blue climbs from 0 at the left edge to 255 at the right. The max keeps a page one pixel
      // wide from dividing by zero.
      p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
      // Red is cut to a byte and so wraps: x + y = 36 gives 252, and 37 gives 259, stored as 3.
      // That jump is the fine detail in the picture.
      p[2] = static_cast<uint8_t>((x + y) * 7);
      // Whole 8 x 8 blocks turn dark along diagonals: with y below 8, the blocks starting at x = 0
      // and x = 40 do.
      if ((x / 8 + y / 8) % 5 == 0) p[0] = p[1] = p[2] = 20;  // dark blocks with sharp edges
    }
  }
  return page;
}

Bitmap GrayPage(int32_t width, int32_t height) {
  Bitmap page(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = page.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      // 37 is odd, so 256 neighbouring pixels of a row take 256 different levels. A narrower page
      // relies on its further rows, each shifted by 11, to reach more of them.
      const auto v = static_cast<uint8_t>((x * 37 + y * 11) % 256);
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
    }
  }
  return page;
}

int MaxChannelDifference(const Bitmap& a, const Bitmap& b) {
  // 256 is more than two bytes can differ by, so pages of different sizes fail whatever tolerance
  // up to 255 a test allows.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 256;
  int worst = 0;
  for (int32_t y = 0; y < a.Height(); ++y) {
    // Runs over the whole stride, so bytes after the last pixel of a row, if there are any, are
    // compared too.
    for (size_t i = 0; i < a.Stride(); ++i) {
      worst = std::max(worst, std::abs(a.ScanLine(y)[i] - b.ScanLine(y)[i]));
    }
  }
  return worst;
}

double MeanChannelDifference(const Bitmap& a, const Bitmap& b) {
  // An empty page also gives 256 here, since the mean would divide by zero. MaxChannelDifference
  // returns 0 for two empty pages of equal size.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return 256;
  double sum = 0;
  for (int32_t y = 0; y < a.Height(); ++y) {
    for (size_t i = 0; i < a.Stride(); ++i) sum += std::abs(a.ScanLine(y)[i] - b.ScanLine(y)[i]);
  }
  return sum / (static_cast<double>(a.Stride()) * a.Height());
}

// Writes the 14-byte file header, the info header, any masks, the palette and the pixels, in that
// order. The fields are not checked against each other, so a test can describe a file that
// contradicts itself.
std::vector<uint8_t> MakeBmp(const BmpSpec& spec) {
  const bool core = spec.headerSize == 12;
  const bool bitfields = spec.compression == 3;
  // Only the 40-byte header has its three masks after it; longer headers carry them inside.
  const uint32_t maskBytes = bitfields && spec.headerSize == 40 ? 12 : 0;
  const uint32_t paletteBytes = static_cast<uint32_t>(spec.palette.size()) * (core ? 3 : 4);
  // For example, a 40-byte header with 256 palette colours puts the pixels at 14 + 40 + 1024 =
  // 1078, and one with masks and no palette puts them at 14 + 40 + 12 = 66.
  const uint32_t offset =
      spec.pixelOffset.value_or(14 + spec.headerSize + maskBytes + paletteBytes);
  std::vector<uint8_t> out = {'B', 'M'};
  Put32(out, static_cast<uint32_t>(14 + spec.headerSize + maskBytes + paletteBytes +
                                   spec.pixels.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, spec.headerSize);
  // The 12-byte header has 16-bit sizes, so just the low halves of width and height are stored.
  if (core) {
    Put16(out, static_cast<uint32_t>(spec.width));
    Put16(out, static_cast<uint32_t>(spec.height));
    Put16(out, 1);
    Put16(out, spec.bits);
  } else {
    // Holds the header without its size field, which is already in out. The fields up to the masks
    // take 36 bytes, exactly the rest of a 40-byte header.
    std::vector<uint8_t> h;
    Put32(h, static_cast<uint32_t>(spec.width));
    Put32(h, static_cast<uint32_t>(spec.height));
    Put16(h, 1);
    Put16(h, spec.bits);
    Put32(h, spec.compression);
    Put32(h, static_cast<uint32_t>(spec.pixels.size()));
    Put32(h, 2835);
    Put32(h, 2835);
    Put32(h, spec.colorsUsed);
    Put32(h, 0);
    if (spec.headerSize > 40) {
      // Without compression 3 the mask fields are still written, as zeros, to keep the later
      // fields in their places.
      for (uint32_t m : spec.masks) Put32(h, bitfields ? m : 0);
    }
    // The resize also shortens: a 16-byte header keeps 12 bytes and so ends after the bit count.
    h.resize(spec.headerSize - 4, 0);  // alpha mask, colour space and so on: zero
    out.insert(out.end(), h.begin(), h.end());
  }
  if (maskBytes != 0) {
    for (uint32_t m : spec.masks) Put32(out, m);
  }
  for (Rgb c : spec.palette) {
    out.push_back(Blue(c));
    out.push_back(Green(c));
    out.push_back(Red(c));
    if (!core) out.push_back(0);
  }
  // Never cuts anything off: an offset smaller than what is already written changes nothing here.
  out.resize(std::max<size_t>(out.size(), offset), 0);
  out.insert(out.end(), spec.pixels.begin(), spec.pixels.end());
  return out;
}

namespace {

void AppendToVector(png_structp png, png_bytep data, size_t length) {
  // The pointer is the one MakePng hands to png_set_write_fn, which is its output vector.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Samples per pixel for a PNG colour type. Gray and palette pictures both have one and share the
// default case.
int PngChannels(int colorType) {
  switch (colorType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

std::vector<uint8_t> MakePng(const PngSpec& spec) {
  const int channels = PngChannels(spec.colorType);
  if (spec.samples.size() != static_cast<size_t>(spec.width) * spec.height * channels) {
    throw std::invalid_argument("MakePng: wrong number of samples");
  }
  // Rows packed as the file stores them: several samples per byte below 8 bits, 16-bit
  // samples big-endian.
  const size_t rowBytes = (static_cast<size_t>(spec.width) * channels * spec.bitDepth + 7) / 8;
  std::vector<uint8_t> packed(rowBytes * spec.height, 0);
  for (int32_t y = 0; y < spec.height; ++y) {
    uint8_t* row = packed.data() + rowBytes * y;
    for (size_t i = 0; i < static_cast<size_t>(spec.width) * channels; ++i) {
      const uint16_t v = spec.samples[static_cast<size_t>(y) * spec.width * channels + i];
      if (spec.bitDepth == 16) {
        row[i * 2] = static_cast<uint8_t>(v >> 8);
        row[i * 2 + 1] = static_cast<uint8_t>(v);
      } else if (spec.bitDepth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        const size_t bit = i * spec.bitDepth;
        // The first sample goes into the highest bits. At 2 bits, sample 1 is shifted left by 4
        // and sample 3 by 0. The OR needs the buffer to start as zeros, and a value too large for
        // the depth would spill into its neighbours.
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - spec.bitDepth - bit % 8));
      }
    }
  }
  std::vector<png_color> palette;
  for (Rgb c : spec.palette) palette.push_back({Red(c), Green(c), Blue(c)});
  // libpng takes the picture as row pointers, which point into packed, so packed must stay
  // unchanged until the image is written.
  std::vector<png_bytep> rows;
  for (int32_t y = 0; y < spec.height; ++y) rows.push_back(packed.data() + rowBytes * y);
  png_color_16 key{};
  if (spec.transparentColour) {
    key.red = key.gray = (*spec.transparentColour)[0];
    key.green = (*spec.transparentColour)[1];
    key.blue = (*spec.transparentColour)[2];
  }
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The vectors are all made before this point, so the
  // jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("MakePng: libpng failed");
  }
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Palette alpha wins if both kinds of transparency are given. Palette entries beyond the alphas
  // listed count as opaque.
  if (!spec.paletteAlpha.empty()) {
    png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()),
                 nullptr);
  } else if (spec.transparentColour) {
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());  // interlacing is done by libpng
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> MakeJpeg(const JpegSpec& spec) {
  if (spec.samples.size() != static_cast<size_t>(spec.width) * spec.height * spec.components) {
    throw std::invalid_argument("MakeJpeg: wrong number of samples");
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);  // the inputs are valid: libjpeg has no reason to fail
  jpeg_create_compress(&cinfo);
  // With a null buffer, jpeg_mem_dest lets libjpeg allocate and grow the memory; the caller then
  // has to free it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(spec.width);
  cinfo.image_height = static_cast<JDIMENSION>(spec.height);
  cinfo.input_components = spec.components;
  // Must be set before jpeg_set_defaults, which picks the stored colour space and sampling from
  // it. RGB becomes YCbCr, while CMYK and unknown samples are stored unconverted.
  cinfo.in_color_space = spec.components == 1   ? JCS_GRAYSCALE
                         : spec.components == 3 ? JCS_RGB
                         : spec.components == 4 ? JCS_CMYK
                                                : JCS_UNKNOWN;
  jpeg_set_defaults(&cinfo);
  // Comes after the defaults because they turn the marker on for CMYK and would undo an earlier
  // choice.
  if (spec.components == 4) cinfo.write_Adobe_marker = spec.adobeMarker ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = spec.restartRows;
  // Changes just the components listed; the others keep the factors from the defaults. Extra
  // entries are ignored, and the factors must be in place before compression starts.
  for (size_t c = 0; c < spec.sampling.size() && c < static_cast<size_t>(cinfo.num_components);
       ++c) {
    cinfo.comp_info[c].h_samp_factor = spec.sampling[c].first;
    cinfo.comp_info[c].v_samp_factor = spec.sampling[c].second;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const size_t rowBytes = static_cast<size_t>(spec.width) * spec.components;
  // libjpeg advances next_scanline itself as it accepts rows, so it serves as both loop counter
  // and row index.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(spec.samples.data()) + rowBytes * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // buffer and size are final only after jpeg_finish_compress, so the copy has to follow it.
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<uint8_t> MakeJpeg(const Bitmap& page, int quality, bool progressive) {
  JpegSpec spec;
  spec.width = page.Width();
  spec.height = page.Height();
  spec.quality = quality;
  spec.progressive = progressive;
  for (Rgb c : PixelsOf(page)) spec.samples.insert(spec.samples.end(), {Red(c), Green(c), Blue(c)});
  return MakeJpeg(spec);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> JpegLayouts(const Bitmap& page) {
  JpegSpec colour{.width = page.Width(), .height = page.Height(), .quality = 90};
  // Copied while colour has no samples yet, so that each of the three collects its own in the loop
  // below.
  JpegSpec gray = colour, cmyk = colour;
  gray.components = 1;
  cmyk.components = 4;
  for (Rgb c : PixelsOf(page)) {
    colour.samples.insert(colour.samples.end(), {Red(c), Green(c), Blue(c)});
    gray.samples.push_back(Green(c));
    cmyk.samples.insert(cmyk.samples.end(),
                        {static_cast<uint8_t>(255 - Red(c)), static_cast<uint8_t>(255 - Green(c)),
                         static_cast<uint8_t>(255 - Blue(c)), 20});
  }
  // Works on a copy of colour, so each variant starts from the same samples and settings.
  const auto with = [&](std::vector<std::pair<int, int>> sampling, bool progressive,
                        int restartRows) {
    JpegSpec s = colour;
    s.sampling = std::move(sampling);
    s.progressive = progressive;
    s.restartRows = restartRows;
    return MakeJpeg(s);
  };
  return {
      {"4:4:4", with({{1, 1}, {1, 1}, {1, 1}}, false, 0)},
      {"4:2:0", with({{2, 2}, {1, 1}, {1, 1}}, false, 0)},
      {"4:2:2", with({{2, 1}, {1, 1}, {1, 1}}, false, 0)},
      {"gray", MakeJpeg(gray)},
      {"progressive", with({{2, 2}, {1, 1}, {1, 1}}, true, 0)},
      {"restart markers", with({{2, 2}, {1, 1}, {1, 1}}, false, 1)},
      {"CMYK", MakeJpeg(cmyk)},
  };
}

namespace {

int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  // giflib treats a count other than length as a failed write.
  return length;
}

// A colour map of the palette's colours, padded to a power of two as GIF needs.
ColorMapObject* MakeMap(const std::vector<Rgb>& palette) {
  if (palette.empty()) return nullptr;
  // Five colours give 3 bits and so 8 entries, the last three black. A single colour is raised to
  // 2 entries, the smallest table GIF has.
  const int size = 1 << GifBitSize(std::max<int>(2, static_cast<int>(palette.size())));
  std::vector<GifColorType> colors(static_cast<size_t>(size), GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i) {
    colors[i] = {Red(palette[i]), Green(palette[i]), Blue(palette[i])};
  }
  return GifMakeMapObject(size, colors.data());
}

void MustSucceed(int result, const char* what) {
  if (result == GIF_ERROR) throw std::runtime_error(std::string("MakeGif: ") + what);
}

}  // namespace

// The calls follow the order of the file, as giflib writes each part when it is called: screen,
// then for each frame its extension, descriptor and rows, then the trailer.
std::vector<uint8_t> MakeGif(const GifSpec& spec) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (gif == nullptr) throw std::runtime_error("MakeGif: EGifOpen failed");
  // Selects GIF89a, the version that has graphics control extensions. It must come before the
  // screen descriptor, which writes the signature.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(spec.globalPalette);
  MustSucceed(EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 8, 0, global), "screen");
  // giflib keeps its own copy of the map, so this one is freed at once. It may be null when there
  // is no palette, which GifFreeMapObject accepts.
  GifFreeMapObject(global);
  for (const GifFrame& frame : spec.frames) {
    // The extension applies to the image that follows it, so it is written before the descriptor.
    if (frame.transparentIndex >= 0) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = frame.transparentIndex;
      GifByteType block[4];
      const size_t length = EGifGCBToExtension(&gcb, block);
      MustSucceed(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block),
                  "extension");
    }
    ColorMapObject* local = MakeMap(frame.localPalette);
    MustSucceed(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height,
                                 frame.interlaced, local),
                "image");
    GifFreeMapObject(local);
    // An interlaced frame stores rows 0, 8, 16 ..., then 4, 12 ..., then 2, 6 ..., then odd.
    std::vector<int> order;
    if (frame.interlaced) {
      // giflib writes rows in the order it gets them, so the interlacing is done here. Ten rows
      // come out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
      for (int start : {0, 4, 2, 1}) {
        const int step = start == 0 ? 8 : start * 2;
        for (int y = start; y < frame.height; y += step) order.push_back(y);
      }
    } else {
      for (int y = 0; y < frame.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      auto* line =
          const_cast<GifPixelType*>(frame.indices.data() + static_cast<size_t>(y) * frame.width);
      MustSucceed(EGifPutLine(gif, line, frame.width), "line");
    }
  }
  // Writes the trailer and frees gif, so out is a complete file only from here on.
  MustSucceed(EGifCloseFile(gif, &error), "close");
  return out;
}

// length must not be larger than the file; 0 gives an empty vector.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& file, size_t length) {
  return std::vector<uint8_t>(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
}

}  // namespace velmora::test
