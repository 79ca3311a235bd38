// Output to a descriptor, one whole line at a time as the batch goes, never buffered, so
// that a log sent to a file or a pipe is complete up to the last finished page even when
// the process is killed. A reader that goes away (a closed pipe) ends the output, not the
// program.
#pragma once

#include <mutex>
#include <string>

namespace velmora::cli {

class LineOutput {
 public:
  explicit LineOutput(int fd) : fd_(fd) {}

  // Writes text (whole lines) in one piece with respect to other threads. After a write
  // fails (EPIPE when the reader has gone), the rest is dropped.
  void Write(const std::string& text);

  bool Closed();

 private:
  int fd_;
  std::mutex mutex_;
  bool closed_ = false;
};

}  // namespace velmora::cli
