// One libFuzzer target per decoder, chosen at compile time by FUZZ_KIND_<kind>.
//
// A decoder may refuse its input with ImageError and nothing else: any other exception,
// a crash, a leak or a sanitizer report is a finding. The picture size is capped far
// below the program's own limit so that a forged header cannot turn every run into a
// gigabyte allocation. When a small picture decodes, it goes through the encoder of the
// same format and back, and the lossless formats must give it back unchanged; a JPEG is
// also decoded with rows skipped, and the rows kept must match, and streamed (decoded on a
// thread of its own), which must give the same page or the same refusal.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "formats/CodecSupport.h"
#include "formats/ImageCodecs.h"
#include "formats/PageStream.h"
#include "formats/TiffCodec.h"

namespace {

constexpr uint64_t kFuzzMaxPixels = 1'000'000;
constexpr uint64_t kRoundTripMaxPixels = 65'536;

[[maybe_unused]] bool SamePixels(const velmora::Bitmap& a, const velmora::Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), a.Stride()) != 0) return false;
  }
  return true;
}

void RoundTrip(const velmora::Bitmap& page) {
  using namespace velmora;
  if (page.Empty() || static_cast<uint64_t>(page.Width()) * page.Height() > kRoundTripMaxPixels) {
    return;
  }
#if defined(FUZZ_KIND_bmp)
  const std::vector<uint8_t> file = EncodeBmp(page);
  if (!SamePixels(DecodeBmp(file.data(), file.size(), "again"), page)) std::abort();
#elif defined(FUZZ_KIND_png)
  const std::vector<uint8_t> file = EncodePng(page, 1);
  if (!SamePixels(DecodePng(file.data(), file.size(), "again"), page)) std::abort();
#elif defined(FUZZ_KIND_gif)
  const std::vector<uint8_t> file = EncodeGif(page);
  const Bitmap again = DecodeGif(file.data(), file.size(), "again");
  if (again.Width() != page.Width() || again.Height() != page.Height()) std::abort();
#elif defined(FUZZ_KIND_jpeg)
  const std::vector<uint8_t> file = EncodeJpeg(page, 75);
  const Bitmap again = DecodeJpeg(file.data(), file.size(), "again");
  if (again.Width() != page.Width() || again.Height() != page.Height()) std::abort();
#elif defined(FUZZ_KIND_tiff)
  const std::vector<uint8_t> file = EncodeTiff(page, 1);
  const auto source = OpenTiff(CopyBytes(file.data(), file.size()), "again");
  if (source->PageCount() != 1 || !SamePixels(source->DecodePage(0).bitmap, page)) std::abort();
#endif
}

#if defined(FUZZ_KIND_jpeg)
// Decoding only some rows, and keeping only some columns, must give those rows and columns,
// in order, exactly as a full decoding does.
void CompareWithSkippedRows(const uint8_t* data, size_t size, const velmora::Bitmap& full) {
  using namespace velmora;
  const PartWanted everyThird = [](int32_t width, int32_t height) {
    PicturePart part(std::vector<bool>(static_cast<size_t>(height)),
                     std::vector<bool>(static_cast<size_t>(width)));
    for (int32_t y = 0; y < height; ++y) part.rows[static_cast<size_t>(y)] = y % 3 == 2 || y < 2;
    for (int32_t x = 0; x < width; ++x) part.columns[static_cast<size_t>(x)] = x % 3 != 1;
    return part;
  };
  const Bitmap part = DecodeJpegLimited(data, size, "fuzz", kFuzzMaxPixels, &everyThird);
  const PicturePart wanted = everyThird(full.Width(), full.Height());
  std::vector<int32_t> rows, columns;
  for (int32_t y = 0; y < full.Height(); ++y) {
    if (wanted.rows[static_cast<size_t>(y)]) rows.push_back(y);
  }
  for (int32_t x = 0; x < full.Width(); ++x) {
    if (wanted.columns[static_cast<size_t>(x)]) columns.push_back(x);
  }
  if (part.Width() != static_cast<int32_t>(columns.size()) ||
      part.Height() != static_cast<int32_t>(rows.size())) {
    std::abort();
  }
  for (size_t k = 0; k < rows.size(); ++k) {
    for (size_t c = 0; c < columns.size(); ++c) {
      if (std::memcmp(part.ScanLine(static_cast<int32_t>(k)) + 3 * c,
                      full.ScanLine(rows[k]) + 3 * static_cast<size_t>(columns[c]), 3) != 0) {
        std::abort();
      }
    }
  }
}

// The page streamed is the page decoded in one call; a refusal is the same refusal.
void CompareWithStreamed(const uint8_t* data, size_t size) {
  using namespace velmora;
  std::string plainError = "none", streamedError = "none";
  Bitmap plain;
  try {
    plain = DecodeJpegLimited(data, size, "fuzz", kFuzzMaxPixels);
  } catch (const ImageError& e) {
    plainError = e.what();
  }
  try {
    const std::unique_ptr<PageStream> stream =
        StreamJpegLimited(data, size, "fuzz", kFuzzMaxPixels);
    // On a thread of its own for some inputs, on this one (by Finish) for the others.
    if (size % 2 == 1) stream->Start();
    stream->Finish();
    if (plainError == "none" && !SamePixels(stream->Page().bitmap, plain)) std::abort();
  } catch (const ImageError& e) {
    streamedError = e.what();
  }
  if (streamedError != plainError) std::abort();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
#if defined(FUZZ_KIND_jpeg)
  CompareWithStreamed(data, size);
#endif
  Bitmap page;
  try {
#if defined(FUZZ_KIND_bmp)
    page = DecodeBmpLimited(data, size, "fuzz", kFuzzMaxPixels);
#elif defined(FUZZ_KIND_png)
    page = DecodePngLimited(data, size, "fuzz", kFuzzMaxPixels);
#elif defined(FUZZ_KIND_gif)
    page = DecodeGifLimited(data, size, "fuzz", kFuzzMaxPixels);
#elif defined(FUZZ_KIND_jpeg)
    page = DecodeJpegLimited(data, size, "fuzz", kFuzzMaxPixels);
#elif defined(FUZZ_KIND_tiff)
    // Every page (a few at most, to keep runs short); each may fail on its own.
    const auto source = OpenTiff(CopyBytes(data, size), "fuzz", kFuzzMaxPixels);
    if (source->PageCount() < 1 || source->PageCount() > kMaxPages) std::abort();
    for (int i = 0; i < std::min(source->PageCount(), 4); ++i) {
      try {
        page = source->DecodePage(i).bitmap;
        RoundTrip(page);
      } catch (const ImageError& e) {
        // A page's refusal names the file and, when there are several, the page.
        const std::string expected = "cannot read fuzz" + PageLabel(i, source->PageCount()) + ": ";
        if (std::string(e.what()).rfind(expected, 0) != 0) std::abort();
      }
    }
    return 0;
#else
#error "define FUZZ_KIND_bmp, FUZZ_KIND_png, FUZZ_KIND_gif, FUZZ_KIND_jpeg or FUZZ_KIND_tiff"
#endif
  } catch (const ImageError& e) {
    // Refusals must say which file and why.
    if (std::strncmp(e.what(), "cannot read fuzz: ", 18) != 0 || std::strlen(e.what()) <= 18) {
      std::abort();
    }
    return 0;
  }
#if defined(FUZZ_KIND_jpeg)
  CompareWithSkippedRows(data, size, page);
#endif
  RoundTrip(page);
  return 0;
}
