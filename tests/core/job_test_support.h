// Small helpers for tests that work with page files in a scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/SafeWrite.h"
#include "kernel/Bitmap.h"
#include "kernel_fixtures.h"

namespace velmora::testing {

// A fresh empty folder under the system's temporary folder, removed on destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() as text with a trailing delimiter.
  std::string str() const;
  // Names of the entries, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// A page-like test picture: light paper with dark strokes and a few specks, deterministic.
Bitmap TestPage(int32_t width, int32_t height, uint32_t seed = 1);

using kernel_testing::SameBitmap;

// A writer that records what it is asked to write instead of writing it.
class RecordingWriter : public FileWriter {
 public:
  std::vector<std::string> paths;
  std::map<std::string, std::vector<uint8_t>> files;
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) override {
    paths.push_back(path);
    files[path] = bytes;
  }
};

}  // namespace velmora::testing
