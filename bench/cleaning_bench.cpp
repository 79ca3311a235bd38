// Wall time of cleaning one A4 page at 300 dpi (already decoded, at 100 %) one stage after
// another (CleanBitmap) and as a chain of stages on threads (CleanArriving, every row there
// from the start), at the window's start values and at heavy settings, with the processor
// time of all threads and the context switches.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>

#include "bench/glyph_page.h"
#include "jobs/CleanBitmap.h"
#include "jobs/SnapshotHost.h"
#include "kernel/Bitmap.h"
#include "kernel/RowFlow.h"
#include "kernel/Strips.h"

namespace velmora {
namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;

// Yellowed, grainy paper with lines of dark glyph blocks and a few specks.
const Bitmap& Page() {
  static const Bitmap page = bench::GlyphPage(kWidth, kHeight, 1218);
  return page;
}

double ProcessorSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

// range(0): 0 the window's start values, 1 heavy settings; range(1): 1 for the chain.
void BM_CleanPage(benchmark::State& state) {
  Parameters p = Parameters::WindowStart("");
  p[Slider::Scale] = 100;
  if (state.range(0) == 1) {
    p[Slider::Black] = 16;
    p[Switch::ExtraBlack] = true;
    p[Slider::Noise] = 16;
    p[Switch::Renoise] = true;
    p[Slider::Noise2] = 16;
  }
  const bool chain = state.range(1) == 1;
  const int before = strips::Threads();
  strips::SetThreads(chain ? 2 : 1);
  SnapshotHost host(p);
  double cpu = 0, switches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Bitmap page = Page();
    state.ResumeTiming();
    const double start = ProcessorSeconds();
    rusage r0{};
    getrusage(RUSAGE_SELF, &r0);
    if (chain) {
      RowFlow arrived(page.Height()), cleaned(page.Height());
      arrived.Finish();
      CleanArriving(host, page, 0, 0, arrived, cleaned);
      benchmark::DoNotOptimize(page.ScanLine(0));
    } else {
      Bitmap result;
      CleanBitmap(host, std::move(page), result);
      benchmark::DoNotOptimize(result.ScanLine(0));
    }
    cpu += ProcessorSeconds() - start;
    rusage r1{};
    getrusage(RUSAGE_SELF, &r1);
    switches += static_cast<double>(r1.ru_nvcsw - r0.ru_nvcsw + r1.ru_nivcsw - r0.ru_nivcsw);
  }
  // Processor time of every thread of the process, per page.
  state.counters["cpu_ms"] =
      benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
  state.counters["switches"] =
      benchmark::Counter(switches / static_cast<double>(state.iterations()));
  strips::SetThreads(before);
}
BENCHMARK(BM_CleanPage)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"heavy", "chain"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
