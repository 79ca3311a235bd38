// Page geometry beside Leptonica: the skew found on pages turned by known angles, its
// error and the time taken, for Velmora's own search and for Leptonica's pixFindSkew and
// pixDeskew on the same decoded pages; the gutter found on spreads; the time of the three
// stages together beside djpeg decoding the same file, measured in turns in the same run,
// on one thread and on every thread, in each form of the vector code the processor runs.
// Usage: compare_geometry TRUTH_FILE [runs]
// TRUTH_FILE lines: "<file> <angle>" (pages turned clockwise by angle degrees; kinds
// photo_ and blank_ have no lines) or "spread_<...> <fold column>". Files are looked up
// beside TRUTH_FILE.
#include <allheaders.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <ctime>

#include "formats/PageFiles.h"
#include "geometry/ClearBorders.h"
#include "geometry/FindSkew.h"
#include "geometry/PageGeometry.h"
#include "geometry/RotatePage.h"
#include "geometry/SplitSpread.h"
#include "kernel/PixelRows.h"
#include "kernel/Strips.h"

extern char** environ;

namespace {

using velmora::Bitmap;

// Wall time in milliseconds. The stages share their work among the processor's cores as
// the cleaning does; the decoder and Leptonica run on one.
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <class F>
double MedianMs(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double t0 = NowMs();
    f();
    times.push_back(NowMs() - t0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

PIX* ToPix(const Bitmap& page) {
  PIX* pix = pixCreate(page.Width(), page.Height(), 32);
  for (int32_t y = 0; y < page.Height(); ++y) {
    const uint8_t* p = page.ScanLine(y);
    l_uint32* line = pixGetData(pix) + static_cast<size_t>(y) * pixGetWpl(pix);
    for (int32_t x = 0; x < page.Width(); ++x, p += 3) {
      composeRGBPixel(p[2], p[1], p[0], line + x);
    }
  }
  return pix;
}

// Processor time of this process (all its threads) in milliseconds: on a shared machine it
// tells the work done better than the wall time.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Wall time of `djpeg -outfile /dev/null path`, process start included (as a user runs it);
// its processor time (user and system) into cpu.
double DjpegMs(const std::string& path, double& cpu) {
  std::vector<std::string> args = {"djpeg", "-outfile", "/dev/null", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double t0 = NowMs();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv.data(), environ) != 0) return NAN;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
  return NowMs() - t0;
}

// The stages' timings: one configuration of threads and vector form.
struct StageSetup {
  std::string name;
  int threads;
  velmora::pixelrows::Isa isa;
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double pos = q * (v.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(pos));
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - lo);
}

struct Errors {
  std::vector<double> velmora, leptonica;
  int velmoraMissed = 0, leptonicaMissed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: compare_geometry TRUTH_FILE [runs]\n");
    return 2;
  }
  const std::filesystem::path truth(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  setMsgSeverity(L_SEVERITY_NONE);
  std::ifstream in(truth);
  std::string file;
  double value = 0;
  std::map<std::string, Errors> byKind;
  std::vector<double> tFindV, tFindL, tRotateV, tDeskewL, tAllV, tDecode;
  int falseV = 0, falseL = 0, noLines = 0;
  std::vector<double> gutterErrors;
  // Every form of the vector code, on one thread and on all.
  std::vector<StageSetup> setups;
  const int allThreads = velmora::strips::StartingThreads();
  for (const velmora::pixelrows::Isa isa : velmora::pixelrows::RunnableIsas()) {
    const std::string name = velmora::pixelrows::IsaName(isa);
    setups.push_back({name + ", 1 thread", 1, isa});
    if (allThreads > 1) {
      setups.push_back({name + ", " + std::to_string(allThreads) + " threads", allThreads, isa});
    }
  }
  // Per kind of page (portrait, spread): djpeg's time and each setup's, page by page.
  std::map<std::string, std::vector<double>> tDjpeg, cDjpeg;
  std::map<std::string, std::vector<std::vector<double>>> tStages, cStages;
  velmora::GeometryOptions stages;
  stages.deskew = true;
  stages.borders = true;
  stages.split = velmora::SplitMode::LeftFirst;
  while (in >> file >> value) {
    const std::string path = (truth.parent_path() / file).string();
    Bitmap page;
    const double td = MedianMs(runs, [&] { page = velmora::DecodeImageFile(path); });
    const std::string kind = file.substr(0, file.find('_'));
    {
      // djpeg and the three stages in turns, so that a change of load falls on all alike.
      const std::string shape = kind == "spread" ? "spread" : "page";
      std::vector<double> dj, djCpu;
      std::vector<std::vector<double>> st(setups.size()), stCpu(setups.size());
      for (int r = 0; r < runs; ++r) {
        double cpu = 0;
        dj.push_back(DjpegMs(path, cpu));
        djCpu.push_back(cpu);
        for (size_t k = 0; k < setups.size(); ++k) {
          velmora::strips::SetThreads(setups[k].threads);
          const velmora::pixelrows::ScopedIsa use(setups[k].isa);
          Bitmap copy = page;
          const double t0 = NowMs();
          const double c0 = CpuMs();
          velmora::GeometryResult staged = velmora::ApplyGeometry(std::move(copy), stages);
          stCpu[k].push_back(CpuMs() - c0);
          st[k].push_back(NowMs() - t0);
        }
      }
      velmora::strips::SetThreads(allThreads);
      const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
      };
      tDjpeg[shape].push_back(median(dj));
      cDjpeg[shape].push_back(median(djCpu));
      auto& perSetup = tStages[shape];
      auto& perSetupCpu = cStages[shape];
      perSetup.resize(setups.size());
      perSetupCpu.resize(setups.size());
      for (size_t k = 0; k < setups.size(); ++k) {
        perSetup[k].push_back(median(st[k]));
        perSetupCpu[k].push_back(median(stCpu[k]));
      }
    }
    if (kind == "spread") {
      const velmora::GutterResult g = velmora::FindGutter(page);
      const double error = std::fabs(g.column - value) / page.Width() * 100;
      gutterErrors.push_back(error);
      std::printf("%-24s fold %5.0f  found %5d  error %.2f %% of the width\n", file.c_str(), value,
                  g.column, error);
      continue;
    }
    velmora::SkewResult v;
    const double tv = MedianMs(runs, [&] { v = velmora::FindSkew(page); });
    PIX* pix = ToPix(page);
    l_float32 langle = 0, lconf = 0;
    l_int32 lstatus = 1;
    const double tl = MedianMs(runs, [&] {
      PIX* gray = pixConvertRGBToLuminance(pix);
      PIX* binary = pixConvertTo1(gray, 130);
      // Leptonica's defaults (pixFindSkew), the sweep widened from 7 to 10 degrees.
      lstatus = pixFindSkewSweepAndSearch(binary, &langle, &lconf, 4, 2, 10.0f, 1.0f, 0.01f);
      pixDestroy(&binary);
      pixDestroy(&gray);
    });
    // Leptonica's angle turns the page back: the page's own skew is its negative.
    const bool lfound = lstatus == 0 && lconf >= 3.0f;
    const double lskew = lfound ? -langle : 0.0;
    const double tdl = MedianMs(runs, [&] {
      PIX* d = pixDeskewGeneral(pix, 0, 10.0f, 0.0f, 0, 0, nullptr, nullptr);
      pixDestroy(&d);
    });
    pixDestroy(&pix);
    Bitmap rotated;
    const double tr = MedianMs(runs, [&] { rotated = velmora::RotatePage(page, v.angle + 0.5); });
    const double ta = MedianMs(runs, [&] {
      Bitmap p = page;
      velmora::SkewResult s = velmora::FindSkew(p);
      if (s.found) p = velmora::RotatePage(p, s.angle);
      velmora::ClearBorders(p);
    });
    tDecode.push_back(td);
    tFindV.push_back(tv);
    tFindL.push_back(tl);
    tRotateV.push_back(tr);
    tDeskewL.push_back(tdl);
    tAllV.push_back(ta);
    const bool lines = kind != "photo" && kind != "blank";
    std::printf(
        "%-24s true %6.2f  velmora %s %7.3f (conf %5.2f)  leptonica %s %7.3f (conf %5.2f)\n",
        file.c_str(), value, v.found ? " " : "-", v.angle, v.confidence, lfound ? " " : "-", lskew,
        lconf);
    if (!lines) {
      ++noLines;
      falseV += v.found && std::fabs(v.angle) > 0 ? 1 : 0;
      falseL += lfound && std::fabs(lskew) > 0 ? 1 : 0;
      continue;
    }
    Errors& e = byKind[kind];
    e.velmora.push_back(std::fabs(v.angle - value));
    e.leptonica.push_back(std::fabs(lskew - value));
    e.velmoraMissed += v.found ? 0 : 1;
    e.leptonicaMissed += lfound ? 0 : 1;
  }
  std::printf(
      "\nskew error in degrees (pages with lines; a page where nothing was found counts its "
      "whole angle):\n");
  std::printf("%-10s %5s | %-28s | %-28s\n", "kind", "pages", "velmora median / p95 / max",
              "leptonica median / p95 / max");
  Errors all;
  for (const auto& [kind, e] : byKind) {
    std::printf("%-10s %5zu | %8.3f %8.3f %8.3f (%d missed) | %8.3f %8.3f %8.3f (%d missed)\n",
                kind.c_str(), e.velmora.size(), Percentile(e.velmora, 0.5),
                Percentile(e.velmora, 0.95), Percentile(e.velmora, 1.0), e.velmoraMissed,
                Percentile(e.leptonica, 0.5), Percentile(e.leptonica, 0.95),
                Percentile(e.leptonica, 1.0), e.leptonicaMissed);
    all.velmora.insert(all.velmora.end(), e.velmora.begin(), e.velmora.end());
    all.leptonica.insert(all.leptonica.end(), e.leptonica.begin(), e.leptonica.end());
    all.velmoraMissed += e.velmoraMissed;
    all.leptonicaMissed += e.leptonicaMissed;
  }
  std::printf("%-10s %5zu | %8.3f %8.3f %8.3f (%d missed) | %8.3f %8.3f %8.3f (%d missed)\n", "all",
              all.velmora.size(), Percentile(all.velmora, 0.5), Percentile(all.velmora, 0.95),
              Percentile(all.velmora, 1.0), all.velmoraMissed, Percentile(all.leptonica, 0.5),
              Percentile(all.leptonica, 0.95), Percentile(all.leptonica, 1.0), all.leptonicaMissed);
  std::printf(
      "pages without lines (photographs, blank): %d; turned by velmora %d, by leptonica %d\n",
      noLines, falseV, falseL);
  if (!gutterErrors.empty()) {
    std::printf("gutter error on %zu spreads: largest %.2f %% of the page width\n",
                gutterErrors.size(), Percentile(gutterErrors, 1.0));
  }
  std::printf("\nwall time per page in ms (median over pages of the median of %d runs):\n", runs);
  std::printf("  decoding the JPEG with libjpeg-turbo (as djpeg does) %.1f\n",
              Percentile(tDecode, 0.5));
  std::printf(
      "  velmora FindSkew %.1f   leptonica gray + binarise + pixFindSkewSweepAndSearch %.1f\n",
      Percentile(tFindV, 0.5), Percentile(tFindL, 0.5));
  std::printf("  velmora RotatePage %.1f   leptonica pixDeskewGeneral (find + turn) %.1f\n",
              Percentile(tRotateV, 0.5), Percentile(tDeskewL, 0.5));
  std::printf("  velmora deskew + clear borders (copy included) %.1f\n", Percentile(tAllV, 0.5));

  // The target: the three stages together cost at most djpeg's decoding of the same page.
  std::printf(
      "\nthe three stages together (split, deskew, clear borders; ApplyGeometry, no copy) beside\n"
      "djpeg -outfile /dev/null of the same file, in turns; wall ms and processor ms (all\n"
      "threads), each the median over pages of the median of %d runs:\n",
      runs);
  for (const auto& [shape, dj] : tDjpeg) {
    const double d = Percentile(dj, 0.5);
    const double dc = Percentile(cDjpeg[shape], 0.5);
    std::printf("  %zu %s: djpeg wall %.1f, cpu %.1f\n", dj.size(),
                shape == "page" ? "pages 2480 x 3508" : "spreads 2480 x 1754", d, dc);
    for (size_t k = 0; k < setups.size(); ++k) {
      const double t = Percentile(tStages[shape][k], 0.5);
      const double c = Percentile(cStages[shape][k], 0.5);
      std::printf("    stages, %-22s wall %6.1f = %.2f x djpeg   cpu %6.1f = %.2f x djpeg\n",
                  setups[k].name.c_str(), t, t / d, c, c / dc);
    }
  }
  return 0;
}
