// Speed of every kernel operation on an A4 page scanned at 300 dpi, with a plain memory
// copy of the same bytes as the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "kernel/Bitmap.h"
#include "kernel/EfectImage.h"

namespace velmora {
namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;

void Put(Bitmap& bmp, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
  if (x < 0 || y < 0 || x >= bmp.Width() || y >= bmp.Height()) return;
  uint8_t* p = bmp.ScanLine(y) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// A scanned magazine page: slightly yellowed, grainy paper; columns of text lines made of
// dark glyph strokes with soft edges; a few pictures' worth of darker blocks; specks.
Bitmap MakeScan() {
  Bitmap page(kWidth, kHeight);
  std::mt19937 rng(20261217);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* p = page.ScanLine(y);
    for (int32_t x = 0; x < kWidth; ++x, p += 3) {
      const int grain = uniform(0, 12);
      p[0] = static_cast<uint8_t>(228 + grain);  // blue lowest: yellowed paper
      p[1] = static_cast<uint8_t>(240 + grain);
      p[2] = static_cast<uint8_t>(243 + grain);
    }
  }
  // Two columns of text: lines 42 pixels apart, glyphs 18 to 30 pixels wide.
  for (int col = 0; col < 2; ++col) {
    const int32_t left = 160 + col * 1120, right = left + 1040;
    for (int32_t base = 240; base < kHeight - 200; base += 42) {
      for (int32_t x = left; x < right;) {
        const int32_t glyph = uniform(18, 30);
        if (uniform(0, 7) == 0) {  // a space between words
          x += glyph;
          continue;
        }
        const int strokes = uniform(2, 4);
        for (int s = 0; s < strokes; ++s) {
          const bool vertical = uniform(0, 1) == 1;
          const int32_t sx = x + uniform(0, glyph - 4), sy = base - uniform(4, 28);
          const int32_t len = uniform(8, 28), thick = uniform(3, 5);
          for (int32_t k = 0; k < len; ++k) {
            for (int32_t t = -1; t <= thick; ++t) {
              const bool edge = t < 0 || t == thick;
              const uint8_t v = static_cast<uint8_t>(edge ? uniform(110, 200) : uniform(10, 60));
              if (vertical)
                Put(page, sx + t, sy + k, v, v, v);
              else
                Put(page, sx + k, sy + t, v, v, v);
            }
          }
        }
        x += glyph + 4;
      }
    }
  }
  // Two dark picture blocks with texture.
  for (int32_t y = 600; y < 1100; ++y) {
    for (int32_t x = 1300; x < 2300; ++x) {
      const uint8_t v = static_cast<uint8_t>(40 + (x * 3 + y * 5) % 90 + uniform(0, 20));
      Put(page, x, y, v, static_cast<uint8_t>(v + 5), static_cast<uint8_t>(v + 10));
    }
  }
  for (int32_t y = 2800; y < 3100; ++y) {
    for (int32_t x = 200; x < 900; ++x) Put(page, x, y, 30, 30, 35);
  }
  // Specks of dust: single pixels to 3 x 3 blots.
  for (int n = 0; n < 6000; ++n) {
    const int32_t x = uniform(0, kWidth - 1), y = uniform(0, kHeight - 1), s = uniform(1, 3);
    const uint8_t v = static_cast<uint8_t>(uniform(0, 150));
    for (int32_t dy = 0; dy < s; ++dy) {
      for (int32_t dx = 0; dx < s; ++dx) Put(page, x + dx, y + dy, v, v, v);
    }
  }
  return page;
}

const Bitmap& Scan() {
  static const Bitmap page = MakeScan();
  return page;
}

// The page as the window filters meet it in the pipeline: gray, paper cut to white.
const Bitmap& CleanPage() {
  static const Bitmap page = [] {
    Bitmap gray;
    GrayScaleCut(Scan(), gray, 130);
    return gray;
  }();
  return page;
}

void Report(benchmark::State& state, int64_t pixels) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * pixels * 3);
}

// The floor: one copy of the page's bytes (or of the first `percent` of them).
void BM_MemoryCopy(benchmark::State& state) {
  const size_t bytes = BitmapBytes(kWidth, kHeight) * state.range(0) / 100;
  const Bitmap& src = Scan();
  Bitmap dst(kWidth, kHeight);
  for (auto _ : state) {
    std::memcpy(dst.ScanLine(0), src.ScanLine(0), bytes);
    benchmark::ClobberMemory();
  }
  Report(state, static_cast<int64_t>(bytes / 3));
}
BENCHMARK(BM_MemoryCopy)->Arg(100)->Arg(56)->Unit(benchmark::kMillisecond);

// Scaling into a destination of `percent` of each side (56 % of the bytes at 75).
void BM_ResizeNearest(benchmark::State& state) {
  const int32_t w = kWidth * state.range(0) / 100, h = kHeight * state.range(0) / 100;
  Bitmap src = Scan();
  Bitmap dst(w, h);
  for (auto _ : state) {
    ResizeNearest(dst, Rect{0, 0, w, h}, src, Rect{0, 0, kWidth, kHeight});
    benchmark::ClobberMemory();
  }
  Report(state, int64_t{w} * h);
}
BENCHMARK(BM_ResizeNearest)->Arg(100)->Arg(75)->Unit(benchmark::kMillisecond);

void BM_WhiteOut(benchmark::State& state) {
  const Bitmap& src = Scan();
  Bitmap dst(kWidth, kHeight);
  for (auto _ : state) {
    WhiteOut(src, dst);
    benchmark::ClobberMemory();
  }
  Report(state, int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_WhiteOut)->Unit(benchmark::kMillisecond);

void BM_GrayScale(benchmark::State& state) {
  const Bitmap& src = Scan();
  Bitmap dst(kWidth, kHeight);
  for (auto _ : state) {
    GrayScale(src, dst);
    benchmark::ClobberMemory();
  }
  Report(state, int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_GrayScale)->Unit(benchmark::kMillisecond);

void BM_GrayScaleCut(benchmark::State& state) {
  const Bitmap& src = Scan();
  Bitmap dst(kWidth, kHeight);
  for (auto _ : state) {
    GrayScaleCut(src, dst, 130);
    benchmark::ClobberMemory();
  }
  Report(state, int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_GrayScaleCut)->Unit(benchmark::kMillisecond);

// In-place operations start every iteration from a fresh copy of their page, made outside
// the timed part.
template <typename Op>
void InPlace(benchmark::State& state, const Bitmap& page, Op op) {
  Bitmap work = page;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.ScanLine(0), page.ScanLine(0), BitmapBytes(page.Width(), page.Height()));
    state.ResumeTiming();
    op(work);
    benchmark::ClobberMemory();
  }
  Report(state, int64_t{page.Width()} * page.Height());
}

void BM_Bleach(benchmark::State& state) {
  InPlace(state, Scan(), [](Bitmap& b) { Bleach(b, 200, 200); });
}
BENCHMARK(BM_Bleach)->Unit(benchmark::kMillisecond);

void BM_AdjustBase(benchmark::State& state) {
  InPlace(state, Scan(), [](Bitmap& b) { AdjustBase(b, 20); });
}
BENCHMARK(BM_AdjustBase)->Unit(benchmark::kMillisecond);

void BM_ApplyGamma(benchmark::State& state) {
  InPlace(state, CleanPage(), [](Bitmap& b) { ApplyGamma(b, 7, 1.55); });
}
BENCHMARK(BM_ApplyGamma)->Unit(benchmark::kMillisecond);

void BM_RemoveNoise(benchmark::State& state) {
  const int32_t a = static_cast<int32_t>(state.range(0));
  InPlace(state, CleanPage(), [a](Bitmap& b) { RemoveNoise(b, a, 200); });
}
BENCHMARK(BM_RemoveNoise)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ComplementBlack(benchmark::State& state) {
  const int32_t a = static_cast<int32_t>(state.range(0));
  InPlace(state, CleanPage(), [a](Bitmap& b) { ComplementBlack(b, b, a, 130); });
}
BENCHMARK(BM_ComplementBlack)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
