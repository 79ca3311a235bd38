// GIF through giflib 5.
//
// Decoding renders the first frame alone on the logical screen, reading it line by line
// straight into the page: screen pixels the frame does not cover and the frame's
// transparent pixels are white (the paper), the screen's background colour is not used,
// palette indices beyond the colour table are black. A screen that declares a zero side
// takes that side from the frame, as viewers do. Later frames are never read.
//
// Encoding writes one frame. A page with at most 256 colours (every cleaned page is
// gray, so it always has) gets an exact palette; any other page goes through giflib's
// quantiser.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "formats/CodecSupport.h"
#include "formats/ImageCodecs.h"

extern "C" {
#include <gif_lib.h>
}

namespace velmora {
namespace {

// An LZW code stands for at most 4096 pixels and takes at least 12 bits once the table
// is full, so no frame packs more than this many pixels into one byte.
constexpr uint64_t kMaxLzwRatio = 2731;

constexpr int kMaxGifSide = 65535;

std::string GifReason(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "GIF error " + std::to_string(code);
}

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool ranOut;  // a read asked for bytes past the end
};

int ReadFn(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  const size_t wanted = static_cast<size_t>(std::max(length, 0));
  const size_t n = std::min(wanted, in->size - in->pos);
  if (n < wanted) in->ranOut = true;
  std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

struct Decoder {
  GifFileType* gif = nullptr;
  ~Decoder() {
    if (gif != nullptr) DGifCloseFile(gif, nullptr);
  }
};

// giflib names the part it could not read; when the data simply ended, say so.
[[noreturn]] void ThrowGifError(const MemoryInput& input, int code, const std::string& name) {
  ThrowReadError(name, input.ranOut ? "truncated" : GifReason(code));
}

// Reads records up to the first image descriptor and returns the transparent colour
// index that applies to it, or NO_TRANSPARENT_COLOR.
int ReadToFirstImage(GifFileType* gif, const MemoryInput& input, const std::string& name) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) ThrowGifError(input, gif->Error, name);
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) ThrowGifError(input, gif->Error, name);
      return transparent;
    }
    if (type == TERMINATE_RECORD_TYPE) ThrowReadError(name, "no picture in the file");
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
      ThrowGifError(input, gif->Error, name);
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      GraphicsControlBlock gcb;
      DGifExtensionToGCB(block[0], block + 1, &gcb);
      transparent = gcb.TransparentColor;
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
        ThrowGifError(input, gif->Error, name);
      }
    }
  }
}

// Row of the frame (0 = top) for the i-th line stored in the file.
int FrameRow(int i, int height, bool interlaced) {
  if (!interlaced) return i;
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows) return kStart[pass] + i * kStep[pass];
    i -= rows;
  }
  return height;  // not reached for i < height
}

struct Encoder {
  GifFileType* gif = nullptr;
  ColorMapObject* map = nullptr;
  ~Encoder() {
    if (gif != nullptr) EGifCloseFile(gif, nullptr);
    if (map != nullptr) GifFreeMapObject(map);
  }
};

struct MemoryOutput {
  std::vector<uint8_t>* out;
  bool failed = false;
};

int WriteFn(GifFileType* gif, const GifByteType* data, int length) {
  auto* output = static_cast<MemoryOutput*>(gif->UserData);
  try {
    output->out->insert(output->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    output->failed = true;
    return 0;
  }
  return length;
}

// Colour of a pixel as one number; 0 marks an empty slot, so a flag bit is set.
uint32_t Key(const uint8_t* p) { return 0x1000000u | p[2] << 16 | p[1] << 8 | p[0]; }

// The page's colours when there are at most 256 of them, with a lookup from colour to
// palette index.
class ExactPalette {
 public:
  // Returns false when the page has more than 256 colours.
  bool Build(const Bitmap& page) {
    gray_ = IsGray(page);
    return gray_ ? BuildGray(page) : BuildColour(page);
  }
  const std::vector<GifColorType>& colors() const { return colors_; }
  void IndexRow(const uint8_t* row, int32_t width, GifPixelType* line) const {
    if (gray_) {
      for (int32_t x = 0; x < width; ++x) line[x] = grayIndex_[row[x * 3]];
      return;
    }
    for (int32_t x = 0; x < width; ++x) line[x] = values_[Find(Key(row + x * 3))];
  }

 private:
  static constexpr size_t kSlots = 1024;  // a power of two, well above 256

  static bool IsGray(const Bitmap& page) {
    for (int32_t y = 0; y < page.Height(); ++y) {
      const uint8_t* p = page.ScanLine(y);
      for (int32_t x = 0; x < page.Width(); ++x, p += 3) {
        if (p[0] != p[1] || p[0] != p[2]) return false;
      }
    }
    return true;
  }

  bool BuildGray(const Bitmap& page) {
    std::array<bool, 256> used{};
    for (int32_t y = 0; y < page.Height(); ++y) {
      const uint8_t* p = page.ScanLine(y);
      for (int32_t x = 0; x < page.Width(); ++x) used[p[x * 3]] = true;
    }
    for (int v = 0; v < 256; ++v) {
      if (!used[v]) continue;
      grayIndex_[v] = static_cast<GifPixelType>(colors_.size());
      const auto c = static_cast<GifByteType>(v);
      colors_.push_back({c, c, c});
    }
    return true;
  }

  size_t Find(uint32_t key) const {
    size_t slot = (key * 2654435761u) >> 22 & (kSlots - 1);
    while (keys_[slot] != key && keys_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }

  bool BuildColour(const Bitmap& page) {
    uint32_t last = 0;
    for (int32_t y = 0; y < page.Height(); ++y) {
      const uint8_t* p = page.ScanLine(y);
      for (int32_t x = 0; x < page.Width(); ++x, p += 3) {
        const uint32_t key = Key(p);
        if (key == last) continue;
        last = key;
        const size_t slot = Find(key);
        if (keys_[slot] == key) continue;
        if (colors_.size() == 256) return false;
        keys_[slot] = key;
        values_[slot] = static_cast<GifPixelType>(colors_.size());
        colors_.push_back({p[2], p[1], p[0]});
      }
    }
    return true;
  }

  bool gray_ = false;
  std::vector<GifColorType> colors_;
  std::array<GifPixelType, 256> grayIndex_{};
  std::array<uint32_t, kSlots> keys_{};
  std::array<GifPixelType, kSlots> values_{};
};

void Check(int result, GifFileType* gif) {
  if (result == GIF_ERROR) ThrowEncodeError("GIF", GifReason(gif->Error));
}

// The smallest colour map giflib accepts for the colours: a power of two, at least 2.
ColorMapObject* MakeMap(const std::vector<GifColorType>& colors) {
  const int size = 1 << GifBitSize(std::max<int>(2, static_cast<int>(colors.size())));
  std::vector<GifColorType> padded(colors);
  padded.resize(static_cast<size_t>(size), GifColorType{0, 0, 0});
  ColorMapObject* map = GifMakeMapObject(size, padded.data());
  if (map == nullptr) ThrowEncodeError("GIF", "out of memory");
  return map;
}

}  // namespace

Bitmap DecodeGifLimited(const uint8_t* data, size_t size, const std::string& name,
                        uint64_t maxPixels) {
  if (size == 0) ThrowReadError(name, "empty file");
  if (size < 6 || std::memcmp(data, "GIF8", 4) != 0) ThrowReadError(name, "not a GIF file");
  MemoryInput input{data, size, 0, false};
  Decoder d;
  int error = 0;
  d.gif = DGifOpen(&input, ReadFn, &error);
  if (d.gif == nullptr) ThrowGifError(input, error, name);
  GifFileType* gif = d.gif;
  const int transparent = ReadToFirstImage(gif, input, name);

  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr) ThrowReadError(name, "no colour table");
  int64_t screenWidth = gif->SWidth;
  int64_t screenHeight = gif->SHeight;
  if (screenWidth == 0) screenWidth = static_cast<int64_t>(frame.Left) + frame.Width;
  if (screenHeight == 0) screenHeight = static_cast<int64_t>(frame.Top) + frame.Height;
  CheckPictureSize(name, screenWidth, screenHeight, maxPixels);
  // The page is the whole screen, but the first frame may cover only part of it: a screen
  // larger than the whole file could cover at the densest LZW coding is refused. Every GIF
  // whose frame fills its screen passes (a white 4960 x 7016 page from ImageMagick packs
  // 1412 pixels a byte).
  CheckPictureFitsFile(name, screenWidth, screenHeight, size, kMaxLzwRatio, size);
  const uint64_t framePixels = static_cast<uint64_t>(frame.Width) * frame.Height;
  if (framePixels > 0) {
    CheckPictureSize(name, frame.Width, frame.Height, maxPixels);
    if (framePixels / kMaxLzwRatio > size - input.pos) ThrowReadError(name, "truncated");
  }

  std::array<uint8_t, 256 * 3> colors{};  // blue, green, red; missing entries black
  const int count = std::min(map->ColorCount, 256);
  for (int i = 0; i < count; ++i) {
    colors[i * 3] = map->Colors[i].Blue;
    colors[i * 3 + 1] = map->Colors[i].Green;
    colors[i * 3 + 2] = map->Colors[i].Red;
  }
  if (transparent >= 0 && transparent < 256) std::memset(&colors[transparent * 3], 255, 3);

  Bitmap page(static_cast<int32_t>(screenWidth), static_cast<int32_t>(screenHeight));
  // Columns of the frame that fall on the screen.
  const int64_t left = std::max<int64_t>(0, frame.Left);
  const int64_t right =
      std::min<int64_t>(screenWidth, static_cast<int64_t>(frame.Left) + frame.Width);
  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  // A frame that shows nothing on the screen is not decoded at all.
  const bool visible = framePixels > 0 && left < right && frame.Top < screenHeight;
  for (int i = 0; visible && i < frame.Height; ++i) {
    const int64_t y = static_cast<int64_t>(frame.Top) + FrameRow(i, frame.Height, frame.Interlace);
    // Stored in order, the rows below the screen are not needed.
    if (!frame.Interlace && y >= screenHeight) break;
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
      ThrowGifError(input, gif->Error, name);
    }
    if (y >= screenHeight) continue;
    uint8_t* row = page.ScanLine(static_cast<int32_t>(y));
    for (int64_t x = left; x < right; ++x) {
      std::memcpy(row + x * 3, &colors[line[static_cast<size_t>(x - frame.Left)] * 3], 3);
    }
  }
  return page;
}

std::vector<uint8_t> EncodeGif(const Bitmap& page) {
  if (page.Empty()) ThrowEncodeError("GIF", "empty page");
  if (page.Width() > kMaxGifSide || page.Height() > kMaxGifSide) {
    ThrowEncodeError("GIF", "page larger than 65535 pixels");
  }
  const int32_t width = page.Width();
  const int32_t height = page.Height();
  std::vector<uint8_t> out;
  MemoryOutput output{&out};
  Encoder e;

  ExactPalette exact;
  std::vector<GifPixelType> quantised;  // the whole page's indices, quantised pages only
  if (exact.Build(page)) {
    e.map = MakeMap(exact.colors());
  } else {
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<GifByteType> red(pixels), green(pixels), blue(pixels);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* p = page.ScanLine(y);
      for (int32_t x = 0; x < width; ++x, p += 3) {
        const size_t i = static_cast<size_t>(y) * width + x;
        blue[i] = p[0];
        green[i] = p[1];
        red[i] = p[2];
      }
    }
    quantised.resize(pixels);
    int mapSize = 256;
    std::vector<GifColorType> colors(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &mapSize,
                          red.data(), green.data(), blue.data(), quantised.data(),
                          colors.data()) == GIF_ERROR) {
      ThrowEncodeError("GIF", "cannot reduce the colours");
    }
    colors.resize(static_cast<size_t>(std::clamp(mapSize, 1, 256)));
    e.map = MakeMap(colors);
  }

  int error = 0;
  e.gif = EGifOpen(&output, WriteFn, &error);
  if (e.gif == nullptr) ThrowEncodeError("GIF", GifReason(error));
  Check(EGifPutScreenDesc(e.gif, width, height, e.map->BitsPerPixel, 0, e.map), e.gif);
  Check(EGifPutImageDesc(e.gif, 0, 0, width, height, false, nullptr), e.gif);
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    GifPixelType* indices = line.data();
    if (quantised.empty()) {
      exact.IndexRow(page.ScanLine(y), width, indices);
    } else {
      indices = quantised.data() + static_cast<size_t>(y) * width;
    }
    Check(EGifPutLine(e.gif, indices, width), e.gif);
  }
  GifFileType* gif = std::exchange(e.gif, nullptr);
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ThrowEncodeError("GIF", GifReason(error));
  if (output.failed) ThrowEncodeError("GIF", "out of memory");
  return out;
}

}  // namespace velmora
