/*
 * Follows the linked list of directories in a TIFF file and returns their offsets without decoding
 * any picture. TiffPageOffsets takes the byte order and the field widths from the header, then
 * goes from one next-directory offset to the next until it meets 0, a directory that does not fit
 * in the file, or an error. Reader keeps the bounds check apart from the reading, so a Get relies
 * on a check made before it.
 */
#include "formats/TiffPageChain.h"

#include <unordered_set>

#include "formats/CodecSupport.h"
#include "util/DString.h"

namespace velmora {

namespace {

constexpr uint16_t kNewSubfileType = 254;
constexpr uint32_t kReducedImage = 1;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size, bool big) : data_(data), size_(size), big_(big) {}
  // Subtracting rather than adding keeps a huge offset or length from wrapping round and passing.
  bool Has(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
  // Collects the most significant byte first in either order: little-endian 2A 00 is read from the
  // back and gives 42.
  uint64_t Get(uint64_t at, int bytes) const {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint64_t b = data_[at + static_cast<uint64_t>(big_ ? i : bytes - 1 - i)];
      v = v << 8 | b;
    }
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  bool big_;
};

}  // namespace

std::vector<uint64_t> TiffPageOffsets(const uint8_t* data, size_t size, const std::string& name,
                                      int maxPages) {
  if (size == 0) ThrowReadError(name, "empty file");
  if (size < 8) ThrowReadError(name, "not a TIFF file");
  bool big = false;
  if (data[0] == 'M' && data[1] == 'M') {
    big = true;
  } else if (!(data[0] == 'I' && data[1] == 'I')) {
    ThrowReadError(name, "not a TIFF file");
  }
  const Reader r(data, size, big);
  const uint64_t version = r.Get(2, 2);
  const bool bigTiff = version == 43;
  if (version != 42 && !bigTiff) ThrowReadError(name, "not a TIFF file");
  if (bigTiff && (!r.Has(0, 16) || r.Get(4, 2) != 8)) ThrowReadError(name, "not a TIFF file");
  const int countBytes = bigTiff ? 8 : 2;
  const int entryBytes = bigTiff ? 20 : 12;
  const int offsetBytes = bigTiff ? 8 : 4;

  std::vector<uint64_t> pages;
  std::vector<uint64_t> reduced;
  std::unordered_set<uint64_t> seen;
  uint64_t at = r.Get(bigTiff ? 8 : 4, offsetBytes);
  while (at != 0) {
    if (!seen.insert(at).second) {
      ThrowReadError(
          name, "the chain of pages loops back after " + FormatThousands(seen.size()) + " pages");
    }
    // Checked before the directory is added, so with maxPages 2 a third nonzero offset is refused.
    // Reduced copies count too.
    if (pages.size() + reduced.size() >= static_cast<size_t>(maxPages)) {
      ThrowReadError(name, "too many pages: more than " +
                               FormatThousands(static_cast<uint64_t>(maxPages)) +
                               ", the limit is " +
                               FormatThousands(static_cast<uint64_t>(maxPages)) + " pages");
    }
    if (!r.Has(at, static_cast<uint64_t>(countBytes))) {
      pages.push_back(at);  // its page fails on its own
      break;
    }
    const uint64_t entries = r.Get(at, countBytes);
    const uint64_t tableEnd = at + countBytes + entries * entryBytes;
    // A BigTIFF count can be near 2^64, so it is bounded before the product in the second test is
    // relied on. tableEnd may already have wrapped, but it is used only once both tests pass.
    if (entries > size / static_cast<uint64_t>(entryBytes) ||
        !r.Has(at + countBytes, entries * entryBytes + offsetBytes)) {
      pages.push_back(at);
      break;
    }
    bool isReduced = false;
    for (uint64_t e = at + countBytes; e < tableEnd; e += entryBytes) {
      if (r.Get(e, 2) != kNewSubfileType) continue;
      // The value sits at the start of the entry's value field.
      const uint64_t valueAt = e + 4 + offsetBytes;
      // Type 3 is a 16-bit value at the front of its field. In a big-endian file 1 is stored as 00
      // 01 00 00; reading four bytes would give 65536 and miss the low bit.
      const uint64_t value = r.Get(e + 2, 2) == 3 ? r.Get(valueAt, 2) : r.Get(valueAt, 4);
      isReduced = (value & kReducedImage) != 0;
    }
    (isReduced ? reduced : pages).push_back(at);
    at = r.Get(tableEnd, offsetBytes);
  }
  if (pages.empty()) pages = reduced;
  if (pages.empty()) ThrowReadError(name, "no page in the file");
  return pages;
}

}  // namespace velmora
