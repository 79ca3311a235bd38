// Page files by name: which files are pages, opening a file by its extension, the output
// naming rule and encoding a page in one of the output formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileBytes.h"
#include "formats/ImageCodecs.h"
#include "formats/OutputFormats.h"
#include "formats/PageInfo.h"
#include "formats/PageSource.h"
#include "kernel/Bitmap.h"
#include "kernel/RowFlow.h"

namespace velmora {

// An input format: its upper-cased extensions and how its bytes are opened. name is used
// in error messages only; maxPixels is the largest page accepted.
struct InputFormat {
  const char* name;
  std::vector<const char*> extensions;
  std::unique_ptr<PageSource> (*open)(FileBytes bytes, const std::string& name, uint64_t maxPixels);
  // Whether a file of this format may hold more than one page; only such files are opened
  // to count their pages before a batch starts.
  bool severalPages = false;
};

// The format the upper-cased extension of path names, or null.
const InputFormat* InputFormatOf(const std::string& path);

// True when path's extension names an input format.
bool IsPageFile(const std::string& path);

// Opens path by its extension: null for an extension no format reads (the file is not
// read then). Throws ImageError naming the file and the reason.
std::unique_ptr<PageSource> OpenPageFile(const std::string& path);

// Opens bytes held in memory as the format name's extension says; null for an extension
// no format reads. name is used in error messages.
std::unique_ptr<PageSource> OpenPageBytes(FileBytes bytes, const std::string& name,
                                          uint64_t maxPixels = kMaxPixels);

// The first page of path, decoded by its extension. Any other extension gives an empty
// page. Throws ImageError naming the file and the reason.
Bitmap DecodeImageFile(const std::string& path);

// AddBackslash(outputFolder) + the input's file name with its extension replaced by the
// format's.
std::string OutputPath(const std::string& inputPath, const std::string& outputFolder,
                       OutputFormat format);

// zlib level for a quality position: Trunc((quality - 1) / 10).
int PngLevelForQuality(int quality);

// Encodes result as format with the quality position (JPEG quality, PNG level). info's
// resolution is written by the formats that hold one; without one the bytes are those of a
// page that never had one.
std::vector<uint8_t> EncodePage(const Bitmap& result, OutputFormat format, int quality,
                                const PageInfo& info = {});

// True for the formats whose rows are compressed in order from the top (JPEG, PNG), so that
// their encoder can follow a stage that is still writing the page.
bool EncodesFollowing(OutputFormat format);

// EncodePage's bytes for a format that EncodesFollowing, compressed while a stage before is
// still writing result (see EncodeJpegFollowing). Throws std::logic_error for the others.
std::vector<uint8_t> EncodePageFollowing(const Bitmap& result, OutputFormat format, int quality,
                                         const PageInfo& info, const RowFlow& rows);

}  // namespace velmora
