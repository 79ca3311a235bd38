#include "formats/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "formats/ImageCodecs.h"
#include "formats/NaturalOrder.h"
#include "formats/PageFiles.h"
#include "formats/SevenZipHeader.h"
#include "util/DString.h"

namespace velmora {

namespace {

// Entry names come from the archive: control bytes are shown escaped so that a name cannot
// break a log line or a terminal.
std::string Printable(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string EntryLabel(const std::string& archive, const std::string& entry) {
  return archive + " (entry " + Printable(entry) + ")";
}

[[noreturn]] void Refuse(const std::string& label, const std::string& reason) {
  throw ImageError("cannot read " + label + ": " + reason);
}

std::string MiB(uint64_t bytes) { return FormatThousands(bytes >> 20) + " MiB"; }

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

std::string LibraryMessage(archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return text && *text ? text : fallback;
}

bool HasArchiveExtension(const std::string& name) {
  const std::string ext = AnsiUpperCase(ExtractFileExt(name));
  return ext == ".CBZ" || ext == ".ZIP" || ext == ".CBR" || ext == ".RAR" || ext == ".CB7" ||
         ext == ".7Z";
}

// The file name part of an entry path, whichever separator the archive used.
std::string EntryBaseName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool InResourceFolder(const std::string& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "__MACOSX") == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string EntryName(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  if (const char* raw = archive_entry_pathname(entry)) return raw;
  return std::string();
}

class Reader {
 public:
  // countOnly: page entries are only read when only their content tells how many pages
  // they hold; the others are skipped and left empty.
  Reader(std::string name, const ArchiveLimits& limits, bool countOnly = false)
      : name_(std::move(name)), limits_(limits), countOnly_(countOnly) {}

  ArchiveContents Read(archive* a) {
    ArchiveContents contents;
    std::string lastEntry;
    for (uint64_t entries = 0;; ++entries) {
      archive_entry* entry = nullptr;
      const int status = archive_read_next_header(a, &entry);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) {
        const std::string reason = LibraryMessage(a, "damaged archive");
        if (entries == 0) Refuse(name_, reason);
        contents.damage = "cannot read " + name_ + " after entry " + Printable(lastEntry) + ": " +
                          reason + "; the entries after it are lost";
        break;
      }
      if (entries >= limits_.maxEntries) {
        Refuse(name_, "more than " + FormatThousands(limits_.maxEntries) +
                          " entries, the limit for an archive");
      }
      lastEntry = EntryName(entry);
      const std::string label = EntryLabel(name_, lastEntry);
      if (archive_entry_size_is_set(entry)) {
        const auto declared =
            static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
        CheckEntrySize(label, declared);
        CheckTotal(label, declared);
      }
      if (!IsPage(entry, lastEntry)) {
        if (archive_entry_filetype(entry) == AE_IFREG && HasArchiveExtension(lastEntry)) {
          contents.notes.push_back("passed over " + label + ": an archive inside the archive");
        }
        // An entry of known size was counted above and the library skips its data. One of
        // unknown size may have to be unpacked to be skipped, so it is unpacked here, under
        // the limits.
        if (!archive_entry_size_is_set(entry) && !Discard(a, label)) {
          contents.damage = "cannot read " + label + ": " + LibraryMessage(a, "damaged entry") +
                            "; the entries after it are lost";
          break;
        }
        continue;
      }
      ArchivePage page;
      page.entryName = lastEntry;
      page.label = label;
      if (countOnly_ && !MayHoldSeveralPages(lastEntry)) {
        const bool skipped = archive_entry_size_is_set(entry) != 0 || Discard(a, label);
        contents.pages.push_back(std::move(page));
        if (!skipped) break;
        continue;
      }
      const bool readOn = ReadEntry(a, entry, page);
      contents.pages.push_back(std::move(page));
      if (!readOn) break;
    }
    std::stable_sort(contents.pages.begin(), contents.pages.end(),
                     [](const ArchivePage& x, const ArchivePage& y) {
                       return NaturalLess(x.entryName, y.entryName);
                     });
    return contents;
  }

 private:
  static bool IsPage(archive_entry* entry, const std::string& name) {
    if (archive_entry_filetype(entry) != AE_IFREG) return false;
    if (archive_entry_hardlink(entry) != nullptr) return false;
    const std::string base = EntryBaseName(name);
    if (base.empty() || base[0] == '.') return false;
    if (InResourceFolder(name)) return false;
    return IsPageFile(base);
  }

  void CheckEntrySize(const std::string& label, uint64_t size) const {
    if (size > limits_.maxEntryBytes) {
      Refuse(label,
             "more than " + MiB(limits_.maxEntryBytes) + " uncompressed, the limit for one entry");
    }
  }

  // declared: bytes of the present entry that are about to be read. Entries with a declared
  // size are counted once, up front; those without are counted as they are read.
  void CheckTotal(const std::string& label, uint64_t more) {
    total_ += more;
    if (total_ > limits_.maxTotalBytes) {
      Refuse(label, "more than " + MiB(limits_.maxTotalBytes) +
                        " uncompressed in all, the limit for an archive");
    }
  }

  // Unpacks the present entry into nothing, counting it. Returns false when the archive
  // cannot be read any further.
  bool Discard(archive* a, const std::string& label) {
    std::vector<uint8_t> scratch(64 * 1024);
    uint64_t used = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a, scratch.data(), scratch.size());
      if (n == 0) return true;
      if (n < 0) return n > ARCHIVE_FATAL;
      used += static_cast<uint64_t>(n);
      CheckEntrySize(label, used);
      CheckTotal(label, static_cast<uint64_t>(n));
    }
  }

  // Reads the entry's data into page.bytes, or sets page.error. Returns false when the
  // archive cannot be read any further.
  bool ReadEntry(archive* a, archive_entry* entry, ArchivePage& page) {
    if (archive_entry_is_data_encrypted(entry) || archive_entry_is_metadata_encrypted(entry)) {
      page.error = "cannot read " + page.label + ": encrypted (passwords are not supported)";
      return true;
    }
    const bool declared = archive_entry_size_is_set(entry) != 0;
    const uint64_t expected =
        declared ? static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) : 0;
    // One byte of room past the declared size shows an entry that holds more than it says.
    std::vector<uint8_t>& bytes = page.bytes;
    bytes.resize(static_cast<size_t>(
        std::min<uint64_t>(declared ? expected + 1 : 64 * 1024, limits_.maxEntryBytes + 1)));
    size_t used = 0;
    for (;;) {
      if (used == bytes.size()) {
        if (used > limits_.maxEntryBytes) break;
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(2 * used, 64 * 1024),
                                                            limits_.maxEntryBytes + 1)));
      }
      const la_ssize_t n = archive_read_data(a, bytes.data() + used, bytes.size() - used);
      if (n == 0) break;
      if (n < 0) {
        bytes.clear();
        bytes.shrink_to_fit();
        page.error = "cannot read " + page.label + ": " + LibraryMessage(a, "damaged entry");
        return n > ARCHIVE_FATAL;
      }
      used += static_cast<size_t>(n);
      if (!declared) CheckTotal(page.label, static_cast<uint64_t>(n));
    }
    // Cut off at once: an entry that unpacks to more than the limit (or than its header
    // said) is not read to its end.
    CheckEntrySize(page.label, used);
    if (declared && used > expected) Refuse(page.label, "holds more data than its header says");
    bytes.resize(used);
    return true;
  }

  static bool MayHoldSeveralPages(const std::string& name) {
    const InputFormat* format = InputFormatOf(EntryBaseName(name));
    return format != nullptr && format->severalPages;
  }

  std::string name_;
  ArchiveLimits limits_;
  bool countOnly_;
  uint64_t total_ = 0;
};

ArchivePtr NewReader() {
  ArchivePtr a(archive_read_new());
  if (!a) throw std::bad_alloc();
  archive_read_support_format_zip(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_7zip(a.get());
  return a;
}

// Reads size bytes at offset of the open file; false when the file ends before them.
bool ReadAt(int fd, uint8_t* out, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// A 7-Zip header larger than this is left to the library unchecked rather than read twice:
// the headers of real archives of pages are a few hundred kilobytes.
constexpr uint64_t kLargestCheckedHeader = uint64_t{64} << 20;

// Refuses a 7-Zip archive whose header would make the library reserve memory for a size
// the header cannot hold (formats/SevenZipHeader.h). Any other file passes.
void CheckSevenZipHeader(const std::string& name, const uint8_t* header, size_t size) {
  const std::string fault = SevenZipHeaderFault(header, size);
  if (!fault.empty()) Refuse(name, fault);
}

// The header as the library reads it: from its offset to the declared size or the end of
// the archive, whichever comes first.
std::optional<SevenZipHeaderPlace> CheckablePlace(const uint8_t* start, size_t size,
                                                  uint64_t archiveSize) {
  auto place = SevenZipHeaderPlaceOf(start, size);
  if (!place || place->offset > archiveSize) return std::nullopt;
  place->size = std::min(place->size, archiveSize - place->offset);
  if (place->size > kLargestCheckedHeader) return std::nullopt;
  return place;
}

}  // namespace

bool IsArchiveFile(const std::string& path) { return HasArchiveExtension(path); }

namespace {

ArchiveContents ReadArchiveFile(const std::string& path, const ArchiveLimits& limits,
                                bool countOnly) {
  // Opened without waiting, so that a named pipe given an archive's name is refused instead
  // of holding the job.
  FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) Refuse(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) Refuse(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Refuse(path, "it is a folder");
  if (!S_ISREG(st.st_mode)) Refuse(path, "not a regular file");
  uint8_t start[kSevenZipStartBytes];
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  if (ReadAt(file.fd, start, sizeof start, 0)) {
    if (const auto place = CheckablePlace(start, sizeof start, fileSize)) {
      std::vector<uint8_t> header(static_cast<size_t>(place->size));
      if (ReadAt(file.fd, header.data(), header.size(), place->offset)) {
        CheckSevenZipHeader(path, header.data(), header.size());
      }
    }
  }
  ArchivePtr a = NewReader();
  if (archive_read_open_fd(a.get(), file.fd, 64 * 1024) != ARCHIVE_OK) {
    Refuse(path, LibraryMessage(a.get(), "not an archive"));
  }
  return Reader(path, limits, countOnly).Read(a.get());
}

}  // namespace

ArchiveContents ReadArchive(const std::string& path, const ArchiveLimits& limits) {
  return ReadArchiveFile(path, limits, false);
}

ArchiveContents ListArchive(const std::string& path, const ArchiveLimits& limits) {
  return ReadArchiveFile(path, limits, true);
}

ArchiveContents ReadArchiveBytes(const uint8_t* data, size_t size, const std::string& name,
                                 const ArchiveLimits& limits) {
  if (const auto place = CheckablePlace(data, size, size)) {
    CheckSevenZipHeader(name, data + place->offset, static_cast<size_t>(place->size));
  }
  ArchivePtr a = NewReader();
  if (archive_read_open_memory(a.get(), data, size) != ARCHIVE_OK) {
    Refuse(name, LibraryMessage(a.get(), "not an archive"));
  }
  return Reader(name, limits).Read(a.get());
}

}  // namespace velmora
