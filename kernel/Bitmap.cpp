/*
 * Holds a page's pixels in one gapless block and keeps the block's size in step with the stored
 * width and height. Construction, copying and resizing all size the block through the same checked
 * byte count, and a bitmap with no pixels gets no block. Resizing builds a new block, whereas
 * shrinking to the top-left corner packs the rows inside the present one.
 */
#include "kernel/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmora {

size_t BitmapBytes(int32_t width, int32_t height) {
  const uint64_t w = static_cast<uint64_t>(std::max(width, 0));
  const uint64_t h = static_cast<uint64_t>(std::max(height, 0));
  const uint64_t bytes = w * h * 3;  // at most 3 * 2^62, no overflow
  if (bytes > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max() / 2)) {
    throw std::length_error("bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                            " pixels is too large");
  }
  return static_cast<size_t>(bytes);
}

Bitmap::Bitmap(int32_t width, int32_t height) { SetSize(width, height); }

Bitmap Bitmap::Uninitialized(int32_t width, int32_t height) {
  Bitmap bmp;
  width = std::max(width, 0);
  height = std::max(height, 0);
  const size_t bytes = BitmapBytes(width, height);
  // With either size 0 no memory is requested, yet the other size is still recorded, so a 0 x 5
  // bitmap has five rows and no bytes.
  if (bytes > 0) bmp.data_ = AllocatePageMemory(bytes);
  bmp.width_ = width;
  bmp.height_ = height;
  return bmp;
}

Bitmap::Bitmap(const Bitmap& other) : width_(other.width_), height_(other.height_) {
  const size_t bytes = BitmapBytes(width_, height_);
  if (bytes > 0) {
    data_ = AllocatePageMemory(bytes);
    std::memcpy(data_.get(), other.data_.get(), bytes);
  }
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) {
    // Copying before touching this bitmap means a failed allocation leaves its old pixels intact;
    // after the swap, copy frees them.
    Bitmap copy(other);
    Swap(copy);
  }
  return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      data_(std::move(other.data_)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    data_ = std::move(other.data_);
  }
  return *this;
}

void Bitmap::Swap(Bitmap& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(data_, other.data_);
}

void Bitmap::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  const size_t bytes = BitmapBytes(width, height);
  PageMemory data;
  // The members keep the old sizes until the end, because ScanLine must step by the old stride
  // while rows are copied, and a throw then changes nothing. Going from 2 to 3 pixels wide, each
  // shared row copies 6 bytes and whitens 3.
  if (bytes > 0) {
    data = AllocatePageMemory(bytes);
    const size_t stride = static_cast<size_t>(width) * 3;
    const size_t keep = static_cast<size_t>(std::min(width, width_)) * 3;
    const int32_t keepRows = std::min(height, height_);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = data.get() + static_cast<size_t>(y) * stride;
      size_t from = 0;
      if (y < keepRows && keep > 0) {
        std::memcpy(row, ScanLine(y), keep);
        from = keep;
      }
      std::memset(row + from, 255, stride - from);
    }
  }
  width_ = width;
  height_ = height;
  data_ = std::move(data);
}

void Bitmap::KeepTopLeft(int32_t width, int32_t height) {
  if (width < 0 || height < 0 || width > width_ || height > height_) {
    throw std::invalid_argument("KeepTopLeft beyond the bitmap");
  }
  const size_t stride = static_cast<size_t>(width) * 3;
  // A row's new place never lies after its old one, so rows move forward in order.
  if (width < width_) {
    // Row 0 is already in place. From 4 to 3 pixels wide, row 1 moves from byte 12 to byte 9,
    // overlapping itself, hence memmove.
    for (int32_t y = 1; y < height; ++y) {
      std::memmove(data_.get() + static_cast<size_t>(y) * stride, ScanLine(y), stride);
    }
  }
  width_ = width;
  height_ = height;
}

void Bitmap::Draw(const Bitmap& other) {
  if (&other == this) return;
  const int32_t rows = std::min(height_, other.height_);
  const size_t bytes = static_cast<size_t>(std::min(width_, other.width_)) * 3;
  if (bytes == 0) return;
  for (int32_t y = 0; y < rows; ++y) std::memcpy(ScanLine(y), other.ScanLine(y), bytes);
}

}  // namespace velmora
