// An archive of pages as a page source: its page entries, in reading order, are its pages.
#pragma once

#include <memory>
#include <string>

#include "formats/ArchiveReader.h"
#include "formats/PageSource.h"

namespace velmora {

// Reads the archive at path (see ReadArchive). Each page is decoded from its entry by the
// entry's extension, with errors naming the archive and the entry; an entry that could not
// be read fails its page. An entry holding several pages (a multi-page TIFF) gives them all,
// in order.
// Throws ImageError when the archive cannot be read at all or holds no page.
std::unique_ptr<PageSource> OpenArchive(const std::string& path, const ArchiveLimits& limits = {});

// The pages the archive at path gives, counted without decoding any and without reading
// those that hold one page each (see ListArchive); a damaged archive counts the pages
// before the damage. Throws ImageError as ReadArchive does.
int CountArchivePages(const std::string& path, const ArchiveLimits& limits = {});

// The same over contents already read; name labels messages.
std::unique_ptr<PageSource> ArchivePageSource(ArchiveContents contents, const std::string& name,
                                              uint64_t maxPixels = kMaxPixels);

}  // namespace velmora
