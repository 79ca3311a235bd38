// Point operations fused into one pass: each row gets every operation in turn while it is
// in the cache, for a stage that works down a page a batch of rows at a time. Every
// operation here treats each pixel on its own (white-out also by its place on the page),
// so any split into rows gives what the whole-page call gives.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/Bitmap.h"

namespace velmora {

class RowOps {
 public:
  // The in-place WhiteOut: every row but the last, every column but the last (of a bitmap
  // of more than one row or column).
  void AddWhiteOut();
  void AddBleach(int32_t rgThreshold, int32_t bThreshold);
  void AddGrayScaleCut(uint8_t cut);
  void AddGrayScale() { AddGrayScaleCut(0); }
  void AddAdjustBase(int32_t offset);
  void AddApplyGamma(int32_t channels, double exponent);

  bool Empty() const { return ops_.empty(); }

  // Runs the operations in the order they were added on rows first ... last - 1 of bmp,
  // all of them on one row before the next.
  void Run(Bitmap& bmp, int32_t first, int32_t last) const;

 private:
  enum class Kind { WhiteOut, Bleach, Gray, ShiftBytes, MapBytes, MapChannels };
  struct Op {
    Kind kind;
    uint8_t p = 0, q = 0;  // Bleach: red/green minimum, blue maximum; Gray: the cut
    int32_t offset = 0;    // ShiftBytes
    std::array<uint8_t, 768> maps{};
  };
  std::vector<Op> ops_;
};

// The byte maps of ApplyGamma, one of 256 entries per channel (blue, green, red): the
// clamped tone table where the channel is selected, the identity elsewhere.
std::array<uint8_t, 768> GammaMaps(int32_t channels, double exponent);

}  // namespace velmora
