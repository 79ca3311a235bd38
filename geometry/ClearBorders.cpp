#include "geometry/ClearBorders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/CalcTable.h"

namespace velmora {

namespace {

// A band must be found on at least this share of the lines along its edge.
constexpr double kMinBandShare = 0.5;
// Bands reach at most this share of the page into it; a darker run is a picture.
constexpr double kMaxBandDepth = 0.25;
// Light pixels a dark run may skip (noise, scratches in the band).
constexpr int32_t kGapTolerance = 2;

// The page seen from one edge: line i runs from the edge inwards, depth d along it.
class EdgeView {
 public:
  EdgeView(Bitmap& page, int edge) : page_(page), edge_(edge) {}
  int32_t Lines() const { return edge_ % 2 == 0 ? page_.Height() : page_.Width(); }
  int32_t Depth() const { return edge_ % 2 == 0 ? page_.Width() : page_.Height(); }
  // edge 0: left, 1: top, 2: right, 3: bottom.
  uint8_t* Pixel(int32_t line, int32_t depth) const {
    switch (edge_) {
      case 0:
        return page_.ScanLine(line) + 3 * static_cast<size_t>(depth);
      case 1:
        return page_.ScanLine(depth) + 3 * static_cast<size_t>(line);
      case 2:
        return page_.ScanLine(line) + 3 * static_cast<size_t>(page_.Width() - 1 - depth);
      default:
        return page_.ScanLine(page_.Height() - 1 - depth) + 3 * static_cast<size_t>(line);
    }
  }

 private:
  Bitmap& page_;
  int edge_;
};

bool IsWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// White pixels (at most limit) at the start (fromLeft) or the end of row y, eight bytes
// at a time: the white corners a turn leaves can reach hundreds of pixels in.
int32_t WhiteAlongRow(const Bitmap& page, int32_t y, bool fromLeft, int32_t limit) {
  const uint8_t* row = page.ScanLine(y);
  const size_t bytes = 3 * static_cast<size_t>(std::min(limit, page.Width()));
  const size_t end = 3 * static_cast<size_t>(page.Width());
  size_t white = 0;
  uint64_t eight;
  while (white + 8 <= bytes) {
    std::memcpy(&eight, fromLeft ? row + white : row + end - white - 8, sizeof eight);
    if (eight != ~uint64_t{0}) break;
    white += 8;
  }
  return static_cast<int32_t>(white / 3);
}

// Paper level: the 80th percentile of the page's luma, from a sample of its pixels.
int PaperLevel(const Bitmap& page) {
  std::array<uint64_t, 256> histogram{};
  uint64_t count = 0;
  const int32_t stepY = std::max(1, page.Height() / 400);
  const int32_t stepX = std::max(1, page.Width() / 400);
  for (int32_t y = 0; y < page.Height(); y += stepY) {
    const uint8_t* row = page.ScanLine(y);
    for (int32_t x = 0; x < page.Width(); x += stepX) {
      ++histogram[Luma(row + 3 * static_cast<size_t>(x))];
      ++count;
    }
  }
  uint64_t seen = 0;
  for (int level = 0; level < 256; ++level) {
    seen += histogram[level];
    if (seen * 10 > count * 8) return level;
  }
  return 255;
}

struct Run {
  int32_t lead = 0;      // white pixels before the run
  int32_t end = 0;       // depth just past the run
  bool tooDeep = false;  // the run reached the deepest a band may go
};

// Least-squares line through (i, v[i]) for the marked lines: v ~ a + b * i.
struct Line {
  double a = 0;
  double b = 0;
  double At(int32_t i) const { return a + b * i; }
};

Line Fit(const std::vector<Run>& runs, const std::vector<bool>& use) {
  double n = 0, si = 0, sv = 0, sii = 0, siv = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!use[i]) continue;
    const double v = runs[i].end;
    n += 1;
    si += static_cast<double>(i);
    sv += v;
    sii += static_cast<double>(i) * i;
    siv += static_cast<double>(i) * v;
  }
  Line line;
  if (n == 0) return line;
  const double det = n * sii - si * si;
  if (det > 0) {
    line.b = (n * siv - si * sv) / det;
    line.a = (sv - line.b * si) / n;
  } else {
    line.a = sv / n;
  }
  return line;
}

int32_t ClearEdge(Bitmap& page, int edge, int paper, int32_t whiteLead) {
  const EdgeView view(page, edge);
  const int32_t lines = view.Lines();
  const int32_t depth = view.Depth();
  const int32_t maxDepth = std::max<int32_t>(1, static_cast<int32_t>(kMaxBandDepth * depth));
  const int dark = paper * 3 / 5;
  const int fringeLevel = paper - 24;
  const int32_t minRun = std::max(2, depth / 400);
  const int32_t tolerance = std::max(3, depth / 200);
  const int32_t fringeMax = std::max(4, depth / 25);
  const int32_t leadMax = std::min(whiteLead, maxDepth);

  std::vector<Run> runs(lines);
  std::vector<bool> band(lines, false);
  std::vector<bool> fitted(lines, false);
  int32_t bandLines = 0;
  for (int32_t i = 0; i < lines; ++i) {
    Run& r = runs[i];
    int32_t d = edge % 2 == 0 ? WhiteAlongRow(page, i, edge == 0, leadMax) : 0;
    while (d < leadMax && IsWhite(view.Pixel(i, d))) ++d;
    r.lead = d;
    int32_t lastDark = -1;
    for (; d < maxDepth; ++d) {
      if (Luma(view.Pixel(i, d)) < dark) {
        lastDark = d;
      } else if (d - lastDark > kGapTolerance || lastDark < 0) {
        break;
      }
    }
    r.end = lastDark + 1;
    if (lastDark < 0) r.end = r.lead;
    r.tooDeep = d >= maxDepth && lastDark >= maxDepth - 1 - kGapTolerance;
    if (r.end - r.lead >= minRun) {
      band[i] = true;
      fitted[i] = !r.tooDeep;
      ++bandLines;
    }
  }
  if (bandLines < kMinBandShare * lines) return 0;

  // The band's inner side is a straight line (the lid's edge, the fold); runs that go
  // further meet print touching the band and stop at that line.
  Line inner = Fit(runs, fitted);
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < lines; ++i) {
      fitted[i] = band[i] && !runs[i].tooDeep && std::fabs(runs[i].end - inner.At(i)) <= tolerance;
    }
    inner = Fit(runs, fitted);
  }

  std::vector<int32_t> depths;
  for (int32_t i = 0; i < lines; ++i) {
    if (!band[i]) continue;
    const int32_t limit = std::clamp<int32_t>(
        static_cast<int32_t>(std::lround(inner.At(i))) + tolerance, 0, maxDepth);
    int32_t end = std::min(runs[i].end, limit);
    // The soft side of a shadow, fading into the paper.
    const int32_t fringeEnd = std::min(depth, end + fringeMax);
    while (end < fringeEnd && Luma(view.Pixel(i, end)) < fringeLevel) ++end;
    for (int32_t d = 0; d < end; ++d) {
      uint8_t* p = view.Pixel(i, d);
      p[0] = p[1] = p[2] = 255;
    }
    depths.push_back(end);
  }
  std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
  return depths[depths.size() / 2];
}

}  // namespace

BorderResult ClearBorders(Bitmap& page, int32_t whiteLead) {
  BorderResult result;
  if (page.Empty()) return result;
  const int paper = PaperLevel(page);
  result.left = ClearEdge(page, 0, paper, whiteLead);
  result.top = ClearEdge(page, 1, paper, whiteLead);
  result.right = ClearEdge(page, 2, paper, whiteLead);
  result.bottom = ClearEdge(page, 3, paper, whiteLead);
  return result;
}

}  // namespace velmora
