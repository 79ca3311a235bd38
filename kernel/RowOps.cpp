/*
 * Collects pixel operations in a list and later applies them to a range of bitmap rows. The Add
 * methods turn their parameters into ready-to-use bytes or tables and drop operations that could
 * change nothing, so Run only dispatches. Run takes each row through the whole list in the order
 * of the Add calls before it moves to the next row.
 */
#include "kernel/RowOps.h"

#include <algorithm>
#include <cstring>

#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"

namespace velmora {

std::array<uint8_t, 768> GammaMaps(int32_t channels, double exponent) {
  const std::array<int32_t, 256> table = MakeGammaTable(exponent);
  std::array<uint8_t, 768> maps;
  for (int c = 0; c < 3; ++c) {
    const bool selected = (channels >> c) & 1;
    for (int v = 0; v < 256; ++v) {
      // Table c starts at 256 * c; a channel whose bit is clear gets the identity, so MapRow
      // leaves it unchanged.
      maps[256 * c + v] = static_cast<uint8_t>(ClampRound(selected ? table[v] : v));
    }
  }
  return maps;
}

void RowOps::AddWhiteOut() { ops_.push_back(Op{Kind::WhiteOut}); }

void RowOps::AddBleach(int32_t rgThreshold, int32_t bThreshold) {
  // red > rgThreshold is red >= rgThreshold + 1; blue < bThreshold is blue <= bThreshold - 1.
  const int64_t rgMin = std::max<int64_t>(int64_t{rgThreshold} + 1, 0);
  // Widened to 64 bits so that the extreme int32_t thresholds do not overflow. Thresholds 200 and
  // 100 give rgMin 201 and bMax 99; a bThreshold of 0 gives -1 and adds nothing.
  const int64_t bMax = std::min<int64_t>(int64_t{bThreshold} - 1, 255);
  if (rgMin > 255 || bMax < 0) return;  // no pixel can pass
  Op op{Kind::Bleach};
  op.p = static_cast<uint8_t>(rgMin);
  op.q = static_cast<uint8_t>(bMax);
  ops_.push_back(op);
}

void RowOps::AddGrayScaleCut(uint8_t cut) {
  Op op{Kind::Gray};
  op.p = cut;
  ops_.push_back(op);
}

void RowOps::AddAdjustBase(int32_t offset) {
  if (offset == 0) return;  // every byte stays
  Op op{Kind::ShiftBytes};
  op.offset = offset;
  ops_.push_back(op);
}

void RowOps::AddApplyGamma(int32_t channels, double exponent) {
  if ((channels & 7) == 0) return;  // no channel selected: every value stays
  // With all three channels selected the three tables are equal, so one table serves every byte.
  Op op{(channels & 7) == 7 ? Kind::MapBytes : Kind::MapChannels};
  op.maps = GammaMaps(channels, exponent);
  ops_.push_back(op);
}

void RowOps::Run(Bitmap& bmp, int32_t first, int32_t last) const {
  const int32_t w = bmp.Width();
  const int32_t h = bmp.Height();
  first = std::max(first, 0);
  last = std::min(last, h);
  if (w == 0 || first >= last) return;
  const pixelrows::Isa isa = pixelrows::ActiveIsa();
  const size_t n = static_cast<size_t>(w);
  // White-out leaves the last row and column of a larger bitmap as they are.
  const size_t whiteCols = w > 1 ? n - 1 : 1;
  // Counted from the bitmap's height, not from last, so running a page in several ranges still
  // spares only its true bottom row.
  const int32_t whiteRows = h > 1 ? h - 1 : 1;
  for (int32_t y = first; y < last; ++y) {
    uint8_t* row = bmp.ScanLine(y);
    for (const Op& op : ops_) {
      switch (op.kind) {
        case Kind::WhiteOut:
          if (y < whiteRows) pixelrows::WhiteOutRow(isa, row, row, whiteCols);
          break;
        case Kind::Bleach:
          pixelrows::BleachRow(isa, row, n, op.p, op.q);
          break;
        case Kind::Gray:
          pixelrows::GrayRow(isa, row, row, n, op.p);
          break;
        case Kind::MapBytes:
          pixelrows::MapBytes(isa, row, n, op.maps.data());
          break;
        case Kind::ShiftBytes:
          pixelrows::ShiftBytes(isa, row, n, op.offset);
          break;
        case Kind::MapChannels:
          pixelrows::MapRow(isa, row, n, op.maps.data());
          break;
      }
    }
  }
}

}  // namespace velmora
