// Whole files as byte strings, for the tests of the line list, the settings file and the
// command line's settings options.
#pragma once

#include <string>

#include "tests/core/job_test_support.h"

namespace velmora::testing {

inline void WriteText(const std::string& path, const std::string& bytes) {
  WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace velmora::testing
