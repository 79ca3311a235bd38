/*
 * Builds archives for tests in three ways: libarchive writes a file, the project's ZIP writer
 * fills a vector through an in-memory stream, and RAR blocks are put together byte by byte. The
 * entry times are constants, so they do not depend on the clock. The RAR path relies on small
 * helpers that write little-endian numbers and put a checksum before each header.
 */
#include "tests/core/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <ctime>
#include <stdexcept>

#include "formats/SafeWrite.h"
#include "formats/ZipStoreWriter.h"

namespace velmora::testing {

namespace {

// ARCHIVE_OK and ARCHIVE_WARN pass; the more negative ARCHIVE_FAILED and ARCHIVE_FATAL throw with
// libarchive's own message.
void Check(archive* a, int status, const char* what) {
  if (status < ARCHIVE_WARN) {
    throw std::runtime_error(std::string(what) + ": " + archive_error_string(a));
  }
}

// Appends to a vector the caller owns, which must outlive the stream. Commit has nothing to do, as
// the bytes are in place once written.
class MemoryStream : public OutputStream {
 public:
  explicit MemoryStream(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  void Write(const uint8_t* data, size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
  }
  void Commit() override {}
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t>& bytes_;
};

void Le16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x01020304 becomes 04 03 02 01.
void Le32(std::vector<uint8_t>& b, uint32_t v) {
  Le16(b, v & 0xffff);
  Le16(b, v >> 16);
}

// A RAR 4 block: its header CRC (the low 16 bits of the CRC-32 of the header after the
// CRC field) followed by the header.
void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& header) {
  const uLong crc = crc32(crc32(0, nullptr, 0), header.data(), static_cast<uInt>(header.size()));
  Le16(out, static_cast<uint32_t>(crc & 0xffff));
  out.insert(out.end(), header.begin(), header.end());
}

}  // namespace

void WriteLibarchive(const std::filesystem::path& path, const std::string& format,
                     const std::vector<ArchiveEntry>& entries, const std::string& options,
                     const std::string& passphrase) {
  archive* a = archive_write_new();
  try {
    Check(a, archive_write_set_format_by_name(a, format.c_str()), "format");
    // Options go to the format set above, so that call has to come first, and both must precede
    // the open.
    if (!options.empty()) Check(a, archive_write_set_options(a, options.c_str()), "options");
    if (!passphrase.empty()) Check(a, archive_write_set_passphrase(a, passphrase.c_str()), "pass");
    Check(a, archive_write_open_filename(a, path.c_str()), "open");
    for (const ArchiveEntry& e : entries) {
      archive_entry* entry = archive_entry_new();
      archive_entry_set_pathname(entry, e.name.c_str());
      archive_entry_set_mtime(entry, 1700000000, 0);
      if (e.kind == ArchiveEntry::Folder) {
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
      } else if (e.kind == ArchiveEntry::Link) {
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        // The target is a fixed name; the bytes of a link or folder entry are not written.
        archive_entry_set_symlink(entry, "elsewhere.jpg");
      } else {
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
      }
      Check(a, archive_write_header(a, entry), "header");
      if (e.kind == ArchiveEntry::File && !e.bytes.empty()) {
        // The result is a byte count, so only a negative value is a failure. -30 is ARCHIVE_FATAL,
        // passed on to make Check throw.
        if (archive_write_data(a, e.bytes.data(), e.bytes.size()) < 0) Check(a, -30, "data");
      }
      archive_entry_free(entry);
    }
    // Closing writes what is still outstanding, such as the ZIP directory, so its status is
    // checked here; the result of the free below is ignored.
    Check(a, archive_write_close(a), "close");
  } catch (...) {
    archive_write_free(a);
    throw;
  }
  archive_write_free(a);
}

std::vector<uint8_t> MakeStoredZip(const std::vector<ArchiveEntry>& entries) {
  std::vector<uint8_t> bytes;
  ZipStoreWriter zip(std::make_unique<MemoryStream>(bytes), 1700000000);
  // Only name and bytes are used: a Folder or Link entry is added like a file.
  for (const ArchiveEntry& e : entries) zip.Add(e.name, e.bytes);
  zip.Finish();
  return bytes;
}

std::vector<uint8_t> MakeRar4(const std::vector<ArchiveEntry>& entries) {
  std::vector<uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00};  // marker block
  // Main header: type 0x73, no flags, 13 bytes, six reserved bytes.
  PutBlock(out, {0x73, 0x00, 0x00, 13, 0x00, 0, 0, 0, 0, 0, 0});
  for (const ArchiveEntry& e : entries) {
    std::vector<uint8_t> h;
    h.push_back(0x74);  // file header
    // Flags: 0x8000 a data area follows; 0x0004 encrypted. Dictionary bits 000 (64 KiB).
    Le16(h, 0x8000 | (e.encrypted ? 0x0004 : 0));
    // The 32 fixed bytes include the two CRC bytes that PutBlock puts in front, so the name
    // "page.jpg" gives 40. A field added to or removed from this header must change the number
    // too.
    Le16(h, static_cast<uint32_t>(32 + e.name.size()));
    // Stored data is not compressed, so both sizes are the same. An entry marked encrypted also
    // keeps its plain bytes; only the flag differs.
    Le32(h, static_cast<uint32_t>(e.bytes.size()));  // packed size
    Le32(h, static_cast<uint32_t>(e.bytes.size()));  // unpacked size
    h.push_back(3);                                  // host: Unix
    Le32(h, static_cast<uint32_t>(
                crc32(crc32(0, nullptr, 0), e.bytes.data(), static_cast<uInt>(e.bytes.size()))));
    // The year counts from 1980, so 44 is 2024; month and day follow, and the low 16 bits, the
    // time, stay zero.
    Le32(h, (44u << 25) | (1u << 21) | (1u << 16));  // 2024-01-01 00:00, MS-DOS form
    h.push_back(20);                                 // version needed: 2.0
    h.push_back(0x30);                               // method: store
    Le16(h, static_cast<uint32_t>(e.name.size()));
    Le32(h, 0100644);  // Unix mode
    h.insert(h.end(), e.name.begin(), e.name.end());
    PutBlock(out, h);
    // The data follows its header directly and is not part of the header CRC; its own CRC-32 is a
    // field in the header.
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  }
  PutBlock(out, {0x7b, 0x00, 0x40, 0x07, 0x00});  // end of archive
  return out;
}

std::vector<uint8_t> FakeBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // A xorshift generator: the same seed gives the same bytes, and a shorter size gives a prefix of
  // a longer one. The + 1 starts seed 0 at 1, since a state of 0 would yield only zeros.
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

}  // namespace velmora::testing
