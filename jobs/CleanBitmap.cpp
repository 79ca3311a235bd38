#include "jobs/CleanBitmap.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "jobs/CleaningChain.h"
#include "jobs/CleaningConstants.h"
#include "kernel/EfectImage.h"
#include "kernel/Extended.h"

namespace velmora {

namespace {

using namespace cleaning;

constexpr int32_t kUnscaledPercent = 100;
constexpr uint32_t kScaledSideMask = 0x00FFFFFE;
constexpr int32_t kProgressMax = 12;

// True when scaling a side of `side` pixels to `scaled` writes every destination pixel: the
// last sample position, rounded from single precision, must still fall inside the source.
// That holds for every side a picture usually has, but not for sides of millions of pixels.
bool ScalingCoversPage(int32_t side, int32_t scaled, int32_t percent) {
  if (scaled <= 0 || percent < 0 || percent > kUnscaledPercent) return scaled <= 0;
  if (percent == kUnscaledPercent) return scaled <= side;
  return SamplePosition(scaled - 1, SampleScale(side, scaled)) < side;
}

}  // namespace

int32_t ScaledSide(int32_t side, int32_t percent) {
  // side * (percent / 100) in 80-bit extended arithmetic, done with integers so that every
  // processor gets the same sizes.
  long long rounded = 0;
  if (side != 0 && percent != 0) {
    const uint64_t p = static_cast<uint64_t>(percent < 0 ? -int64_t{percent} : percent);
    const uint64_t s = static_cast<uint64_t>(side < 0 ? -int64_t{side} : side);
    rounded = extended::ProductToInteger(s, extended::Quotient(p, 100));
    if ((percent < 0) != (side < 0)) rounded = -rounded;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(rounded) & kScaledSideMask);
}

std::vector<bool> SampledRows(int32_t height, int32_t percent) {
  std::vector<bool> rows(static_cast<size_t>(std::max(height, 0)), false);
  const int32_t scaledHeight = ScaledSide(height, percent);
  if (percent == kUnscaledPercent) {
    for (int32_t y = 0; y < std::min(scaledHeight, height); ++y) rows[y] = true;
    return rows;
  }
  if (scaledHeight <= 0) return rows;
  const float scale = SampleScale(height, scaledHeight);
  for (int32_t i = 0; i < scaledHeight; ++i) {
    const int32_t sy = SamplePosition(i, scale);
    if (sy >= 0 && sy < height) rows[static_cast<size_t>(sy)] = true;
  }
  return rows;
}

std::vector<bool> KeptSamples(int32_t side, int32_t percent) {
  const int32_t scaledSide = ScaledSide(side, percent);
  if (scaledSide <= 0 || percent > kUnscaledPercent) return {};
  std::vector<bool> rows = SampledRows(side, percent);
  // The sample positions never decrease down the page, so as many distinct rows as scaled
  // rows are the scaled rows' own, in order.
  if (std::count(rows.begin(), rows.end(), true) != scaledSide) return {};
  return rows;
}

namespace {

// The pipeline over source; owned, when not null, is source itself, handed over.
// pictureWidth and pictureHeight, when not 0, are the sides of the page whose kept columns
// and rows source holds.
void Clean(PipelineHost& host, const Bitmap& source, Bitmap* owned, Bitmap& result,
           int32_t pictureWidth = 0, int32_t pictureHeight = 0) {
  host.ProcessMessages();

  // The source is only ever read, so the stages sample it directly instead of a copy.
  const int32_t width = pictureWidth != 0 ? pictureWidth : source.Width();
  const int32_t height = pictureHeight != 0 ? pictureHeight : source.Height();
  const int32_t percent = host.SliderPosition(Slider::Scale);
  const int32_t scaledHeight = ScaledSide(height, percent);
  const int32_t scaledWidth = ScaledSide(width, percent);
  if ((pictureWidth != 0 && source.Width() != scaledWidth) ||
      (pictureHeight != 0 && source.Height() != scaledHeight)) {
    throw std::logic_error("the kept part is not that of the scaled page");
  }
  // At full scale the scaled page is the source's top-left corner, and a kept part of both
  // rows and columns is the scaled page: a page handed over becomes it where it lies.
  const bool inPlace = owned != nullptr &&
                       (percent == kUnscaledPercent || (pictureWidth != 0 && pictureHeight != 0));
  // When the scaling writes every pixel of the scaled page, it need not be painted first.
  Bitmap scaled = inPlace ? Bitmap()
                  : ScalingCoversPage(width, scaledWidth, percent) &&
                          ScalingCoversPage(height, scaledHeight, percent)
                      ? Bitmap::Uninitialized(scaledWidth, scaledHeight)
                      : Bitmap(scaledWidth, scaledHeight);

  host.SetProgressPosition(0);
  host.SetProgressMax(kProgressMax);

  if (inPlace) {
    // An odd last column or row falls outside the even-sized page and is dropped.
    owned->KeepTopLeft(scaledWidth, scaledHeight);
    scaled = std::move(*owned);
  } else if (percent == kUnscaledPercent) {
    scaled.Draw(source);
  } else {
    // Kept rows (columns) are one for each scaled row (column), in order: spread over as
    // many, each samples its own.
    ResizeNearest(scaled, Rect{0, 0, scaledWidth, scaledHeight}, source,
                  Rect{0, 0, source.Width(), source.Height()});
    if (owned != nullptr) *owned = Bitmap();  // no later stage reads the source
  }
  host.SetProgressPosition(1);

  Bitmap work;
  host.ProcessMessages();

  if (!host.SwitchChecked(Switch::Bleach)) {
    // White-out reads each pixel before writing it, so the scaled page is whitened in place
    // and taken over, sparing a page of fresh memory.
    work = std::move(scaled);
    WhiteOut(work, work);
    host.SetProgressPosition(2);
    host.ProcessMessages();
  } else {
    Bleach(scaled, host.SliderPosition(Slider::BleachRG), host.SliderPosition(Slider::BleachB));
    // A fresh page of the scaled size with the bleached page drawn on it is the bleached
    // page itself, so it is taken over instead of copied.
    work = std::move(scaled);
    GrayScale(work, work);
  }
  scaled = Bitmap();  // no later stage reads the scaled page

  AdjustBase(work, host.SliderPosition(Slider::Base));
  host.SetProgressPosition(3);
  host.ProcessMessages();

  if (!host.SwitchChecked(Switch::Bleach)) {
    GrayScaleCut(work, work, kGrayCut);
    host.SetProgressPosition(4);
    host.ProcessMessages();

    ComplementBlack(work, work, host.SliderPosition(Slider::Black), kBlackThreshold);
    host.SetProgressPosition(5);
    host.ProcessMessages();

    RemoveNoise(work, host.SliderPosition(Slider::Noise), kNoiseThreshold);
    host.SetProgressPosition(6);
    host.ProcessMessages();
  }

  ApplyGamma(work, kAllChannels, kToneExponent);
  host.SetProgressPosition(7);
  host.ProcessMessages();

  if (host.SwitchChecked(Switch::ExtraBlack)) {
    for (int32_t d = 1; d <= 3; ++d) {
      const int32_t window = host.SliderPosition(Slider::Black) - d;
      if (window < kSmallestExtraWindow) continue;
      ComplementBlack(work, work, window, kBlackThreshold);
      host.SetProgressPosition(7 + d);
      host.ProcessMessages();
    }
  }

  if (host.SwitchChecked(Switch::Renoise)) {
    RemoveNoise(work, host.SliderPosition(Slider::Noise2), kNoiseThreshold);
    host.SetProgressPosition(11);
    host.ProcessMessages();
  }

  host.SetProgressPosition(kProgressMax);
  result = std::move(work);
  host.SetProgressPosition(0);
}

}  // namespace

void CleanBitmap(PipelineHost& host, const Bitmap& source, Bitmap& result) {
  Clean(host, source, nullptr, result);
}

void CleanBitmap(PipelineHost& host, Bitmap&& source, Bitmap& result) {
  Clean(host, source, &source, result);
}

void CleanKeptPart(PipelineHost& host, Bitmap&& part, int32_t pictureWidth, int32_t pictureHeight,
                   Bitmap& result) {
  Clean(host, part, &part, result, pictureWidth, pictureHeight);
}

void CleanArriving(PipelineHost& host, Bitmap& page, int32_t pictureWidth, int32_t pictureHeight,
                   const RowFlow& arrived, RowFlow& cleaned) {
  try {
    bool follows = CleaningChainApplies(host);
    if (follows) {
      // The stages follow the decoder only where the page is the scaled page as it lies: a
      // kept part of rows and columns, or a page at full scale that needs no odd last row or
      // column dropped (rows would move, which must wait for the whole page).
      const int32_t percent = host.SliderPosition(Slider::Scale);
      const int32_t width = pictureWidth != 0 ? pictureWidth : page.Width();
      const int32_t height = pictureHeight != 0 ? pictureHeight : page.Height();
      follows = (percent == kUnscaledPercent || (pictureWidth != 0 && pictureHeight != 0)) &&
                page.Width() == ScaledSide(width, percent) &&
                page.Height() == ScaledSide(height, percent);
    }
    if (!follows) {
      arrived.WaitFor(page.Height());
      Bitmap result;
      if (pictureWidth != 0 || pictureHeight != 0) {
        CleanKeptPart(host, std::move(page), pictureWidth, pictureHeight, result);
      } else {
        CleanBitmap(host, std::move(page), result);
      }
      page = std::move(result);
      cleaned.Finish();
      return;
    }
    host.ProcessMessages();
    host.SetProgressPosition(0);
    host.SetProgressMax(kProgressMax);
    host.SetProgressPosition(1);
    host.ProcessMessages();
    RunCleaningChain(host, page, arrived, cleaned);
    host.SetProgressPosition(kProgressMax);
    host.SetProgressPosition(0);
  } catch (...) {
    cleaned.Abort();
    throw;
  }
}

}  // namespace velmora
