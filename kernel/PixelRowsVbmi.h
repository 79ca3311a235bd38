// The AVX-512 VBMI forms of the row routines of PixelRows.h. Each handles whole groups of
// 64 pixels (MapBytes: 64 bytes) from the start of the row and returns how many it did;
// call them only when DetectIsa() says Avx512Vbmi.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::pixelrows {
struct Fill3Rows;
struct Fill3Bits;
struct NoiseRows;
struct NoiseBits;
}  // namespace velmora::pixelrows

namespace velmora::pixelrows::vbmi {

// Writing routines expect dst on a 64-byte boundary; stream: store past the cache.
size_t GrayRow(const uint8_t* src, uint8_t* dst, size_t n, uint8_t cut, bool stream);
size_t WhiteOutRow(const uint8_t* src, uint8_t* dst, size_t n, bool stream);
size_t BleachRow(uint8_t* p, size_t n, uint8_t rgMin, uint8_t bMax);
size_t MapRow(uint8_t* p, size_t n, const uint8_t* maps);
size_t MapBytes(uint8_t* p, size_t bytes, const uint8_t* map);
size_t BrightBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* bright, uint64_t* notWhite);
// DarkBits: a group of colour pixels whose bytes all lie at or above lightFrom (when at most
// 255) gets dark bits 0 and no Luma; the caller makes sure no such pixel is dark. A group
// of gray pixels always gets its Luma, which costs less than that test.
size_t DarkBits(const uint8_t* src, size_t n, uint8_t t, uint64_t* dark, uint8_t* luma,
                int lightFrom);

void CombineRows(uint64_t* out, const uint64_t* const* rows, size_t count, size_t words, bool any);
void WindowBits(uint64_t* row, size_t words, int k, bool any);
// See pixelrows::NoiseRowBits; all four rows in one pass.
bool NoiseRowBits(const NoiseRows& rows, const NoiseBits& bits);
// See pixelrows::FillRow3.
void FillRow3(const Fill3Rows& rows, const Fill3Bits& bits, uint8_t t);

// Up to 21 destination pixels gathered from a 128-byte stretch of the source row.
struct PermuteBlock {
  alignas(64) uint8_t index[64];  // source byte, relative to srcByte, of each output byte
  int64_t srcByte;
  int64_t dstByte;
  uint64_t mask;  // output bytes to store; all 64 when later blocks rewrite the excess
};

// dst[b.dstByte + k] := src[b.srcByte + b.index[k]] for the bytes k of b.mask, block by
// block in order. next, if not null, is the source row to be copied after this one.
void PermuteBlocks(const uint8_t* src, uint8_t* dst, const PermuteBlock* blocks, size_t count,
                   const uint8_t* next);

}  // namespace velmora::pixelrows::vbmi
