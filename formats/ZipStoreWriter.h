// A ZIP archive of stored (not compressed) entries, written front to back as entries
// arrive. Sizes and checksums go into each local header, so no data descriptors follow;
// ZIP64 records are added only when the archive needs them (65,535 entries or more, or
// 4 GiB or more before its directory).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "formats/SafeWrite.h"

namespace velmora {

class ZipStoreWriter {
 public:
  // out receives the archive; modified is the time stamp of every entry.
  ZipStoreWriter(std::unique_ptr<OutputStream> out, std::time_t modified);

  // name is stored as given. Throws std::runtime_error for an entry of 4 GiB or more and
  // what out throws.
  void Add(const std::string& name, const std::vector<uint8_t>& bytes);
  // Writes the directory and commits out.
  void Finish();

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint32_t size = 0;
    uint64_t offset = 0;
  };

  void Put(const std::vector<uint8_t>& bytes);

  std::unique_ptr<OutputStream> out_;
  uint16_t dosTime_ = 0;
  uint16_t dosDate_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace velmora
