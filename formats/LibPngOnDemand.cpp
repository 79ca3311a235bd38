// libpng (and with it zlib), loaded the first time a PNG file is read or written rather than
// when the program starts. Linked in the usual way, the two cost every start their loading
// and relocation, and lengthen every symbol look-up the dynamic loader makes for the
// libraries after them, although most pages are JPEG files written as JPEG.
//
// The functions below stand in for the library's functions of the same names (see
// formats/OnDemandLibrary.h); png_jmpbuf() reaches png_set_longjmp_fn.
#include <png.h>

#include <cstdlib>

#include "formats/OnDemandLibrary.h"

namespace {

// The name of libpng 1.6, whose functions and structures the codec is written for.
constexpr const char* kLibrary = "libpng16.so.16";
constexpr const char* kPurpose = "PNG files cannot be read or written";

}  // namespace

extern "C" {

// The version is the one the caller was built with, and it is handed on unchanged so that the
// loaded library can compare it with its own. A mismatch makes the result null.
png_structp png_create_read_struct(png_const_charp version, png_voidp errorPtr,
                                   png_error_ptr errorFn, png_error_ptr warnFn) {
  VELMORA_REAL(png_create_read_struct);
  return real(version, errorPtr, errorFn, warnFn);
}
png_structp png_create_write_struct(png_const_charp version, png_voidp errorPtr,
                                    png_error_ptr errorFn, png_error_ptr warnFn) {
  VELMORA_REAL(png_create_write_struct);
  return real(version, errorPtr, errorFn, warnFn);
}
png_infop png_create_info_struct(png_const_structrp png) {
  VELMORA_REAL(png_create_info_struct);
  return real(png);
}
// Takes the addresses of the caller's pointers, since libpng sets them to null once it has freed
// what they point to. The info addresses may themselves be null.
void png_destroy_read_struct(png_structpp png, png_infopp info, png_infopp endInfo) {
  VELMORA_REAL(png_destroy_read_struct);
  real(png, info, endInfo);
}
void png_destroy_write_struct(png_structpp png, png_infopp info) {
  VELMORA_REAL(png_destroy_write_struct);
  real(png, info);
}

// Neither returns: they jump back to the caller's setjmp, or end the program.
void png_error(png_const_structrp png, png_const_charp message) {
  VELMORA_REAL(png_error);
  real(png, message);
  // The header declares this function as one that does not return, so control must not run off its
  // end even if the library's function came back.
  std::abort();
}
// The jump discards this frame without unwinding it, so nothing here may own a resource that needs
// a destructor.
void png_longjmp(png_const_structrp png, int value) {
  VELMORA_REAL(png_longjmp);
  real(png, value);
  std::abort();
}
// The size is that of the caller's jmp_buf, which libpng checks against the buffer it keeps. Only
// the buffer's address is returned; setjmp itself runs in the caller's frame, which is why a
// forwarding function can stand in between.
jmp_buf* png_set_longjmp_fn(png_structrp png, png_longjmp_ptr longjmpFn, size_t size) {
  VELMORA_REAL(png_set_longjmp_fn);
  return real(png, longjmpFn, size);
}

png_voidp png_get_error_ptr(png_const_structrp png) {
  VELMORA_REAL(png_get_error_ptr);
  return real(png);
}
png_voidp png_get_io_ptr(png_const_structrp png) {
  VELMORA_REAL(png_get_io_ptr);
  return real(png);
}
void png_set_read_fn(png_structrp png, png_voidp io, png_rw_ptr readFn) {
  VELMORA_REAL(png_set_read_fn);
  real(png, io, readFn);
}
// With a null flushFn libpng falls back to flushing io as a stdio FILE, so a caller whose io is
// something else must pass a function, even an empty one.
void png_set_write_fn(png_structrp png, png_voidp io, png_rw_ptr writeFn, png_flush_ptr flushFn) {
  VELMORA_REAL(png_set_write_fn);
  real(png, io, writeFn, flushFn);
}
// Has to come before png_read_info, which checks the header's width and height against these
// limits.
void png_set_user_limits(png_structrp png, png_uint_32 widthMax, png_uint_32 heightMax) {
  VELMORA_REAL(png_set_user_limits);
  real(png, widthMax, heightMax);
}

png_uint_32 png_get_IHDR(png_const_structrp png, png_const_inforp info, png_uint_32* width,
                         png_uint_32* height, int* bitDepth, int* colorType, int* interlace,
                         int* compression, int* filter) {
  VELMORA_REAL(png_get_IHDR);
  return real(png, info, width, height, bitDepth, colorType, interlace, compression, filter);
}
void png_set_IHDR(png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height,
                  int bitDepth, int colorType, int interlace, int compression, int filter) {
  VELMORA_REAL(png_set_IHDR);
  real(png, info, width, height, bitDepth, colorType, interlace, compression, filter);
}
// Returns 0 when there is no resolution to report. With the unit set to metres, 300 dots per inch
// is stored as 11811 (300 / 0.0254, rounded).
png_uint_32 png_get_pHYs(png_const_structrp png, png_const_inforp info, png_uint_32* x,
                         png_uint_32* y, int* unit) {
  VELMORA_REAL(png_get_pHYs);
  return real(png, info, x, y, unit);
}
void png_set_pHYs(png_const_structrp png, png_inforp info, png_uint_32 x, png_uint_32 y, int unit) {
  VELMORA_REAL(png_set_pHYs);
  real(png, info, x, y, unit);
}
png_uint_32 png_get_valid(png_const_structrp png, png_const_inforp info, png_uint_32 flag) {
  VELMORA_REAL(png_get_valid);
  return real(png, info, flag);
}
// The answer changes once png_read_update_info has applied the requested conversions: a row of 100
// RGBA pixels takes 800 bytes at 16 bits a channel, but 400 after png_set_scale_16.
size_t png_get_rowbytes(png_const_structrp png, png_const_inforp info) {
  VELMORA_REAL(png_get_rowbytes);
  return real(png, info);
}

void png_set_background(png_structrp png, png_const_color_16p color, int gammaCode, int expand,
                        double gamma) {
  VELMORA_REAL(png_set_background);
  real(png, color, gammaCode, expand, gamma);
}
void png_set_bgr(png_structrp png) {
  VELMORA_REAL(png_set_bgr);
  real(png);
}
// Widens the values to the full range as well as unpacking them: a 2-bit 2 becomes 170, and a
// 1-bit 1 becomes 255.
void png_set_expand_gray_1_2_4_to_8(png_structrp png) {
  VELMORA_REAL(png_set_expand_gray_1_2_4_to_8);
  real(png);
}
void png_set_gray_to_rgb(png_structrp png) {
  VELMORA_REAL(png_set_gray_to_rgb);
  real(png);
}
void png_set_palette_to_rgb(png_structrp png) {
  VELMORA_REAL(png_set_palette_to_rgb);
  real(png);
}
// Rounds to the nearest 8-bit value rather than dropping the low byte: 255 of 65535 becomes 1, not
// 0.
void png_set_scale_16(png_structrp png) {
  VELMORA_REAL(png_set_scale_16);
  real(png);
}
void png_set_tRNS_to_alpha(png_structrp png) {
  VELMORA_REAL(png_set_tRNS_to_alpha);
  real(png);
}
// Returns the number of passes, 7 for an interlaced image and 1 otherwise. The caller goes through
// all the rows that many times, and when reading must ask before png_read_update_info.
int png_set_interlace_handling(png_structrp png) {
  VELMORA_REAL(png_set_interlace_handling);
  return real(png);
}
void png_set_compression_level(png_structrp png, int level) {
  VELMORA_REAL(png_set_compression_level);
  real(png, level);
}

// Stops before the pixel data, so the caller can look at the header and choose conversions before
// the first row is decoded.
void png_read_info(png_structrp png, png_inforp info) {
  VELMORA_REAL(png_read_info);
  real(png, info);
}
void png_read_update_info(png_structrp png, png_inforp info) {
  VELMORA_REAL(png_read_update_info);
  real(png, info);
}
// Either row pointer may be null. One that is given must have room for png_get_rowbytes bytes, as
// measured after the conversions are settled.
void png_read_row(png_structrp png, png_bytep row, png_bytep displayRow) {
  VELMORA_REAL(png_read_row);
  real(png, row, displayRow);
}
// Writes the header and the chunks that precede the pixels, so png_set_IHDR and png_set_pHYs must
// have been called by then.
void png_write_info(png_structrp png, png_const_inforp info) {
  VELMORA_REAL(png_write_info);
  real(png, info);
}
void png_write_row(png_structrp png, png_const_bytep row) {
  VELMORA_REAL(png_write_row);
  real(png, row);
}
// Closes the file's chunk sequence after the last row of the last pass. The info may be null when
// no chunks are to follow the pixels.
void png_write_end(png_structrp png, png_inforp info) {
  VELMORA_REAL(png_write_end);
  real(png, info);
}

}  // extern "C"
