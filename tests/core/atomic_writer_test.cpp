// The atomic writer at the level of system calls: what it refuses to replace, the order in
// which it flushes, the permissions it copies, and what it leaves behind when a write
// fails, throws, or its process is killed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/SafeWrite.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<uint8_t> kNew = {'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'};

// Whether files can be made here without a name (O_TMPFILE); where they cannot, the
// writer always takes the named way and the tests of the unnamed way have nothing to see.
bool HasUnnamedFiles(const ScratchFolder& dir) {
  const int fd = ::open(dir.str().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Both ways of writing: the unnamed temporary file, and the named one that file systems
// without O_TMPFILE get.
struct Way {
  const char* name;
  bool unnamed;
};
constexpr Way kWays[] = {{"unnamed temporary", true}, {"named temporary", false}};

AtomicFileWriter WriterFor(const Way& way, AtomicFileWriter::ChunkWriter chunkWriter = nullptr,
                           AtomicFileWriter::Flusher flusher = nullptr) {
  return AtomicFileWriter(AtomicFileWriter::Options{
      .chunkWriter = std::move(chunkWriter),
      .flusher = std::move(flusher),
      .unnamedTemporary = way.unnamed,
  });
}

std::string ErrorOf(FileWriter& writer, const std::string& path,
                    const std::vector<uint8_t>& bytes) {
  try {
    writer.WriteFile(path, bytes);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

std::vector<std::string> TemporariesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename();
    if (name.starts_with(".velmora-")) names.push_back(name);
  }
  return names;
}

TEST(AtomicFileWriter, RefusesWhatIsNotARegularFileNamingItAndLeavesItAlone) {
  ScratchFolder out, elsewhere;
  ASSERT_EQ(::mkfifo((elsewhere.str() + "pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((out.str() + "fifo.bmp").c_str(), 0644), 0);
  fs::create_symlink("../" + elsewhere.path().filename().string() + "/pipe",
                     out.path() / "page.bmp");
  // A device: as root one of our own, so that a writer that went wrong could replace only
  // that one and never the system's /dev/null; others cannot replace /dev/null anyway.
  const std::string device = ::geteuid() == 0 ? elsewhere.str() + "null" : "/dev/null";
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  fs::create_symlink(device, out.path() / "null.bmp");
  fs::create_directory(elsewhere.path() / "folder");
  fs::create_symlink(elsewhere.path() / "folder", out.path() / "folder.bmp");
  // A socket, bound and closed: its name stays.
  const std::string socketPath = out.str() + "socket.bmp";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(s);

  const struct {
    const char* name;
    std::string reason;
    const char* kept;  // what must still be there
  } cases[] = {
      {"fifo.bmp", "it is a FIFO, not a regular file", "fifo.bmp"},
      {"page.bmp",
       "it leads to " + out.str() + "../" + elsewhere.path().filename().string() +
           "/pipe, a FIFO, not a regular file",
       "page.bmp"},
      {"null.bmp", "it leads to " + device + ", a character device, not a regular file",
       device.c_str()},
      {"socket.bmp", "it is a socket, not a regular file", "socket.bmp"},
      {"folder.bmp", std::strerror(EISDIR), "folder.bmp"},
  };
  const std::vector<std::string> outBefore = out.Entries();
  const std::vector<std::string> elsewhereBefore = elsewhere.Entries();
  for (const Way& way : kWays) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.name);
      AtomicFileWriter writer = WriterFor(way);
      const std::string path = out.str() + c.name;
      const mode_t before = ModeOf(c.kept[0] == '/' ? c.kept : out.str() + c.kept);
      EXPECT_EQ(ErrorOf(writer, path, kNew), "cannot write " + path + ": " + c.reason);
      EXPECT_EQ(ModeOf(c.kept[0] == '/' ? c.kept : out.str() + c.kept), before);
    }
  }
  EXPECT_EQ(out.Entries(), outBefore);
  EXPECT_EQ(elsewhere.Entries(), elsewhereBefore);  // nothing was made beside the device
  EXPECT_TRUE(S_ISFIFO(ModeOf(elsewhere.str() + "pipe")));
  EXPECT_TRUE(S_ISCHR(ModeOf(device)));
  EXPECT_TRUE(fs::is_empty(elsewhere.path() / "folder"));
}

TEST(AtomicFileWriter, AReplacedFileKeepsItsPermissionsButNotItsSetIdBits) {
  const struct {
    mode_t before, after;
  } cases[] = {
      {0644, 0644},  {0600, 0600},  {0664, 0664},  {0640, 0640},
      {04755, 0755}, {02775, 0775}, {06750, 0750},
  };
  const mode_t savedMask = ::umask(022);
  for (const Way& way : kWays) {
    ScratchFolder dir;
    AtomicFileWriter writer = WriterFor(way);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", mode " + std::to_string(c.before));
      const std::string path = dir.str() + "page.bmp";
      testing::WriteBytes(path, kOld);
      ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
      writer.WriteFile(path, kNew);
      EXPECT_EQ(ModeOf(path) & 07777, c.after);
      EXPECT_EQ(testing::ReadBytes(path), kNew);
    }
    // A new file gets what the umask leaves of 0666.
    writer.WriteFile(dir.str() + "new.bmp", kNew);
    EXPECT_EQ(ModeOf(dir.str() + "new.bmp") & 07777, 0644u);
  }
  ::umask(savedMask);
}

// The file's bytes are on the disk before its name replaces the old file, and the folder
// (holding the new name) is flushed after that: a flusher that looks at the target each
// time it is called sees the old bytes while the file is flushed and the new ones when the
// folder is.
TEST(AtomicFileWriter, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
  for (const Way& way : kWays) {
    for (bool replacing : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (replacing ? ", replacing" : ", new file"));
      ScratchFolder dir;
      const std::string path = dir.str() + "page.bmp";
      if (replacing) testing::WriteBytes(path, kOld);
      std::vector<std::string> seen;
      AtomicFileWriter writer = WriterFor(way, nullptr, [&](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        const std::string what = S_ISDIR(st.st_mode)   ? "folder"
                                 : S_ISREG(st.st_mode) ? "file"
                                                       : "?";
        const std::vector<uint8_t> now = testing::ReadBytes(path);
        seen.push_back(what + " flushed, target " +
                       (fs::exists(path) ? std::string(now.begin(), now.end()) : "missing"));
        return ::fsync(fd);
      });
      writer.WriteFile(path, kNew);
      const std::string before = replacing ? "old" : "missing";
      EXPECT_EQ(seen, (std::vector<std::string>{"file flushed, target " + before,
                                                "folder flushed, target new bytes"}));
    }
  }
}

// A flush that fails means the bytes may not be on the disk: the old file stays.
TEST(AtomicFileWriter, AFailedFlushReplacesNothing) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    ScratchFolder dir;
    const std::string path = dir.str() + "page.bmp";
    testing::WriteBytes(path, kOld);
    AtomicFileWriter writer = WriterFor(way, nullptr, [](int) {
      errno = EIO;
      return -1;
    });
    EXPECT_EQ(ErrorOf(writer, path, kNew), "cannot write " + path + ": " + std::strerror(EIO));
    EXPECT_EQ(testing::ReadBytes(path), kOld);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"page.bmp"});
  }
}

TEST(AtomicFileWriter, AChunkWriterThatThrowsLeavesNoDescriptorAndNoFile) {
  for (const Way& way : kWays) {
    for (bool replacing : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (replacing ? ", replacing" : ", new file"));
      ScratchFolder dir;
      const std::string path = dir.str() + "page.bmp";
      if (replacing) testing::WriteBytes(path, kOld);
      const std::vector<std::string> before = dir.Entries();
      AtomicFileWriter writer = WriterFor(way, [](int fd, const uint8_t* data, size_t) -> long {
        if (::write(fd, data, 2) != 2) return -1;
        throw std::logic_error("chunk writer gave up");
      });
      const size_t descriptors = OpenDescriptors();
      EXPECT_THROW(writer.WriteFile(path, kNew), std::logic_error);
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_EQ(dir.Entries(), before);
      if (replacing) {
        EXPECT_EQ(testing::ReadBytes(path), kOld);
      }
    }
  }
}

// A signal handler that ends the process at once removes the named temporary files of
// the writes under way; the write itself then fails instead of renaming nothing.
TEST(AtomicFileWriter, TemporariesInFlightCanBeRemovedFromASignalHandler) {
  ScratchFolder dir;
  const std::string path = dir.str() + "page.bmp";
  testing::WriteBytes(path, kOld);
  size_t seenDuringWrite = 0;
  AtomicFileWriter writer =
      WriterFor(kWays[1], [&](int fd, const uint8_t* data, size_t size) -> long {
        seenDuringWrite = TemporariesIn(dir.str()).size();
        RemoveTemporariesInFlight();
        return ::write(fd, data, size);
      });
  EXPECT_EQ(ErrorOf(writer, path, kNew), "cannot write " + path + ": " + std::strerror(ENOENT));
  EXPECT_EQ(seenDuringWrite, 1u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"page.bmp"});
  EXPECT_EQ(testing::ReadBytes(path), kOld);
}

// A child process that writes path through the writer and stops in the middle of the
// bytes, until it is killed.
class WriterStoppedMidWrite {
 public:
  WriterStoppedMidWrite(const Way& way, const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(fds[0]);
      const int ready = fds[1];
      AtomicFileWriter writer =
          WriterFor(way, [ready](int fd, const uint8_t* data, size_t) -> long {
            if (::write(fd, data, 3) != 3) ::_exit(2);
            if (::write(ready, "x", 1) != 1) ::_exit(3);
            for (;;) ::pause();
          });
      try {
        writer.WriteFile(path, kNew);
      } catch (...) {
      }
      ::_exit(1);
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    // Generous: the child only has to start; the wait ends as soon as it is ready.
    ready_ = ::poll(&p, 1, 60'000) == 1 && ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
  }
  ~WriterStoppedMidWrite() { Kill(); }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // Kills the child with SIGKILL and waits until it is gone.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(AtomicFileWriter, AProcessKilledWhileWritingLeavesNoTemporaryFile) {
  for (bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "replacing" : "new file");
    ScratchFolder dir;
    if (!HasUnnamedFiles(dir)) GTEST_SKIP() << "no O_TMPFILE on " << dir.str();
    const std::string path = dir.str() + "page.bmp";
    if (replacing) testing::WriteBytes(path, kOld);
    const std::vector<std::string> before = dir.Entries();
    WriterStoppedMidWrite child(kWays[0], path);
    ASSERT_TRUE(child.ready());
    EXPECT_EQ(dir.Entries(), before);  // the bytes so far have no name
    child.Kill();
    EXPECT_EQ(dir.Entries(), before);
    if (replacing) {
      EXPECT_EQ(testing::ReadBytes(path), kOld);
    }
  }
}

// Without O_TMPFILE a killed writer leaves its named temporary file; the next write into
// the folder, or an explicit call, removes it once its owner is gone, and only then.
TEST(AtomicFileWriter, NamedTemporariesOfEndedProcessesAreRemovedLaterAndOnlyThose) {
  ScratchFolder dir;
  const std::string path = dir.str() + "page.bmp";
  testing::WriteBytes(path, kOld);
  WriterStoppedMidWrite child(kWays[1], path);
  ASSERT_TRUE(child.ready());
  const std::vector<std::string> left = TemporariesIn(dir.str());
  ASSERT_EQ(left.size(), 1u);
  const std::string stale = left[0];
  // .velmora-<machine>-<pid>-<start>-<n>.tmp
  const std::string pidText = "-" + std::to_string(child.pid()) + "-";
  const size_t pidAt = stale.find(pidText);
  ASSERT_NE(pidAt, std::string::npos) << stale;
  EXPECT_EQ(RemoveStaleTemporaries(dir.str()), 0u);  // its owner still runs
  EXPECT_EQ(TemporariesIn(dir.str()), left);
  child.Kill();

  // Names like it: the same process id in use by a process that started at another time
  // (stale), another machine's (kept), and names outside the pattern (kept).
  const size_t startAt = pidAt + pidText.size();
  const size_t startEnd = stale.find('-', startAt);
  const uint64_t start = std::stoull(stale.substr(startAt, startEnd - startAt));
  auto ownedBy = [&](pid_t pid, uint64_t startTime) {
    return stale.substr(0, pidAt) + "-" + std::to_string(pid) + "-" + std::to_string(startTime) +
           stale.substr(startEnd);
  };
  const std::string reused = ownedBy(::getpid(), start + 1);
  std::string otherMachine = stale;
  otherMachine[9] = otherMachine[9] == '0' ? '1' : '0';
  const std::vector<std::string> kept = {otherMachine, ".velmora-0123abcd.tmp", stale + ".tmp",
                                         "x" + stale};
  testing::WriteBytes(dir.path() / reused, kOld);
  for (const std::string& name : kept) testing::WriteBytes(dir.path() / name, kOld);
  const std::string folder = ownedBy(::getpid(), start + 2);  // a folder is never removed
  fs::create_directory(dir.path() / folder);

  EXPECT_EQ(RemoveStaleTemporaries(dir.str()), 2u);
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir.path() / folder));
  EXPECT_FALSE(fs::exists(dir.path() / stale));
  EXPECT_FALSE(fs::exists(dir.path() / reused));
  EXPECT_EQ(testing::ReadBytes(path), kOld);

  // A later write into a folder with a stale temporary file removes it by itself.
  ScratchFolder other;
  WriterStoppedMidWrite second(kWays[1], other.str() + "page.bmp");
  ASSERT_TRUE(second.ready());
  second.Kill();
  ASSERT_EQ(TemporariesIn(other.str()).size(), 1u);
  DefaultFileWriter().WriteFile(other.str() + "next.bmp", kNew);
  EXPECT_EQ(other.Entries(), std::vector<std::string>{"next.bmp"});
}

}  // namespace
}  // namespace velmora
