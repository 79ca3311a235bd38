// Decoders and encoders of the single-page formats, over bytes in memory. Every decoder
// delivers a 24-bit blue, green, red page: gray and palette pictures expanded, 16-bit
// channels reduced to 8, alpha flattened onto white, CMYK converted to colour, a GIF's
// first frame rendered on its logical screen.
//
// Decoders throw ImageError with a message that names the file and the reason; they
// refuse pictures above kMaxPixels before allocating them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/PageInfo.h"
#include "kernel/Bitmap.h"
#include "kernel/RowFlow.h"

namespace velmora {

// A page file that cannot be read or written. what() names the file and the reason.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest picture a decoder accepts, in pixels.
inline constexpr uint64_t kMaxPixels = 400'000'000;

// Throws ImageError("cannot read <name>: picture too large: W x H pixels, the limit is 400
// megapixels") when the picture exceeds kMaxPixels, and "... empty picture (W x H pixels)"
// when a side is not positive.
void CheckPictureSize(const std::string& name, int64_t width, int64_t height);

// The part of a picture a reader needs: one flag per row and one per column; an empty
// vector stands for every row or every column.
struct PicturePart {
  PicturePart(std::vector<bool> wantedRows = {}, std::vector<bool> wantedColumns = {})
      : rows(std::move(wantedRows)), columns(std::move(wantedColumns)) {}
  std::vector<bool> rows;
  std::vector<bool> columns;
};

// The part of a width x height picture a reader needs.
using PartWanted = std::function<PicturePart(int32_t width, int32_t height)>;

// name is used in error messages only.
Bitmap DecodeJpeg(const uint8_t* data, size_t size, const std::string& name);
Bitmap DecodePng(const uint8_t* data, size_t size, const std::string& name);
Bitmap DecodeGif(const uint8_t* data, size_t size, const std::string& name);
Bitmap DecodeBmp(const uint8_t* data, size_t size, const std::string& name);

// Like DecodeJpeg, but only the rows partWanted marks are decoded, and only they and the
// columns it marks are kept, in order: the page has one row for each marked row and one
// column for each marked column. An empty vector, or one whose size is not the picture's
// height (width), asks for every row (column).
Bitmap DecodeJpegPart(const uint8_t* data, size_t size, const std::string& name,
                      const PartWanted& partWanted);

// Encoders. The page must not be empty. They throw ImageError("cannot encode <format>:
// <reason>"), for instance for an empty page or one too large for the format. info's
// resolution, when it has one, is written as the format can hold it; without one the
// bytes are those of a page that never had one.
// JPEG: IJG quality 1..100 with baseline tables, colour, sequential; JFIF density in dots
// per inch.
std::vector<uint8_t> EncodeJpeg(const Bitmap& page, int quality, const PageInfo& info = {});
// The same bytes, compressed while a stage before is still writing page: each batch of rows
// once rows has published it. That stage gives page its final size (and memory) before it
// publishes its first row, and rows counts the page's rows. Throws FlowAborted when rows
// is aborted.
std::vector<uint8_t> EncodeJpegFollowing(const Bitmap& page, int quality, const PageInfo& info,
                                         const RowFlow& rows);
// Takes the bytes of a file as they are made, in order; may throw.
using ByteSink = std::function<void(const uint8_t* bytes, size_t size)>;
// Thrown by the EncodeJpegFollowing below when a row that is not gray (blue, green and red
// the same) follows gray ones: a gray page is compressed from its gray bytes, so the bytes
// handed over so far do not fit such a row. The caller starts again with EncodeJpeg once
// the page is complete.
class RowsNotGray : public std::runtime_error {
 public:
  RowsNotGray() : std::runtime_error("a row that is not gray follows gray rows") {}
};
// The same bytes handed to sink piece by piece as they are compressed, so that they need not
// be gathered in memory. What sink throws is thrown as it was, once the compression is
// abandoned; RowsNotGray as above.
void EncodeJpegFollowing(const Bitmap& page, int quality, const PageInfo& info, const RowFlow& rows,
                         const ByteSink& sink);
// PNG: truecolour, 8 bits per channel, not interlaced, zlib level 0..9; pHYs in pixels
// per metre.
std::vector<uint8_t> EncodePng(const Bitmap& page, int zlibLevel, const PageInfo& info = {});
// The same bytes, compressed while a stage before is still writing page (as
// EncodeJpegFollowing).
std::vector<uint8_t> EncodePngFollowing(const Bitmap& page, int zlibLevel, const PageInfo& info,
                                        const RowFlow& rows);
// GIF: one frame; an exact palette when the page has at most 256 colours.
std::vector<uint8_t> EncodeGif(const Bitmap& page);
// BMP: 24 bits per pixel, bottom-up, uncompressed; pixels per metre.
std::vector<uint8_t> EncodeBmp(const Bitmap& page, const PageInfo& info = {});

}  // namespace velmora
