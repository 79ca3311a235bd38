#include "formats/PageSource.h"

#include <utility>

namespace velmora {

namespace {

class SinglePage : public PageSource {
 public:
  SinglePage(FileBytes bytes, std::string name, SinglePageDecoder decode, uint64_t maxPixels)
      : bytes_(std::move(bytes)), name_(std::move(name)), decode_(decode), maxPixels_(maxPixels) {}

  int PageCount() const override { return 1; }

  DecodedPage DecodePage(int index, const PartWanted& partWanted) override {
    if (index != 0) throw ImageError("cannot read " + name_ + ": it has one page only");
    return decode_(bytes_.begin(), bytes_.size, name_, maxPixels_,
                   partWanted ? &partWanted : nullptr);
  }

 private:
  FileBytes bytes_;
  std::string name_;
  SinglePageDecoder decode_;
  uint64_t maxPixels_;
};

}  // namespace

std::unique_ptr<PageSource> SinglePageSource(FileBytes bytes, std::string name,
                                             SinglePageDecoder decode, uint64_t maxPixels) {
  return std::make_unique<SinglePage>(std::move(bytes), std::move(name), decode, maxPixels);
}

std::string PageLabel(int index, int count) {
  if (count <= 1) return std::string();
  return " page " + std::to_string(index + 1) + " of " + std::to_string(count);
}

}  // namespace velmora
