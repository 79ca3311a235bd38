/*
 * Walks the first directory of the TIFF structure behind the EXIF prefix, gathering the X and Y
 * resolution and their unit. The byte order mark decides how TiffBlock assembles numbers, and
 * offsets count from that mark, not from the prefix. U16 and U32 check nothing themselves, so a
 * Has call or the size test must cover the bytes first.
 */
#include "formats/ExifResolution.h"

#include <cstring>

namespace velmora {

namespace {

constexpr uint16_t kXResolution = 282;
constexpr uint16_t kYResolution = 283;
constexpr uint16_t kResolutionUnit = 296;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeRational = 5;

// Reads the TIFF structure inside the block; every offset is checked against its size.
class TiffBlock {
 public:
  TiffBlock(const uint8_t* data, size_t size, bool bigEndian)
      : data_(data), size_(size), big_(bigEndian) {}

  // Subtracts instead of adding, so a huge length cannot wrap round: with size 20, offset 16
  // leaves room for 4 bytes.
  bool Has(size_t offset, size_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
  uint16_t U16(size_t at) const {
    const uint8_t* p = data_ + at;
    return static_cast<uint16_t>(big_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
  }
  uint32_t U32(size_t at) const {
    const uint8_t* p = data_ + at;
    return big_ ? static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                : static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  bool big_;
};

}  // namespace

std::optional<Resolution> ExifResolution(const uint8_t* data, size_t size) {
  constexpr size_t kPrefix = 6;  // "Exif\0\0"
  // The 8 extra bytes are the mark and the directory offset, read below without Has.
  if (size < kPrefix + 8 || std::memcmp(data, "Exif\0\0", kPrefix) != 0) return std::nullopt;
  const uint8_t* tiff = data + kPrefix;
  const size_t tiffSize = size - kPrefix;
  bool big = false;
  if (std::memcmp(tiff, "MM\0*", 4) == 0) {
    big = true;
  } else if (std::memcmp(tiff, "II*\0", 4) != 0) {
    return std::nullopt;
  }
  const TiffBlock block(tiff, tiffSize, big);
  const size_t ifd = block.U32(4);
  if (!block.Has(ifd, 2)) return std::nullopt;
  const size_t entries = block.U16(ifd);
  if (!block.Has(ifd + 2, entries * 12)) return std::nullopt;

  double x = 0;
  double y = 0;
  uint16_t unit = 2;  // inches when the tag is missing
  for (size_t i = 0; i < entries; ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint16_t tag = block.U16(e);
    const uint16_t type = block.U16(e + 2);
    const uint32_t count = block.U32(e + 4);
    if (tag == kResolutionUnit && type == kTypeShort && count >= 1) unit = block.U16(e + 8);
    if ((tag == kXResolution || tag == kYResolution) && type == kTypeRational && count >= 1) {
      // A rational takes 8 bytes, too many for the entry's 4-byte value field, which holds its
      // offset instead.
      const size_t at = block.U32(e + 8);
      if (!block.Has(at, 8)) continue;
      const uint32_t denominator = block.U32(at + 4);
      // A skipped entry leaves its axis as it was, 0 at first.
      if (denominator == 0) continue;
      (tag == kXResolution ? x : y) = static_cast<double>(block.U32(at)) / denominator;
    }
  }
  if (unit == 3) {  // centimetres
    // 118 dots per centimetre become 299.72 per inch.
    x *= 2.54;
    y *= 2.54;
  } else if (unit != 2) {
    return std::nullopt;
  }
  return ValidResolution(x, y);
}

}  // namespace velmora
