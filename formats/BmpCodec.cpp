// Windows BMP reader and writer.
//
// Read: the core (12-byte), info (40), V2 (52), V3 (56), V4 (108) and V5 (124) headers and
// the OS/2 2.x headers (16, 64); 1, 2, 4, 8, 16, 24 and 32 bits per pixel; uncompressed,
// bit fields (16 and 32 bits) and RLE8 / RLE4. Every size field is checked against the data
// before anything is allocated or read.
//
// Choices where files disagree with each other:
// - pixels that an RLE picture skips (delta and end-of-line escapes, an early end of
//   the picture) stay white, the colour of paper;
// - palette indices beyond the palette are black;
// - an alpha channel or alpha mask is ignored: pages have no transparency and most
//   32-bit files leave that byte zero;
// - a pixel data offset of 0 means "right after the palette";
// - the last row may lack its padding bytes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "formats/CodecSupport.h"
#include "formats/ImageCodecs.h"

namespace velmora {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// Run-length pictures as encoders write them code every pixel: at most 255 pixels in a
// two-byte run, 127.5 pixels a byte (ImageMagick writes a white 4960 x 7016 page at 118).
// The escapes can skip whole areas, so the format itself sets no bound; eight times that
// density leaves room for encoders that end blank rows early, and still refuses a few
// bytes that claim a page of hundreds of megapixels.
constexpr uint64_t kMaxRunLengthPixelsPerByte = 1024;

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// 256 palette colours as blue, green, red; entries the file does not give are black.
using Palette = std::array<uint8_t, 256 * 3>;

struct BmpLayout {
  int64_t width = 0;
  int64_t height = 0;
  bool topDown = false;
  int bits = 0;
  uint32_t compression = kBiRgb;
  std::array<uint32_t, 3> masks{};  // red, green, blue
  Palette palette{};
  size_t pixelOffset = 0;
};

// One colour channel of a bit-field pixel: where it sits and how to stretch it to 8 bits.
class Channel {
 public:
  Channel(uint32_t mask, const std::string& name) : mask_(mask) {
    if (mask == 0) return;
    shift_ = std::countr_zero(mask);
    const uint32_t bits = mask >> shift_;
    if ((bits & (bits + 1)) != 0) ThrowReadError(name, "invalid BMP colour mask");
    max_ = bits;
  }
  uint8_t operator()(uint32_t pixel) const {
    if (max_ == 0) return 0;
    const uint32_t v = (pixel & mask_) >> shift_;
    if (max_ == 255) return static_cast<uint8_t>(v);
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max_ / 2) / max_);
  }
  bool IsByte() const { return max_ == 255 && shift_ % 8 == 0; }
  int ByteIndex() const { return shift_ / 8; }

 private:
  uint32_t mask_ = 0;
  int shift_ = 0;
  uint32_t max_ = 0;
};

BmpLayout ReadLayout(const uint8_t* data, size_t size, const std::string& name) {
  if (size == 0) ThrowReadError(name, "empty file");
  if (size < 2 || data[0] != 'B' || data[1] != 'M') ThrowReadError(name, "not a BMP file");
  if (size < kFileHeaderSize + 4) ThrowReadError(name, "truncated");
  const uint32_t headerSize = U32(data + kFileHeaderSize);
  const bool core = headerSize == 12;
  const bool os2 = headerSize == 16 || headerSize == 64;
  if (!core && !os2 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
      headerSize != 108 && headerSize != 124) {
    ThrowReadError(name, "unsupported BMP header size " + std::to_string(headerSize));
  }
  if (size - kFileHeaderSize < headerSize) ThrowReadError(name, "truncated");
  const uint8_t* h = data + kFileHeaderSize;

  BmpLayout layout;
  uint32_t colorsUsed = 0;
  size_t paletteEntry = 4;
  if (core) {
    layout.width = U16(h + 4);
    layout.height = U16(h + 6);
    layout.bits = U16(h + 10);
    paletteEntry = 3;
  } else {
    layout.width = static_cast<int32_t>(U32(h + 4));
    layout.height = static_cast<int32_t>(U32(h + 8));
    layout.bits = U16(h + 14);
    if (headerSize >= 20) layout.compression = U32(h + 16);
    if (headerSize >= 36) colorsUsed = U32(h + 32);
  }
  if (layout.height < 0) {
    layout.topDown = true;
    layout.height = -layout.height;
  }
  const uint32_t c = layout.compression;
  // OS/2 uses 3 and 4 for its own Huffman and RLE24 schemes.
  const bool knownCompression = c == kBiRgb || c == kBiRle8 || c == kBiRle4 ||
                                (!os2 && (c == kBiBitfields || c == kBiAlphaBitfields));
  if (!knownCompression) ThrowReadError(name, "unsupported BMP compression " + std::to_string(c));
  const int b = layout.bits;
  const bool bitsFit = c == kBiRgb
                           ? (b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32)
                       : c == kBiRle8 ? b == 8
                       : c == kBiRle4 ? b == 4
                                      : (b == 16 || b == 32);
  if (!bitsFit) {
    ThrowReadError(name, "unsupported BMP bit depth " + std::to_string(b) + " with compression " +
                             std::to_string(c));
  }

  size_t paletteOffset = kFileHeaderSize + headerSize;
  if (c == kBiBitfields || c == kBiAlphaBitfields) {
    // Info headers carry the masks after themselves; V2 and later headers inside.
    if (headerSize == kInfoHeaderSize) {
      const size_t maskBytes = c == kBiBitfields ? 12 : 16;
      if (size - paletteOffset < maskBytes) ThrowReadError(name, "truncated");
      paletteOffset += maskBytes;
    }
    const uint8_t* m = h + kInfoHeaderSize;
    layout.masks = {U32(m), U32(m + 4), U32(m + 8)};
    for (uint32_t mask : layout.masks) Channel(mask, name);  // refuses scattered masks
  } else if (b == 16) {
    layout.masks = {0x7C00, 0x03E0, 0x001F};
  } else if (b == 32) {
    layout.masks = {0xFF0000, 0x00FF00, 0x0000FF};
  }

  layout.pixelOffset = U32(data + 10);
  if (b <= 8) {
    size_t count = size_t{1} << b;
    if (colorsUsed != 0) count = std::min<size_t>(count, colorsUsed);
    // Some writers store a shorter palette than they declare; the pixels start after it.
    if (layout.pixelOffset != 0 && layout.pixelOffset >= paletteOffset) {
      count = std::min(count, (layout.pixelOffset - paletteOffset) / paletteEntry);
    }
    if (size < paletteOffset || (size - paletteOffset) / paletteEntry < count) {
      ThrowReadError(name, "truncated");
    }
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(&layout.palette[i * 3], data + paletteOffset + i * paletteEntry, 3);
    }
    if (layout.pixelOffset == 0) layout.pixelOffset = paletteOffset + count * paletteEntry;
  } else if (layout.pixelOffset == 0) {
    layout.pixelOffset = paletteOffset;
  }
  if (layout.pixelOffset > size) ThrowReadError(name, "truncated");
  return layout;
}

// Row y of the file (0 = first row stored) as a row of the page.
uint8_t* PageRow(Bitmap& page, const BmpLayout& layout, int64_t y) {
  const int64_t row = layout.topDown ? y : layout.height - 1 - y;
  return page.ScanLine(static_cast<int32_t>(row));
}

// Bytes from one stored row to the next: rows are padded to 4 bytes.
uint64_t RowStride(const BmpLayout& layout) {
  return (static_cast<uint64_t>(layout.width) * layout.bits + 31) / 32 * 4;
}

// Bytes an uncompressed picture needs; the last row may lack its padding.
uint64_t UncompressedBytes(const BmpLayout& layout) {
  const uint64_t lastRow = (static_cast<uint64_t>(layout.width) * layout.bits + 7) / 8;
  return RowStride(layout) * static_cast<uint64_t>(layout.height - 1) + lastRow;
}

// Blue, green, red for every possible pixel value of a 16-bit or 32-bit picture.
class BitFields {
 public:
  BitFields(const BmpLayout& layout, const std::string& name)
      : red_(layout.masks[0], name), green_(layout.masks[1], name), blue_(layout.masks[2], name) {
    if (layout.bits == 16) {
      table_.resize(65536 * 3);
      for (uint32_t v = 0; v < 65536; ++v) Convert(v, &table_[v * 3]);
    }
  }
  // True when each channel is one whole byte of the pixel: then bytes are just copied.
  bool Bytewise() const { return red_.IsByte() && green_.IsByte() && blue_.IsByte(); }
  const Channel& red() const { return red_; }
  const Channel& green() const { return green_; }
  const Channel& blue() const { return blue_; }
  void Convert(uint32_t pixel, uint8_t* dst) const {
    dst[0] = blue_(pixel);
    dst[1] = green_(pixel);
    dst[2] = red_(pixel);
  }
  const uint8_t* Lookup16(uint16_t pixel) const { return &table_[pixel * 3u]; }

 private:
  Channel red_, green_, blue_;
  std::vector<uint8_t> table_;
};

void ConvertRow(const uint8_t* src, uint8_t* dst, int32_t width, const BmpLayout& layout,
                const BitFields& fields) {
  const uint8_t* pal = layout.palette.data();
  switch (layout.bits) {
    case 24:
      std::memcpy(dst, src, static_cast<size_t>(width) * 3);
      return;
    case 8:
      for (int32_t x = 0; x < width; ++x, dst += 3) std::memcpy(dst, pal + src[x] * 3, 3);
      return;
    case 1:
    case 2:
    case 4: {
      const int bits = layout.bits;
      const unsigned mask = (1u << bits) - 1;
      for (int32_t x = 0; x < width; ++x, dst += 3) {
        const size_t bit = static_cast<size_t>(x) * bits;
        const unsigned index = (src[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
        std::memcpy(dst, pal + index * 3, 3);
      }
      return;
    }
    case 16:
      for (int32_t x = 0; x < width; ++x, src += 2, dst += 3) {
        std::memcpy(dst, fields.Lookup16(U16(src)), 3);
      }
      return;
    case 32:
      if (fields.Bytewise()) {
        const int r = fields.red().ByteIndex();
        const int g = fields.green().ByteIndex();
        const int b = fields.blue().ByteIndex();
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 3) {
          dst[0] = src[b];
          dst[1] = src[g];
          dst[2] = src[r];
        }
      } else {
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 3) fields.Convert(U32(src), dst);
      }
      return;
  }
}

void ReadUncompressed(const uint8_t* data, const BmpLayout& layout, Bitmap& page,
                      const std::string& name) {
  const BitFields fields(layout, name);
  const uint64_t stride = RowStride(layout);
  const int32_t width = static_cast<int32_t>(layout.width);
  const uint8_t* rows = data + layout.pixelOffset;
  for (int64_t y = 0; y < layout.height; ++y) {
    ConvertRow(rows + y * stride, PageRow(page, layout, y), width, layout, fields);
  }
}

void ReadRunLength(const uint8_t* data, size_t size, const BmpLayout& layout, Bitmap& page,
                   const std::string& name) {
  const bool rle4 = layout.compression == kBiRle4;
  const uint8_t* pal = layout.palette.data();
  const int64_t width = layout.width;
  size_t p = layout.pixelOffset;
  int64_t x = 0;
  int64_t y = 0;
  uint8_t* row = PageRow(page, layout, 0);
  // Writes count pixels from x on; index(i) gives the i-th. Pixels past the row end are
  // dropped, not wrapped to the next row.
  auto run = [&](unsigned count, auto index) {
    const int64_t inside = std::clamp<int64_t>(width - x, 0, count);
    uint8_t* dst = row + x * 3;
    for (int64_t i = 0; i < inside; ++i) std::memcpy(dst + i * 3, pal + index(i) * 3, 3);
    x += count;
  };
  while (y < layout.height) {
    if (size - p < 2) ThrowReadError(name, "truncated");
    const uint8_t count = data[p];
    const uint8_t value = data[p + 1];
    p += 2;
    if (count > 0) {
      if (rle4) {
        run(count, [value](int64_t i) { return i % 2 == 0 ? value >> 4 : value & 15; });
      } else {
        run(count, [value](int64_t) { return value; });
      }
    } else if (value == 0 || value == 2) {  // end of line, delta
      if (value == 0) {
        x = 0;
        ++y;
      } else {
        if (size - p < 2) ThrowReadError(name, "truncated");
        x += data[p];
        y += data[p + 1];
        p += 2;
      }
      if (y < layout.height) row = PageRow(page, layout, y);
    } else if (value == 1) {  // end of picture
      break;
    } else {  // a literal run of `value` pixels, padded to 16 bits
      const size_t bytes = rle4 ? (value + 1u) / 2 : value;
      if (size - p < bytes) ThrowReadError(name, "truncated");
      const uint8_t* src = data + p;
      if (rle4) {
        run(value, [src](int64_t i) { return i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15; });
      } else {
        run(value, [src](int64_t i) { return src[i]; });
      }
      p += std::min(size - p, (bytes + 1) & ~size_t{1});
    }
  }
}

// Pixels per metre of the info headers and OS/2's long header; the short headers have
// none. ReadLayout has checked that the header is present.
std::optional<Resolution> ResolutionOf(const uint8_t* data) {
  const uint32_t headerSize = U32(data + kFileHeaderSize);
  if (headerSize < kInfoHeaderSize) return std::nullopt;
  const uint8_t* h = data + kFileHeaderSize;
  const auto x = static_cast<int32_t>(U32(h + 24));
  const auto y = static_cast<int32_t>(U32(h + 28));
  return ResolutionFromPixelsPerMetre(x, y);
}

}  // namespace

Bitmap DecodeBmpLimited(const uint8_t* data, size_t size, const std::string& name,
                        uint64_t maxPixels, PageInfo* info) {
  const BmpLayout layout = ReadLayout(data, size, name);
  if (info != nullptr) *info = PageInfo{ResolutionOf(data)};
  CheckPictureSize(name, layout.width, layout.height, maxPixels);
  const bool runLength = layout.compression == kBiRle8 || layout.compression == kBiRle4;
  // Refuse a file too short for its pixels before allocating the page.
  if (!runLength && size - layout.pixelOffset < UncompressedBytes(layout)) {
    ThrowReadError(name, "truncated");
  }
  if (runLength) {
    CheckPictureFitsFile(name, layout.width, layout.height, size - layout.pixelOffset,
                         kMaxRunLengthPixelsPerByte, size);
  }
  const auto width = static_cast<int32_t>(layout.width);
  const auto height = static_cast<int32_t>(layout.height);
  // Uncompressed rows cover every pixel; RLE leaves paper where it writes nothing.
  Bitmap page = runLength ? Bitmap(width, height) : Bitmap::Uninitialized(width, height);
  if (runLength) {
    ReadRunLength(data, size, layout, page, name);
  } else {
    ReadUncompressed(data, layout, page, name);
  }
  return page;
}

std::vector<uint8_t> EncodeBmp(const Bitmap& page, const PageInfo& info) {
  if (page.Empty()) ThrowEncodeError("BMP", "empty page");
  const uint64_t stride = (static_cast<uint64_t>(page.Width()) * 3 + 3) / 4 * 4;
  const uint64_t imageBytes = stride * static_cast<uint64_t>(page.Height());
  const uint64_t fileBytes = kFileHeaderSize + kInfoHeaderSize + imageBytes;
  if (fileBytes > UINT32_MAX) ThrowEncodeError("BMP", "page too large for a BMP file");

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(fileBytes));
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(fileBytes));
  Put32(out, 0);  // reserved
  Put32(out, kFileHeaderSize + kInfoHeaderSize);
  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<uint32_t>(page.Width()));
  Put32(out, static_cast<uint32_t>(page.Height()));  // positive: bottom-up
  Put16(out, 1);                                     // planes
  Put16(out, 24);
  Put32(out, kBiRgb);
  Put32(out, static_cast<uint32_t>(imageBytes));
  // Pixels per metre; 0 means unknown.
  Put32(out, info.resolution ? PixelsPerMetre(info.resolution->x) : 0);
  Put32(out, info.resolution ? PixelsPerMetre(info.resolution->y) : 0);
  Put32(out, 0);  // colours used
  Put32(out, 0);  // important colours
  const size_t rowBytes = page.Stride();
  for (int32_t y = page.Height() - 1; y >= 0; --y) {
    const uint8_t* row = page.ScanLine(y);
    out.insert(out.end(), row, row + rowBytes);
    out.insert(out.end(), static_cast<size_t>(stride - rowBytes), uint8_t{0});
  }
  return out;
}

}  // namespace velmora
