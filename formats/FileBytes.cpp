/*
 * Loads a regular file, or copies a caller's bytes, into page memory. Type and size are taken from
 * the open descriptor rather than the path, so they describe the very file that is read.
 */
#include "formats/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "formats/ImageCodecs.h"

namespace velmora {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Opened without waiting, so that a named pipe or a device given a page's name is refused
// instead of holding the job until something writes to it.
FileBytes ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw ImageError("cannot read " + path + ": " + std::strerror(errno));
  // From here the stream owns fd and closes it on every return or throw.
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
  if (!file) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    throw ImageError("cannot read " + path + ": " + std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw ImageError("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw ImageError("cannot read " + path + ": it is a folder");
  if (!S_ISREG(st.st_mode)) throw ImageError("cannot read " + path + ": not a regular file");
  FileBytes bytes;
  const size_t expected = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  // An empty file still gets one byte of memory, while its size stays 0.
  bytes.data = AllocatePageMemory(std::max<size_t>(expected, 1));
  // A file that shrank after fstat yields a smaller size without an error; bytes appended since
  // are not read.
  bytes.size = std::fread(bytes.data.get(), 1, expected, file.get());
  if (std::ferror(file.get())) {
    throw ImageError("cannot read " + path + ": " + std::strerror(errno));
  }
  return bytes;
}

FileBytes CopyBytes(const uint8_t* data, size_t size) {
  FileBytes bytes;
  bytes.data = AllocatePageMemory(std::max<size_t>(size, 1));
  // With size 0 the copy is skipped, so data may then be null.
  if (size > 0) std::memcpy(bytes.data.get(), data, size);
  bytes.size = size;
  return bytes;
}

}  // namespace velmora
