#include "formats/ArchiveSource.h"

#include <utility>

#include "formats/PageFiles.h"

namespace velmora {

namespace {

class ArchivePages : public PageSource {
 public:
  ArchivePages(ArchiveContents contents, uint64_t maxPixels)
      : contents_(std::move(contents)), maxPixels_(maxPixels) {}

  int PageCount() const override { return static_cast<int>(contents_.pages.size()); }

  // Reads only what the constructor left, so pages decode on several threads at once.
  DecodedPage DecodePage(int index, const RowsWanted& rowsWanted) override {
    if (index < 0 || index >= PageCount()) throw ImageError("no page " + std::to_string(index + 1));
    const ArchivePage& page = contents_.pages[static_cast<size_t>(index)];
    if (!page.error.empty()) throw ImageError(page.error);
    const size_t slash = page.entryName.find_last_of("/\\");
    const std::string base =
        slash == std::string::npos ? page.entryName : page.entryName.substr(slash + 1);
    const InputFormat* format = InputFormatOf(base);
    if (format == nullptr) throw ImageError("cannot read " + page.label + ": not a page file");
    const std::unique_ptr<PageSource> source =
        format->open(CopyBytes(page.bytes.data(), page.bytes.size()), page.label, maxPixels_);
    return source->DecodePage(0, rowsWanted);
  }

  bool DecodesInParallel() const override { return true; }
  std::vector<std::string> Notes() const override { return contents_.notes; }
  std::string Damage() const override { return contents_.damage; }

 private:
  ArchiveContents contents_;
  uint64_t maxPixels_;
};

}  // namespace

std::unique_ptr<PageSource> ArchivePageSource(ArchiveContents contents, const std::string& name,
                                              uint64_t maxPixels) {
  if (contents.pages.empty()) {
    std::string reason = "no page files in it";
    if (!contents.damage.empty()) reason += " (" + contents.damage + ")";
    throw ImageError("cannot read " + name + ": " + reason);
  }
  if (contents.pages.size() > static_cast<size_t>(kMaxPages)) {
    throw ImageError("cannot read " + name + ": more than " + std::to_string(kMaxPages) +
                     " pages, the limit for one file");
  }
  return std::make_unique<ArchivePages>(std::move(contents), maxPixels);
}

std::unique_ptr<PageSource> OpenArchive(const std::string& path, const ArchiveLimits& limits) {
  return ArchivePageSource(ReadArchive(path, limits), path);
}

}  // namespace velmora
