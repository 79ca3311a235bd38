/*
 * Maps file names to decoders and output formats to encoders. InputFormatOf looks the extension up
 * in kInputFormats, and the entry's open function takes over the bytes and returns a PageSource
 * that decodes pages when asked. OpenPageFile adds reading the file, and DecodeImageFile adds
 * decoding page 0. On the way out, EncodePage takes any output format, while EncodePageFollowing
 * serves only those EncodesFollowing accepts. Contents are not looked at to choose a format, so a
 * PNG named .jpg goes to the JPEG decoder.
 */
#include "formats/PageFiles.h"

#include <stdexcept>
#include <utility>

#include "formats/CodecSupport.h"
#include "formats/TiffCodec.h"
#include "util/DString.h"

namespace velmora {

namespace {

// Only the JPEG decoder is told which part is wanted; the other three leave that parameter unnamed
// and decode without it. It also reports the picture's height and width separately from the
// bitmap.
DecodedPage DecodeJpegPage(const uint8_t* data, size_t size, const std::string& name,
                           uint64_t maxPixels, const PartWanted* partWanted) {
  DecodedPage page;
  page.bitmap = DecodeJpegLimited(data, size, name, maxPixels, partWanted, &page.info,
                                  &page.pictureHeight, &page.pictureWidth);
  return page;
}

DecodedPage DecodeBmpPage(const uint8_t* data, size_t size, const std::string& name,
                          uint64_t maxPixels, const PartWanted*) {
  DecodedPage page;
  page.bitmap = DecodeBmpLimited(data, size, name, maxPixels, &page.info);
  return page;
}

// A GIF states no resolution.
DecodedPage DecodeGifPage(const uint8_t* data, size_t size, const std::string& name,
                          uint64_t maxPixels, const PartWanted*) {
  DecodedPage page;
  page.bitmap = DecodeGifLimited(data, size, name, maxPixels);
  return page;
}

DecodedPage DecodePngPage(const uint8_t* data, size_t size, const std::string& name,
                          uint64_t maxPixels, const PartWanted*) {
  DecodedPage page;
  page.bitmap = DecodePngLimited(data, size, name, maxPixels, &page.info);
  return page;
}

// The decoder and streamer are template arguments so that each instance is a plain function that
// fits InputFormat::open, a function pointer with no room for captured values. Formats without a
// streamer pass null.
template <SinglePageDecoder decode, SinglePageStreamer stream = nullptr>
std::unique_ptr<PageSource> OpenSingle(FileBytes bytes, const std::string& name,
                                       uint64_t maxPixels) {
  return SinglePageSource(std::move(bytes), name, decode, maxPixels, stream);
}

// Compared with the upper-cased extension in this order.
const InputFormat kInputFormats[] = {
    {"JPEG", {".JPG", ".JPEG", ".JPE", ".JFIF"}, OpenSingle<DecodeJpegPage, StreamJpegLimited>},
    {"BMP", {".BMP"}, OpenSingle<DecodeBmpPage>},
    {"GIF", {".GIF"}, OpenSingle<DecodeGifPage>},
    {"PNG", {".PNG"}, OpenSingle<DecodePngPage>},
    {"TIFF", {".TIF", ".TIFF"}, OpenTiff, /*severalPages=*/true},
};

}  // namespace

// The pointer returned refers to the static table, so it stays valid and must not be deleted.
const InputFormat* InputFormatOf(const std::string& path) {
  const std::string ext = AnsiUpperCase(ExtractFileExt(path));
  for (const InputFormat& format : kInputFormats) {
    for (const char* e : format.extensions) {
      if (ext == e) return &format;
    }
  }
  return nullptr;
}

bool IsPageFile(const std::string& path) { return InputFormatOf(path) != nullptr; }

std::unique_ptr<PageSource> OpenPageBytes(FileBytes bytes, const std::string& name,
                                          uint64_t maxPixels) {
  const InputFormat* format = InputFormatOf(name);
  if (format == nullptr) return nullptr;
  return format->open(std::move(bytes), name, maxPixels);
}

std::unique_ptr<PageSource> OpenPageFile(const std::string& path) {
  if (InputFormatOf(path) == nullptr) return nullptr;
  // No limit is passed, so the default kMaxPixels applies.
  return OpenPageBytes(ReadWholeFile(path), path);
}

Bitmap DecodeImageFile(const std::string& path) {
  const std::unique_ptr<PageSource> source = OpenPageFile(path);
  if (!source) return Bitmap();
  return source->DecodePage(0).bitmap;
}

std::string OutputPath(const std::string& inputPath, const std::string& outputFolder,
                       OutputFormat format) {
  return AddBackslash(outputFolder) +
         ChangeFileExt(ExtractFileName(inputPath), SpecOf(format).extension);
}

// Quality 100 gives 99 / 10 = 9, zlib's highest level, and 85 gives 84 / 10 = 8. Quality 0 gives 0
// because -1 / 10 truncates to 0, but 101 would already give 10, so callers must stay at 100 or
// below.
int PngLevelForQuality(int quality) {
  // Integer division truncates toward zero, like the real quotient's truncation.
  return (quality - 1) / 10;
}

std::vector<uint8_t> EncodePage(const Bitmap& result, OutputFormat format, int quality,
                                const PageInfo& info) {
  switch (format) {
    case OutputFormat::Bitmap:
      return EncodeBmp(result, info);
    case OutputFormat::Jpeg:
      return EncodeJpeg(result, quality, info);
    case OutputFormat::Png:
      return EncodePng(result, PngLevelForQuality(quality), info);
    // EncodeGif takes no PageInfo, so a resolution is dropped here.
    case OutputFormat::Gif:
      return EncodeGif(result);
    case OutputFormat::Tiff:
      return EncodeTiff(result, PngLevelForQuality(quality), info);
  }
  return {};
}

// EncodePageFollowing has a branch for exactly these formats; a format added here needs one there,
// or it ends in the throw.
bool EncodesFollowing(OutputFormat format) {
  return format == OutputFormat::Jpeg || format == OutputFormat::Png;
}

std::vector<uint8_t> EncodePageFollowing(const Bitmap& result, OutputFormat format, int quality,
                                         const PageInfo& info, const RowFlow& rows) {
  if (format == OutputFormat::Jpeg) return EncodeJpegFollowing(result, quality, info, rows);
  if (format == OutputFormat::Png) {
    return EncodePngFollowing(result, PngLevelForQuality(quality), info, rows);
  }
  throw std::logic_error("this format is encoded once its page is complete");
}

}  // namespace velmora
