/*
 * Turns one bitmap into a complete TIFF file in memory, Deflate-compressed in strips, with one
 * sample per pixel when the whole page is gray and three otherwise. EncodeTiff sets the tags,
 * feeds libtiff one converted row at a time, and closes the handle before it judges the result. A
 * failed step clears ok, which skips the remaining rows but still reaches the close.
 */
#include <algorithm>
#include <vector>

#include "formats/CodecSupport.h"
#include "formats/TiffCodec.h"
#include "formats/TiffIo.h"

namespace velmora {

namespace {

// Strips of about this many bytes: large enough for Deflate, small enough for readers.
constexpr uint64_t kStripBytes = 256 * 1024;

// A single pixel with unequal bytes, say 10, 10, 11, makes the whole page color; a gray page is
// read to its end to prove it.
bool IsGray(const Bitmap& page) {
  for (int32_t y = 0; y < page.Height(); ++y) {
    const uint8_t* p = page.ScanLine(y);
    for (int32_t x = 0; x < page.Width(); ++x, p += 3) {
      if (p[0] != p[1] || p[0] != p[2]) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeTiff(const Bitmap& page, int zlibLevel, const PageInfo& info) {
  if (page.Empty()) ThrowEncodeError("TIFF", "empty page");
  const bool gray = IsGray(page);
  const uint32_t width = static_cast<uint32_t>(page.Width());
  const uint32_t height = static_cast<uint32_t>(page.Height());
  const uint16_t samples = gray ? 1 : 3;
  const uint64_t rowBytes = uint64_t{width} * samples;

  std::vector<uint8_t> out;
  TiffStream stream;
  stream.out = &out;
  // Classic TIFF holds 4 GB; a page that might not fit even uncompressed goes to BigTIFF.
  const bool big = rowBytes * height > (uint64_t{1} << 32) - (uint64_t{64} << 20);
  // A 40000 x 40000 RGB page needs 4.8 billion bytes and gets "w8"; one of 30000 x 30000 needs 2.7
  // billion and stays classic.
  TiffHandle tif = OpenTiffWriter(stream, big ? "w8" : "w");
  if (!tif) ThrowEncodeError("TIFF", stream.error.empty() ? "cannot start" : stream.error);
  TIFF* t = tif.get();
  // At 3000 bytes a row this gives 262144 / 3000 = 87 rows. A row longer than a strip gives 0,
  // raised to 1. Neither width nor height may be 0 here, hence the check for an empty page above.
  const uint32_t rowsPerStrip =
      static_cast<uint32_t>(std::clamp<uint64_t>(kStripBytes / rowBytes, 1, height));
  // Compression must be set before the predictor and the quality, which libtiff accepts only once
  // the Deflate codec is chosen. A level of -1 is clamped to 0, no compression, and does not
  // select zlib's default.
  bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width) &&
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) &&
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
            TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
            TIFFSetField(t, TIFFTAG_ZIPQUALITY, std::clamp(zlibLevel, 0, 9)) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (ok && info.resolution) {
    ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(info.resolution->x)) &&
         TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(info.resolution->y)) &&
         TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  std::vector<uint8_t> row(rowBytes);
  for (uint32_t y = 0; ok && y < height; ++y) {
    const uint8_t* p = page.ScanLine(static_cast<int32_t>(y));
    if (gray) {
      for (uint32_t x = 0; x < width; ++x) row[x] = p[x * 3];
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        // The bitmap keeps blue first and TIFF wants red first, so the outer two bytes change
        // places.
        row[x * 3] = p[x * 3 + 2];
        row[x * 3 + 1] = p[x * 3 + 1];
        row[x * 3 + 2] = p[x * 3];
      }
    }
    ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
  }
  // Closing writes the directory; its errors land in stream.error.
  tif.Close();
  // Tested first because libtiff itself sees only a failed write, not the lack of memory behind
  // it.
  if (stream.failed) ThrowEncodeError("TIFF", "out of memory");
  if (!ok || !stream.error.empty()) {
    ThrowEncodeError("TIFF", stream.error.empty() ? "cannot write the page" : stream.error);
  }
  return out;
}

}  // namespace velmora
