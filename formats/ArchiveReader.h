// Archives of pages: comic-book archives (CBZ, CBR, CB7) and the ZIP, RAR and 7-Zip files
// they are. An archive is read in one pass; its page entries are read into memory and
// nothing is unpacked to disk. Entry names order the pages and label messages, and are
// never used as paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// True when the extension of path, in any case, is .cbz, .zip, .cbr, .rar, .cb7 or .7z.
// The content decides how it is read: a .cbr that is really a ZIP reads as a ZIP.
bool IsArchiveFile(const std::string& path);

// What one archive may hold before it is refused as hostile (a "zip bomb", a flood of
// entries). Every entry counts, also those that are not pages: a solid archive has to
// unpack them to reach the pages behind them.
struct ArchiveLimits {
  uint64_t maxEntries = 20'000;
  // Uncompressed size of one entry. The largest page a decoder accepts is far smaller as a
  // compressed file, but an uncompressed BMP of a large scan needs the room.
  uint64_t maxEntryBytes = uint64_t{1} << 30;
  // Uncompressed size of all entries together.
  uint64_t maxTotalBytes = uint64_t{4} << 30;
};

struct ArchivePage {
  std::string entryName;  // as stored in the archive, for ordering and messages only
  std::string label;      // "<archive> (entry <name>)", for messages
  std::vector<uint8_t> bytes;
  // Why the entry could not be read (encrypted, damaged); empty when bytes holds the page.
  std::string error;
};

struct ArchiveContents {
  // The page entries in reading order (NaturalLess of their names), including those that
  // could not be read, so that one bad entry does not renumber the pages after it.
  std::vector<ArchivePage> pages;
  // Set when the archive ended in damage after some entries had been read (a truncated
  // file, a broken header): names the archive, the last entry read and the reason. The
  // pages before the damage are in pages.
  std::string damage;
  // Entries passed over that a user might miss, such as an archive inside the archive.
  std::vector<std::string> notes;
};

// Reads the page entries of the archive at path: entries whose names have a page file's
// extension, except hidden names (".*", among them "._" resource forks), anything inside a
// "__MACOSX" folder, folders, links and other special entries. Throws ImageError naming the
// archive (and the entry, when there is one) when the file cannot be opened, is no archive,
// exceeds a limit, or is damaged before its first entry.
ArchiveContents ReadArchive(const std::string& path, const ArchiveLimits& limits = {});

// The page entries of the archive at path as ReadArchive finds them, with only the entries
// of formats that may hold several pages (TIFF) read; the others are skipped, their bytes
// left empty. For counting pages without reading them all.
ArchiveContents ListArchive(const std::string& path, const ArchiveLimits& limits = {});

// Reads an archive held in memory (for the fuzz target); name labels messages.
ArchiveContents ReadArchiveBytes(const uint8_t* data, size_t size, const std::string& name,
                                 const ArchiveLimits& limits = {});

}  // namespace velmora
