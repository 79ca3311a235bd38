// Memory for large pixel and byte buffers. Buffers of a megabyte or more are aligned to
// 2 MiB and offered to the system as transparent huge pages: on some machines (virtual
// ones especially) every first touch of a 4 KiB page costs tens of microseconds, which for
// a page of 25 MB outweighs all the pixel work.
//
// A program that cleans page after page may let freed large buffers be kept for reuse
// (SetPageMemoryCacheLimit): the next page then gets memory that is already mapped,
// instead of fresh memory that the system must clear first. Without a limit set, nothing
// is kept and a freed buffer goes back to the system at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora {

struct PageMemoryDeleter {
  // Bytes mapped for the buffer when it came from the kept-buffer path; 0 when it came
  // from the C library's allocator.
  size_t mapped = 0;
  void operator()(uint8_t* p) const noexcept;
};

using PageMemory = std::unique_ptr<uint8_t[], PageMemoryDeleter>;

// An uninitialised buffer of `bytes` bytes (null for 0). Throws std::bad_alloc.
PageMemory AllocatePageMemory(size_t bytes);

// Has the system map the memory of [p, p + bytes) now, on the calling thread, as a first
// write would, without changing a byte of it: a thread with nothing else to do takes the
// cost of the first touches off the thread that is about to write the buffer. Does nothing
// where the system cannot (Linux before 5.14).
void MapAhead(const void* p, size_t bytes) noexcept;

// Lets freed buffers of a megabyte or more be kept for reuse, up to `bytes` in all; kept
// buffers beyond a new, lower limit are returned to the system at once. 0 keeps none.
// Only buffers allocated while a limit is set are ever kept. Thread-safe.
void SetPageMemoryCacheLimit(size_t bytes);

// At most `count` freed buffers are kept (the oldest go first); without a call, as many
// as the byte limit allows. A batch sets a few per page in progress, so that buffers of
// sizes no later page asks for do not pile up.
void SetPageMemoryCacheCount(size_t count);

// Bytes of freed buffers kept for reuse right now.
size_t PageMemoryCached();

}  // namespace velmora
