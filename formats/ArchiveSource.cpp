/*
 * Presents the entries of an archive, already read into memory, as one flat run of pages. Building
 * the source opens each readable entry of a several-page format once to count its pages, and
 * records for every page its entry and its place inside it. Decoding looks up that record and
 * opens the entry again by its extension. Counting alone takes a shorter path that leaves
 * single-page entries unread.
 */
#include "formats/ArchiveSource.h"

#include <utility>

#include "formats/PageFiles.h"

namespace velmora {

namespace {

// Accepts both separators, as archives may store either: "ch1\p01.tif" gives "p01.tif".
std::string BaseName(const std::string& entryName) {
  const size_t slash = entryName.find_last_of("/\\");
  return slash == std::string::npos ? entryName : entryName.substr(slash + 1);
}

// The pages entry holds: several for a multi-page TIFF, otherwise one. An entry that
// cannot be opened stands for one page, which fails with its error when decoded.
int EntryPages(const ArchivePage& entry, uint64_t maxPixels) {
  const InputFormat* format = InputFormatOf(BaseName(entry.entryName));
  // Answers without opening anything when the entry failed to read or its format holds one page.
  if (!entry.error.empty() || format == nullptr || !format->severalPages) return 1;
  try {
    return format->open(CopyBytes(entry.bytes.data(), entry.bytes.size()), entry.label, maxPixels)
        ->PageCount();
  } catch (const std::exception&) {
    return 1;
  }
}

class ArchivePages : public PageSource {
 public:
  ArchivePages(ArchiveContents contents, uint64_t maxPixels)
      : contents_(std::move(contents)), maxPixels_(maxPixels) {
    // Uses contents_, because the parameter has been moved from. A JPEG followed by a three-page
    // TIFF gives {0,0,1}, {1,0,3}, {1,1,3}, {1,2,3}.
    for (size_t e = 0; e < contents_.pages.size(); ++e) {
      const int count = EntryPages(contents_.pages[e], maxPixels_);
      for (int i = 0; i < count; ++i) pages_.push_back({e, i, count});
    }
  }

  int PageCount() const override { return static_cast<int>(pages_.size()); }

  // Reads only what the constructor left, so pages decode on several threads at once.
  DecodedPage DecodePage(int index, const PartWanted& partWanted) override {
    // Indices start at 0 but messages count from 1, so index 4 is reported as "no page 5".
    if (index < 0 || index >= PageCount()) throw ImageError("no page " + std::to_string(index + 1));
    const Page& page = pages_[static_cast<size_t>(index)];
    const ArchivePage& entry = contents_.pages[page.entry];
    if (!entry.error.empty()) throw ImageError(entry.error);
    const InputFormat* format = InputFormatOf(BaseName(entry.entryName));
    if (format == nullptr) throw ImageError("cannot read " + entry.label + ": not a page file");
    // Opened anew for each call, so that threads share no decoder.
    const std::unique_ptr<PageSource> source =
        format->open(CopyBytes(entry.bytes.data(), entry.bytes.size()), entry.label, maxPixels_);
    if (page.index >= source->PageCount()) {
      throw ImageError("cannot read " + entry.label + PageLabel(page.index, page.count) +
                       ": no such page");
    }
    return source->DecodePage(page.index, partWanted);
  }

  bool DecodesInParallel() const override { return true; }

  std::string PageName(int index) const override {
    if (index < 0 || index >= PageCount()) return {};
    const Page& page = pages_[static_cast<size_t>(index)];
    return contents_.pages[page.entry].label + PageLabel(page.index, page.count);
  }

  // fileBytes is the size of the whole entry, so each page of a 30 MB TIFF reports 30 MB. An index
  // out of range gives a default PageSize.
  PageSize SizeOf(int index) const override {
    PageSize size;
    if (index < 0 || index >= PageCount()) return size;
    const ArchivePage& entry = contents_.pages[pages_[static_cast<size_t>(index)].entry];
    size.fileBytes = entry.bytes.size();
    size.header = ReadPageHeader(entry.bytes.data(), entry.bytes.size(), BaseName(entry.entryName));
    return size;
  }

  uint64_t HeldBytes() const override {
    uint64_t bytes = 0;
    // Capacity counts the memory really held: an entry of undeclared size starts with a 64 KiB
    // buffer, and shrinking it to the bytes used does not release the rest.
    for (const ArchivePage& entry : contents_.pages) bytes += entry.bytes.capacity();
    return bytes;
  }

  std::vector<std::string> Notes() const override { return contents_.notes; }
  std::string Damage() const override { return contents_.damage; }

 private:
  struct Page {
    size_t entry;  // in contents_.pages
    int index;     // the page inside the entry
    int count;     // the entry's pages
  };
  ArchiveContents contents_;
  uint64_t maxPixels_;
  std::vector<Page> pages_;
};

}  // namespace

std::unique_ptr<PageSource> ArchivePageSource(ArchiveContents contents, const std::string& name,
                                              uint64_t maxPixels) {
  // Damage before the first page entry leaves no pages, so its reason is added to the error rather
  // than lost.
  if (contents.pages.empty()) {
    std::string reason = "no page files in it";
    if (!contents.damage.empty()) reason += " (" + contents.damage + ")";
    throw ImageError("cannot read " + name + ": " + reason);
  }
  auto source = std::make_unique<ArchivePages>(std::move(contents), maxPixels);
  if (source->PageCount() > kMaxPages) {
    throw ImageError("cannot read " + name + ": more than " + std::to_string(kMaxPages) +
                     " pages, the limit for one file");
  }
  return source;
}

int CountArchivePages(const std::string& path, const ArchiveLimits& limits) {
  int count = 0;
  for (const ArchivePage& entry : ListArchive(path, limits).pages) {
    // ListArchive leaves skipped entries empty, and each counts as one page, as does an unreadable
    // one. Ten JPEGs and a three-page TIFF give 13. kMaxPages is not applied here.
    count += entry.bytes.empty() ? 1 : EntryPages(entry, kMaxPixels);
  }
  return count;
}

// All page entries are in memory once this returns, so decoding does not go back to the file.
std::unique_ptr<PageSource> OpenArchive(const std::string& path, const ArchiveLimits& limits) {
  return ArchivePageSource(ReadArchive(path, limits), path);
}

}  // namespace velmora
