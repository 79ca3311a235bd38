// Memory for large pixel and byte buffers. Buffers of a megabyte or more are aligned to
// 2 MiB and offered to the system as transparent huge pages: on some machines (virtual
// ones especially) every first touch of a 4 KiB page costs tens of microseconds, which for
// a page of 25 MB outweighs all the pixel work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora {

struct PageMemoryDeleter {
  void operator()(uint8_t* p) const noexcept;
};

using PageMemory = std::unique_ptr<uint8_t[], PageMemoryDeleter>;

// An uninitialised buffer of `bytes` bytes (null for 0). Throws std::bad_alloc.
PageMemory AllocatePageMemory(size_t bytes);

}  // namespace velmora
