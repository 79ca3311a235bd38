// --report: one JSON object a line for each page as it finishes, for scripts and
// schedulers that collect what a batch did.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

struct PageRecord {
  std::string input;
  std::vector<std::string> outputs;  // the files written (or found up to date)
  std::string status;                // "done", "failed", "skipped" or "stopped"
  std::string error;                 // the reason, for "failed"
  uint64_t milliseconds = 0;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
  // With --deskew, for a cleaned page: the skew of each page it gave, or nothing where none
  // was found.
  std::optional<std::vector<std::optional<double>>> skewDegrees;
};

// The record as one line of JSON: {"input": ..., "outputs": [...], "status": ...,
// "error": ... or null, "ms": ..., "bytes_in": ..., "bytes_out": ...}, followed by
// "skew_degrees": [...] when the record has skews (each to three decimals, or null). Bytes
// of a path that are not UTF-8 are replaced by U+FFFD.
std::string JsonLine(const PageRecord& record);

class JsonReport {
 public:
  // Creates or empties file. Throws std::runtime_error naming it.
  explicit JsonReport(const std::string& file);
  ~JsonReport();
  JsonReport(const JsonReport&) = delete;
  JsonReport& operator=(const JsonReport&) = delete;

  // Appends the record's line at once. Returns false once a write has failed.
  bool Add(const PageRecord& record);
  const std::string& File() const { return file_; }

 private:
  std::string file_;
  int fd_ = -1;
  std::mutex mutex_;
  bool failed_ = false;
};

}  // namespace velmora::cli
