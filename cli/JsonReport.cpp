/*
 * Writes page records as JSON lines to one file. Add builds its text before taking mutex_ and
 * writes under it, so lines from several threads do not mix. The first failed write sets failed_
 * for good, and later records are dropped.
 */
#include "cli/JsonReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmora::cli {

std::string JsonLine(const PageRecord& record) {
  // The ordered type keeps the keys in the order they are added here.
  nlohmann::ordered_json line;
  line["input"] = record.input;
  line["outputs"] = record.outputs;
  line["status"] = record.status;
  // A default-constructed value is JSON null, so the key is present even without an error.
  line["error"] =
      record.error.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(record.error);
  line["ms"] = record.milliseconds;
  line["bytes_in"] = record.bytesIn;
  line["bytes_out"] = record.bytesOut;
  if (record.skewDegrees) {
    nlohmann::ordered_json skews = nlohmann::ordered_json::array();
    for (const std::optional<double>& s : *record.skewDegrees) {
      // 1.23456 becomes 1.235. Adding 0.0 turns the -0.0 that -0.0004 rounds to into 0.0.
      skews.push_back(s ? nlohmann::ordered_json(std::round(*s * 1000) / 1000 + 0.0)
                        : nlohmann::ordered_json());
    }
    line["skew_degrees"] = skews;
  }
  // The default error handler would throw on invalid UTF-8.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

JsonReport::JsonReport(const std::string& file) : file_(file) {
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
}

JsonReport::~JsonReport() {
  if (fd_ >= 0) ::close(fd_);
}

bool JsonReport::Add(const PageRecord& record) {
  const std::string text = JsonLine(record);
  std::lock_guard<std::mutex> lock(mutex_);
  size_t done = 0;
  while (!failed_ && done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      failed_ = true;
    }
  }
  return !failed_;
}

}  // namespace velmora::cli
