// The AVX2 forms of the row routines of PixelRows.h. Each handles whole groups of 32 pixels
// (MapBytes: 32 bytes) from the start of the row and returns how many it did; call them
// only when the processor has AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::pixelrows {
struct Fill3Rows;
struct Fill3Bits;
struct Fill3Pair;
}  // namespace velmora::pixelrows

namespace velmora::pixelrows::avx2 {

// Writing routines expect dst on a 32-byte boundary; stream: store past the cache.
size_t GrayRow(const uint8_t* src, uint8_t* dst, size_t n, uint8_t cut, bool stream);
size_t WhiteOutRow(const uint8_t* src, uint8_t* dst, size_t n, bool stream);
size_t BleachRow(uint8_t* p, size_t n, uint8_t rgMin, uint8_t bMax);
size_t ExpandGrayRow(const uint8_t* src, uint8_t* dst, size_t n);
// Clears gray when a pixel it did is not gray.
size_t TakeGrayRow(const uint8_t* src, uint8_t* dst, size_t n, bool& gray);
size_t MapRow(uint8_t* p, size_t n, const uint8_t* maps);
size_t MapBytes(uint8_t* p, size_t bytes, const uint8_t* map);
// offset in -255 ... 255; p on a 32-byte boundary.
size_t ShiftBytes(uint8_t* p, size_t bytes, int32_t offset);
size_t BrightBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* bright, uint64_t* notWhite);
// DarkBits: a group of colour pixels whose bytes all lie at or above lightFrom (when at most
// 255) gets dark bits 0 and no Luma; the caller makes sure no such pixel is dark. A group
// of gray pixels always gets its Luma, which costs less than that test.
size_t DarkBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* dark, uint8_t* luma,
                int lightFrom);

void CombineRows(uint64_t* out, const uint64_t* const* rows, size_t count, size_t words, bool any);
void WindowBits(uint64_t* row, size_t words, int k, bool any);
// See pixelrows::FillRow3 and FillRowPair3. They need BMI1 and BMI2 as well.
void FillRow3(const Fill3Rows& rows, const Fill3Bits& bits, uint8_t t);
void FillRowPair3(const Fill3Pair& pair, uint8_t t);

// Up to 5 destination pixels gathered from a 16-byte stretch of the source row.
struct ShuffleBlock {
  alignas(16) uint8_t index[16];  // source byte, relative to srcByte, of each output byte
  int64_t srcByte;
  int64_t dstByte;  // all 16 bytes are stored; later blocks or runs rewrite the excess
};

// dst[b.dstByte + k] := src[b.srcByte + b.index[k]] for k < 16, block by block in order.
void ShuffleBlocks(const uint8_t* src, uint8_t* dst, const ShuffleBlock* blocks, size_t count);

}  // namespace velmora::pixelrows::avx2
