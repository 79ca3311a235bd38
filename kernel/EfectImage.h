// Every pixel operation of the cleaning: numeric helpers, nearest-neighbour scaling,
// point operations, the tone curve and the two window filters.
//
// Operations take the bitmaps their caller owns and change only their content. None of
// them reports an error or limits its numeric parameters, except the window filters,
// which clamp the window size to 3 ... 32.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/Bitmap.h"

namespace velmora {

class RowStage;

// A rectangle of four signed integers. ResizeNearest reads its fields in its own way.
struct Rect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// 255 for x >= 255, 0 for x < 0, otherwise x rounded to nearest with ties to even.
int32_t ClampRound(double x);

// x rounded to nearest with halves away from zero (2.5 -> 3, -2.5 -> -3).
int32_t RoundHalfAway(long double x);

// (c - b) * x + a, with c - b in 32-bit integer arithmetic and the result rounded once to
// single precision.
float Interpolate(int32_t a, int32_t b, int32_t c, float x);

// Fills dst's area (column dstRect.Left div 2, row dstRect.Top div 2, dstRect.Right x
// dstRect.Bottom pixels) with nearest-neighbour samples spread over src's first
// srcRect.Right x srcRect.Bottom pixels. Never resizes dst. Returns false, copying
// nothing, when dstRect.Right or dstRect.Bottom is 0.
bool ResizeNearest(Bitmap& dst, const Rect& dstRect, const Bitmap& src, const Rect& srcRect);

// The scale ResizeNearest uses to spread srcSide source pixels over dstSide destination
// pixels (dstSide not 0): one real division, rounded once to single precision.
float SampleScale(int32_t srcSide, int32_t dstSide);

// The source position that destination index k samples at that scale.
int32_t SamplePosition(int32_t k, float scale);

// dst := src with every pixel of Luma above 200 turned white, except the last row and the
// last column of a bitmap of more than one row or column.
void WhiteOut(const Bitmap& src, Bitmap& dst);

// Pixels with red and green above rgThreshold and blue below bThreshold become white.
void Bleach(Bitmap& bmp, int32_t rgThreshold, int32_t bThreshold);

// dst := the Luma of every pixel of src in all three bytes. src and dst may be the same.
void GrayScale(const Bitmap& src, Bitmap& dst);

// Every byte v becomes v + offset clamped to 0 ... 255.
void AdjustBase(Bitmap& bmp, int32_t offset);

// dst := gray version of src, with every pixel whose Luma + cut >= 255 white. src and dst
// may be the same.
void GrayScaleCut(const Bitmap& src, Bitmap& dst, uint8_t cut);

// base raised to exponent as exp(exponent * ln(base)); exactly 0 when base is 0.
long double PowerOf(long double base, long double exponent);

// The tone table of 256 entries for the given exponent (entries may be -1 or 256).
std::array<int32_t, 256> MakeGammaTable(double exponent);

// Applies the tone table of exponent to the channels selected by the bits of channels
// (1 blue, 2 green, 4 red), clamping every value to 0 ... 255.
void ApplyGamma(Bitmap& bmp, int32_t channels, double exponent);

// Whitens the interior of every a x a window whose ring is brighter than t, scanning
// origins row by row in place.
void RemoveNoise(Bitmap& bmp, int32_t a, int32_t t);

// dst := src, then fills the interior of every a x a window whose ring is darker than t
// with a gray from the ring's luminance, scanning in place. src and dst may be the same.
void ComplementBlack(const Bitmap& src, Bitmap& dst, int32_t a, int32_t t);

// The same filters in place as a stage of a chain (kernel/RowStage.h): they wait for each
// row before first reading it and pass rows on (through the stage's tail) as soon as no
// later window writes them; the page comes out as from the plain call.
void RemoveNoise(Bitmap& page, int32_t a, int32_t t, RowStage& stage);
void ComplementBlack(Bitmap& page, int32_t a, int32_t t, RowStage& stage);

}  // namespace velmora
