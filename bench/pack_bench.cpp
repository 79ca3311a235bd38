// The cost of packing: 100 cleaned A4 pages (300 dpi scanned, cleaned at the default 50 %,
// so 1240 x 1754 pixels) encoded and written as loose files, into one CBZ and into one PDF.
// The three ways run in turn within each iteration, so that they share the machine's
// state; the counters give each one's time per 100 pages and the packs' cost on top of the
// loose files in percent.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/PackWriter.h"
#include "formats/PageFiles.h"
#include "kernel/Bitmap.h"
#include "util/AllocatorPolicy.h"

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

// Processor time of this thread so far: unlike the wall time, it hardly changes with the
// load of a shared machine, but it leaves out the waits for the disk.
double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A folder of this process's own under the temporary folder, removed afterwards: runs side
// by side (another user's `make bench`) must not share one.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmora-pack-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

// Each iteration encodes the 100 pages once (the same work whichever way they go), then
// writes them loose, into a CBZ and into a PDF in turn. A pack's cost on top of the loose
// files is its writing time against the loose files' writing time, both with the encoding
// added: extra_% = (encode + pack) / (encode + loose) - 1. The writing times alone are given
// too.
void BM_PackHundredPages(benchmark::State& state) {
  // As in velmora-cli. VELMORA_BENCH_PLAIN_MALLOC=1 leaves the allocator as the window has
  // it, where the PDF library's copies of each page are faulted in afresh.
  if (std::getenv("VELMORA_BENCH_PLAIN_MALLOC") == nullptr) KeepMidSizeBuffersForReuse();
  const auto format = static_cast<OutputFormat>(state.range(0));
  std::vector<Bitmap> pages;
  for (uint32_t s = 1; s <= 4; ++s) pages.push_back(CleanedPage(s));
  const BenchFolder folder;
  const std::string& out = folder.str();
  const std::string ext = SpecOf(format).extension;
  const int quality = 95;  // the window's starting quality: JPEG 95, PNG level 9

  double encode = 0, loose = 0, cbz = 0, pdf = 0;
  double encodeCpu = 0, looseCpu = 0, cbzCpu = 0, pdfCpu = 0;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    // Pages i and i + 4 are the same page: their bytes are kept once.
    std::vector<std::vector<uint8_t>> encoded(4);
    auto start = Clock::now();
    double cpu = ThreadCpuSeconds();
    for (int i = 0; i < kPages; ++i) {
      std::vector<uint8_t> bytes = EncodePage(pages[i % 4], format, quality);
      if (i < 4) encoded[i] = std::move(bytes);
    }
    encode += Seconds(Clock::now() - start);
    encodeCpu += ThreadCpuSeconds() - cpu;

    start = Clock::now();
    cpu = ThreadCpuSeconds();
    for (int i = 0; i < kPages; ++i) {
      DefaultFileWriter().WriteFile(out + "page-" + std::to_string(i) + ext, encoded[i % 4]);
    }
    loose += Seconds(Clock::now() - start);
    looseCpu += ThreadCpuSeconds() - cpu;

    for (PackKind kind : {PackKind::Cbz, PackKind::Pdf}) {
      // Each page's bytes of its own, which the pack may take as a job's pages are taken.
      std::vector<std::vector<uint8_t>> own(kPages);
      for (int i = 0; i < kPages; ++i) own[i] = encoded[i % 4];
      start = Clock::now();
      cpu = ThreadCpuSeconds();
      std::unique_ptr<PackWriter> pack =
          OpenPackWriter(kind, out + "issue" + SpecOf(kind).extension, kPages);
      for (int i = 0; i < kPages; ++i) {
        PackPage page;
        page.number = i + 1;
        page.format = format;
        page.bytes = &own[i];
        page.spareBytes = &own[i];
        page.width = kWidth;
        page.height = kHeight;
        pack->AddPage(page);
      }
      pack->Finish();
      (kind == PackKind::Cbz ? cbz : pdf) += Seconds(Clock::now() - start);
      (kind == PackKind::Cbz ? cbzCpu : pdfCpu) += ThreadCpuSeconds() - cpu;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["encode_s"] = encode / n;
  state.counters["loose_write_s"] = loose / n;
  state.counters["cbz_write_s"] = cbz / n;
  state.counters["pdf_write_s"] = pdf / n;
  state.counters["cbz_extra_%"] = ((encode + cbz) / (encode + loose) - 1) * 100;
  state.counters["pdf_extra_%"] = ((encode + pdf) / (encode + loose) - 1) * 100;
  state.counters["encode_cpu_s"] = encodeCpu / n;
  state.counters["loose_cpu_s"] = looseCpu / n;
  state.counters["cbz_cpu_s"] = cbzCpu / n;
  state.counters["pdf_cpu_s"] = pdfCpu / n;
  state.counters["cbz_cpu_extra_%"] = ((encodeCpu + cbzCpu) / (encodeCpu + looseCpu) - 1) * 100;
  state.counters["pdf_cpu_extra_%"] = ((encodeCpu + pdfCpu) / (encodeCpu + looseCpu) - 1) * 100;
  state.SetLabel(SpecOf(format).caption);
}

// PNG at level 9 takes about a second a page, so it runs once.
BENCHMARK(BM_PackHundredPages)
    ->Arg(static_cast<int>(OutputFormat::Jpeg))
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK(BM_PackHundredPages)
    ->Arg(static_cast<int>(OutputFormat::Png))
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace velmora
