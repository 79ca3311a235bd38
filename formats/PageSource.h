// The interface a page format plugs into: a file opened once, its pages counted, each page
// decoded on its own into a Bitmap with what the file says about it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/FileBytes.h"
#include "formats/ImageCodecs.h"
#include "formats/PageHeader.h"
#include "formats/PageInfo.h"
#include "kernel/Bitmap.h"

namespace velmora {

class PageStream;

// Most pages a multi-page file may hold; a file claiming more is refused before any page
// is read.
inline constexpr int kMaxPages = 10'000;

// What is known of a page before it is decoded, for a memory budget: the bytes of the file
// it is decoded from (0 when not known) and that file's header when it was read.
struct PageSize {
  uint64_t fileBytes = 0;
  std::optional<PageHeader> header;
};

struct DecodedPage {
  Bitmap bitmap;
  PageInfo info;
  // 0 when bitmap has every row (column) of the picture. Otherwise the decoder kept only
  // the rows (columns) partWanted marked, in order, and this is the picture's height
  // (width).
  int32_t pictureHeight = 0;
  int32_t pictureWidth = 0;
};

class PageSource {
 public:
  virtual ~PageSource() = default;
  // At least 1 and at most kMaxPages.
  virtual int PageCount() const = 0;
  // Page index (from 0). Throws ImageError naming the file, and the page when there are
  // several. partWanted, when set, may let the decoder skip rows it does not mark: either
  // the page keeps only the marked rows and columns (pictureHeight and pictureWidth then
  // say so) or the rows not marked are unset and must not be read. A failed page leaves the others
  // readable.
  virtual DecodedPage DecodePage(int index, const PartWanted& partWanted = nullptr) = 0;
  // Page index as a stream (see PageStream): handed out as soon as its size is known, its
  // rows decoded on a thread of their own, exactly the page DecodePage gives. Null when the
  // source decodes the page whole only, as most do. The source must outlive the stream.
  virtual std::unique_ptr<PageStream> StreamPage(int index, const PartWanted& partWanted);
  // True when DecodePage may run for different pages on several threads at once.
  virtual bool DecodesInParallel() const { return false; }
  // Lines for the log about what was passed over while opening (an archive inside an
  // archive).
  virtual std::vector<std::string> Notes() const { return {}; }
  // Page index's size as far as it is known without decoding.
  virtual PageSize SizeOf(int index) const {
    (void)index;
    return {};
  }
  // Names page index in messages when the source's own name and the page's number would
  // not say which file it is (a folder's file, an archive's entry); empty otherwise.
  virtual std::string PageName(int index) const {
    (void)index;
    return {};
  }
  // Memory the open source keeps for its pages (an archive's entries).
  virtual uint64_t HeldBytes() const { return 0; }
  // A fault of the file as a whole that did not stop the pages before it from being read
  // (a truncated archive): the job reports it as a failure once those pages are written.
  virtual std::string Damage() const { return {}; }
};

// Decodes a single-page file's bytes: the page and its information. partWanted may be
// null.
using SinglePageDecoder = DecodedPage (*)(const uint8_t* data, size_t size, const std::string& name,
                                          uint64_t maxPixels, const PartWanted* partWanted);

// Streams a single-page file's page (see PageSource::StreamPage). partWanted may be null.
using SinglePageStreamer = std::unique_ptr<PageStream> (*)(const uint8_t* data, size_t size,
                                                           const std::string& name,
                                                           uint64_t maxPixels,
                                                           const PartWanted* partWanted);

// A one-page source over bytes and a decoder; the bytes are decoded when the page is asked
// for. With a streamer the page may be streamed too.
std::unique_ptr<PageSource> SinglePageSource(FileBytes bytes, std::string name,
                                             SinglePageDecoder decode,
                                             uint64_t maxPixels = kMaxPixels,
                                             SinglePageStreamer stream = nullptr);

// Text naming page index of a source with count pages, for error messages: "" when there
// is one page, otherwise " page 3 of 12".
std::string PageLabel(int index, int count);

}  // namespace velmora
