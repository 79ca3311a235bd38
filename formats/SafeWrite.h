// Writing whole files so that a failure never leaves a truncated file behind: the bytes
// go to a temporary file in the target's folder, which replaces the target only once it
// is complete and on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// A file written piece by piece, for outputs too large to assemble in memory first. Its
// content replaces the target only when Commit succeeds; an output destroyed before that
// leaves the target as it was and nothing else behind.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Throw std::runtime_error naming the path and the reason.
  virtual void Write(const uint8_t* data, size_t size) = 0;
  virtual void Commit() = 0;
  // Bytes written so far.
  virtual uint64_t Size() const = 0;
};

// A stream that passes every call on to inner and, once inner has committed, tells committed
// the size of the file: for writers that keep count of what they have written.
std::unique_ptr<OutputStream> TellingCommits(std::unique_ptr<OutputStream> inner,
                                             std::function<void(uint64_t size)> committed);

class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Creates or replaces path with bytes. Throws std::runtime_error naming the path and
  // the reason; on failure the old file at path, if any, is unchanged.
  virtual void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) = 0;
  // Starts writing path piece by piece. This default gathers the pieces in memory and hands
  // them to WriteFile on Commit, so that a writer that only knows whole files (a test's)
  // serves streams too.
  virtual std::unique_ptr<OutputStream> OpenStream(const std::string& path);
};

// The real writer. The bytes go to a temporary file beside the target, which is flushed,
// renamed over the target, and then the folder is flushed, so that a write reported done
// survives a power loss. On Linux the temporary file has no name until it is complete
// (O_TMPFILE), so a process killed while writing leaves nothing behind; on file systems
// without that, the temporary file is named after its owner process (see
// RemoveStaleTemporaries).
//
// A symbolic link is followed: the link stays, the file it leads to gets the bytes. Refused,
// naming the reason: a target that is not a regular file (a FIFO, a device, a socket, a
// folder, also at the end of a link), a file without write permission or marked read-only
// for everybody. A replaced file keeps its permission bits, except set-user-ID and
// set-group-ID.
class AtomicFileWriter : public FileWriter {
 public:
  // Writes one chunk to the open descriptor; returns bytes written or -1 with errno set.
  // Tests replace it to make a write fail half-way.
  using ChunkWriter = std::function<long(int fd, const uint8_t* data, size_t size)>;
  // Flushes an open descriptor to the disk like fsync; returns 0, or -1 with errno set. It
  // is called for the temporary file before it is renamed over the target, and for the
  // folder after that. Tests replace it to watch the order or to make a flush fail.
  using Flusher = std::function<int(int fd)>;

  struct Options {
    ChunkWriter chunkWriter;       // empty: write(2)
    Flusher flusher;               // empty: fsync(2)
    bool unnamedTemporary = true;  // false: always a named temporary file
  };

  AtomicFileWriter() = default;
  explicit AtomicFileWriter(ChunkWriter chunkWriter) {
    options_.chunkWriter = std::move(chunkWriter);
  }
  explicit AtomicFileWriter(Options options) : options_(std::move(options)) {}

  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) override;
  // The pieces go straight to the temporary file (through a small buffer).
  std::unique_ptr<OutputStream> OpenStream(const std::string& path) override;

 private:
  Options options_;
};

// The process-wide real writer.
FileWriter& DefaultFileWriter();

// Named temporary files are called ".velmora-<machine>-<pid>-<start>-<n>.tmp": the machine
// (host name and process namespace), the owner's process id and start time, and a counter.
// Removes those in folder whose owner, on this machine, is no longer running (a process
// killed while writing, or one from before a restart); files of other machines and of live
// processes stay. Returns how many were removed; a folder that cannot be read gives 0.
// The writer does this itself the first time a process writes into a folder; a batch tool
// may call it at start for its output folders.
size_t RemoveStaleTemporaries(const std::string& folder);

// Removes the named temporary files that writes of this process have open right now.
// Async-signal-safe: meant for a signal handler that ends the process at once.
void RemoveTemporariesInFlight() noexcept;

}  // namespace velmora
