// Writing whole files so that a failure never leaves a truncated file behind: the bytes
// go to a temporary file in the target's folder, which replaces the target only once it
// is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Creates or replaces path with bytes. Throws std::runtime_error naming the path and
  // the reason; on failure the old file at path, if any, is unchanged.
  virtual void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) = 0;
};

// The real writer: temporary file, flush, rename over the target. A symbolic link is
// followed; a file without write permission (or marked read-only for everybody) is refused.
class AtomicFileWriter : public FileWriter {
 public:
  // Writes one chunk to the open descriptor; returns bytes written or -1 with errno set.
  // Tests replace it to make a write fail half-way.
  using ChunkWriter = std::function<long(int fd, const uint8_t* data, size_t size)>;

  AtomicFileWriter() = default;
  explicit AtomicFileWriter(ChunkWriter chunkWriter) : chunkWriter_(std::move(chunkWriter)) {}

  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) override;

 private:
  ChunkWriter chunkWriter_;
};

// The process-wide real writer.
FileWriter& DefaultFileWriter();

}  // namespace velmora
