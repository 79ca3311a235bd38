/*
 * Reads the whole list into memory before splitting it, so an error partway through gives an
 * exception and not a shortened list.
 */
#include "cli/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::cli {

std::vector<std::string> ReadFileList(const std::string& file, bool nulSeparated) {
  const bool standardInput = file == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string name = standardInput ? "standard input" : file;
  if (fd < 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // close may change errno, so the reason is kept before the descriptor is closed.
      const int err = errno;
      if (!standardInput) ::close(fd);
      throw std::runtime_error("cannot read " + name + ": " + std::strerror(err));
    }
  }
  if (!standardInput) ::close(fd);

  const char separator = nulSeparated ? '\0' : '\n';
  std::vector<std::string> paths;
  size_t start = 0;
  // "a\n\nb" gives a and b: the empty entry has end equal to start, and the last one, without a
  // separator, ends at the text's end.
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

}  // namespace velmora::cli
