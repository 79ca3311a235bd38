#include "jobs/SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "util/DString.h"

namespace velmora {

namespace {

std::string FolderOf(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (IsPathDelimiter(path[i])) return path.substr(0, i + 1);
  }
  return std::string();
}

[[noreturn]] void Fail(const std::string& path, int err) {
  throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
}

}  // namespace

void AtomicFileWriter::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary file lives beside the target so that the rename stays on one file
  // system; its name starts with "." and ends in ".tmp" so that no job picks it up.
  std::string tmpl = FolderOf(path) + "." + ExtractFileName(path) + ".XXXXXX.tmp";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) Fail(path, errno);
  const std::string tmpPath(name.data());

  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmpPath.c_str());
    Fail(path, err);
  };

  // Let the new file take the usual permissions rather than mkstemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);

  size_t done = 0;
  while (done < bytes.size()) {
    const long n = chunkWriter_ ? chunkWriter_(fd, bytes.data() + done, bytes.size() - done)
                                : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    if (n == 0) abandon(EIO);
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) abandon(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmpPath.c_str());
    Fail(path, err);
  }
  if (std::rename(tmpPath.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpPath.c_str());
    Fail(path, err);
  }
}

FileWriter& DefaultFileWriter() {
  static AtomicFileWriter writer;
  return writer;
}

}  // namespace velmora
