/*
 * Gives tests real files and repeatable pictures. A ScratchFolder owns one folder, named by
 * process id and a counter so that parallel test processes and several folders in one test stay
 * apart. TestPage draws from a seeded generator, so the same size and seed give the same pixels.
 */
#include "tests/core/job_test_support.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <unistd.h>

namespace velmora::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A process that ended early may have left a folder of this name, since process ids are reused.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The calls below report into ec, because an exception leaving a destructor would end the
  // program.
  std::error_code ec;
  // A test may have made the folder read-only.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string ScratchFolder::str() const { return path_.string() + "/"; }

std::vector<std::string> ScratchFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename());
  // A directory iterator gives its entries in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + path.string());
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, without an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Bitmap TestPage(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  Bitmap page(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = page.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      // Slightly yellowed paper with some grain.
      const int grain = static_cast<int>(rng() % 12);
      uint8_t b = static_cast<uint8_t>(205 + grain), g = static_cast<uint8_t>(232 + grain / 2),
              r = static_cast<uint8_t>(240 + grain / 2);
      // Text lines: short dark strokes in bands.
      const bool band = (y / 6) % 3 == 1;
      // Strokes are 9 pixels wide in every 21 and move 3 to the left per row. The first band is
      // rows 6 to 11, so lower pages have none. The number of draws matters: one more would change
      // all later pixels.
      if (band && (x / 3 + y) % 7 < 3) b = g = r = static_cast<uint8_t>(20 + rng() % 40);
      // Specks.
      if (rng() % 400 == 0) b = g = r = static_cast<uint8_t>(rng() % 90);
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
  return page;
}

}  // namespace velmora::testing
