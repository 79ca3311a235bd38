/*
 * Presents a list of files as one run of pages, and lists the page or archive files of a folder.
 * The PageList constructor opens only files that may hold several pages, to count them, and stores
 * one entry per page. DecodePage opens the file again for each page, so a file may have changed
 * since it was counted and the page index is checked once more. FolderFiles does the listing for
 * both folder functions, which differ in the test they pass.
 */
#include "formats/PageListSource.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "formats/ArchiveReader.h"
#include "formats/NaturalOrder.h"
#include "formats/PageFiles.h"
#include "util/DString.h"

namespace velmora {

namespace {

// The formats that hold exactly one page per file.
bool OnePagePerFile(const InputFormat& format) {
  // A format missing from this list counts as one that may hold several pages, so its files are
  // opened for counting; of the present formats that is TIFF.
  for (const char* name : {"JPEG", "BMP", "GIF", "PNG"}) {
    if (std::strcmp(format.name, name) == 0) return true;
  }
  return false;
}

class PageList : public PageSource {
 public:
  explicit PageList(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      int count = 1;
      if (MayHoldSeveralPages(path)) {
        try {
          count = OpenPageFile(path)->PageCount();
        } catch (const std::exception&) {
          count = 1;  // its page fails with the error when it is decoded
        }
      }
      // A TIFF of 3 pages becomes entries 0, 1 and 2 with count 3; a file that counts 0 pages adds
      // none.
      for (int i = 0; i < count; ++i) pages_.push_back({path, i, count});
    }
  }

  int PageCount() const override { return static_cast<int>(pages_.size()); }

  DecodedPage DecodePage(int index, const PartWanted& partWanted) override {
    if (index < 0 || index >= PageCount()) throw ImageError("no page " + std::to_string(index + 1));
    const Page& page = pages_[static_cast<size_t>(index)];
    const std::unique_ptr<PageSource> source = OpenPageFile(page.path);
    if (!source) throw ImageError("cannot read " + page.path + ": not a page file");
    if (page.index >= source->PageCount()) {
      throw ImageError("cannot read " + page.path + PageLabel(page.index, page.count) +
                       ": the file changed while it was being cleaned");
    }
    return source->DecodePage(page.index, partWanted);
  }

  // pages_ does not change after construction and each DecodePage call opens its own source, so
  // the calls share only data they read.
  bool DecodesInParallel() const override { return true; }

  std::string PageName(int index) const override {
    if (index < 0 || index >= PageCount()) return {};
    const Page& page = pages_[static_cast<size_t>(index)];
    return page.path + PageLabel(page.index, page.count);
  }

  // What cannot be found out stays at its default: a TIFF gets a file size but no header.
  PageSize SizeOf(int index) const override {
    PageSize size;
    if (index < 0 || index >= PageCount()) return size;
    const std::string& path = pages_[static_cast<size_t>(index)].path;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (!ec) size.fileBytes = static_cast<uint64_t>(bytes);
    size.header = ReadPageHeader(path);
    return size;
  }

 private:
  struct Page {
    std::string path;
    int index;
    int count;
  };
  std::vector<Page> pages_;
};

}  // namespace

bool MayHoldSeveralPages(const std::string& path) {
  const InputFormat* format = InputFormatOf(path);
  return format != nullptr && !OnePagePerFile(*format);
}

std::unique_ptr<PageSource> PageListSource(const std::vector<std::string>& paths) {
  return std::make_unique<PageList>(paths);
}

namespace {

// The names in folder that wanted() takes, in reading order.
template <typename Wanted>
std::vector<std::string> FolderFiles(const std::string& folder, Wanted wanted) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // Errors go to ec instead of being thrown, so a folder that cannot be opened gives an empty
  // list, and a failure midway ends the loop with the names found so far.
  for (fs::directory_iterator it(fs::path(AddBackslash(folder)), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (wanted(name, *it)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  for (std::string& name : names) name = AddBackslash(folder) + name;
  return names;
}

}  // namespace

std::vector<std::string> FolderPageFiles(const std::string& folder) {
  return FolderFiles(folder,
                     [](const std::string& name, const std::filesystem::directory_entry& e) {
                       std::error_code kind;
                       // is_directory gives false when the kind cannot be found out, so such a
                       // name stays listed; the archive test below drops it instead.
                       return IsPageFile(name) && !e.is_directory(kind);
                     });
}

std::vector<std::string> FolderArchiveFiles(const std::string& folder) {
  return FolderFiles(folder,
                     [](const std::string& name, const std::filesystem::directory_entry& e) {
                       std::error_code kind;
                       return IsArchiveFile(name) && e.is_regular_file(kind);
                     });
}

}  // namespace velmora
