// Speed of one preview update: the copy of the region in view and its cleaning at the
// window's start parameters, for the view at start (50%: a 698 x 910 region) and at 10%
// (a 3490 x 4550 region, reaching past the page). The sample is an A4 page at 300 dpi.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/glyph_page.h"
#include "jobs/CleanBitmap.h"
#include "jobs/SnapshotHost.h"
#include "kernel/Bitmap.h"
#include "ui/PreviewGeometry.h"

namespace velmora {
namespace {

constexpr int32_t kSampleWidth = 2480;
constexpr int32_t kSampleHeight = 3508;
// The sample view of the window at its start size.
constexpr int32_t kViewWidth = 349;
constexpr int32_t kViewHeight = 455;

// Yellowed, grainy paper with lines of dark glyph blocks and a few specks.
const Bitmap& Sample() {
  static const Bitmap sample = bench::GlyphPage(kSampleWidth, kSampleHeight, 1217);
  return sample;
}

void PreviewUpdate(benchmark::State& state, long double zoom) {
  const Bitmap& sample = Sample();
  SnapshotHost host(Parameters::WindowStart(""));
  const SampleRegion region = RegionInView(kViewWidth, kViewHeight, 0, 0, zoom);
  for (auto _ : state) {
    const Bitmap copy = CopyRegion(sample, region);
    Bitmap result;
    CleanBitmap(host, copy, result);
    benchmark::DoNotOptimize(result.ScanLine(0));
  }
  state.counters["region_w"] = region.width;
  state.counters["region_h"] = region.height;
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(region.width) * region.height * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PreviewUpdateStartView(benchmark::State& state) { PreviewUpdate(state, 0.5L); }
void BM_PreviewUpdateTenPercent(benchmark::State& state) { PreviewUpdate(state, 0.1L); }

BENCHMARK(BM_PreviewUpdateStartView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewUpdateTenPercent)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
