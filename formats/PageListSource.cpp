#include "formats/PageListSource.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "formats/NaturalOrder.h"
#include "formats/PageFiles.h"
#include "util/DString.h"

namespace velmora {

namespace {

// The formats that hold exactly one page per file.
bool OnePagePerFile(const InputFormat& format) {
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
      for (int i = 0; i < count; ++i) pages_.push_back({path, i, count});
    }
  }

  int PageCount() const override { return static_cast<int>(pages_.size()); }

  DecodedPage DecodePage(int index, const RowsWanted& rowsWanted) override {
    if (index < 0 || index >= PageCount()) throw ImageError("no page " + std::to_string(index + 1));
    const Page& page = pages_[static_cast<size_t>(index)];
    const std::unique_ptr<PageSource> source = OpenPageFile(page.path);
    if (!source) throw ImageError("cannot read " + page.path + ": not a page file");
    if (page.index >= source->PageCount()) {
      throw ImageError("cannot read " + page.path + PageLabel(page.index, page.count) +
                       ": the file changed while it was being cleaned");
    }
    return source->DecodePage(page.index, rowsWanted);
  }

  bool DecodesInParallel() const override { return true; }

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

std::vector<std::string> FolderPageFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(AddBackslash(folder)), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (IsPageFile(name) && !it->is_directory(kind)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  for (std::string& name : names) name = AddBackslash(folder) + name;
  return names;
}

}  // namespace velmora
