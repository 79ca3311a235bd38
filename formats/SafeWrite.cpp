#include "formats/SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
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

// Opens a new temporary file beside path, named ".velmora-NNNNNNNN.tmp": short, so that a
// target name near the file system's limit still has room, and hidden, with an extension no
// job picks up. The kernel applies the process's umask to its mode.
int OpenTemporary(const std::string& path, std::string& tmpPath) {
  static std::atomic<uint32_t> sequence{0};
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%08x", entropy() ^ sequence++);
    tmpPath = FolderOf(path) + ".velmora-" + suffix + ".tmp";
    const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The file a name stands for: a symbolic link is followed, as opening the name for writing
// would, so that the link stays and the file it points to gets the bytes. A link to a file
// that does not exist yet stands for that file.
std::string FollowLinks(const std::string& path) {
  std::string name = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    if (n < 0) Fail(path, errno);
    if (static_cast<size_t>(n) >= target.size()) Fail(path, ENAMETOOLONG);
    target.resize(static_cast<size_t>(n));
    name = !target.empty() && IsPathDelimiter(target[0]) ? target : FolderOf(name) + target;
  }
  Fail(path, ELOOP);
}

}  // namespace

void AtomicFileWriter::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string target = FollowLinks(path);
  // A file that may not be written is not replaced either: neither one this process has no
  // write permission for, nor one marked read-only for everybody (which would stop even
  // the superuser's programs that respect the mark).
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (replacing) {
    if (::access(target.c_str(), W_OK) != 0) Fail(path, errno);
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) Fail(path, EACCES);
  }

  std::string tmpPath;
  const int fd = OpenTemporary(target, tmpPath);
  if (fd < 0) Fail(path, errno);

  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmpPath.c_str());
    Fail(path, err);
  };

  // A file that is replaced keeps its permissions.
  if (replacing) ::fchmod(fd, old.st_mode & 07777);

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
  if (std::rename(tmpPath.c_str(), target.c_str()) != 0) {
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
