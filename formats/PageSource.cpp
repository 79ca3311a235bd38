/*
 * Presents one file's bytes and a format's decoder function as a source of one page. The bytes
 * stay undecoded until a page is asked for, and each request runs the decoder over them again.
 * Streaming is optional: without a streamer the caller gets null and is left with DecodePage.
 */
#include "formats/PageSource.h"

#include <utility>

#include "formats/PageStream.h"

namespace velmora {

namespace {

class SinglePage : public PageSource {
 public:
  SinglePage(FileBytes bytes, std::string name, SinglePageDecoder decode, uint64_t maxPixels,
             SinglePageStreamer stream)
      : bytes_(std::move(bytes)),
        name_(std::move(name)),
        decode_(decode),
        stream_(stream),
        maxPixels_(maxPixels) {}

  int PageCount() const override { return 1; }

  DecodedPage DecodePage(int index, const PartWanted& partWanted) override {
    if (index != 0) throw ImageError("cannot read " + name_ + ": it has one page only");
    // An unset partWanted is passed as null, not as a pointer to an empty function.
    return decode_(bytes_.begin(), bytes_.size, name_, maxPixels_,
                   partWanted ? &partWanted : nullptr);
  }

  std::unique_ptr<PageStream> StreamPage(int index, const PartWanted& partWanted) override {
    // Tested before the index, so without a streamer even a wrong index gives null, not an error.
    if (stream_ == nullptr) return nullptr;
    if (index != 0) throw ImageError("cannot read " + name_ + ": it has one page only");
    // The streamer gets a pointer into bytes_, which is why this source must outlive the stream.
    return stream_(bytes_.begin(), bytes_.size, name_, maxPixels_,
                   partWanted ? &partWanted : nullptr);
  }

 private:
  FileBytes bytes_;
  std::string name_;
  SinglePageDecoder decode_;
  SinglePageStreamer stream_;
  uint64_t maxPixels_;
};

}  // namespace

std::unique_ptr<PageStream> PageSource::StreamPage(int index, const PartWanted& partWanted) {
  (void)index;
  (void)partWanted;
  return nullptr;
}

std::unique_ptr<PageSource> SinglePageSource(FileBytes bytes, std::string name,
                                             SinglePageDecoder decode, uint64_t maxPixels,
                                             SinglePageStreamer stream) {
  return std::make_unique<SinglePage>(std::move(bytes), std::move(name), decode, maxPixels, stream);
}

std::string PageLabel(int index, int count) {
  if (count <= 1) return std::string();
  return " page " + std::to_string(index + 1) + " of " + std::to_string(count);
}

}  // namespace velmora
