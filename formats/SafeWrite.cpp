#include "formats/SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "formats/TemporaryFiles.h"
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

[[noreturn]] void FailNotRegular(const std::string& path, const std::string& target, mode_t mode) {
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "something else";
  const std::string what =
      target == path ? std::string("it is ") + kind : "it leads to " + target + ", " + kind;
  throw std::runtime_error("cannot write " + path + ": " + what + ", not a regular file");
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

// What stands at the target now. Only a regular file may be replaced, and only one that
// may be written: neither one this process has no write permission for, nor one marked
// read-only for everybody (which would stop even the superuser's programs that respect
// the mark). Returns whether a file is there.
bool CheckReplaceable(const std::string& path, const std::string& target, struct stat& old) {
  if (::stat(target.c_str(), &old) != 0) return false;
  if (S_ISDIR(old.st_mode)) Fail(path, EISDIR);
  if (!S_ISREG(old.st_mode)) FailNotRegular(path, target, old.st_mode);
  if (::access(target.c_str(), W_OK) != 0) Fail(path, errno);
  if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) Fail(path, EACCES);
  return true;
}

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; returns 0 or the error.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// One write: the target, its folder (open), and the writer's hooks.
class Write {
 public:
  Write(const std::string& path, const std::vector<uint8_t>& bytes,
        const AtomicFileWriter::Options& options)
      : path_(path), bytes_(bytes), options_(options) {}

  void Run() {
    const std::string target = FollowLinks(path_);
    folder_ = FolderOf(target);
    name_ = target.substr(folder_.size());
    if (name_.empty()) Fail(path_, EISDIR);
    replacing_ = CheckReplaceable(path_, target, old_);

    const char* folder = folder_.empty() ? "." : folder_.c_str();
    int dirFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder this process may write in but not list can still take the file; it just
    // cannot be flushed.
    if (dirFd < 0 && errno == EACCES) dirFd = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) Fail(path_, errno);
    Descriptor dir(dirFd);
    dirFd_ = dirFd;
    temporary_files::RemoveStaleOnce(dirFd_, folder_);

    if (!(options_.unnamedTemporary && WriteUnnamed())) WriteNamed();
    FlushFolder();
  }

 private:
  // Writes the bytes into a temporary file that has no name, then gives it the target's
  // name. Returns false, having changed nothing, where the file system cannot do that.
  bool WriteUnnamed() {
    const int fd = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // The named way reports the reason if it fails too.
    if (fd < 0) return false;
    Descriptor file(fd);
    FillAndFlush(fd);

    // A new file is linked under its name at once, so nothing else ever appears. A name
    // taken meanwhile, like any existing file, is replaced through a temporary name.
    if (!replacing_) {
      const int err = Link(fd, name_);
      if (err == 0) return true;
      if (err != EEXIST) return LinkFailed(err);
      struct stat now {};
      CheckReplaceable(path_, folder_ + name_, now);
    }
    const std::string temporary = temporary_files::NewName();
    temporary_files::InFlight inFlight(dirFd_, temporary);
    const int err = Link(fd, temporary);
    if (err != 0) return LinkFailed(err);
    if (::renameat(dirFd_, temporary.c_str(), dirFd_, name_.c_str()) != 0) {
      const int renameErr = errno;
      ::unlinkat(dirFd_, temporary.c_str(), 0);
      Fail(path_, renameErr);
    }
    return true;
  }

  // Gives the unnamed file open as fd the name; returns 0 or the error.
  int Link(int fd, const std::string& name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, dirFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    // Without /proc: the direct way, which needs a privilege.
    if (::linkat(fd, "", dirFd_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
  }

  // Without /proc and the privilege, the bytes are written again the named way.
  bool LinkFailed(int err) {
    if (err == ENOENT || err == EPERM) return false;
    Fail(path_, err);
  }

  // Writes the bytes into a temporary file with a name, then renames it over the target.
  void WriteNamed() {
    const std::string temporary = temporary_files::NewName();
    // Listed before it exists, so that a signal handler never misses it.
    temporary_files::InFlight inFlight(dirFd_, temporary);
    const int fd = ::openat(dirFd_, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) Fail(path_, errno);
    Descriptor file(fd);
    // Whatever goes wrong from here on, the temporary file goes.
    struct Remover {
      int dirFd;
      const std::string& name;
      bool keep = false;
      ~Remover() {
        if (!keep) ::unlinkat(dirFd, name.c_str(), 0);
      }
    } remover{dirFd_, temporary};

    FillAndFlush(fd);
    if (const int err = file.Close(); err != 0) Fail(path_, err);
    if (::renameat(dirFd_, temporary.c_str(), dirFd_, name_.c_str()) != 0) Fail(path_, errno);
    remover.keep = true;
  }

  // The bytes, the replaced file's permissions, and the flush before any rename.
  void FillAndFlush(int fd) {
    size_t done = 0;
    while (done < bytes_.size()) {
      const uint8_t* data = bytes_.data() + done;
      const size_t size = bytes_.size() - done;
      const long n =
          options_.chunkWriter ? options_.chunkWriter(fd, data, size) : ::write(fd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(path_, errno);
      }
      if (n == 0) Fail(path_, EIO);
      done += static_cast<size_t>(n);
    }
    // A replaced file keeps its permissions, but a copy must not run with its owner's
    // rights: the set-user-ID and set-group-ID bits are dropped.
    if (replacing_ && ::fchmod(fd, old_.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID}) != 0) {
      Fail(path_, errno);
    }
    if (Flush(fd) != 0) Fail(path_, errno);
  }

  int Flush(int fd) { return options_.flusher ? options_.flusher(fd) : ::fsync(fd); }

  // The rename is only on the disk once the folder is. File systems that cannot flush a
  // folder (or a folder open only as a path) keep it the way they keep everything else.
  void FlushFolder() {
    if (Flush(dirFd_) == 0) return;
    if (errno == EINVAL || errno == EBADF || errno == ENOTSUP) return;
    Fail(path_, errno);
  }

  const std::string& path_;
  const std::vector<uint8_t>& bytes_;
  const AtomicFileWriter::Options& options_;
  std::string folder_;
  std::string name_;
  struct stat old_ {};
  bool replacing_ = false;
  int dirFd_ = -1;
};

}  // namespace

void AtomicFileWriter::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  Write(path, bytes, options_).Run();
}

FileWriter& DefaultFileWriter() {
  static AtomicFileWriter writer;
  return writer;
}

}  // namespace velmora
