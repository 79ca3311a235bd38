// Page files by name: which files are pages, decoding a file by its extension, the output
// naming rule and encoding a page in one of the output formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/ImageCodecs.h"
#include "formats/OutputFormats.h"
#include "kernel/Bitmap.h"

namespace velmora {

// True when the upper-cased extension of path is ".JPG", ".BMP", ".GIF" or ".PNG".
bool IsPageFile(const std::string& path);

// Decodes path by its upper-cased extension. Any other extension gives an empty page.
// Throws ImageError naming the file and the reason.
// rowsWanted, when set, lets a decoder skip the rows it does not mark; those rows of the page
// are then unset and must not be read.
Bitmap DecodeImageFile(const std::string& path, const RowsWanted& rowsWanted = nullptr);

// AddBackslash(outputFolder) + the input's file name with its extension replaced by the
// format's.
std::string OutputPath(const std::string& inputPath, const std::string& outputFolder,
                       OutputFormat format);

// zlib level for a quality position: Trunc((quality - 1) / 10).
int PngLevelForQuality(int quality);

// Encodes result as format with the quality position (JPEG quality, PNG level).
std::vector<uint8_t> EncodePage(const Bitmap& result, OutputFormat format, int quality);

}  // namespace velmora
