// The working raster: always 24 bits per pixel, bytes blue, green, red, rows numbered
// from 0 at the top and reached one at a time through ScanLine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernel/PageMemory.h"

namespace velmora {

class Bitmap {
 public:
  // An empty bitmap (0 x 0).
  Bitmap() = default;
  // A width x height bitmap, every pixel white. Negative sizes count as 0.
  Bitmap(int32_t width, int32_t height);

  // A width x height bitmap whose pixels are left unset, for producers that write every
  // pixel (decoders, shrinking copies). Reading a pixel before writing it is a fault.
  static Bitmap Uninitialized(int32_t width, int32_t height);

  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  ~Bitmap() = default;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Resize, keeping the pixels of the top-left area both sizes share; pixels that the
  // resize adds are white. Setting the present size changes nothing. Negative sizes
  // count as 0. Throws std::length_error when the size cannot be held.
  void SetWidth(int32_t width) { SetSize(width, height_); }
  void SetHeight(int32_t height) { SetSize(width_, height); }
  void SetSize(int32_t width, int32_t height);

  // Address of the first byte of row y, 0 <= y < Height(). Valid until the bitmap is
  // resized, assigned to or destroyed. Bytes 0 to 3 * Width() - 1 belong to the row.
  uint8_t* ScanLine(int32_t y) { return data_.get() + static_cast<size_t>(y) * Stride(); }
  const uint8_t* ScanLine(int32_t y) const {
    return data_.get() + static_cast<size_t>(y) * Stride();
  }

  // Shrink to the top-left width x height pixels in place, keeping their values and the
  // memory: no allocation, no copy of other rows than those kept. Each size must lie between
  // 0 and the present one.
  void KeepTopLeft(int32_t width, int32_t height);

  // Make this bitmap a copy of other (size and pixels).
  void Assign(const Bitmap& other) { *this = other; }

  // Paint other with its top-left corner on this bitmap's top-left corner; pixels of
  // this bitmap outside other's area keep their values. Drawing a bitmap onto itself
  // changes nothing.
  void Draw(const Bitmap& other);

  // Bytes per row (3 * Width()); rows follow each other without gaps.
  size_t Stride() const { return static_cast<size_t>(width_) * 3; }

  // Exchange contents without copying pixels.
  void Swap(Bitmap& other) noexcept;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  PageMemory data_;
};

// Bytes needed for a width x height page; throws std::length_error beyond what a
// bitmap can hold.
size_t BitmapBytes(int32_t width, int32_t height);

}  // namespace velmora
