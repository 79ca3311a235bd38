// TIFF pages: any number of pages per file, each decoded on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileBytes.h"
#include "formats/PageInfo.h"
#include "formats/PageSource.h"
#include "kernel/Bitmap.h"

namespace velmora {

// The pages of the TIFF file in bytes (a chain of at most kMaxPages pages). Throws
// ImageError naming the file when it is not TIFF, its chain of pages loops, or it has too
// many pages; a page that cannot be decoded fails by itself, named with its number.
std::unique_ptr<PageSource> OpenTiff(FileBytes bytes, const std::string& name,
                                     uint64_t maxPixels = kMaxPixels);

// One page, Deflate-compressed with the horizontal predictor at zlib level 0..9: 8-bit gray
// when every pixel is gray, 8-bit RGB otherwise; resolution tags in dots per inch when
// info has a resolution. Throws ImageError("cannot encode TIFF: <reason>").
std::vector<uint8_t> EncodeTiff(const Bitmap& page, int zlibLevel, const PageInfo& info = {});

}  // namespace velmora
