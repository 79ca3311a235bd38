// The cost of packing: 100 cleaned A4 pages (300 dpi scanned, cleaned at the default 50 %,
// so 1240 x 1754 pixels) encoded and written as loose files, into one CBZ and into one PDF.
// The three ways run in turn within each iteration, so that they share the machine's
// state; the counters give each one's time per 100 pages and the packs' cost on top of the
// loose files in percent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formats/PackWriter.h"
#include "formats/PageFiles.h"
#include "kernel/Bitmap.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 100;
constexpr int32_t kWidth = 1240;
constexpr int32_t kHeight = 1754;

// A gray page as the cleaning leaves it: white paper, lines of text strokes, a picture.
Bitmap CleanedPage(uint32_t seed) {
  Bitmap page(kWidth, kHeight);
  std::mt19937 rng(seed);
  const int32_t line = kHeight / 60;
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* p = page.ScanLine(y);
    const bool textRow = (y % line) < line * 2 / 3 && y > kHeight / 10 && y < kHeight * 9 / 10;
    for (int32_t x = 0; x < kWidth; ++x, p += 3) {
      uint8_t v = 255;
      if (textRow && x > kWidth / 12 && x < kWidth * 11 / 12 && rng() % 4 == 0) {
        v = static_cast<uint8_t>(rng() % 90);
      }
      if (y > kHeight / 2 && y < kHeight * 3 / 4 && x > kWidth / 2 && x < kWidth * 7 / 8) {
        v = static_cast<uint8_t>((x * seed + y) % 200 + 30);
      }
      p[0] = p[1] = p[2] = v;
    }
  }
  return page;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_PackHundredPages(benchmark::State& state) {
  const auto format = static_cast<OutputFormat>(state.range(0));
  std::vector<Bitmap> pages;
  for (uint32_t s = 1; s <= 4; ++s) pages.push_back(CleanedPage(s));
  const fs::path folder = fs::temp_directory_path() / "velmora-pack-bench";
  fs::create_directories(folder);
  const std::string out = folder.string() + "/";
  const std::string ext = SpecOf(format).extension;

  double loose = 0, cbz = 0, pdf = 0;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    for (int i = 0; i < kPages; ++i) {
      const std::vector<uint8_t> bytes = EncodePage(pages[i % 4], format, 95);
      DefaultFileWriter().WriteFile(out + "page-" + std::to_string(i) + ext, bytes);
    }
    loose += Seconds(Clock::now() - start);

    for (PackKind kind : {PackKind::Cbz, PackKind::Pdf}) {
      start = Clock::now();
      std::unique_ptr<PackWriter> pack =
          OpenPackWriter(kind, out + "issue" + SpecOf(kind).extension, kPages);
      for (int i = 0; i < kPages; ++i) {
        const std::vector<uint8_t> bytes = EncodePage(pages[i % 4], format, 95);
        PackPage page;
        page.number = i + 1;
        page.format = format;
        page.bytes = &bytes;
        page.width = kWidth;
        page.height = kHeight;
        pack->AddPage(page);
      }
      pack->Finish();
      (kind == PackKind::Cbz ? cbz : pdf) += Seconds(Clock::now() - start);
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["loose_s"] = loose / n;
  state.counters["cbz_s"] = cbz / n;
  state.counters["pdf_s"] = pdf / n;
  state.counters["cbz_extra_%"] = (cbz / loose - 1) * 100;
  state.counters["pdf_extra_%"] = (pdf / loose - 1) * 100;
  state.SetLabel(SpecOf(format).caption);
  fs::remove_all(folder);
}

BENCHMARK(BM_PackHundredPages)
    ->Arg(static_cast<int>(OutputFormat::Jpeg))
    ->Arg(static_cast<int>(OutputFormat::Png))
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

}  // namespace
}  // namespace velmora
