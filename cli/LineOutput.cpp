/*
 * Writes each text whole under a mutex, continuing after short writes and interruptions, until a
 * write fails; from then on closed_ stays set and text is dropped.
 */
#include "cli/LineOutput.h"

#include <unistd.h>

#include <cerrno>

namespace velmora::cli {

void LineOutput::Write(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t done = 0;
  while (!closed_ && done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      closed_ = true;
    }
  }
}

bool LineOutput::Closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace velmora::cli
