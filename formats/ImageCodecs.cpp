/*
 * Gives the decoders their standard limit of kMaxPixels and holds the size checks and error
 * throwers that codecs share. The Decode functions keep no state and pass their arguments to
 * counterparts that take the limit as a parameter. The JPEG decoder calls CheckPictureSize and
 * then CheckPictureFitsFile after reading the header, before it allocates the page. Both checks
 * report failure by throwing, so a caller that gets control back may go on.
 */
#include "formats/ImageCodecs.h"

#include "formats/CodecSupport.h"

namespace velmora {

void ThrowReadError(const std::string& name, const std::string& reason) {
  throw ImageError("cannot read " + name + ": " + reason);
}

void ThrowEncodeError(const std::string& format, const std::string& reason) {
  throw ImageError("cannot encode " + format + ": " + reason);
}

void CheckPictureSize(const std::string& name, int64_t width, int64_t height, uint64_t maxPixels) {
  // Appended piece by piece: GCC 12 warns falsely about "(" + std::to_string(...).
  std::string size = std::to_string(width);
  size += " x ";
  size += std::to_string(height);
  size += " pixels";
  // Must come before the casts below: a negative side turned unsigned would be huge and be
  // reported as too large.
  if (width <= 0 || height <= 0) ThrowReadError(name, "empty picture (" + size + ")");
  // Each side is checked first so that the product cannot overflow.
  if (static_cast<uint64_t>(width) > maxPixels || static_cast<uint64_t>(height) > maxPixels ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels) {
    // 400000000 reads "400 megapixels"; a limit of 1500000 is no whole number of millions and
    // reads "1500000 pixels".
    const std::string limit = maxPixels % 1'000'000 == 0
                                  ? std::to_string(maxPixels / 1'000'000) + " megapixels"
                                  : std::to_string(maxPixels) + " pixels";
    ThrowReadError(name, "picture too large: " + size + ", the limit is " + limit);
  }
}

void CheckPictureFitsFile(const std::string& name, int64_t width, int64_t height,
                          uint64_t describingBytes, uint64_t pixelsPerByte, uint64_t fileBytes) {
  // Called after CheckPictureSize: both sides are positive and their product is small.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // The division rounds down, in the picture's favour: at 512 pixels a byte, 10000 x 10000 pixels
  // need 195312 describing bytes. fileBytes only appears in the message.
  if (pixels <= kAlwaysDescribable || pixels / pixelsPerByte <= describingBytes) return;
  std::string what = "picture far larger than its file can describe (";
  what += std::to_string(width);
  what += " x ";
  what += std::to_string(height);
  what += " pixels in ";
  what += std::to_string(fileBytes);
  what += " bytes)";
  ThrowReadError(name, what);
}

void CheckPictureSize(const std::string& name, int64_t width, int64_t height) {
  CheckPictureSize(name, width, height, kMaxPixels);
}

Bitmap DecodeJpeg(const uint8_t* data, size_t size, const std::string& name) {
  return DecodeJpegLimited(data, size, name, kMaxPixels);
}

Bitmap DecodeJpegPart(const uint8_t* data, size_t size, const std::string& name,
                      const PartWanted& partWanted) {
  // partWanted is called once during this call, after the size checks, so it sees positive sides.
  return DecodeJpegLimited(data, size, name, kMaxPixels, &partWanted);
}

Bitmap DecodePng(const uint8_t* data, size_t size, const std::string& name) {
  return DecodePngLimited(data, size, name, kMaxPixels);
}

Bitmap DecodeGif(const uint8_t* data, size_t size, const std::string& name) {
  return DecodeGifLimited(data, size, name, kMaxPixels);
}

Bitmap DecodeBmp(const uint8_t* data, size_t size, const std::string& name) {
  return DecodeBmpLimited(data, size, name, kMaxPixels);
}

}  // namespace velmora
