// libtiff, loaded the first time a TIFF file is read or written rather than when the
// program starts. Linked in the usual way, it and the compressors it needs (WebP, Zstandard,
// LZMA, LERC, JBIG, libdeflate) cost every start about 3.5 ms of loading and relocation, more
// than a whole start of libjpeg's own decoder, and most runs never see a TIFF file.
//
// The functions below stand in for the library's functions of the same names (see
// formats/OnDemandLibrary.h). The library's functions that take further arguments (...)
// are reached through their va_list forms.
#include <tiffio.h>

#include <cstdarg>

#include "formats/OnDemandLibrary.h"

namespace {

// The name of libtiff 4.5 and later, the first with the open options used here.
constexpr const char* kLibrary = "libtiff.so.6";
constexpr const char* kPurpose = "TIFF files cannot be read or written";

}  // namespace

extern "C" {

TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t handle,
                        TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek,
                        TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map,
                        TIFFUnmapFileProc unmap, TIFFOpenOptions* options) {
  VELMORA_REAL(TIFFClientOpenExt);
  return real(name, mode, handle, read, write, seek, close, size, map, unmap, options);
}
void TIFFClose(TIFF* tif) {
  VELMORA_REAL(TIFFClose);
  real(tif);
}
TIFFOpenOptions* TIFFOpenOptionsAlloc(void) {
  VELMORA_REAL(TIFFOpenOptionsAlloc);
  return real();
}
void TIFFOpenOptionsFree(TIFFOpenOptions* options) {
  VELMORA_REAL(TIFFOpenOptionsFree);
  real(options);
}
void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler,
                                        void* user) {
  VELMORA_REAL(TIFFOpenOptionsSetErrorHandlerExtR);
  real(options, handler, user);
}
void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler,
                                          void* user) {
  VELMORA_REAL(TIFFOpenOptionsSetWarningHandlerExtR);
  real(options, handler, user);
}
void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* options, tmsize_t most) {
  VELMORA_REAL(TIFFOpenOptionsSetMaxSingleMemAlloc);
  real(options, most);
}

int TIFFVGetField(TIFF* tif, uint32_t tag, va_list args) {
  VELMORA_REAL(TIFFVGetField);
  return real(tif, tag, args);
}
int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
  va_list args;
  va_start(args, tag);
  const int result = TIFFVGetField(tif, tag, args);
  va_end(args);
  return result;
}
int TIFFVGetFieldDefaulted(TIFF* tif, uint32_t tag, va_list args) {
  VELMORA_REAL(TIFFVGetFieldDefaulted);
  return real(tif, tag, args);
}
int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
  va_list args;
  va_start(args, tag);
  const int result = TIFFVGetFieldDefaulted(tif, tag, args);
  va_end(args);
  return result;
}
int TIFFVSetField(TIFF* tif, uint32_t tag, va_list args) {
  VELMORA_REAL(TIFFVSetField);
  return real(tif, tag, args);
}
int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
  va_list args;
  va_start(args, tag);
  const int result = TIFFVSetField(tif, tag, args);
  va_end(args);
  return result;
}

int TIFFSetSubDirectory(TIFF* tif, uint64_t offset) {
  VELMORA_REAL(TIFFSetSubDirectory);
  return real(tif, offset);
}
int TIFFIsTiled(TIFF* tif) {
  VELMORA_REAL(TIFFIsTiled);
  return real(tif);
}
uint32_t TIFFNumberOfStrips(TIFF* tif) {
  VELMORA_REAL(TIFFNumberOfStrips);
  return real(tif);
}
uint32_t TIFFNumberOfTiles(TIFF* tif) {
  VELMORA_REAL(TIFFNumberOfTiles);
  return real(tif);
}
uint32_t TIFFComputeStrip(TIFF* tif, uint32_t row, uint16_t sample) {
  VELMORA_REAL(TIFFComputeStrip);
  return real(tif, row, sample);
}
uint32_t TIFFComputeTile(TIFF* tif, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) {
  VELMORA_REAL(TIFFComputeTile);
  return real(tif, x, y, z, sample);
}
uint64_t TIFFScanlineSize64(TIFF* tif) {
  VELMORA_REAL(TIFFScanlineSize64);
  return real(tif);
}
uint64_t TIFFStripSize64(TIFF* tif) {
  VELMORA_REAL(TIFFStripSize64);
  return real(tif);
}
uint64_t TIFFTileSize64(TIFF* tif) {
  VELMORA_REAL(TIFFTileSize64);
  return real(tif);
}
uint64_t TIFFTileRowSize64(TIFF* tif) {
  VELMORA_REAL(TIFFTileRowSize64);
  return real(tif);
}
tmsize_t TIFFReadEncodedStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size) {
  VELMORA_REAL(TIFFReadEncodedStrip);
  return real(tif, strip, buffer, size);
}
tmsize_t TIFFReadEncodedTile(TIFF* tif, uint32_t tile, void* buffer, tmsize_t size) {
  VELMORA_REAL(TIFFReadEncodedTile);
  return real(tif, tile, buffer, size);
}
int TIFFWriteScanline(TIFF* tif, void* buffer, uint32_t row, uint16_t sample) {
  VELMORA_REAL(TIFFWriteScanline);
  return real(tif, buffer, row, sample);
}

int TIFFRGBAImageOK(TIFF* tif, char message[1024]) {
  VELMORA_REAL(TIFFRGBAImageOK);
  return real(tif, message);
}
int TIFFRGBAImageBegin(TIFFRGBAImage* image, TIFF* tif, int stop, char message[1024]) {
  VELMORA_REAL(TIFFRGBAImageBegin);
  return real(image, tif, stop, message);
}
int TIFFRGBAImageGet(TIFFRGBAImage* image, uint32_t* raster, uint32_t w, uint32_t h) {
  VELMORA_REAL(TIFFRGBAImageGet);
  return real(image, raster, w, h);
}
void TIFFRGBAImageEnd(TIFFRGBAImage* image) {
  VELMORA_REAL(TIFFRGBAImageEnd);
  real(image);
}

}  // extern "C"
