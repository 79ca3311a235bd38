// PNG through libpng and zlib.
//
// libpng reports errors through our error function, which jumps back with longjmp to the
// stage function that called setjmp; C++ exceptions never cross the library's C frames,
// and every object with a destructor is created before the jump point.
//
// Every colour type and depth is turned by libpng's own transforms into 8-bit blue,
// green, red rows that go straight into the page: palettes and gray expanded, 16-bit
// samples scaled to 8 bits (rounded), transparency composed onto white. Interlaced
// pictures are assembled in the page itself, pass by pass.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "formats/CodecSupport.h"
#include "formats/ImageCodecs.h"

extern "C" {
#include <png.h>
}

namespace velmora {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate never shrinks data by more than 1032 to 1 (258 bytes in 2 bits).
constexpr uint64_t kMaxDeflateRatio = 1032;

struct Messages {
  char text[256] = "";
};

void ErrorFn(png_structp png, png_const_charp message) {
  auto* messages = static_cast<Messages*>(png_get_error_ptr(png));
  std::snprintf(messages->text, sizeof messages->text, "%s", message);
  png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}  // never print

struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Messages messages;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  ~Reader() {
    if (png != nullptr) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

void ReadFn(png_structp png, png_bytep out, size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->size - r->pos < length) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
}

bool ReadInfo(Reader& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &r, ReadFn);
  // Sizes are judged by the caller, which gives a clearer message than libpng's limits.
  png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Let the fuzzer's mutations reach the chunk parsers and the image data instead of
  // stopping at the checksums.
  png_set_crc_action(r.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(r.png, r.info);
  png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.bitDepth, &r.colorType, &r.interlace, nullptr,
               nullptr);
  return true;
}

// The least image data a picture can have once inflated: one filter byte and the packed
// samples per row, not counting the extra filter bytes of interlacing.
uint64_t MinimumRawBytes(const Reader& r) {
  int channels = 1;
  if (r.colorType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (r.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (r.colorType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  const uint64_t rowBits = static_cast<uint64_t>(r.width) * channels * r.bitDepth;
  return static_cast<uint64_t>(r.height) * (1 + (rowBits + 7) / 8);
}

bool ReadPixels(Reader& r, Bitmap& page) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_structp png = r.png;
  const bool gray = (r.colorType & PNG_COLOR_MASK_COLOR) == 0;
  const bool transparent =
      (r.colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, r.info, PNG_INFO_tRNS);
  if (r.colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (gray && r.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (r.bitDepth == 16) png_set_scale_16(png);
  if (gray) png_set_gray_to_rgb(png);
  if (transparent) {
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = 255;
    png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, r.info);
  if (png_get_rowbytes(png, r.info) != page.Stride()) png_error(png, "unsupported PNG layout");
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < page.Height(); ++y) png_read_row(png, page.ScanLine(y), nullptr);
  }
  return true;
}

// pHYs in pixels per metre; a unit-less pHYs is an aspect ratio only.
std::optional<Resolution> ResolutionOf(const Reader& r) {
  png_uint_32 x = 0;
  png_uint_32 y = 0;
  int unit = 0;
  if (png_get_pHYs(r.png, r.info, &x, &y, &unit) == 0 || unit != PNG_RESOLUTION_METER) {
    return std::nullopt;
  }
  return ResolutionFromPixelsPerMetre(x, y);
}

struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Messages messages;
  std::vector<uint8_t>* out = nullptr;
  ~Writer() {
    if (png != nullptr) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

void WriteFn(png_structp png, png_bytep data, size_t length) {
  auto* w = static_cast<Writer*>(png_get_io_ptr(png));
  bool written = true;
  try {
    w->out->insert(w->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  if (!written) png_error(png, "out of memory");
}

void FlushFn(png_structp) {}

// The compression runs in steps, each with its own jump point, so that a caller may wait
// for rows between them: nothing but the library's own calls runs inside a step.
bool StartCompress(Writer& w, const Bitmap& page, int zlibLevel, const PageInfo& info) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_structp png = w.png;
  png_set_write_fn(png, &w, WriteFn, FlushFn);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, w.info, static_cast<png_uint_32>(page.Width()),
               static_cast<png_uint_32>(page.Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, zlibLevel);
  if (info.resolution) {
    png_set_pHYs(png, w.info, PixelsPerMetre(info.resolution->x),
                 PixelsPerMetre(info.resolution->y), PNG_RESOLUTION_METER);
  }
  png_write_info(png, w.info);
  png_set_bgr(png);
  return true;
}

// Compresses rows first ... last - 1 of page.
bool CompressRows(Writer& w, const Bitmap& page, int32_t first, int32_t last) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  for (int32_t y = first; y < last; ++y) {
    // libpng copies each row before transforming it; the page is only read.
    png_write_row(w.png, const_cast<uint8_t*>(page.ScanLine(y)));
  }
  return true;
}

bool FinishCompress(Writer& w) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_write_end(w.png, w.info);
  return true;
}

// The rows of page, compressed batch by batch once follow (when given) has them.
std::vector<uint8_t> Compress(const Bitmap& page, int zlibLevel, const PageInfo& info,
                              const RowFlow* follow) {
  if (page.Empty()) ThrowEncodeError("PNG", "empty page");
  std::vector<uint8_t> out;
  out.reserve(page.Stride() * page.Height() / 8 + 1024);
  Writer w;
  w.out = &out;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.messages, ErrorFn, WarningFn);
  if (w.png == nullptr) ThrowEncodeError("PNG", "out of memory");
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) ThrowEncodeError("PNG", "out of memory");
  if (!StartCompress(w, page, std::clamp(zlibLevel, 0, 9), info)) {
    ThrowEncodeError("PNG", w.messages.text);
  }
  constexpr int32_t kBatch = 16;
  for (int32_t y = 0; y < page.Height(); y += kBatch) {
    const int32_t last = std::min(y + kBatch, page.Height());
    if (follow != nullptr) follow->WaitFor(last);
    if (!CompressRows(w, page, y, last)) ThrowEncodeError("PNG", w.messages.text);
  }
  if (!FinishCompress(w)) ThrowEncodeError("PNG", w.messages.text);
  return out;
}

}  // namespace

Bitmap DecodePngLimited(const uint8_t* data, size_t size, const std::string& name,
                        uint64_t maxPixels, PageInfo* info) {
  if (size == 0) ThrowReadError(name, "empty file");
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
    ThrowReadError(name, "not a PNG file");
  }
  Reader r;
  r.data = data;
  r.size = size;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.messages, ErrorFn, WarningFn);
  if (r.png == nullptr) ThrowReadError(name, "out of memory");
  r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) ThrowReadError(name, "out of memory");
  if (!ReadInfo(r)) ThrowReadError(name, r.messages.text);
  CheckPictureSize(name, r.width, r.height, maxPixels);
  // A file far too short for its picture is refused before the page is allocated.
  if (MinimumRawBytes(r) / kMaxDeflateRatio > r.size - r.pos) ThrowReadError(name, "truncated");
  // Every pixel is written: each row in full, or by the union of the interlace passes.
  Bitmap page =
      Bitmap::Uninitialized(static_cast<int32_t>(r.width), static_cast<int32_t>(r.height));
  if (!ReadPixels(r, page)) ThrowReadError(name, r.messages.text);
  if (info != nullptr) *info = PageInfo{ResolutionOf(r)};
  return page;
}

std::vector<uint8_t> EncodePng(const Bitmap& page, int zlibLevel, const PageInfo& info) {
  return Compress(page, zlibLevel, info, nullptr);
}

std::vector<uint8_t> EncodePngFollowing(const Bitmap& page, int zlibLevel, const PageInfo& info,
                                        const RowFlow& rows) {
  WaitForFirstRow(rows, page);
  return Compress(page, zlibLevel, info, &rows);
}

}  // namespace velmora
