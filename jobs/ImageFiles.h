// The two ends of a file job: decoding an input file by its extension, and writing the
// cleaned page once per checked output format under the output naming rule.
#pragma once

#include <string>

#include "jobs/ImageCodecs.h"
#include "jobs/JobHost.h"
#include "jobs/SafeWrite.h"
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

// Writes one file per checked format, in the order Bitmap, Jpeg, PNG, GIF, reading the
// formats and the quality slider from host now. An empty result writes nothing and logs
// why. Each file is replaced only once its new content is complete.
void EncodeImageFiles(JobHost& host, const Bitmap& result, const std::string& inputPath,
                      const std::string& outputFolder, FileWriter& writer = DefaultFileWriter());

}  // namespace velmora
