// Pieces the four codecs share: the error texts, the size check with a chosen pixel
// limit, and decoders that take that limit (the fuzz targets pass a small one so that a
// forged header cannot make them allocate a huge page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/ImageCodecs.h"
#include "formats/PageInfo.h"
#include "kernel/Bitmap.h"

namespace velmora {

class PageStream;

// Throws ImageError("cannot read <name>: <reason>").
[[noreturn]] void ThrowReadError(const std::string& name, const std::string& reason);

// Throws ImageError("cannot encode <format>: <reason>").
[[noreturn]] void ThrowEncodeError(const std::string& format, const std::string& reason);

// Refuses a picture with a side that is not positive or with more than maxPixels pixels.
void CheckPictureSize(const std::string& name, int64_t width, int64_t height, uint64_t maxPixels);

// Refuses a picture far larger than a file of fileBytes bytes can describe: more than
// pixelsPerByte pixels for each of describingBytes, the bytes that hold its pixels. Formats
// whose codes can skip whole areas (BMP run-length escapes, a GIF screen its frame does not
// cover, a progressive JPEG's bands of empty blocks) could otherwise make a tiny file claim
// a huge page. Pictures of up to
// kAlwaysDescribable pixels are never refused this way.
inline constexpr uint64_t kAlwaysDescribable = uint64_t{1} << 20;
void CheckPictureFitsFile(const std::string& name, int64_t width, int64_t height,
                          uint64_t describingBytes, uint64_t pixelsPerByte, uint64_t fileBytes);

// partWanted, when given, selects the rows to decode and the rows and columns to keep (see
// DecodeJpegPart); *pictureHeight and *pictureWidth (when given) receive the picture's
// height when the page keeps only some rows, its width when it keeps only some columns, and
// 0 otherwise. info, when given, receives what the file says about the page (a GIF says
// nothing).
Bitmap DecodeJpegLimited(const uint8_t* data, size_t size, const std::string& name,
                         uint64_t maxPixels, const PartWanted* partWanted = nullptr,
                         PageInfo* info = nullptr, int32_t* pictureHeight = nullptr,
                         int32_t* pictureWidth = nullptr);
// The same page as a stream (see PageStream): the header is read and the page set up on the
// calling thread, which gets the errors found so far; the pixels are decoded on a thread of
// their own, whose error (a file that ends early) PageStream::Finish throws, with the same
// message as DecodeJpegLimited's. data must outlive the stream.
std::unique_ptr<PageStream> StreamJpegLimited(const uint8_t* data, size_t size,
                                              const std::string& name, uint64_t maxPixels,
                                              const PartWanted* partWanted = nullptr);
Bitmap DecodePngLimited(const uint8_t* data, size_t size, const std::string& name,
                        uint64_t maxPixels, PageInfo* info = nullptr);
Bitmap DecodeGifLimited(const uint8_t* data, size_t size, const std::string& name,
                        uint64_t maxPixels);
Bitmap DecodeBmpLimited(const uint8_t* data, size_t size, const std::string& name,
                        uint64_t maxPixels, PageInfo* info = nullptr);

}  // namespace velmora
