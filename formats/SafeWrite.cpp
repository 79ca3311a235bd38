#include "formats/SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// One write: the target, its folder (open), the temporary file, and the writer's hooks.
// Open, Append any number of times, Commit; a write destroyed before Commit completed
// leaves the target as it was and no temporary file behind.
class Write {
 public:
  Write(std::string path, const AtomicFileWriter::Options& options)
      : path_(std::move(path)), options_(options) {}
  Write(const Write&) = delete;
  Write& operator=(const Write&) = delete;

  ~Write() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlinkat(dirFd_, temporary_.c_str(), 0);
    if (dirFd_ >= 0) ::close(dirFd_);
  }

  void Open() {
    const std::string target = FollowLinks(path_);
    folder_ = FolderOf(target);
    name_ = target.substr(folder_.size());
    if (name_.empty()) Fail(path_, EISDIR);
    replacing_ = CheckReplaceable(path_, target, old_);

    const char* folder = folder_.empty() ? "." : folder_.c_str();
    dirFd_ = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder this process may write in but not list can still take the file; it just
    // cannot be flushed.
    if (dirFd_ < 0 && errno == EACCES) dirFd_ = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) Fail(path_, errno);
    temporary_files::RemoveStaleOnce(dirFd_, folder_);

    // On Linux the temporary file has no name until it is complete, so a process killed
    // while writing leaves nothing behind. Where the file system cannot do that, the
    // named way reports the reason if it fails too.
    if (options_.unnamedTemporary) {
      // Readable too, so that its bytes can be copied should it not get a name.
      fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
    }
    OpenNamed();
  }

  void Append(const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      const long n = options_.chunkWriter ? options_.chunkWriter(fd_, data + done, size - done)
                                          : ::write(fd_, data + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(path_, errno);
      }
      if (n == 0) Fail(path_, EIO);
      done += static_cast<size_t>(n);
    }
  }

  // Starts writing bytes [from, from + length) of the file to the disk without waiting, so
  // that a long file written piece by piece has little left to flush when it is committed.
  // Only a hint: the flush on Commit is what makes the file durable and reports errors.
  void StartWriteback(uint64_t from, uint64_t length) {
    if (fd_ >= 0) {
      (void)::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(length),
                              SYNC_FILE_RANGE_WRITE);
    }
  }

  void Commit() {
    // A replaced file keeps its permissions, but a copy must not run with its owner's
    // rights: the set-user-ID and set-group-ID bits are dropped.
    if (replacing_ && ::fchmod(fd_, old_.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID}) != 0) {
      Fail(path_, errno);
    }
    if (Flush(fd_) != 0) Fail(path_, errno);
    if (temporary_.empty()) {
      CommitUnnamed();
    } else {
      CommitNamed();
    }
    FlushFolder();
  }

 private:
  // The bytes go to a temporary file with a name, renamed over the target on Commit.
  void OpenNamed() {
    temporary_ = temporary_files::NewName();
    // Listed before it exists, so that a signal handler never misses it.
    inFlight_ = std::make_unique<temporary_files::InFlight>(dirFd_, temporary_);
    fd_ = ::openat(dirFd_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0666);
    if (fd_ < 0) {
      const int err = errno;
      temporary_.clear();  // never created
      Fail(path_, err);
    }
  }

  void CommitNamed() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(path_, errno);
    if (::renameat(dirFd_, temporary_.c_str(), dirFd_, name_.c_str()) != 0) Fail(path_, errno);
    temporary_.clear();
  }

  // Gives the unnamed file the target's name.
  void CommitUnnamed() {
    // A new file is linked under its name at once, so nothing else ever appears. A name
    // taken meanwhile, like any existing file, is replaced through a temporary name.
    if (!replacing_) {
      const int err = Link(fd_, name_);
      if (err == 0) return;
      if (err != EEXIST) return LinkFailed(err);
      struct stat now {};
      CheckReplaceable(path_, folder_ + name_, now);
    }
    const std::string temporary = temporary_files::NewName();
    temporary_files::InFlight inFlight(dirFd_, temporary);
    const int err = Link(fd_, temporary);
    if (err != 0) return LinkFailed(err);
    if (::renameat(dirFd_, temporary.c_str(), dirFd_, name_.c_str()) != 0) {
      const int renameErr = errno;
      ::unlinkat(dirFd_, temporary.c_str(), 0);
      Fail(path_, renameErr);
    }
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

  // Without /proc and the privilege, the unnamed file's bytes are copied into a named
  // temporary file, which is then renamed over the target.
  void LinkFailed(int err) {
    if (err != ENOENT && err != EPERM) Fail(path_, err);
    const int unnamed = fd_;
    fd_ = -1;
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closeUnnamed{unnamed};
    OpenNamed();
    std::vector<uint8_t> buffer(1 << 16);
    for (off_t offset = 0;;) {
      const ssize_t n = ::pread(unnamed, buffer.data(), buffer.size(), offset);
      if (n < 0) Fail(path_, errno);
      if (n == 0) break;
      Append(buffer.data(), static_cast<size_t>(n));
      offset += n;
    }
    if (replacing_ && ::fchmod(fd_, old_.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID}) != 0) {
      Fail(path_, errno);
    }
    if (Flush(fd_) != 0) Fail(path_, errno);
    CommitNamed();
  }

  int Flush(int fd) { return options_.flusher ? options_.flusher(fd) : ::fsync(fd); }

  // The rename is only on the disk once the folder is. File systems that cannot flush a
  // folder (or a folder open only as a path) keep it the way they keep everything else.
  void FlushFolder() {
    if (Flush(dirFd_) == 0) return;
    if (errno == EINVAL || errno == EBADF || errno == ENOTSUP) return;
    Fail(path_, errno);
  }

  std::string path_;
  const AtomicFileWriter::Options& options_;
  std::string folder_;
  std::string name_;
  struct stat old_ {};
  bool replacing_ = false;
  int dirFd_ = -1;
  int fd_ = -1;
  std::string temporary_;  // the named temporary file while it exists
  std::unique_ptr<temporary_files::InFlight> inFlight_;
};

// Small pieces (archive headers) are gathered so that each costs no system call of its own.
class AtomicOutputStream : public OutputStream {
 public:
  AtomicOutputStream(const std::string& path, const AtomicFileWriter::Options& options)
      : write_(path, options) {
    write_.Open();
    buffer_.reserve(kBufferSize);
  }

  void Write(const uint8_t* data, size_t size) override {
    size_ += size;
    if (buffer_.size() + size <= kBufferSize) {
      buffer_.insert(buffer_.end(), data, data + size);
      return;
    }
    Flush();
    if (size >= kBufferSize) {
      write_.Append(data, size);
      Written(size);
    } else {
      buffer_.assign(data, data + size);
    }
  }

  void Commit() override {
    Flush();
    write_.Commit();
  }

  uint64_t Size() const override { return size_; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  // Written bytes are handed to the disk in steps of this size while the stream goes on.
  static constexpr uint64_t kWritebackStep = 8 << 20;

  void Flush() {
    if (buffer_.empty()) return;
    write_.Append(buffer_.data(), buffer_.size());
    Written(buffer_.size());
    buffer_.clear();
  }

  // After bytes reached the file: starts the disk on the last step's worth.
  void Written(size_t bytes) {
    inFile_ += bytes;
    if (inFile_ - handedToDisk_ < kWritebackStep) return;
    write_.StartWriteback(handedToDisk_, inFile_ - handedToDisk_);
    handedToDisk_ = inFile_;
  }

  ::velmora::Write write_;
  std::vector<uint8_t> buffer_;
  uint64_t size_ = 0;
  uint64_t inFile_ = 0;        // bytes written to the file
  uint64_t handedToDisk_ = 0;  // of those, the bytes whose writeback was started
};

// Gathers the pieces for a writer that only writes whole files.
class GatheringOutputStream : public OutputStream {
 public:
  GatheringOutputStream(FileWriter& writer, std::string path)
      : writer_(writer), path_(std::move(path)) {}

  void Write(const uint8_t* data, size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
  }
  void Commit() override { writer_.WriteFile(path_, bytes_); }
  uint64_t Size() const override { return bytes_.size(); }

 private:
  FileWriter& writer_;
  std::string path_;
  std::vector<uint8_t> bytes_;
};

class TellingOutputStream : public OutputStream {
 public:
  TellingOutputStream(std::unique_ptr<OutputStream> inner,
                      std::function<void(uint64_t size)> committed)
      : inner_(std::move(inner)), committed_(std::move(committed)) {}

  void Write(const uint8_t* data, size_t size) override { inner_->Write(data, size); }
  void Commit() override {
    inner_->Commit();
    committed_(inner_->Size());
  }
  uint64_t Size() const override { return inner_->Size(); }

 private:
  std::unique_ptr<OutputStream> inner_;
  std::function<void(uint64_t size)> committed_;
};

}  // namespace

std::unique_ptr<OutputStream> TellingCommits(std::unique_ptr<OutputStream> inner,
                                             std::function<void(uint64_t size)> committed) {
  return std::make_unique<TellingOutputStream>(std::move(inner), std::move(committed));
}

std::unique_ptr<OutputStream> FileWriter::OpenStream(const std::string& path) {
  return std::make_unique<GatheringOutputStream>(*this, path);
}

void AtomicFileWriter::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  Write write(path, options_);
  write.Open();
  write.Append(bytes.data(), bytes.size());
  write.Commit();
}

std::unique_ptr<OutputStream> AtomicFileWriter::OpenStream(const std::string& path) {
  return std::make_unique<AtomicOutputStream>(path, options_);
}

FileWriter& DefaultFileWriter() {
  static AtomicFileWriter writer;
  return writer;
}

}  // namespace velmora
