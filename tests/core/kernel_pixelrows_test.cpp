#include "kernel/PixelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernel/CalcTable.h"

namespace velmora {
namespace {

using pixelrows::Isa;

std::vector<Isa> Forms() { return pixelrows::RunnableIsas(); }

std::string Name(Isa isa) { return pixelrows::IsaName(isa); }

// The generator is taken by reference, so successive calls continue one sequence and give
// different rows, while the fixed seed in each test brings a failing row back on the next run.
// Triples are counted from the start of the vector, and one or two bytes left over at its end stay
// random.
std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  // Runs of white and near-white pixels, as on paper, so that both kinds of group occur.
  for (size_t k = 0; k + 3 <= n; k += 3) {
    const uint32_t r = rng() % 8;
    if (r < 3) v[k] = v[k + 1] = v[k + 2] = 255;
    if (r == 3) v[k + rng() % 3] = 254;
  }
  return v;
}

// Lengths around the 64-pixel groups, with the row starting at odd addresses.
const size_t kLengths[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 200, 333};

// Both dark-bit routines on the n pixels of src against the definition: DarkBits gives every
// Luma, DarkBitsSparse at least that of every dark pixel. Bits and bytes start at values no
// pixel gives, so that one not written shows.
void ExpectDarkBits(Isa isa, const uint8_t* src, size_t n, uint8_t t) {
  const size_t words = (n + 63) / 64;
  std::vector<uint64_t> dark(words, ~0ull), sparseDark(words, ~0ull);
  std::vector<uint8_t> luma(n, 255), sparseLuma(n, 255);
  pixelrows::DarkBits(isa, src, n, t, dark.data(), luma.data());
  pixelrows::DarkBitsSparse(isa, src, n, t, sparseDark.data(), sparseLuma.data());
  for (size_t x = 0; x < n; ++x) {
    const uint8_t* p = src + 3 * x;
    const bool isDark = Luma(p) < t;
    const std::string what = Name(isa) + ", pixel " + std::to_string(x) + " (" +
                             std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                             std::to_string(p[2]) + "), t " + std::to_string(t);
    ASSERT_EQ((dark[x / 64] >> x % 64) & 1, isDark) << what;
    ASSERT_EQ((sparseDark[x / 64] >> x % 64) & 1, isDark) << what;
    ASSERT_EQ(luma[x], Luma(p)) << what;
    if (isDark) {
      ASSERT_EQ(sparseLuma[x], Luma(p)) << what;
    }
  }
}

TEST(PixelRows, LumaAndWhiteOutOfEveryColour) {
  // All 2^24 colours, 4096 per row: the gray each turns into, and whether it is whitened.
  for (Isa isa : Forms()) {
    std::vector<uint8_t> row(3 * 4096), out(3 * 4096), white(3 * 4096);
    for (uint32_t block = 0; block < 4096; ++block) {
      for (uint32_t k = 0; k < 4096; ++k) {
        // Blue is the low byte of the colour number: block 1 with k = 2 is colour 4098, which is
        // blue 2, green 16, red 0. A number in a failure message can be taken apart the same way.
        const uint32_t c = block * 4096 + k;
        row[3 * k] = static_cast<uint8_t>(c);
        row[3 * k + 1] = static_cast<uint8_t>(c >> 8);
        row[3 * k + 2] = static_cast<uint8_t>(c >> 16);
      }
      // With cut 0 a pixel would need a Luma of 255 to be raised to white, and Luma stops at 254,
      // so the output is the plain gray.
      pixelrows::GrayRow(isa, row.data(), out.data(), 4096, 0);
      pixelrows::WhiteOutRow(isa, row.data(), white.data(), 4096);
      for (uint32_t k = 0; k < 4096; ++k) {
        const uint8_t l = Luma(row[3 * k], row[3 * k + 1], row[3 * k + 2]);
        if (out[3 * k] != l || out[3 * k + 1] != l || out[3 * k + 2] != l) {
          // FAIL returns from the test, so only the first wrong colour is reported and later forms
          // are not tried.
          FAIL() << Name(isa) << ": colour " << block * 4096 + k << " gives " << int{out[3 * k]}
                 << ", Luma is " << int{l};
        }
        for (int c = 0; c < 3; ++c) {
          if (white[3 * k + c] != (l > 200 ? 255 : row[3 * k + c])) {
            FAIL() << Name(isa) << ": colour " << block * 4096 + k << " whitened wrongly";
          }
        }
      }
    }
  }
}

TEST(PixelRows, PointRoutinesMatchTheirDefinitions) {
  std::mt19937 rng(5);
  for (Isa isa : Forms()) {
    for (size_t n : kLengths) {
      for (int trial = 0; trial < 6; ++trial) {
        // The extra leading byte shifts the first pixel off the vector's aligned start, and the
        // last pixel ends exactly at the vector's end, leaving no slack for reads beyond the row.
        const std::vector<uint8_t> in = RandomBytes(3 * n + 1, rng);
        const uint8_t* src = in.data() + 1;
        const std::string what = Name(isa) + ", " + std::to_string(n) + " pixels";

        // Trial 0 pins the cut to 0, the value that whitens nothing; the other trials draw it at
        // random.
        const uint8_t cut = static_cast<uint8_t>(trial == 0 ? 0 : rng());
        std::vector<uint8_t> gray(3 * n + 1, 7), white(3 * n + 1, 7);
        pixelrows::GrayRow(isa, src, gray.data() + 1, n, cut);
        pixelrows::WhiteOutRow(isa, src, white.data() + 1, n);
        // The same pointer serves as source and destination here, so a routine must not read a
        // pixel again after it has written it.
        std::vector<uint8_t> inPlace(in);
        pixelrows::WhiteOutRow(isa, inPlace.data() + 1, inPlace.data() + 1, n);

        const uint8_t rgMin = static_cast<uint8_t>(rng()), bMax = static_cast<uint8_t>(rng());
        std::vector<uint8_t> bleached(in);
        pixelrows::BleachRow(isa, bleached.data() + 1, n, rgMin, bMax);

        // Gray bytes into pixels, with a guard byte on either side of the output.
        std::vector<uint8_t> expanded(3 * n + 2, 7);
        pixelrows::ExpandGrayRow(isa, src, expanded.data() + 1, n);

        // Three tables of 256 entries in the order blue, green, red. MapRow uses the table of each
        // byte's channel, while MapBytes gets only the middle one and applies it to all three
        // bytes.
        uint8_t maps[768];
        for (auto& m : maps) m = static_cast<uint8_t>(rng());
        std::vector<uint8_t> mapped(in), bytes(in);
        pixelrows::MapRow(isa, mapped.data() + 1, n, maps);
        pixelrows::MapBytes(isa, bytes.data() + 1, n, maps + 256);
        // Offsets within a byte's range and beyond it, where every byte ends at 0 or 255.
        const int32_t offset =
            trial == 5 ? (n % 2 ? 1000 : -1000) : static_cast<int32_t>(rng() % 511) - 255;
        std::vector<uint8_t> shifted(in);
        pixelrows::ShiftBytes(isa, shifted.data() + 1, n, offset);

        EXPECT_EQ(gray[0], 7) << what;
        EXPECT_EQ(white[0], 7) << what;
        EXPECT_EQ(expanded[0], 7) << what;
        EXPECT_EQ(expanded[3 * n + 1], 7) << what;
        for (size_t x = 0; x < n; ++x) {
          const uint8_t* p = src + 3 * x;
          const int l = Luma(p);
          // The sum is formed as an int, so it cannot wrap at 256: with cut 130 a Luma of 124
          // gives 254 and stays, and 125 gives 255 and becomes white.
          const uint8_t g = l + cut >= 255 ? 255 : static_cast<uint8_t>(l);
          const bool toWhite = l > 200;
          // Both bounds are inclusive at this level: red and green equal to rgMin and blue equal
          // to bMax still bleach.
          const bool bleach = p[2] >= rgMin && p[1] >= rgMin && p[0] <= bMax;
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(gray[1 + 3 * x + c], g) << what << ", pixel " << x << ", cut " << int{cut};
            ASSERT_EQ(white[1 + 3 * x + c], toWhite ? 255 : p[c]) << what << ", pixel " << x;
            ASSERT_EQ(inPlace[1 + 3 * x + c], toWhite ? 255 : p[c]) << what << ", pixel " << x;
            ASSERT_EQ(bleached[1 + 3 * x + c], bleach ? 255 : p[c]) << what << ", pixel " << x;
            ASSERT_EQ(mapped[1 + 3 * x + c], maps[256 * c + p[c]]) << what << ", pixel " << x;
            ASSERT_EQ(bytes[1 + 3 * x + c], maps[256 + p[c]]) << what << ", pixel " << x;
            ASSERT_EQ(shifted[1 + 3 * x + c], std::clamp(p[c] + offset, 0, 255))
                << what << ", pixel " << x << ", offset " << offset;
            ASSERT_EQ(expanded[1 + 3 * x + c], src[x]) << what << ", pixel " << x;
          }
        }
        // These routines work in place on a copy of the input, so the byte in front of the row
        // must still hold its input value instead of the filler 7.
        EXPECT_EQ(bleached[0], in[0]);
        EXPECT_EQ(mapped[0], in[0]);
        EXPECT_EQ(shifted[0], in[0]);
      }
    }
  }
}

TEST(PixelRows, ClassBitsMatchTheirDefinitions) {
  std::mt19937 rng(11);
  for (Isa isa : Forms()) {
    for (size_t n : kLengths) {
      for (uint8_t t : {uint8_t{0}, uint8_t{1}, uint8_t{130}, uint8_t{200}, uint8_t{253},
                        uint8_t{254}, uint8_t{255}}) {
        std::vector<uint8_t> in = RandomBytes(3 * n + 2, rng);
        if (t == 200 && n > 0) {
          // A white row with one odd pixel: whole groups of white and one that is not.
          std::fill(in.begin() + 2, in.end(), 255);
          // One byte of 254 leaves the pixel's Luma far above 200, so every bright bit of the row
          // is set while notWhite has exactly one bit set.
          in[2 + 3 * (rng() % n) + rng() % 3] = 254;
        }
        const uint8_t* src = in.data() + 2;
        // Rounds up to whole words: 64 pixels need one word, 65 need two, an empty row none. Each
        // vector gets one word more, filled with ones, as a guard behind the row.
        const size_t words = (n + 63) / 64;
        std::vector<uint64_t> bright(words + 1, ~0ull), notWhite(words + 1, ~0ull),
            dark(words + 1, ~0ull);
        std::vector<uint8_t> luma(n + 1, 7);
        // BrightBits is called for thresholds up to 253 and DarkBits from 1 on, so 0 exercises
        // only the first and 254 and 255 only the second. The checks below repeat the same
        // conditions, since otherwise they would look at untouched filler.
        if (t <= 253) pixelrows::BrightBits(isa, src, n, t, bright.data(), notWhite.data());
        if (t >= 1) pixelrows::DarkBits(isa, src, n, t, dark.data(), luma.data());
        // The loop runs to the end of the last word, not of the row, because the bits past the
        // last pixel must be cleared: with n = 65, bits 1 to 63 of the second word have to be 0.
        // The buffers start as all ones, so a bit left alone shows up.
        for (size_t x = 0; x < 64 * words; ++x) {
          const uint8_t* p = src + 3 * x;
          const bool inside = x < n;
          const auto bit = [&](const std::vector<uint64_t>& v) {
            return (v[x / 64] >> x % 64) & 1;
          };
          const std::string what = Name(isa) + ", pixel " + std::to_string(x) + " of " +
                                   std::to_string(n) + ", t " + std::to_string(t);
          if (t <= 253) {
            // inside comes first in each condition, so p is read only for pixels that exist.
            ASSERT_EQ(bit(bright), inside && Luma(p) > t) << what;
            ASSERT_EQ(bit(notWhite), inside && !(p[0] == 255 && p[1] == 255 && p[2] == 255))
                << what;
          }
          if (t >= 1) {
            ASSERT_EQ(bit(dark), inside && Luma(p) < t) << what;
            if (inside) {
              ASSERT_EQ(luma[x], Luma(p)) << what;
            }
          }
        }
        EXPECT_EQ(bright[words], ~0ull) << "no word past the row is written";
        EXPECT_EQ(dark[words], ~0ull);
        if (t >= 1) {
          EXPECT_EQ(luma[n], 7) << "no Luma past the row is written";
        }
      }
    }
  }
}

// Rows of gray pixels and of paper, as the window filters meet them: stretches of 64 pixels
// of every gray value, of white, of light grays at and just above the threshold's gray, and
// mixed stretches with one pixel a little off gray, a single byte below the threshold's gray
// or a whole pixel of the lightest gray that is dark.
TEST(PixelRows, DarkBitsOfGrayRowsAndPaper) {
  std::mt19937 rng(23);
  for (Isa isa : Forms()) {
    for (uint8_t t :
         {uint8_t{1}, uint8_t{30}, uint8_t{130}, uint8_t{200}, uint8_t{254}, uint8_t{255}}) {
      // The smallest gray whose Luma reaches t.
      int lightest = 0;
      while (lightest < 256 && Luma(static_cast<uint8_t>(lightest), static_cast<uint8_t>(lightest),
                                    static_cast<uint8_t>(lightest)) < t) {
        ++lightest;
      }
      const size_t n = 64 * 12 + 37;
      std::vector<uint8_t> row(3 * n + 1);
      uint8_t* src = row.data() + 1;
      for (size_t x = 0; x < n; ++x) {
        const size_t stretch = x / 64;
        int v = 0;
        if (stretch < 4) v = static_cast<int>((x * 97) % 256);  // every gray value
        if (stretch == 4 || stretch >= 10) v = 255;             // paper
        if (stretch >= 5 && stretch < 10) {
          v = std::min(255, lightest + static_cast<int>(rng() % 3));
        }
        uint8_t* p = src + 3 * x;
        p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
        if (stretch == 6 && x % 64 == 17) p[1] = static_cast<uint8_t>(p[1] ^ 1);
        if (stretch == 7 && x % 64 == 40 && lightest > 0 && lightest < 256) {
          p[rng() % 3] = static_cast<uint8_t>(lightest - 1);
        }
        if (stretch == 8 && x % 64 == 63 && lightest > 0 && lightest < 256) {
          // The group's last pixel: the darkest gray that is still dark.
          p[0] = p[1] = p[2] = static_cast<uint8_t>(lightest - 1);
        }
      }
      ExpectDarkBits(isa, src, n, t);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Gray groups of 64 pixels with one pixel off gray: each pixel of a group in turn, with one
// or two of its bytes changed (so that the unchanged ones still equal the bytes of the gray
// pixels beside it). The vector forms test a group for gray pixels as a whole, and a group
// that is not gray must take the Luma of its colour pixels, dark or light. Gray values
// around the threshold's gray, the changed bytes 64 away, so that the odd pixel's Luma is
// never the gray's.
TEST(PixelRows, DarkBitsOfGrayGroupsWithOnePixelOff) {
  constexpr size_t kCases = 64 * 6;  // pixel k of its group, bytes changed: mask 1 ... 6
  for (Isa isa : Forms()) {
    for (uint8_t t : {uint8_t{30}, uint8_t{130}, uint8_t{255}}) {
      // One group for each case, and 29 pixels of a last, partial group.
      const size_t n = 64 * kCases + 29;
      std::vector<uint8_t> row(3 * n);
      for (size_t g = 0; g <= kCases; ++g) {
        const uint8_t v = static_cast<uint8_t>(20 + (g * 37) % 200);
        const size_t from = 3 * 64 * g, to = std::min(row.size(), from + 3 * 64);
        std::fill(row.begin() + static_cast<ptrdiff_t>(from),
                  row.begin() + static_cast<ptrdiff_t>(to), v);
        const size_t c = g < kCases ? g : g % ((to - from) / 3);
        uint8_t* odd = &row[from + 3 * (c % 64)];
        for (int b = 0; b < 3; ++b) {
          if ((c / 64 + 1) >> b & 1) odd[b] = static_cast<uint8_t>(v ^ 0x40);
        }
      }
      ExpectDarkBits(isa, row.data(), n, t);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(PixelRows, BitRowCombinations) {
  std::mt19937_64 rng(17);
  for (Isa isa : Forms()) {
    for (size_t words : {1, 2, 7, 8, 9, 17, 40}) {
      // Dense and sparse rows, so that windows of ones and of zeros both occur.
      std::vector<std::vector<uint64_t>> rows(5, std::vector<uint64_t>(words));
      for (auto& row : rows) {
        // ANDing two random words leaves about a quarter of the bits set; the complement of three
        // ANDed words has about seven eighths set. The second kind comes up in two words out of
        // three.
        for (auto& w : row) w = rng() % 3 == 0 ? rng() & rng() : ~(rng() & rng() & rng());
      }
      const auto bit = [](const std::vector<uint64_t>& row, size_t x) {
        // Positions past the row read as 0, which fixes what a window reaching over the end gives.
        return x < 64 * row.size() && ((row[x / 64] >> (x % 64)) & 1);
      };
      for (bool any : {false, true}) {
        for (size_t count = 1; count <= rows.size(); ++count) {
          std::vector<const uint64_t*> pointers;
          for (size_t r = 0; r < count; ++r) pointers.push_back(rows[r].data());
          std::vector<uint64_t> out(words + 1, 0x5a5a);
          // any selects OR, otherwise the rows are ANDed. A count of 1 has nothing to combine and
          // must come out as a copy of the row.
          pixelrows::CombineRows(isa, out.data(), pointers.data(), count, words, any);
          for (size_t q = 0; q < words; ++q) {
            uint64_t expected = rows[0][q];
            for (size_t r = 1; r < count; ++r)
              expected = any ? expected | rows[r][q] : expected & rows[r][q];
            ASSERT_EQ(out[q], expected) << Name(isa) << ", word " << q;
          }
          EXPECT_EQ(out[words], 0x5a5au) << "no word past the row is written";
        }
        for (int k : {1, 2, 3, 5, 14, 16, 30, 32, 64}) {
          std::vector<uint64_t> row = rows[0];
          // WindowBits replaces the row in place: bit x becomes the OR or the AND of the old bits
          // x to x + k - 1. The expected value is therefore taken from rows[0], which stays
          // unchanged. With AND, the last k - 1 bits end as 0 because their windows pass the end:
          // for one word and k = 3, bits 62 and 63.
          pixelrows::WindowBits(isa, row.data(), words, k, any);
          for (size_t x = 0; x < 64 * words; ++x) {
            bool expected = !any;
            for (int d = 0; d < k; ++d) {
              expected = any ? expected || bit(rows[0], x + d) : expected && bit(rows[0], x + d);
            }
            ASSERT_EQ(bit(row, x), expected)
                << Name(isa) << ", " << words << " words, window " << k << ", bit " << x;
          }
        }
      }
    }
  }
}

TEST(PixelRows, NoiseRowBitsFollowTheirDefinitions) {
  std::mt19937_64 rng(29);
  const auto bit = [](const std::vector<uint64_t>& row, int64_t x) {
    return x < 64 * static_cast<int64_t>(row.size()) && ((row[x / 64] >> (x % 64)) & 1);
  };
  for (Isa isa : Forms()) {
    for (size_t words : {2, 7, 8, 9, 17, 40}) {
      for (int a : {3, 4, 9, 16, 31, 32}) {
        // Mostly bright rows, so that rings of every width pass somewhere, and sparse
        // not-white bits; round 2 has every interior white, round 3 a top row with no
        // bright pixel, so that no ring passes.
        for (int round = 0; round < 4; ++round) {
          std::vector<std::vector<uint64_t>> bright(a, std::vector<uint64_t>(words)),
              notWhite(a, std::vector<uint64_t>(words));
          for (auto& row : bright) {
            // Each bit is clear with a chance of 1 in 32, so unbroken runs of up to 32 bright
            // pixels are still likely to occur.
            for (auto& w : row) w = ~(rng() & rng() & rng() & rng() & rng());
          }
          if (round == 3) std::fill(bright[0].begin(), bright[0].end(), 0);
          for (auto& row : notWhite) {
            for (auto& w : row) w = round == 2 ? 0 : rng() & rng() & rng() & rng();
          }
          std::vector<const uint64_t*> b, nw;
          for (int r = 0; r < a; ++r) {
            b.push_back(bright[r].data());
            nw.push_back(notWhite[r].data());
          }
          std::vector<uint64_t> rowsOk(words), colOk(words), colNw(words), nwAny(words);
          // The input is a rows of both kinds of bits; the result says whether the row of windows
          // can hold anything at all, and the four outputs describe it bit by bit.
          const bool passes =
              pixelrows::NoiseRowBits(isa, {b.data(), nw.data(), a, words},
                                      {rowsOk.data(), colOk.data(), colNw.data(), nwAny.data()});
          std::vector<uint64_t> ends(words), anyNw(words);
          for (size_t q = 0; q < words; ++q) {
            // Only the top and bottom rows enter ends, and only the a - 2 rows between them enter
            // anyNw: a pixel in an outer row that is not white does not count as content.
            ends[q] = bright[0][q] & bright[a - 1][q];
            for (int r = 1; r <= a - 2; ++r) anyNw[q] |= notWhite[r][q];
          }
          // One loop serves both questions. With any true it returns true at the first set bit,
          // with any false it returns false at the first clear one; when the run is used up, the
          // answer is the opposite of any.
          const auto run = [&](const std::vector<uint64_t>& row, int64_t from, int n, bool any) {
            for (int d = 0; d < n; ++d) {
              if (bit(row, from + d) == any) return any;
            }
            return !any;
          };
          bool someRing = false, someNw = false;
          for (int64_t x = 0; x < 64 * static_cast<int64_t>(words); ++x) {
            someRing |= run(ends, x, a, false);
            someNw |= bit(anyNw, x);
          }
          SCOPED_TRACE(std::string(Name(isa)) + ", " + std::to_string(words) + " words, a " +
                       std::to_string(a) + ", round " + std::to_string(round));
          // Both conditions are needed, yet they may be met at different places, so true does not
          // promise a single window that satisfies both. Rounds 2 and 3 each break one of them and
          // must give false.
          ASSERT_EQ(passes, someRing && someNw);
          // After a false result the outputs are not compared, so callers cannot count on their
          // contents.
          if (!passes) continue;
          for (int64_t x = 0; x < 64 * static_cast<int64_t>(words); ++x) {
            bool allBright = true;
            for (int r = 0; r < a; ++r) allBright = allBright && bit(bright[r], x);
            ASSERT_EQ(bit(rowsOk, x), run(ends, x, a, false)) << "rowsOk bit " << x;
            ASSERT_EQ(bit(colOk, x), allBright) << "colOk bit " << x;
            ASSERT_EQ(bit(colNw, x), bit(anyNw, x)) << "colNw bit " << x;
            // The range leaves out the window's first and last column: for a = 4, rowsOk at x
            // covers x to x + 3 but nwAny only x + 1 and x + 2.
            ASSERT_EQ(bit(nwAny, x), run(anyNw, x + 1, a - 2, true)) << "nwAny bit " << x;
          }
        }
      }
    }
  }
}

TEST(PixelRows, ColumnPlansCopyTheirPairs) {
  std::mt19937 rng(3);
  struct Case {
    int64_t srcWidth, dstWidth;
    double scale;  // source step per destination pixel; negative: random positions
  };
  const Case cases[] = {{2480, 1860, 4.0 / 3}, {2480, 2480, 1}, {300, 299, 1.003},
                        {700, 100, 7},         {50, 50, 1},     {43, 20, 2.1},
                        {1000, 900, -1},       {200, 400, 0.5}, {3000, 10, 300}};
  for (Isa isa : Forms()) {
    for (const Case& c : cases) {
      for (bool gaps : {false, true}) {
        std::vector<int64_t> dstX, srcX;
        for (int64_t x = 0; x < c.dstWidth; ++x) {
          // The position is cut down to a whole pixel: a scale of 0.5 reads 0, 0, 1, 1 and so
          // repeats sources, a scale of 7 reads 0, 7, 14. Random positions may also run backwards.
          const int64_t s = c.scale < 0 ? static_cast<int64_t>(rng() % c.srcWidth)
                                        : static_cast<int64_t>(x * c.scale);
          // A destination pixel skipped here has no pair in the plan, and the copy must leave its
          // three bytes as they were.
          if (s >= c.srcWidth || (gaps && rng() % 50 == 0)) continue;
          dstX.push_back(x);
          srcX.push_back(s);
        }
        // Pixels, copied as they are (also pair by pair), and gray bytes, each expanded.
        for (int pixelBytes : {3, 1}) {
          const std::vector<uint8_t> src = RandomBytes(pixelBytes * c.srcWidth, rng);
          std::vector<uint8_t> expected(3 * c.dstWidth, 9);
          for (size_t k = 0; k < dstX.size(); ++k) {
            for (int b = 0; b < 3; ++b) {
              // A gray source has one byte per pixel, which goes to all three bytes of the
              // destination; a colour source is copied byte for byte.
              expected[3 * dstX[k] + b] = src[pixelBytes * srcX[k] + (pixelBytes == 3 ? b : 0)];
            }
          }
          for (bool pairByPair : {false, true}) {
            if (pixelBytes == 1 && pairByPair) continue;
            const pixelrows::ColumnPlan plan(isa, pairByPair, dstX, srcX, c.srcWidth, pixelBytes);
            // The destination starts at every offset within a cache line.
            std::vector<uint8_t> buffer(3 * c.dstWidth + 128, 9);
            // The offset is at most 63 and the buffer has 128 spare bytes, so at least 65 filler
            // bytes follow the row whatever is drawn.
            const size_t offset = rng() % 64;
            uint8_t* dst = buffer.data() + offset;
            plan.CopyRow(src.data(), dst, src.data());
            // Nothing is written outside the row.
            std::vector<uint8_t> want(buffer.size(), 9);
            std::copy(expected.begin(), expected.end(),
                      want.begin() + static_cast<ptrdiff_t>(offset));
            // Comparing the whole buffer covers the copied pixels, the gaps and the bytes on both
            // sides of the row in one step.
            EXPECT_EQ(buffer, want)
                << Name(isa) << ", " << c.srcWidth << " -> " << c.dstWidth
                << (pixelBytes == 1 ? ", gray source" : "") << (pairByPair ? ", pair by pair" : "")
                << (gaps ? ", with gaps" : "");
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmora
