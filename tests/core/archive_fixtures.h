// Archives built by the tests: ZIP and 7-Zip through libarchive's writer, stored ZIPs with
// any entry names through the project's own ZIP writer, and RAR (version 4, stored entries)
// written here from the published layout of the format, as no tool on the machine writes
// RAR.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

struct ArchiveEntry {
  enum Kind { File, Folder, Link };
  std::string name;
  std::vector<uint8_t> bytes;
  Kind kind = File;
  bool encrypted = false;  // RAR only: the entry is marked as encrypted
};

// Writes entries as an archive with libarchive. format: "zip" or "7zip"; options: a
// libarchive option string such as "zip:compression=store"; passphrase: encrypts every
// entry when not empty.
void WriteLibarchive(const std::filesystem::path& path, const std::string& format,
                     const std::vector<ArchiveEntry>& entries, const std::string& options = "",
                     const std::string& passphrase = "");

// A stored ZIP with the names exactly as given (control bytes, "..", absolute names).
std::vector<uint8_t> MakeStoredZip(const std::vector<ArchiveEntry>& entries);

// A RAR 4 archive of stored file entries.
std::vector<uint8_t> MakeRar4(const std::vector<ArchiveEntry>& entries);

// Bytes that look like a page file of the given size (content varies with seed).
std::vector<uint8_t> FakeBytes(size_t size, uint32_t seed);

}  // namespace velmora::testing
