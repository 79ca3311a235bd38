// The pages of a TIFF file: the chain of image directories, walked without libtiff so that
// a chain that loops or runs to millions of entries is refused before any page is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Offsets of the directories of the file's pages, in order. Directories of reduced
// copies (thumbnails) are left out unless every directory is one. A next-directory offset
// outside the file ends the chain with that offset kept, so that its page fails by itself.
// Throws ImageError naming the file when the header is not TIFF, the chain loops, or it
// has more than maxPages pages.
std::vector<uint64_t> TiffPageOffsets(const uint8_t* data, size_t size, const std::string& name,
                                      int maxPages);

}  // namespace velmora
