#include "jobs/SourcePage.h"

#include <optional>
#include <utility>

#include "geometry/PageGeometry.h"
#include "jobs/CleanBitmap.h"

namespace velmora {

namespace {

DecodedPage Decode(PageSource& source, int index, const PartWanted& rows, std::mutex* lock) {
  if (lock == nullptr) return source.DecodePage(index, rows);
  std::lock_guard<std::mutex> hold(*lock);
  return source.DecodePage(index, rows);
}

}  // namespace

PartWanted ScaledPart(int32_t percent) {
  // Below full scale the columns are sampled as they are decoded, and the kept part is the
  // scaled page.
  return [percent](int32_t width, int32_t height) {
    return PicturePart(KeptSamples(height, percent),
                       percent < 100 ? KeptSamples(width, percent) : std::vector<bool>());
  };
}

void CleanDecodedPage(JobHost& host, DecodedPage&& page, CleanedPage& out) {
  const int32_t width = page.pictureWidth != 0 ? page.pictureWidth : page.bitmap.Width();
  const int32_t height = page.pictureHeight != 0 ? page.pictureHeight : page.bitmap.Height();
  // Handed over: the cleaning works in the decoded page's memory at full scale, and frees
  // it after the scaling otherwise.
  if (page.pictureWidth != 0 || page.pictureHeight != 0) {
    CleanKeptPart(host, std::move(page.bitmap), page.pictureWidth, page.pictureHeight, out.result);
  } else {
    CleanBitmap(host, std::move(page.bitmap), out.result);
  }
  out.info = ScaledPageInfo(host.InputResolution().Apply(page.info), width, height,
                            out.result.Width(), out.result.Height());
}

std::vector<CleanedPage> CleanSourcePage(JobHost& host, PageSource& source, int index,
                                         std::mutex* decodeLock) {
  // The page stages are read when the page starts; with all of them off the page takes
  // exactly the way it always did.
  const GeometryOptions geometry = host.PageGeometry();
  std::vector<CleanedPage> cleaned;
  if (!geometry.AnyOn()) {
    // When the scale cannot change before the scaling stage reads it, only the rows that
    // stage samples are decoded (and may be all the decoder keeps).
    PartWanted rows;
    if (host.ParametersFixed()) rows = ScaledPart(host.SliderPosition(Slider::Scale));
    CleanDecodedPage(host, Decode(source, index, rows, decodeLock), cleaned.emplace_back());
    return cleaned;
  }
  DecodedPage page = Decode(source, index, nullptr, decodeLock);
  const PageInfo decodedInfo = host.InputResolution().Apply(page.info);
  GeometryResult staged = ApplyGeometry(std::move(page.bitmap), geometry);
  host.PageStaged(index, staged);
  for (const std::string& line : GeometryLog(staged, geometry)) host.AppendLog(line);
  for (GeometryPage& part : staged.pages) {
    const int32_t width = part.page.Width(), height = part.page.Height();
    CleanedPage& out = cleaned.emplace_back();
    CleanBitmap(host, std::move(part.page), out.result);
    out.info = ScaledPageInfo(decodedInfo, width, height, out.result.Width(), out.result.Height());
  }
  return cleaned;
}

}  // namespace velmora
