// Row routines shared by the kernel's operations: each works on one row of 24-bit pixels
// (bytes blue, green, red) and comes in a portable form and in vector forms for AVX2 and
// for AVX-512 VBMI (its byte permutes), all with the same results. The operations use the
// fastest form the processor runs, or a slower one named by the environment variable
// VELMORA_ISA (portable, avx2 or avx512), never a faster one.
//
// Used inside the kernel only; tests call every form to compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kernel/PixelRowsAvx2.h"
#include "kernel/PixelRowsVbmi.h"

namespace velmora::pixelrows {

// In increasing speed: each form needs what the one before it needs.
enum class Isa { Portable, Avx2, Avx512Vbmi };

// The fastest form this processor runs.
Isa DetectIsa();

// The form the operations use: DetectIsa(), lowered by VELMORA_ISA (read once) or by a
// ScopedIsa. An unknown VELMORA_ISA value is ignored.
Isa ActiveIsa();

// Every form this processor runs, slowest first.
std::vector<Isa> RunnableIsas();

// "portable", "avx2", "avx512"; and back (nothing for other names).
const char* IsaName(Isa isa);
std::optional<Isa> ParseIsa(std::string_view name);

// While it lives, ActiveIsa() gives isa (lowered to what the processor runs), on every
// thread. For tests and benchmarks; not nested across threads.
class ScopedIsa {
 public:
  explicit ScopedIsa(Isa isa);
  ~ScopedIsa();
  ScopedIsa(const ScopedIsa&) = delete;
  ScopedIsa& operator=(const ScopedIsa&) = delete;

 private:
  int previous_;
};

// dst := gray pixels of value Luma(src), or 255 where Luma + cut >= 255. cut 0 gives the
// plain gray (Luma never exceeds 254). src and dst may be the same row.
void GrayRow(Isa isa, const uint8_t* src, uint8_t* dst, size_t n, uint8_t cut);

// dst := src with every pixel of Luma above 200 white. src and dst may be the same row.
void WhiteOutRow(Isa isa, const uint8_t* src, uint8_t* dst, size_t n);

// Pixels with red >= rgMin, green >= rgMin and blue <= bMax turn white.
void BleachRow(Isa isa, uint8_t* p, size_t n, uint8_t rgMin, uint8_t bMax);

// dst (3n bytes) := the pixels (v, v, v) for the bytes v of src (n bytes). The rows must not
// overlap.
void ExpandGrayRow(Isa isa, const uint8_t* src, uint8_t* dst, size_t n);
// The reverse: dst (n bytes) := the blue bytes of src (3n bytes). Returns whether every
// pixel of src is gray (blue, green and red the same).
bool TakeGrayRow(Isa isa, const uint8_t* src, uint8_t* dst, size_t n);

// Byte k of the row (3n bytes) becomes maps[k % 3][byte]; maps holds 768 bytes.
void MapRow(Isa isa, uint8_t* p, size_t n, const uint8_t* maps);

// Every byte of the row (3n bytes) becomes map[byte]; map holds 256 bytes.
void MapBytes(Isa isa, uint8_t* p, size_t n, const uint8_t* map);

// Every byte v of the row (3n bytes) becomes v + offset, held within 0 ... 255.
void ShiftBytes(Isa isa, uint8_t* p, size_t n, int32_t offset);

// Bit x % 64 of word x / 64 is set for pixel x when its Luma lies in the class; words
// cover (n + 63) / 64 words, bits past n are 0.
//   bright: Luma > t (t in 0 ... 253)      notWhite: the pixel is not (255, 255, 255)
//   dark: Luma < t (t in 1 ... 255), and the Luma of every pixel into luma[0 ... n)
void BrightBits(Isa isa, const uint8_t* src, size_t n, uint8_t t, uint64_t* bright,
                uint64_t* notWhite);
void DarkBits(Isa isa, const uint8_t* src, size_t n, uint8_t t, uint64_t* dark, uint8_t* luma);
// The same dark bits, with the Luma only where a caller that reads dark pixels alone needs
// it: luma[x] is written for every dark pixel x, other bytes may keep what they held. Saves
// the Luma of stretches of light colour pixels (paper), which the vector forms pass over
// whole; gray pixels get theirs anyway, as it costs them less than the test.
void DarkBitsSparse(Isa isa, const uint8_t* src, size_t n, uint8_t t, uint64_t* dark,
                    uint8_t* luma);

// Rows of bits, 64 pixels to a word, as the window filters keep them.
// out[q] := the AND (any: the OR) of rows[0][q] ... rows[count - 1][q], q < words; count >= 1.
void CombineRows(Isa isa, uint64_t* out, const uint64_t* const* rows, size_t count, size_t words,
                 bool any);
// In place: bit j := the AND (any: the OR) of bits j ... j + k - 1, bits past the row read as
// 0; k from 1 to 64.
void WindowBits(Isa isa, uint64_t* row, size_t words, int k, bool any);
// out bit j := top and bottom both set in bits j ... j + k - 1: the windows of k columns
// whose top and bottom rows pass. Returns whether any bit is set.
bool RingRows(Isa isa, uint64_t* out, const uint64_t* top, const uint64_t* bottom, size_t words,
              int k);

// The bit rows of a row of origins of windows of a x a pixels (a from 3 to 32) that speck
// removal works out from the bright and not-white bits of the a rows the windows cover (top
// first, words long, bits past the words read as 0):
//   rowsOk bit j: the top and bottom rows are bright in columns j ... j + a - 1;
//   colOk bit c:  column c is bright in all a rows;
//   colNw bit c:  column c is not white in one of the rows 1 ... a - 2;
//   nwAny bit j:  colNw has a bit in j + 1 ... j + a - 2.
// Returns false when rowsOk or colNw is all 0 (no window of the row changes anything); the
// outputs may then be written only in part.
struct NoiseRows {
  const uint64_t* const* bright;
  const uint64_t* const* notWhite;
  int a;
  size_t words;
};
struct NoiseBits {
  uint64_t* rowsOk;
  uint64_t* colOk;
  uint64_t* colNw;
  uint64_t* nwAny;
};
bool NoiseRowBits(Isa isa, const NoiseRows& rows, const NoiseBits& bits);

// The fills of a row of origins of windows of 3 x 3 pixels. The window at column j has its
// top-left pixel in column j of the Luma row top, above the Luma rows mid and bottom (each
// readable to 66 columns past the start of the last word); mid is also the Luma of the row
// of pixels that starts at pixels.
struct Fill3Rows {
  const uint8_t* top;
  uint8_t* mid;
  const uint8_t* bottom;
  uint8_t* pixels;
  // For each ring sum S (0 ... 12 x 254): the fill's gray in both bytes, and its Luma. For the
  // forms that fill one window after the other.
  const uint16_t* grayOf;
  const uint8_t* lumaOf;
};
// Bit rows of the row of origins: words of 64 windows or columns, the last only padding.
struct Fill3Bits {
  const uint64_t* rest;   // bit j: the scan visits the window at j, and its top, bottom and
                          // right sides are dark (Luma below t)
  const uint64_t* colOk;  // bit c: column c is dark in all three rows, as on the page
  uint64_t* midDark;      // the middle row's dark bits, which the fills keep up to date
  size_t words;
};
// Visits the windows of the row in order and fills each whose ring is dark: its top, bottom
// and right sides as the bits tell, and its left side, which is the fill of the window before
// when that one filled and the page's own middle pixel otherwise. The ring sum S is
// 2 (top[j] + bottom[j] + top[j + 2] + bottom[j + 2]) + top[j + 1] + bottom[j + 1] + mid[j + 2]
// plus the Luma of the left side; the fill's gray, S / 8 - 30 (0 below 30) in 8 bits, goes into
// pixel j + 1, and the gray's Luma into mid[j + 1] and its darkness into midDark.
void FillRow3(Isa isa, const Fill3Rows& rows, const Fill3Bits& bits, uint8_t t);

// Two rows of origins after each other, i and i + 1, as FillRow3 on row i and then, with its
// bits worked out from the dark bits as the fills of row i left them, on row i + 1. Each
// row's dark bits: of its three rows, words long, the middle one kept up to date (the second
// row's top row is the first row's middle row).
struct Fill3Pair {
  struct Row {
    Fill3Rows rows;
    const uint64_t* darkTop;
    uint64_t* darkMid;
    const uint64_t* darkBottom;
  };
  Row first, second;
  const uint64_t* origins;  // bit j: j is a column of origins
  size_t words;
};
// Only the AVX2 form has it: there the two rows' chains of fills run side by side.
bool HasFillRowPair3(Isa isa);
void FillRowPair3(Isa isa, const Fill3Pair& pair, uint8_t t);

// Copies pixels from a source row into a destination row by a fixed column plan, built
// once and used for every row.
class ColumnPlan {
 public:
  // Pairs of destination and source pixel indices, in increasing destination order;
  // every source index is below srcWidth. pairByPair: copy each pair in turn, so that a
  // row copied into itself sees its own earlier writes. srcPixelBytes: 3, the source row
  // holds pixels, copied as they are; or 1, it holds gray bytes, each written as a pixel of
  // three equal bytes (never pair by pair).
  ColumnPlan(Isa isa, bool pairByPair, const std::vector<int64_t>& dstX,
             const std::vector<int64_t>& srcX, int64_t srcWidth, int srcPixelBytes = 3);

  // Writes exactly the planned destination pixels. next, if not null, is the source row
  // of the following call, fetched ahead.
  void CopyRow(const uint8_t* src, uint8_t* dst, const uint8_t* next = nullptr) const;

 private:
  struct Run {  // pixels copied as they are, or pair by pair
    int64_t dstByte;
    int64_t srcByte;
    int64_t count;  // pixels
    bool straight;  // source pixels consecutive too: one block copy (or expansion)
    size_t firstPair;
  };
  Isa isa_;
  bool gray_;  // the source holds gray bytes
  // Destination offsets below count from base_, the first destination byte.
  int64_t base_ = 0;
  // Done first; their excess bytes land in later blocks or runs, which rewrite them.
  std::vector<vbmi::PermuteBlock> blocks_;
  std::vector<avx2::ShuffleBlock> shuffles_;
  std::vector<Run> runs_;
  std::vector<int64_t> dstX_, srcX_;
};

}  // namespace velmora::pixelrows
