// libtiff over memory: a handle reading bytes held in memory or writing into a growing
// buffer, with the library's messages kept per handle (never printed, safe on several
// threads at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

namespace velmora {

// The bytes a handle reads, or the buffer it writes, and the first error it reported.
struct TiffStream {
  const uint8_t* data = nullptr;        // reading
  std::vector<uint8_t>* out = nullptr;  // writing
  uint64_t size = 0;
  uint64_t pos = 0;
  bool failed = false;  // a write ran out of memory
  std::string error;    // libtiff's first error message since ClearError
  void ClearError() { error.clear(); }
};

// Closes the handle when it goes.
class TiffHandle {
 public:
  TiffHandle() = default;
  explicit TiffHandle(TIFF* tif) : tif_(tif) {}
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;
  TiffHandle(TiffHandle&& other) noexcept : tif_(other.tif_) { other.tif_ = nullptr; }
  TiffHandle& operator=(TiffHandle&& other) noexcept;
  ~TiffHandle() { Close(); }

  TIFF* get() const { return tif_; }
  explicit operator bool() const { return tif_ != nullptr; }
  // Closes now; for a writer this writes the last directory.
  void Close();

 private:
  TIFF* tif_ = nullptr;
};

// A handle reading stream's data (mode "r" or "rh"...). Null when libtiff refuses the
// header; stream.error then says why. libtiff allocates at most maxAlloc bytes at once.
TiffHandle OpenTiffReader(TiffStream& stream, const char* mode, uint64_t maxAlloc);

// A handle writing into *stream.out.
TiffHandle OpenTiffWriter(TiffStream& stream, const char* mode);

}  // namespace velmora
