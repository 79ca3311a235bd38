// The whole content of a page file in memory, read once; decoders work over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/PageMemory.h"

namespace velmora {

struct FileBytes {
  PageMemory data;
  size_t size = 0;

  const uint8_t* begin() const { return data.get(); }
};

// Reads the regular file at path. Named pipes, devices and folders are refused at once
// rather than waited on. Throws ImageError("cannot read <path>: <reason>").
FileBytes ReadWholeFile(const std::string& path);

// A copy of size bytes, for callers that hold a page in memory of their own (an archive
// member, a test).
FileBytes CopyBytes(const uint8_t* data, size_t size);

}  // namespace velmora
