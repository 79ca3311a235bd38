// The torture set: page files as scanners, phones and old archives make them, valid but
// unusual ones with the page each must decode to, and broken ones with the reason each
// must be refused for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/Bitmap.h"

namespace velmora::testing {

struct ValidFile {
  std::string name;  // file name; its extension chooses the decoder
  std::vector<uint8_t> bytes;
  Bitmap expected;
  int tolerance = 0;  // largest channel difference allowed (JPEG is lossy)
};

struct BrokenFile {
  std::string name;
  std::vector<uint8_t> bytes;
  // What the error message must say after "cannot read <path>: "; empty when any reason
  // will do (a file cut at an arbitrary place may fail in more than one way).
  std::string reason;
};

std::vector<ValidFile> ValidTortureFiles();
std::vector<BrokenFile> BrokenTortureFiles();

}  // namespace velmora::testing
