// Speed of the page decoders and encoders on A4 pages (300 dpi, and 600 dpi where it
// matters), with a plain copy of the page as the floor. Throughput is counted in bytes
// of the 24-bit page, so the figures compare directly with the copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "formats/ImageCodecs.h"
#include "kernel/Bitmap.h"

namespace velmora {
namespace {

// A gray page as the cleaning leaves it: white paper, lines of dark text strokes, a
// gray picture block.
Bitmap CleanedPage(int32_t width, int32_t height) {
  // A height below 80 would make line zero and the row test below divide by zero. At 3508 rows a
  // line is 43 rows high: the first 28 carry strokes, the other 15 stay white.
  Bitmap page(width, height);
  std::mt19937 rng(17);
  const int32_t line = height / 80;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = page.ScanLine(y);
    const bool textRow = (y % line) < line * 2 / 3 && y > height / 10 && y < height * 9 / 10;
    for (int32_t x = 0; x < width; ++x, p += 3) {
      uint8_t v = 255;
      // The generator is drawn from only inside the text area, and its seed is fixed, so a given
      // size yields the same page on every run. About one pixel in five turns dark, with a value
      // from 0 to 89.
      if (textRow && x > width / 12 && x < width * 11 / 12 && rng() % 5 == 0) {
        v = static_cast<uint8_t>(rng() % 90);
      }
      // The picture is set after the text and so replaces it. Its diagonal ramp runs from 30 to
      // 229, within a byte.
      if (y > height / 2 && y < height * 3 / 4 && x > width / 2 && x < width * 7 / 8) {
        v = static_cast<uint8_t>((x + y) % 200 + 30);
      }
      p[0] = p[1] = p[2] = v;
    }
  }
  return page;
}

// The same page as it comes from the scanner: yellowish paper with grain.
Bitmap ScannedPage(int32_t width, int32_t height) {
  Bitmap page = CleanedPage(width, height);
  std::mt19937 rng(18);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = page.ScanLine(y);
    for (int32_t x = 0; x < width; ++x, p += 3) {
      // One draw serves all three channels, so the grain changes brightness and hardly the tint.
      // White paper becomes 228 to 239, 240 to 251 and 243 to 254; a grain above 12 could wrap the
      // last channel past 255.
      const int grain = static_cast<int>(rng() % 12);
      p[0] = static_cast<uint8_t>(p[0] * 228 / 255 + grain);
      p[1] = static_cast<uint8_t>(p[1] * 240 / 255 + grain);
      p[2] = static_cast<uint8_t>(p[2] * 243 / 255 + grain);
    }
  }
  return page;
}

int32_t Width(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }
// Multiplying before dividing keeps the ratio, which alone would truncate to 1. 2480 gives 3508
// and 4960 gives 7016, the product still fitting 32 bits.
int32_t Height(const benchmark::State& state) { return Width(state) * 7016 / 4960; }

// Called after the timing loop, when iterations() holds the final count. The widening to 64 bits
// comes before the products, which a 600 dpi page of about 104 MB would soon overflow.
void CountPageBytes(benchmark::State& state, const Bitmap& page) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.Stride()) * page.Height());
}

void BM_CopyPage(benchmark::State& state) {
  const Bitmap page = CleanedPage(Width(state), Height(state));
  for (auto _ : state) {
    // Building and freeing the copy are both timed, as they are for the bitmap each decoder
    // returns.
    Bitmap copy(page);
    benchmark::DoNotOptimize(copy.ScanLine(0));
  }
  CountPageBytes(state, page);
}

// The file is encoded once, while the caller's arguments are evaluated, so only decoding is timed.
// The page serves just for the byte count; the decoded pixels are not compared with it.
template <Bitmap (*Decode)(const uint8_t*, size_t, const std::string&)>
void RunDecode(benchmark::State& state, const Bitmap& page, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    Bitmap decoded = Decode(file.data(), file.size(), "page");
    benchmark::DoNotOptimize(decoded.ScanLine(0));
  }
  CountPageBytes(state, page);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_DecodeBmp(benchmark::State& state) {
  const Bitmap page = CleanedPage(Width(state), Height(state));
  RunDecode<DecodeBmp>(state, page, EncodeBmp(page));
}
void BM_DecodePng(benchmark::State& state) {
  const Bitmap page = CleanedPage(Width(state), Height(state));
  RunDecode<DecodePng>(state, page, EncodePng(page, 6));
}
void BM_DecodeGif(benchmark::State& state) {
  const Bitmap page = CleanedPage(Width(state), Height(state));
  RunDecode<DecodeGif>(state, page, EncodeGif(page));
}
void BM_DecodeJpegScan(benchmark::State& state) {
  const Bitmap page = ScannedPage(Width(state), Height(state));
  RunDecode<DecodeJpeg>(state, page, EncodeJpeg(page, 90));
}

// Taking any callable lets a lambda carry its own level or quality. The size reported is that of
// the last file encoded.
template <typename Encode>
void RunEncode(benchmark::State& state, const Bitmap& page, Encode encode) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> file = encode(page);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  CountPageBytes(state, page);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_EncodeBmp(benchmark::State& state) {
  RunEncode(state, CleanedPage(Width(state), Height(state)),
            [](const Bitmap& p) { return EncodeBmp(p); });
}
void BM_EncodePng(benchmark::State& state) {
  // The second argument is the level; Width and Height read only the first.
  const int level = static_cast<int>(state.range(1));
  RunEncode(state, CleanedPage(Width(state), Height(state)),
            [level](const Bitmap& p) { return EncodePng(p, level); });
}
void BM_EncodeJpeg(benchmark::State& state) {
  RunEncode(state, CleanedPage(Width(state), Height(state)),
            [](const Bitmap& p) { return EncodeJpeg(p, 80); });
}
void BM_EncodeGif(benchmark::State& state) {
  RunEncode(state, CleanedPage(Width(state), Height(state)),
            [](const Bitmap& p) { return EncodeGif(p); });
}

constexpr int64_t kA4At300 = 2480;
constexpr int64_t kA4At600 = 4960;

BENCHMARK(BM_CopyPage)->Arg(kA4At300)->Arg(kA4At600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp)->Arg(kA4At300)->Arg(kA4At600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng)->Arg(kA4At300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGif)->Arg(kA4At300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegScan)->Arg(kA4At300)->Arg(kA4At600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBmp)->Arg(kA4At300)->Unit(benchmark::kMillisecond);
// Each pair is width, then level, and both must be given because the benchmark reads range(1).
BENCHMARK(BM_EncodePng)->Args({kA4At300, 2})->Args({kA4At300, 9})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpeg)->Arg(kA4At300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGif)->Arg(kA4At300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
