/*
 * Runs libtiff on memory by giving it callbacks in place of file calls. Both open functions pass
 * the address of the caller's TiffStream as the client handle and as the error handler's user
 * data, so the callbacks share its position, size and first error. The stream, and the buffer it
 * points at, must stay in place until the TiffHandle is closed, because closing a writer still
 * writes through them.
 */
#include "formats/TiffIo.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace velmora {

namespace {

TiffStream& StreamOf(thandle_t handle) { return *static_cast<TiffStream*>(handle); }

tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
  TiffStream& s = StreamOf(handle);
  if (size <= 0 || s.pos >= s.size) return 0;
  // A read across the end is cut short: with 10 bytes left, a request for 16 returns 10 and the
  // next one 0.
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), s.size - s.pos);
  // A writer reads back its own buffer; data() is asked each time because a resize can move it.
  const uint8_t* data = s.out != nullptr ? s.out->data() : s.data;
  std::memcpy(buffer, data + s.pos, n);
  s.pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t Write(thandle_t handle, void* buffer, tmsize_t size) {
  TiffStream& s = StreamOf(handle);
  if (s.out == nullptr || size < 0) return -1;
  const uint64_t n = static_cast<uint64_t>(size);
  try {
    // A write inside the buffer overwrites in place; one past the end grows it, with zeros in any
    // gap left by Seek.
    if (s.out->size() < s.pos + n) s.out->resize(s.pos + n);
  } catch (const std::bad_alloc&) {
    // The exception must not travel through libtiff's C code, so it becomes a flag and a failed
    // write.
    s.failed = true;
    return -1;
  }
  std::memcpy(s.out->data() + s.pos, buffer, n);
  s.pos += n;
  s.size = s.out->size();
  return size;
}

tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  TiffStream& s = StreamOf(handle);
  // SEEK_SET leaves the base at 0. An offset of -8 arrives as 2^64 - 8, and the unsigned sum
  // wraps, so 100 becomes 92.
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s.pos;
  if (whence == SEEK_END) base = s.size;
  // libtiff passes negative offsets as their two's complement.
  s.pos = base + offset;
  return s.pos;
}

int Close(thandle_t) { return 0; }

toff_t Size(thandle_t handle) { return StreamOf(handle).size; }

// The data is already in memory: libtiff reads strips straight from it.
int Map(thandle_t handle, void** base, toff_t* size) {
  // Only the reader installs this; a writer's buffer moves as it grows, so libtiff must not hold a
  // pointer into it.
  TiffStream& s = StreamOf(handle);
  *base = const_cast<uint8_t*>(s.data);
  *size = s.size;
  return 1;
}

void Unmap(thandle_t, void*, toff_t) {}

int KeepError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* s = static_cast<TiffStream*>(user);
  // Later messages are often consequences of the first, so they are dropped. Text beyond 255
  // characters is cut.
  if (s->error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    s->error = text;
    (void)module;
  }
  return 1;  // handled: nothing is printed
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// A maxAlloc of 0 sets no limit. The result may be freed once the open call returns, as libtiff
// copies what it needs.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> Options(TiffStream& stream, uint64_t maxAlloc) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> opts(TIFFOpenOptionsAlloc());
  if (!opts) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), KeepError, &stream);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), IgnoreWarning, &stream);
  if (maxAlloc > 0)
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(maxAlloc));
  return opts;
}

}  // namespace

TiffHandle& TiffHandle::operator=(TiffHandle&& other) noexcept {
  if (this != &other) {
    Close();
    tif_ = other.tif_;
    other.tif_ = nullptr;
  }
  return *this;
}

void TiffHandle::Close() {
  if (tif_ != nullptr) TIFFClose(tif_);
  // Clearing the pointer makes a second call, such as the destructor's, do nothing.
  tif_ = nullptr;
}

TiffHandle OpenTiffReader(TiffStream& stream, const char* mode, uint64_t maxAlloc) {
  auto opts = Options(stream, maxAlloc);
  return TiffHandle(TIFFClientOpenExt("memory", mode, &stream, Read, NoWrite, Seek, Close, Size,
                                      Map, Unmap, opts.get()));
}

TiffHandle OpenTiffWriter(TiffStream& stream, const char* mode) {
  auto opts = Options(stream, 0);
  return TiffHandle(TIFFClientOpenExt("memory", mode, &stream, Read, Write, Seek, Close, Size,
                                      nullptr, nullptr, opts.get()));
}

}  // namespace velmora
