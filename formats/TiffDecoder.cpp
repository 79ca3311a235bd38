// TIFF pages through libtiff, read from memory.
//
// The common layouts are decoded strip by strip (or tile by tile) and converted here, so
// that they give exactly the pixels of the same picture stored as PNG: gray of 1, 2, 4, 8
// and 16 bits (either polarity), palettes, RGB, with alpha flattened onto white as the
// PNG reader does, 16-bit samples reduced with the PNG reader's rounding; CMYK is
// converted as the JPEG reader converts it. JPEG-compressed YCbCr comes out of libtiff
// as RGB. Layouts libtiff only knows how to show (YCbCr without JPEG, CIE L*a*b*, old-style
// JPEG) go through its RGBA reader. The orientation tag is applied at the end.
//
// Before a page is allocated its size is checked against the pixel limit and its stored
// data against the least a picture of that size can compress to, so that a tiny file
// claiming a huge page is refused at once.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "formats/CodecSupport.h"
#include "formats/Orientation.h"
#include "formats/TiffCodec.h"
#include "formats/TiffIo.h"
#include "formats/TiffPageChain.h"

namespace velmora {

namespace {

// libtiff may allocate at most this much at once (strip tables, its own buffers); the
// page and the strip buffers are ours.
constexpr uint64_t kMaxLibraryAlloc = uint64_t{512} << 20;

enum class Model { Gray, Palette, Rgb, Cmyk, Rgba /* libtiff's RGBA reader */ };

struct Layout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bps = 1;
  uint16_t spp = 1;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  Model model = Model::Gray;
  bool minIsWhite = false;
  int alpha = -1;  // sample index of the alpha channel
  bool associated = false;
  std::array<uint8_t, 256 * 3> palette{};  // blue, green, red
};

// libpng's reduction of a 16-bit sample to 8 bits, rounding to nearest.
inline uint32_t Scale16(uint32_t v) {
  const int hi = static_cast<int>(v >> 8);
  const int lo = static_cast<int>(v & 0xFF);
  return static_cast<uint32_t>(hi + (((lo - hi + 128) * 65535) >> 24));
}

// libpng's compositing onto white, at 8 or 16 bits.
inline uint32_t OnWhite8(uint32_t v, uint32_t a) {
  const uint32_t t = v * a + 255 * (255 - a) + 128;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t OnWhite16(uint32_t v, uint32_t a) {
  const uint32_t t = v * a + 65535 * (65535 - a) + 32768;
  return (t + (t >> 16)) >> 16;
}

inline uint32_t Fetch(const uint8_t* p, size_t index, int bps) {
  switch (bps) {
    case 8:
      return p[index];
    case 16: {
      uint16_t v;
      std::memcpy(&v, p + index * 2, 2);
      return v;
    }
    default: {
      const size_t bit = index * static_cast<size_t>(bps);
      return (p[bit >> 3] >> (8 - bps - static_cast<int>(bit & 7))) & ((1u << bps) - 1);
    }
  }
}

// Converts rows of decoded samples into blue, green, red pixels.
class RowConverter {
 public:
  explicit RowConverter(const Layout& l) : l_(l) {
    const bool gray1 = l.model == Model::Gray && l.alpha < 0 && l.spp == 1;
    if (gray1 && l.bps == 1) {
      for (int b = 0; b < 256; ++b) {
        for (int i = 0; i < 8; ++i) {
          const bool set = (b >> (7 - i) & 1) != 0;
          const uint8_t v = set != l.minIsWhite ? 255 : 0;
          std::memset(&bits_[b][i * 3], v, 3);
        }
      }
      fast_ = Fast::Bilevel;
    } else if (gray1 && l.bps == 8) {
      fast_ = Fast::Gray8;
    } else if (l.model == Model::Rgb && l.bps == 8 && l.alpha < 0 &&
               l.planar == PLANARCONFIG_CONTIG) {
      fast_ = Fast::Rgb8;
    } else if (l.model == Model::Palette && l.bps == 8 && l.spp == 1) {
      fast_ = Fast::Palette8;
    }
  }

  // planes[0] for contiguous samples; planes[c] for sample c of separate planes. Each
  // points at the row's first pixel.
  void operator()(const uint8_t* const* planes, uint32_t count, uint8_t* bgr) const {
    switch (fast_) {
      case Fast::Bilevel:
        Bilevel(planes[0], count, bgr);
        return;
      case Fast::Gray8:
        for (uint32_t x = 0; x < count; ++x, bgr += 3) {
          const uint8_t v = l_.minIsWhite ? static_cast<uint8_t>(255 - planes[0][x]) : planes[0][x];
          bgr[0] = bgr[1] = bgr[2] = v;
        }
        return;
      case Fast::Rgb8: {
        const uint8_t* p = planes[0];
        if (l_.spp == 3) {  // a constant stride the compiler can widen
          for (uint32_t x = 0; x < count; ++x, p += 3, bgr += 3) {
            bgr[0] = p[2];
            bgr[1] = p[1];
            bgr[2] = p[0];
          }
          return;
        }
        for (uint32_t x = 0; x < count; ++x, p += l_.spp, bgr += 3) {
          bgr[0] = p[2];
          bgr[1] = p[1];
          bgr[2] = p[0];
        }
        return;
      }
      case Fast::Palette8:
        for (uint32_t x = 0; x < count; ++x, bgr += 3) {
          std::memcpy(bgr, &l_.palette[planes[0][x] * 3], 3);
        }
        return;
      case Fast::None:
        break;
    }
    Generic(planes, count, bgr);
  }

 private:
  enum class Fast { None, Bilevel, Gray8, Rgb8, Palette8 };

  void Bilevel(const uint8_t* p, uint32_t count, uint8_t* bgr) const {
    const uint32_t whole = count / 8;
    for (uint32_t i = 0; i < whole; ++i, bgr += 24) std::memcpy(bgr, bits_[p[i]], 24);
    if (count % 8 != 0) std::memcpy(bgr, bits_[p[whole]], (count % 8) * 3);
  }

  uint32_t Sample(const uint8_t* const* planes, uint32_t x, int c) const {
    if (l_.planar == PLANARCONFIG_SEPARATE) return Fetch(planes[c], x, l_.bps);
    return Fetch(planes[0], static_cast<size_t>(x) * l_.spp + c, l_.bps);
  }

  // A sample on the 0..255 scale, or 0..65535 for 16-bit samples.
  uint32_t Wide(uint32_t v) const {
    if (l_.bps >= 8) return v;
    return v * (255 / ((1u << l_.bps) - 1));
  }

  uint8_t Narrow(uint32_t v) const { return static_cast<uint8_t>(l_.bps == 16 ? Scale16(v) : v); }

  uint32_t Flatten(uint32_t v, uint32_t a) const {
    const uint32_t top = l_.bps == 16 ? 65535 : 255;
    if (l_.associated) return std::min(top, v + top - a);
    return l_.bps == 16 ? OnWhite16(v, a) : OnWhite8(v, a);
  }

  void Generic(const uint8_t* const* planes, uint32_t count, uint8_t* bgr) const {
    const uint32_t top = l_.bps == 16 ? 65535 : 255;
    for (uint32_t x = 0; x < count; ++x, bgr += 3) {
      switch (l_.model) {
        case Model::Palette:
          std::memcpy(bgr, &l_.palette[Sample(planes, x, 0) * 3], 3);
          break;
        case Model::Cmyk: {
          const uint32_t k = 255 - Narrow(Wide(Sample(planes, x, 3)));
          for (int c = 0; c < 3; ++c) {
            const uint32_t ink = 255 - Narrow(Wide(Sample(planes, x, c)));
            bgr[2 - c] = static_cast<uint8_t>((ink * k + 127) / 255);
          }
          break;
        }
        case Model::Gray:
        case Model::Rgb: {
          const int colours = l_.model == Model::Gray ? 1 : 3;
          const uint32_t a = l_.alpha >= 0 ? Wide(Sample(planes, x, l_.alpha)) : top;
          uint32_t v[3] = {};
          for (int c = 0; c < colours; ++c) {
            v[c] = Wide(Sample(planes, x, c));
            if (l_.minIsWhite) v[c] = top - v[c];
            if (l_.alpha >= 0) v[c] = Flatten(v[c], a);
          }
          if (colours == 1) {
            bgr[0] = bgr[1] = bgr[2] = Narrow(v[0]);
          } else {
            bgr[0] = Narrow(v[2]);
            bgr[1] = Narrow(v[1]);
            bgr[2] = Narrow(v[0]);
          }
          break;
        }
        case Model::Rgba:
          break;
      }
    }
  }

  const Layout& l_;
  Fast fast_ = Fast::None;
  uint8_t bits_[256][24] = {};
};

class TiffPages : public PageSource {
 public:
  TiffPages(FileBytes bytes, std::string name, uint64_t maxPixels)
      : bytes_(std::move(bytes)), name_(std::move(name)), maxPixels_(maxPixels) {
    offsets_ = TiffPageOffsets(bytes_.begin(), bytes_.size, name_, kMaxPages);
    stream_.data = bytes_.begin();
    stream_.size = bytes_.size;
    // The header only: each page's directory is read when the page is.
    tif_ = OpenTiffReader(stream_, "rh", kMaxLibraryAlloc);
    if (!tif_) ThrowReadError(name_, stream_.error.empty() ? "not a TIFF file" : stream_.error);
  }

  int PageCount() const override { return static_cast<int>(offsets_.size()); }

  DecodedPage DecodePage(int index, const PartWanted& partWanted) override {
    const std::string label = name_ + PageLabel(index, PageCount());
    if (index < 0 || index >= PageCount()) ThrowReadError(label, "no such page");
    TIFF* tif = tif_.get();
    stream_.ClearError();
    if (offsets_[index] >= bytes_.size) ThrowReadError(label, "truncated: page outside the file");
    if (!TIFFSetSubDirectory(tif, offsets_[index])) Fail(label, "unreadable page directory");

    Layout l = ReadLayout(tif, label);
    CheckPictureSize(label, l.width, l.height, maxPixels_);
    CheckStoredData(tif, l, label);
    DecodedPage page;
    page.info = PageInfo{ResolutionOf(tif, l.orientation)};
    std::vector<bool> wanted;
    if (partWanted && l.orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif)) {
      wanted = partWanted(static_cast<int32_t>(l.width), static_cast<int32_t>(l.height)).rows;
      if (wanted.size() != l.height) wanted.clear();
    }
    Bitmap stored =
        Bitmap::Uninitialized(static_cast<int32_t>(l.width), static_cast<int32_t>(l.height));
    if (l.model == Model::Rgba) {
      ReadThroughRgba(tif, l, stored, label);
    } else if (TIFFIsTiled(tif)) {
      ReadTiles(tif, l, stored, label);
    } else {
      ReadStrips(tif, l, stored, wanted, label);
    }
    page.bitmap = Upright(std::move(stored), l.orientation);
    return page;
  }

 private:
  [[noreturn]] void Fail(const std::string& label, const std::string& fallback) const {
    ThrowReadError(label, stream_.error.empty() ? fallback : stream_.error);
  }

  Layout ReadLayout(TIFF* tif, const std::string& label) {
    Layout l;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height)) {
      ThrowReadError(label, "no picture size");
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
      photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    if (l.spp == 0 || l.spp > 16) ThrowReadError(label, "unsupported samples per pixel");
    const bool depthOk = l.bps == 1 || l.bps == 2 || l.bps == 4 || l.bps == 8 || l.bps == 16;
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) {
      ThrowReadError(label, "unsupported sample format " + std::to_string(format));
    }

    int colours = 0;
    switch (photometric) {
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_MINISBLACK:
        l.model = Model::Gray;
        l.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        colours = 1;
        break;
      case PHOTOMETRIC_PALETTE:
        l.model = Model::Palette;
        colours = 1;
        break;
      case PHOTOMETRIC_RGB:
        l.model = Model::Rgb;
        colours = 3;
        break;
      case PHOTOMETRIC_SEPARATED: {
        uint16_t inkset = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
        if (inkset != INKSET_CMYK) ThrowReadError(label, "unsupported inks (not CMYK)");
        l.model = Model::Cmyk;
        colours = 4;
        break;
      }
      case PHOTOMETRIC_YCBCR:
        if (l.compression == COMPRESSION_JPEG && l.planar == PLANARCONFIG_CONTIG) {
          // libjpeg turns the samples into RGB.
          TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
          l.model = Model::Rgb;
          colours = 3;
        } else {
          l.model = Model::Rgba;
        }
        break;
      default:
        l.model = Model::Rgba;
        break;
    }
    if (l.compression == COMPRESSION_OJPEG) l.model = Model::Rgba;
    if (l.model == Model::Rgba) return l;

    if (!depthOk || l.spp < colours ||
        (l.model != Model::Gray && l.bps < 8 && l.model != Model::Palette)) {
      ThrowReadError(label, "unsupported layout: " + std::to_string(l.bps) + " bits, " +
                                std::to_string(l.spp) + " samples per pixel");
    }
    if (l.model == Model::Palette && l.bps > 8) {
      ThrowReadError(label, "unsupported palette of " + std::to_string(l.bps) + " bits");
    }
    // The first extra sample, when it is alpha.
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (l.spp > colours && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) &&
        extraCount > 0 && (l.model == Model::Gray || l.model == Model::Rgb)) {
      if (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA) {
        l.alpha = colours;
        l.associated = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
      }
    }
    if (l.model == Model::Palette) ReadPalette(tif, l, label);
    return l;
  }

  static void ReadPalette(TIFF* tif, Layout& l, const std::string& label) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
      ThrowReadError(label, "palette picture without a colour map");
    }
    const int n = 1 << l.bps;
    // Some writers store 8-bit values in the 16-bit colour map.
    bool eightBit = true;
    for (int i = 0; i < n; ++i)
      eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    for (int i = 0; i < n; ++i) {
      const auto to8 = [eightBit](uint16_t v) {
        return static_cast<uint8_t>(eightBit ? v : Scale16(v));
      };
      l.palette[i * 3] = to8(blue[i]);
      l.palette[i * 3 + 1] = to8(green[i]);
      l.palette[i * 3 + 2] = to8(red[i]);
    }
  }

  // The most bytes of decoded samples one stored byte can give, per compression; 0 when
  // no useful bound is known.
  static uint64_t MaxRatio(uint16_t compression) {
    switch (compression) {
      case COMPRESSION_NONE:
        return 1;
      case COMPRESSION_PACKBITS:
        return 64;  // two bytes repeat one byte 128 times
      case COMPRESSION_LZW:
        return 4096;  // a 12-bit code stands for at most 4094 bytes
      case COMPRESSION_ADOBE_DEFLATE:
      case COMPRESSION_DEFLATE:
        return 1032;
      default:
        return 0;
    }
  }

  void CheckStoredData(TIFF* tif, const Layout& l, const std::string& label) const {
    const uint64_t ratio = l.model == Model::Rgba ? 0 : MaxRatio(l.compression);
    if (ratio == 0) return;
    const bool tiled = TIFFIsTiled(tif) != 0;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        counts == nullptr) {
      Fail(label, "no strip or tile sizes");
    }
    const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t stored = 0;
    for (uint32_t i = 0; i < n; ++i) stored += std::min<uint64_t>(counts[i], bytes_.size);
    const uint64_t bits =
        static_cast<uint64_t>(l.width) * l.height * l.spp * static_cast<uint64_t>(l.bps);
    const uint64_t needed = (bits / 8) / ratio;
    if (stored < needed) ThrowReadError(label, "truncated");
  }

  static std::optional<Resolution> ResolutionOf(TIFF* tif, uint16_t orientation) {
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) ||
        !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
      return std::nullopt;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    double scale = 1;
    if (unit == RESUNIT_CENTIMETER) {
      scale = 2.54;
    } else if (unit != RESUNIT_INCH) {
      return std::nullopt;  // an aspect ratio only
    }
    // A page stored on its side has its stored rows across the upright page's columns.
    if (SwapsSides(orientation)) std::swap(x, y);
    return ValidResolution(x * scale, y * scale);
  }

  void ReadStrips(TIFF* tif, const Layout& l, Bitmap& page, const std::vector<bool>& wanted,
                  const std::string& label) {
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? l.spp : 1;
    uint32_t rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
    const uint64_t rowBytes = static_cast<uint64_t>(TIFFScanlineSize64(tif));
    const uint64_t stripBytes = static_cast<uint64_t>(TIFFStripSize64(tif));
    if (rowBytes == 0 || stripBytes == 0) Fail(label, "unsupported layout");
    std::vector<PageMemory> buffers;
    for (int p = 0; p < planes; ++p) buffers.push_back(AllocatePageMemory(stripBytes));
    const RowConverter convert(l);
    std::vector<const uint8_t*> rows(static_cast<size_t>(planes));
    for (uint32_t top = 0; top < l.height; top += rowsPerStrip) {
      const uint32_t count = std::min(rowsPerStrip, l.height - top);
      if (!wanted.empty() && std::none_of(wanted.begin() + top, wanted.begin() + top + count,
                                          [](bool b) { return b; })) {
        continue;
      }
      for (int p = 0; p < planes; ++p) {
        const uint32_t strip = TIFFComputeStrip(tif, top, static_cast<uint16_t>(p));
        const tmsize_t got =
            TIFFReadEncodedStrip(tif, strip, buffers[p].get(), static_cast<tmsize_t>(stripBytes));
        if (got < 0 || static_cast<uint64_t>(got) < rowBytes * count) {
          Fail(label, "truncated strip " + std::to_string(strip));
        }
      }
      for (uint32_t r = 0; r < count; ++r) {
        for (int p = 0; p < planes; ++p) rows[p] = buffers[p].get() + rowBytes * r;
        convert(rows.data(), l.width, page.ScanLine(static_cast<int32_t>(top + r)));
      }
    }
  }

  void ReadTiles(TIFF* tif, const Layout& l, Bitmap& page, const std::string& label) {
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? l.spp : 1;
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const uint64_t rowBytes = static_cast<uint64_t>(TIFFTileRowSize64(tif));
    const uint64_t tileBytes = static_cast<uint64_t>(TIFFTileSize64(tif));
    if (tileWidth == 0 || tileHeight == 0 || rowBytes == 0 || tileBytes == 0) {
      Fail(label, "unsupported tile layout");
    }
    std::vector<PageMemory> buffers;
    for (int p = 0; p < planes; ++p) buffers.push_back(AllocatePageMemory(tileBytes));
    const RowConverter convert(l);
    std::vector<const uint8_t*> rows(static_cast<size_t>(planes));
    for (uint32_t y = 0; y < l.height; y += tileHeight) {
      const uint32_t h = std::min(tileHeight, l.height - y);
      for (uint32_t x = 0; x < l.width; x += tileWidth) {
        const uint32_t w = std::min(tileWidth, l.width - x);
        for (int p = 0; p < planes; ++p) {
          const uint32_t tile = TIFFComputeTile(tif, x, y, 0, static_cast<uint16_t>(p));
          const tmsize_t got =
              TIFFReadEncodedTile(tif, tile, buffers[p].get(), static_cast<tmsize_t>(tileBytes));
          if (got < 0 || static_cast<uint64_t>(got) < rowBytes * h) {
            Fail(label, "truncated tile " + std::to_string(tile));
          }
        }
        for (uint32_t r = 0; r < h; ++r) {
          for (int p = 0; p < planes; ++p) rows[p] = buffers[p].get() + rowBytes * r;
          convert(rows.data(), w, page.ScanLine(static_cast<int32_t>(y + r)) + size_t{x} * 3);
        }
      }
    }
  }

  // Rows per call of libtiff's RGBA reader. Each call decodes every strip (or row of tiles)
  // it touches from the strip's first row, so a band ends where a strip ends: a page stored
  // as one strip is then decoded once rather than once per band. A band's raster stays
  // below kMaxRgbaBandBytes; a strip larger than that is decoded once per band it spans.
  static uint32_t RgbaBandRows(TIFF* tif, const Layout& l) {
    constexpr uint64_t kRows = 64;
    constexpr uint64_t kMaxRgbaBandBytes = uint64_t{256} << 20;
    uint32_t unit = 0;  // rows of one strip or one row of tiles
    if (TIFFIsTiled(tif)) {
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    } else {
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    }
    const uint64_t strip = std::clamp<uint64_t>(unit, 1, l.height);
    const uint64_t aligned = strip * std::max<uint64_t>(1, kRows / strip);
    const uint64_t fit = std::max<uint64_t>(1, kMaxRgbaBandBytes / (uint64_t{l.width} * 4));
    return static_cast<uint32_t>(std::min({aligned, fit, uint64_t{l.height}}));
  }

  // libtiff's own conversion, a band of rows at a time, in stored order (the orientation
  // is applied afterwards like for every page). Its pixels have alpha multiplied in.
  void ReadThroughRgba(TIFF* tif, const Layout& l, Bitmap& page, const std::string& label) {
    char message[1024] = "";
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 0, message)) {
      ThrowReadError(label, std::string("unsupported layout: ") + message);
    }
    struct End {
      TIFFRGBAImage* img;
      ~End() { TIFFRGBAImageEnd(img); }
    } end{&img};
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.orientation = ORIENTATION_TOPLEFT;
    const uint32_t band = RgbaBandRows(tif, l);
    std::vector<uint32_t> raster(static_cast<size_t>(l.width) * band);
    for (uint32_t top = 0; top < l.height; top += band) {
      const uint32_t count = std::min(band, l.height - top);
      img.row_offset = static_cast<int>(top);
      img.col_offset = 0;
      if (!TIFFRGBAImageGet(&img, raster.data(), l.width, count)) Fail(label, "unreadable pixels");
      for (uint32_t r = 0; r < count; ++r) {
        const uint32_t* src = raster.data() + static_cast<size_t>(r) * l.width;
        uint8_t* dst = page.ScanLine(static_cast<int32_t>(top + r));
        for (uint32_t x = 0; x < l.width; ++x, dst += 3) {
          const uint32_t a = TIFFGetA(src[x]);
          dst[0] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetB(src[x]) + 255 - a));
          dst[1] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetG(src[x]) + 255 - a));
          dst[2] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetR(src[x]) + 255 - a));
        }
      }
    }
  }

  FileBytes bytes_;
  std::string name_;
  uint64_t maxPixels_;
  std::vector<uint64_t> offsets_;
  TiffStream stream_;
  TiffHandle tif_;
};

}  // namespace

std::unique_ptr<PageSource> OpenTiff(FileBytes bytes, const std::string& name, uint64_t maxPixels) {
  return std::make_unique<TiffPages>(std::move(bytes), name, maxPixels);
}

}  // namespace velmora
