#include "geometry/FindSkew.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/CalcTable.h"
#include "kernel/PageMemory.h"
#include "kernel/PixelRows.h"
#include "kernel/Strips.h"

namespace velmora {

namespace {

// The page is looked at reduced so that its shorter side has about this many pixels: text
// lines of a 300 dpi page stay several pixels high, and the angle is found to a fraction
// of a pixel over the page's width.
constexpr int32_t kWorkingSide = 1200;
// Width of the strips whose dark pixels are counted row by row; inside a strip no slope
// is applied, so at 10 degrees a strip smears a line over 1.4 pixels.
constexpr int32_t kStrip = 8;
// Strips whose profile is scored together: a zone narrow enough to lie mostly within one
// column of print, since the lines of neighbouring columns need not line up.
constexpr int32_t kZoneStrips = 40;
// Weight of an ink pixel away from the edges, and the share of the page's width and
// height over which ink fades out towards each edge.
constexpr int kInkWeight = 64;
constexpr double kEdgeFade = 0.06;
// Side of the blocks in which pictures are told from print.
constexpr int32_t kBlock = 16;
// Rows of the coarse profile are this many rows of the page put together.
constexpr int32_t kCoarseGroup = 4;
constexpr double kCoarseStep = 0.2;    // degrees
constexpr double kSearchMargin = 1.0;  // searched beyond kMaxSkewDegrees, degrees
constexpr double kFineHalfRange = 0.5;
constexpr double kFineStep = 0.025;
constexpr double kFinestHalfRange = 0.04;
constexpr double kFinestStep = 0.005;
// A page whose best angle stands out less than this has no lines to go by.
constexpr double kMinConfidence = 2.5;
// Fewer dark pixels than this share of the page: a blank page.
constexpr double kMinDarkShare = 0.0005;

// Ink counted in strips: counts[s * bins + b] is the weighted ink of strip s at position b
// along the strip.
struct Strips {
  int32_t strips = 0;
  int32_t bins = 0;
  std::vector<uint16_t> counts;
  // Distance of each strip's centre from the page's centre, across the strips.
  std::vector<double> offsets;
};

// A byte map of the page, every byte written before it is read. Its memory is page memory:
// not cleared first, and kept for the next page where a program keeps freed buffers.
class Bytes {
 public:
  explicit Bytes(size_t size = 0) : size_(size), data_(AllocatePageMemory(size)) {}
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  uint8_t operator[](size_t i) const { return data_[i]; }

 private:
  size_t size_;
  PageMemory data_;
};

// A reduced gray copy of the page: every r-th pixel of every r-th row.
struct Gray {
  int32_t width = 0;
  int32_t height = 0;
  Bytes luma;
};

Gray Reduce(const Bitmap& page, int32_t r) {
  Gray g;
  g.width = page.Width() / r;
  g.height = page.Height() / r;
  g.luma = Bytes(static_cast<size_t>(g.width) * g.height);
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  strips::Run(static_cast<size_t>(g.height), 64, [&](size_t first, size_t last) {
    // The vector forms find the Luma of a whole row at once faster than the portable one
    // finds every r-th: the row's Luma, then every r-th of it.
    const size_t span = static_cast<size_t>(g.width) * r;
    std::vector<uint8_t> luma(isa == pixelrows::Isa::Portable || r == 1 ? 0 : span);
    std::vector<uint64_t> bits((span + 63) / 64);
    for (size_t y = first; y < last; ++y) {
      uint8_t* out = g.luma.data() + y * g.width;
      const uint8_t* row = page.ScanLine(static_cast<int32_t>(y) * r + r / 2);
      if (isa != pixelrows::Isa::Portable && r == 1) {
        pixelrows::DarkBits(isa, row, span, 1, bits.data(), out);
        continue;
      }
      if (isa != pixelrows::Isa::Portable) {
        pixelrows::DarkBits(isa, row, span, 1, bits.data(), luma.data());
        const uint8_t* l = luma.data() + r / 2;
        for (int32_t x = 0; x < g.width; ++x) out[x] = l[static_cast<size_t>(x) * r];
        continue;
      }
      const uint8_t* p = row + 3 * (r / 2);
      for (int32_t x = 0; x < g.width; ++x, p += 3 * r) out[x] = Luma(p);
    }
  });
  return g;
}

// Paper level: a high percentile of the page.
int PaperLevel(const Gray& g) {
  // Four histograms filled in turn, added at the end: a page is mostly one paper level, and
  // a single histogram would wait on its own last increment of that level at every pixel.
  std::array<std::array<uint32_t, 256>, 4> part{};
  const uint8_t* v = g.luma.data();
  const size_t n = g.luma.size();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++part[0][v[i]];
    ++part[1][v[i + 1]];
    ++part[2][v[i + 2]];
    ++part[3][v[i + 3]];
  }
  for (; i < n; ++i) ++part[0][v[i]];
  std::array<uint32_t, 256> histogram{};
  for (int k = 0; k < 256; ++k) histogram[k] = part[0][k] + part[1][k] + part[2][k] + part[3][k];
  const uint64_t target = static_cast<uint64_t>(g.luma.size()) * 8 / 10;
  uint64_t seen = 0;
  int paper = 0;
  for (; paper < 255; ++paper) {
    seen += histogram[paper];
    if (seen > target) break;
  }
  return paper;
}

// Level below which a pixel counts as ink: well below the paper.
int InkThreshold(int paper) { return paper - std::max(48, paper * 2 / 5); }

// The ink of the page without its pictures: 1 for ink, 0 for paper and for every pixel of
// a block that looks like part of a picture (many pixels between ink and paper, or
// nearly all ink) or touches such a block. A picture's texture would otherwise pull the
// angle towards its own streaks.
Bytes TextInk(const Gray& g, int paper, size_t& inkCount) {
  const int ink = InkThreshold(paper);
  const int light = paper - 32;
  Bytes dark(g.luma.size());

  const int32_t bw = (g.width + kBlock - 1) / kBlock;
  const int32_t bh = (g.height + kBlock - 1) / kBlock;
  std::vector<uint32_t> inkIn(static_cast<size_t>(bw) * bh, 0);
  std::vector<uint32_t> midIn(inkIn.size(), 0);
  std::vector<uint32_t> area(inkIn.size(), 0);
  // Rows of blocks are counted on several threads.
  strips::Run(static_cast<size_t>(bh), 4, [&](size_t firstBlock, size_t lastBlock) {
    const int32_t end = std::min<int32_t>(g.height, static_cast<int32_t>(lastBlock) * kBlock);
    // Levels in locals and rows restrict: byte stores could otherwise change anything, and
    // the compiler would read everything again after each one.
    const uint8_t inkBelow = static_cast<uint8_t>(std::clamp(ink, 0, 255));
    const uint8_t lightBelow = static_cast<uint8_t>(std::clamp(light, 0, 255));
    const int32_t width = g.width;
    for (int32_t y = static_cast<int32_t>(firstBlock) * kBlock; y < end; ++y) {
      const uint8_t* __restrict row = g.luma.data() + static_cast<size_t>(y) * width;
      uint8_t* __restrict out = dark.data() + static_cast<size_t>(y) * width;
      const size_t base = static_cast<size_t>(y / kBlock) * bw;
      for (int32_t bx = 0; bx < bw; ++bx) {
        // Counted without branches, block by block: the compiler keeps them in vectors.
        const int32_t from = bx * kBlock;
        const int32_t to = std::min(width, from + kBlock);
        uint32_t inks = 0;
        uint32_t mids = 0;
        for (int32_t x = from; x < to; ++x) {
          const uint8_t isInk = row[x] < inkBelow;
          out[x] = isInk;
          inks += isInk;
          mids += static_cast<uint8_t>(row[x] < lightBelow) & static_cast<uint8_t>(isInk ^ 1);
        }
        inkIn[base + bx] += inks;
        midIn[base + bx] += mids;
        area[base + bx] += static_cast<uint32_t>(to - from);
      }
    }
  });
  std::vector<uint8_t> picture(inkIn.size(), 0);
  for (size_t b = 0; b < picture.size(); ++b) {
    picture[b] = midIn[b] * 10 > area[b] * 4 || inkIn[b] * 10 > area[b] * 7;
  }
  std::vector<uint8_t> masked(picture.size(), 0);
  for (int32_t by = 0; by < bh; ++by) {
    for (int32_t bx = 0; bx < bw; ++bx) {
      bool near = false;
      for (int32_t dy = -1; dy <= 1 && !near; ++dy) {
        for (int32_t dx = -1; dx <= 1 && !near; ++dx) {
          const int32_t x = bx + dx, y = by + dy;
          near = x >= 0 && y >= 0 && x < bw && y < bh && picture[static_cast<size_t>(y) * bw + x];
        }
      }
      masked[static_cast<size_t>(by) * bw + bx] = near;
    }
  }
  // Ink fades out towards the page's edges: print cut off by an edge would otherwise
  // count as a line that is straight at 0 degrees.
  const auto ramp = [](int32_t length) {
    std::vector<double> r(length);
    const double fade = std::max(1.0, length * kEdgeFade);
    for (int32_t i = 0; i < length; ++i) {
      r[i] = std::min({1.0, (i + 0.5) / fade, (length - i - 0.5) / fade});
    }
    return r;
  };
  const std::vector<double> rampX = ramp(g.width);
  const std::vector<double> rampY = ramp(g.height);
  // Each row's ink weights, the same for every row away from the top and bottom edges.
  std::vector<uint8_t> weights(g.width);
  double weightsFor = -1;
  inkCount = 0;
  for (int32_t y = 0; y < g.height; ++y) {
    if (rampY[y] != weightsFor) {
      weightsFor = rampY[y];
      for (int32_t x = 0; x < g.width; ++x) {
        weights[x] = static_cast<uint8_t>(kInkWeight * rampX[x] * rampY[y] + 0.5);
      }
    }
    uint8_t* row = dark.data() + static_cast<size_t>(y) * g.width;
    const size_t base = static_cast<size_t>(y / kBlock) * bw;
    for (int32_t bx = 0; bx < bw; ++bx) {
      const int32_t from = bx * kBlock;
      const int32_t to = std::min(g.width, from + kBlock);
      if (masked[base + bx]) {
        std::fill(row + from, row + to, 0);
        continue;
      }
      // row[x] is 1 for ink, 0 for paper.
      uint8_t* __restrict cell = row + from;
      const uint8_t* __restrict weight = weights.data() + from;
      uint32_t inks = 0;
      for (int32_t x = 0; x < to - from; ++x) {
        inks += cell[x];
        cell[x] = static_cast<uint8_t>(cell[x] * weight[x]);
      }
      inkCount += inks;
    }
  }
  return dark;
}

// Rows counted in strips of kStrip columns (across = false), or columns counted in strips
// of kStrip rows (across = true).
Strips CountStrips(const Bytes& dark, int32_t width, int32_t height, bool across) {
  Strips s;
  const int32_t length = across ? height : width;  // along which strips are laid side by side
  s.strips = length / kStrip;
  s.bins = across ? width : height;
  s.counts.assign(static_cast<size_t>(s.strips) * s.bins, 0);
  s.offsets.resize(s.strips);
  for (int32_t k = 0; k < s.strips; ++k) {
    s.offsets[k] = (k * kStrip + (kStrip - 1) / 2.0) - (length - 1) / 2.0;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = dark.data() + static_cast<size_t>(y) * width;
    if (!across) {
      for (int32_t k = 0; k < s.strips; ++k) {
        const uint8_t* p = row + k * kStrip;
        uint16_t n = 0;
        for (int32_t i = 0; i < kStrip; ++i) n += p[i];
        s.counts[static_cast<size_t>(k) * s.bins + y] = n;
      }
    } else {
      const int32_t k = y / kStrip;
      if (k >= s.strips) break;
      uint16_t* out = s.counts.data() + static_cast<size_t>(k) * s.bins;
      for (int32_t x = 0; x < width; ++x) out[x] += row[x];
    }
  }
  return s;
}

// Bins put together in groups of `group`.
Strips Grouped(const Strips& s, int32_t group) {
  Strips g;
  g.strips = s.strips;
  g.bins = s.bins / group;
  g.offsets.resize(s.strips);
  g.counts.assign(static_cast<size_t>(g.strips) * g.bins, 0);
  for (int32_t k = 0; k < s.strips; ++k) {
    g.offsets[k] = s.offsets[k] / group;
    const uint16_t* in = s.counts.data() + static_cast<size_t>(k) * s.bins;
    uint16_t* out = g.counts.data() + static_cast<size_t>(k) * g.bins;
    for (int32_t b = 0; b < g.bins; ++b) {
      uint32_t sum = 0;
      for (int32_t i = 0; i < group; ++i) sum += in[b * group + i];
      out[b] = static_cast<uint16_t>(sum);
    }
  }
  return g;
}

// How sharply the strips line up along lines of the given slope: each strip is moved by
// its offset times the slope (shared between two bins by the fraction), the strips are
// added up, and the score is the sum of squared differences between neighbouring bins of
// that profile. Straight text gives tall narrow peaks and deep gaps.
// Part of a strip: bins from ... to - 1.
struct Piece {
  int32_t strip;
  int32_t from;
  int32_t to;
};
// A zone: the pieces of strips whose profile is scored together.
using Zone = std::vector<Piece>;

class Scorer {
 public:
  // Angles up to maxDegrees either way are scored.
  Scorer(const Strips& s, std::vector<Zone> zones, double maxDegrees)
      : s_(s), zones_(std::move(zones)) {
    double reach = 0;
    for (double o : s.offsets) reach = std::max(reach, std::fabs(o));
    margin_ = static_cast<int32_t>(std::ceil(reach * std::tan(maxDegrees * (M_PI / 180.0)))) + 2;
    profile_.resize(static_cast<size_t>(s.bins) + 2 * margin_);
  }

  double Score(double degrees) {
    const double slope = std::tan(degrees * (M_PI / 180.0));
    double score = 0;
    for (const Zone& zone : zones_) score += ZoneScore(slope, zone);
    return score;
  }

 private:
  double ZoneScore(double slope, const Zone& zone) {
    std::fill(profile_.begin(), profile_.end(), 0);
    for (const Piece& piece : zone) {
      // Whole bins only: sharing a bin between two by the fraction would blur the
      // profile at every angle but those where all shifts are whole (0 degrees).
      const int32_t shift = static_cast<int32_t>(std::lround(s_.offsets[piece.strip] * slope));
      // Local bounds and restrict: the compiler then knows the stores leave them alone and
      // keeps the sum in vectors.
      int32_t* __restrict out = profile_.data() + margin_ - shift + piece.from;
      const uint16_t* __restrict in =
          s_.counts.data() + static_cast<size_t>(piece.strip) * s_.bins + piece.from;
      const int32_t n = piece.to - piece.from;
      for (int32_t b = 0; b < n; ++b) out[b] += in[b];
    }
    // Differences stay far below 2^31 (a zone's ink per bin), their squares below 2^62
    // summed over a profile.
    const int32_t* p = profile_.data();
    const size_t n = profile_.size();
    int64_t score = 0;
    for (size_t i = 1; i < n; ++i) {
      const int64_t d = p[i] - p[i - 1];
      score += d * d;
    }
    return static_cast<double>(score);
  }

  const Strips& s_;
  std::vector<Zone> zones_;
  int32_t margin_ = 0;
  std::vector<int32_t> profile_;
};

// The scores of many angles, shared among the threads, each with a scorer of its own.
std::vector<double> ScoreAll(const Scorer& scorer, const std::vector<double>& angles) {
  std::vector<double> scores(angles.size());
  strips::Run(angles.size(), 4, [&](size_t first, size_t last) {
    Scorer own = scorer;
    for (size_t i = first; i < last; ++i) scores[i] = own.Score(angles[i]);
  });
  return scores;
}

struct Sweep {
  double best = 0;       // degrees
  double bestScore = 0;  // score there
  double confidence = 0;
};

Sweep CoarseSweep(Scorer& scorer) {
  Sweep sweep;
  const int steps = static_cast<int>(std::lround((kMaxSkewDegrees + kSearchMargin) / kCoarseStep));
  std::vector<double> angles;
  for (int i = -steps; i <= steps; ++i) angles.push_back(i * kCoarseStep);
  std::vector<double> scores = ScoreAll(scorer, angles);
  for (size_t i = 0; i < angles.size(); ++i) {
    if (scores[i] > sweep.bestScore) {
      sweep.bestScore = scores[i];
      sweep.best = angles[i];
    }
  }
  std::nth_element(scores.begin(), scores.begin() + scores.size() / 2, scores.end());
  const double median = scores[scores.size() / 2];
  sweep.confidence = median > 0 ? sweep.bestScore / median : 0;
  return sweep;
}

// The best angle of a grid around centre, refined by the parabola through it and its
// neighbours. Near 0 degrees every strip moves by the same whole bin over a range of
// angles, which all score alike: the middle of such a run of equal best scores is taken.
double Refine(Scorer& scorer, double centre, double halfRange, double step) {
  const int n = static_cast<int>(std::lround(halfRange / step));
  std::vector<double> angles;
  for (int i = -n; i <= n; ++i) angles.push_back(centre + i * step);
  const std::vector<double> scores = ScoreAll(scorer, angles);
  const double top = *std::max_element(scores.begin(), scores.end());
  int first = 0;
  while (scores[first] != top) ++first;
  int last = first;
  while (last + 1 <= 2 * n && scores[last + 1] == top) ++last;
  if (last > first) return centre + ((first + last) / 2.0 - n) * step;
  const int best = first;
  double angle = centre + (best - n) * step;
  if (best > 0 && best < 2 * n) {
    const double a = scores[best - 1];
    const double b = scores[best];
    const double c = scores[best + 1];
    const double denominator = a - 2 * b + c;
    if (denominator < 0) angle += step * 0.5 * (a - c) / denominator;
  }
  return angle;
}

// Zones of about kZoneStrips whole strips each.
std::vector<Zone> EvenZones(const Strips& s) {
  const int32_t count = std::max(1, (s.strips + kZoneStrips / 2) / kZoneStrips);
  std::vector<Zone> zones(count);
  for (int32_t k = 0; k < s.strips; ++k) zones[k * count / s.strips].push_back({k, 0, s.bins});
  return zones;
}

Bytes Transposed(const Bytes& map, int32_t w, int32_t h) {
  Bytes out(map.size());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x)
      out[static_cast<size_t>(x) * h + y] = map[static_cast<size_t>(y) * w + x];
  }
  return out;
}

// Zones that follow the columns of print of a page turned clockwise by degrees: the ink
// is counted by column of the straightened page, a zone ends in the middle of each white
// gap between columns, and each strip is cut where it crosses such a line.
std::vector<Zone> ColumnZones(const Bytes& map, int32_t w, int32_t h, const Strips& strips,
                              double degrees) {
  const double radians = degrees * (M_PI / 180.0);
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const double cx = (w - 1) / 2.0;
  const double cy = (h - 1) / 2.0;
  // Straightened column of (x, y): cx + (x - cx) c + (y - cy) s.
  const int32_t pad = static_cast<int32_t>(std::ceil(std::fabs(s) * h)) + 2;
  std::vector<uint32_t> ink(static_cast<size_t>(w) + 2 * pad, 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = map.data() + static_cast<size_t>(y) * w;
    const double start = cx - cx * c + (y - cy) * s + pad + 0.5;
    // Most of the map is paper: eight of its bytes at a time are passed over when all are 0.
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
      uint64_t eight;
      std::memcpy(&eight, row + x, sizeof eight);
      if (eight == 0) continue;
      for (int32_t i = x; i < x + 8; ++i) {
        if (row[i]) ink[static_cast<size_t>(start + i * c)] += 1;
      }
    }
    for (; x < w; ++x) {
      if (row[x]) ink[static_cast<size_t>(start + x * c)] += 1;
    }
  }
  uint64_t total = 0;
  uint64_t inked = 0;
  for (uint32_t v : ink) {
    total += v;
    inked += v > 0;
  }
  // Gap boundaries, in straightened columns.
  std::vector<double> cuts;
  if (inked > 0) {
    const uint64_t empty = total * 12 / 100 / inked;  // 12 % of an inked column's mean
    const int32_t minGap = std::max<int32_t>(4, w / 80);
    int32_t runStart = -1;
    bool seenInk = false;
    for (int32_t x = 0; x < static_cast<int32_t>(ink.size()); ++x) {
      if (ink[x] <= empty) {
        if (runStart < 0) runStart = x;
        continue;
      }
      if (runStart >= 0 && seenInk && x - runStart >= minGap) {
        cuts.push_back((runStart + x) / 2.0 - pad);
      }
      runStart = -1;
      seenInk = true;
    }
  }
  std::vector<Zone> zones(cuts.size() + 1);
  for (int32_t k = 0; k < strips.strips; ++k) {
    const double x = strips.offsets[k] + cx;  // strip centre
    // Row where the strip crosses straightened column q: y = cy + (q - cx - (x - cx) c) / s.
    std::vector<std::pair<double, size_t>> crossings;  // row, zone entered below it
    size_t zoneAtTop = 0;
    for (size_t j = 0; j < cuts.size(); ++j) {
      const double atTop = cx + (x - cx) * c + (0 - cy) * s;
      if (std::fabs(s) < 1e-9) {
        if (atTop >= cuts[j]) zoneAtTop = j + 1;
        continue;
      }
      const double row = cy + (cuts[j] - cx - (x - cx) * c) / s;
      if (atTop >= cuts[j]) zoneAtTop = j + 1;
      if (row > 0 && row < h) crossings.push_back({row, 0});
    }
    std::sort(crossings.begin(), crossings.end());
    size_t zone = zoneAtTop;
    int32_t from = 0;
    for (const auto& [row, unused] : crossings) {
      const int32_t to = std::clamp(static_cast<int32_t>(row), from, strips.bins);
      if (to > from) zones[zone].push_back({k, from, to});
      from = to;
      // Going down, the straightened column grows when s > 0: the next zone to the right.
      zone = s > 0 ? std::min(zone + 1, cuts.size()) : (zone > 0 ? zone - 1 : 0);
    }
    if (from < strips.bins) zones[zone].push_back({k, from, strips.bins});
  }
  return zones;
}

// The angle of a map's lines near coarse degrees, to a few thousandths of a degree, with
// one zone per column of print.
double FineAngle(const Bytes& map, int32_t w, int32_t h, double coarse) {
  const Strips rows = CountStrips(map, w, h, false);
  Scorer scorer(rows, ColumnZones(map, w, h, rows, coarse),
                kMaxSkewDegrees + kSearchMargin + kFineHalfRange + 0.5);
  double delta = Refine(scorer, coarse, kFineHalfRange, kFineStep);
  return Refine(scorer, delta, kFinestHalfRange, kFinestStep);
}

}  // namespace

SkewResult FindSkew(const Bitmap& page) {
  SkewResult result;
  const int32_t shorter = std::min(page.Width(), page.Height());
  const int32_t r = std::max(1, shorter / kWorkingSide);
  if (shorter / r < 4 * kStrip) return result;

  const Gray gray = Reduce(page, r);
  const int paper = PaperLevel(gray);
  if (InkThreshold(paper) <= 0) return result;
  size_t darkCount = 0;
  const Bytes dark = TextInk(gray, paper, darkCount);
  if (darkCount < kMinDarkShare * dark.size() || darkCount < 64) return result;

  // Lines across the page (text lines) and lines down the page (columns of vertical text):
  // the direction whose best angle stands out more decides.
  const double coarseReach = kMaxSkewDegrees + kSearchMargin + 1;
  // The coarse profiles put rows together only where enough are left for a small turn
  // to move the outer strips by whole bins.
  const auto group = [](int32_t bins) { return bins >= 1000 ? kCoarseGroup : 1; };
  const Strips rows =
      Grouped(CountStrips(dark, gray.width, gray.height, false), group(gray.height));
  const Strips columns =
      Grouped(CountStrips(dark, gray.width, gray.height, true), group(gray.width));
  Scorer rowScorer(rows, EvenZones(rows), coarseReach);
  Scorer columnScorer(columns, EvenZones(columns), coarseReach);
  Sweep across = CoarseSweep(rowScorer);
  Sweep down = CoarseSweep(columnScorer);
  // Down the page a clockwise turn moves lower points left: the slope changes sign.
  down.best = -down.best;

  const bool useRows = across.confidence >= down.confidence;
  const Sweep& chosen = useRows ? across : down;
  result.confidence = chosen.confidence;
  if (chosen.confidence < kMinConfidence) return result;

  // Columns of vertical text are searched as lines of the transposed map, where a
  // clockwise turn becomes an anticlockwise one.
  const double angle = useRows ? FineAngle(dark, gray.width, gray.height, chosen.best)
                               : -FineAngle(Transposed(dark, gray.width, gray.height), gray.height,
                                            gray.width, -chosen.best);
  if (std::fabs(angle) > kMaxSkewDegrees + kCoarseStep) return result;
  result.found = true;
  result.angle = angle;
  return result;
}

}  // namespace velmora
