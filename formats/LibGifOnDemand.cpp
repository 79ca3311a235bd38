// giflib, loaded the first time a GIF file is read or written rather than when the program
// starts: most runs never see one, and a library linked in the usual way costs every start
// its loading and relocation.
//
// The functions below stand in for the library's functions of the same names (see
// formats/OnDemandLibrary.h).
#include <gif_lib.h>

#include "formats/OnDemandLibrary.h"

namespace {

// The name of giflib 5.1 and later, whose open and close functions report their errors.
constexpr const char* kLibrary = "libgif.so.7";
constexpr const char* kPurpose = "GIF files cannot be read or written";

}  // namespace

extern "C" {

GifFileType* DGifOpen(void* user, InputFunc readFn, int* error) {
  VELMORA_REAL(DGifOpen);
  return real(user, readFn, error);
}
int DGifCloseFile(GifFileType* gif, int* error) {
  VELMORA_REAL(DGifCloseFile);
  return real(gif, error);
}
int DGifGetRecordType(GifFileType* gif, GifRecordType* type) {
  VELMORA_REAL(DGifGetRecordType);
  return real(gif, type);
}
int DGifGetImageDesc(GifFileType* gif) {
  VELMORA_REAL(DGifGetImageDesc);
  return real(gif);
}
int DGifGetLine(GifFileType* gif, GifPixelType* line, int length) {
  VELMORA_REAL(DGifGetLine);
  return real(gif, line, length);
}
int DGifGetExtension(GifFileType* gif, int* code, GifByteType** extension) {
  VELMORA_REAL(DGifGetExtension);
  return real(gif, code, extension);
}
int DGifGetExtensionNext(GifFileType* gif, GifByteType** extension) {
  VELMORA_REAL(DGifGetExtensionNext);
  return real(gif, extension);
}
int DGifExtensionToGCB(const size_t length, const GifByteType* extension,
                       GraphicsControlBlock* block) {
  VELMORA_REAL(DGifExtensionToGCB);
  return real(length, extension, block);
}

GifFileType* EGifOpen(void* user, OutputFunc writeFn, int* error) {
  VELMORA_REAL(EGifOpen);
  return real(user, writeFn, error);
}
int EGifCloseFile(GifFileType* gif, int* error) {
  VELMORA_REAL(EGifCloseFile);
  return real(gif, error);
}
int EGifPutScreenDesc(GifFileType* gif, const int width, const int height, const int colorRes,
                      const int background, const ColorMapObject* colorMap) {
  VELMORA_REAL(EGifPutScreenDesc);
  return real(gif, width, height, colorRes, background, colorMap);
}
int EGifPutImageDesc(GifFileType* gif, const int left, const int top, const int width,
                     const int height, const bool interlace, const ColorMapObject* colorMap) {
  VELMORA_REAL(EGifPutImageDesc);
  return real(gif, left, top, width, height, interlace, colorMap);
}
int EGifPutLine(GifFileType* gif, GifPixelType* line, int length) {
  VELMORA_REAL(EGifPutLine);
  return real(gif, line, length);
}

ColorMapObject* GifMakeMapObject(int count, const GifColorType* colors) {
  VELMORA_REAL(GifMakeMapObject);
  return real(count, colors);
}
void GifFreeMapObject(ColorMapObject* map) {
  VELMORA_REAL(GifFreeMapObject);
  real(map);
}
int GifBitSize(int n) {
  VELMORA_REAL(GifBitSize);
  return real(n);
}
int GifQuantizeBuffer(unsigned int width, unsigned int height, int* mapSize, GifByteType* red,
                      GifByteType* green, GifByteType* blue, GifByteType* out,
                      GifColorType* outMap) {
  VELMORA_REAL(GifQuantizeBuffer);
  return real(width, height, mapSize, red, green, blue, out, outMap);
}
const char* GifErrorString(int error) {
  VELMORA_REAL(GifErrorString);
  return real(error);
}

}  // extern "C"
