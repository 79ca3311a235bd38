// JPEG through libjpeg-turbo's IJG interface.
//
// The library reports errors by calling error_exit, which must not return. Ours jumps back
// with longjmp to the stage function that called setjmp; C++ exceptions never cross the
// library's C frames. Every object with a destructor is created by the callers of those
// stage functions, before the jump point, so that a jump skips no destructor.
//
// A file that ends early is an error, not a page with a grey bottom: the library's
// "premature end" warnings (end of file, end of a data segment) stop the decoding. Other
// warnings, such as extra bytes before a marker, are common in real files and are ignored.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "formats/CodecSupport.h"
#include "formats/ExifResolution.h"
#include "formats/ImageCodecs.h"
#include "formats/PageStream.h"
#include "kernel/GrayRows.h"
#include "kernel/PixelRows.h"
#include "kernel/RowFlow.h"

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace velmora {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpWithMessage(j_common_ptr cinfo, const char* message) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (message != nullptr) {
    std::snprintf(err->message, sizeof err->message, "%s", message);
  } else {
    (*cinfo->err->format_message)(cinfo, err->message);
  }
  std::longjmp(err->jump, 1);
}

void ErrorExit(j_common_ptr cinfo) { JumpWithMessage(cinfo, nullptr); }

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) JumpWithMessage(cinfo, "truncated");
  if (cinfo->err->msg_code == JWRN_HIT_MARKER) JumpWithMessage(cinfo, nullptr);
  ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}  // never print

// Real progressive files have about ten scans; a forged file with thousands of tiny scans
// would make the decoder pass over the whole picture for each of them.
constexpr int kMaxScans = 1000;

// Huffman codes take at least one bit, and every block of a component needs at least one
// code in the scan that gives it its DC value (a progressive file may code whole bands of
// blocks in a few bytes, but only in its AC scans). The component with the most blocks has
// one block for each 8 x 8 pixels, so no file packs more than 64 pixels into a bit
// (cjpeg's optimised coding of a white page packs 255 pixels a byte). Arithmetic coding
// has no such floor: it codes a white A4 page at 600 dpi in a few hundred bytes.
constexpr uint64_t kMaxHuffmanPixelsPerByte = 512;

void CountScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) JumpWithMessage(cinfo, "too many scans");
}

jpeg_error_mgr* InitErrors(ErrorManager& err) {
  jpeg_error_mgr* pub = jpeg_std_error(&err.pub);
  pub->error_exit = ErrorExit;
  pub->emit_message = EmitMessage;
  pub->output_message = OutputMessage;
  err.message[0] = '\0';
  return pub;
}

struct Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorManager err;
  jpeg_progress_mgr progress{};
  bool created = false;
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool ReadHeader(Decoder& d, const uint8_t* data, size_t size) {
  d.cinfo.err = InitErrors(d.err);
  if (setjmp(d.err.jump)) return false;
  d.created = true;  // destroying a struct whose creation failed is safe
  jpeg_create_decompress(&d.cinfo);
  d.progress.progress_monitor = CountScans;
  d.cinfo.progress = &d.progress;
  jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  // EXIF blocks, for a resolution that JFIF does not give.
  jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d.cinfo, TRUE);
  return true;
}

// Colour from CMYK ink amounts. Adobe's files store the amounts inverted (0 = full ink).
void CmykRowToBgr(const uint8_t* src, uint8_t* dst, JDIMENSION width, bool inverted) {
  const unsigned flip = inverted ? 0 : 255;
  for (JDIMENSION x = 0; x < width; ++x, src += 4, dst += 3) {
    const unsigned k = src[3] ^ flip;
    dst[0] = static_cast<uint8_t>(((src[2] ^ flip) * k + 127) / 255);
    dst[1] = static_cast<uint8_t>(((src[1] ^ flip) * k + 127) / 255);
    dst[2] = static_cast<uint8_t>(((src[0] ^ flip) * k + 127) / 255);
  }
}

// Whether skipping rows gives exactly the rows a full decode gives. libjpeg-turbo 2.1 can
// return wrong rows after a skip that ends inside a group of rows stored together, unless
// the group is one row or it is the usual 4:2:0 layout, whose smooth upsampling the skip
// handles. Other layouts are decoded in full.
bool SkippingIsExact(const jpeg_decompress_struct& cinfo) {
  if (cinfo.max_v_samp_factor == 1) return true;
  if (cinfo.num_components != 3 || !cinfo.do_fancy_upsampling) return false;
  const jpeg_component_info* c = cinfo.comp_info;
  return c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 &&
         c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

// How many rows a gray picture, and a colour one, is read in at a time.
constexpr JDIMENSION kGrayBatch = 16;
constexpr JDIMENSION kBatch = 16;

// The part of the picture a page keeps.
struct Kept {
  // For each picture row, the page row that keeps it, or -1; empty: every row, in place.
  std::vector<int32_t> slot;
  // The picture columns the page keeps, in order, and the plan that gathers them from a
  // row; empty: every column.
  std::vector<int64_t> columns;
  std::optional<pixelrows::ColumnPlan> plan;
};

// Where the decoder writes the page's rows: the memory the page has when it is set up,
// reached through no Bitmap object, so that a stage that follows the decoder may take the
// Bitmap over while rows are still arriving.
struct PageRows {
  uint8_t* data = nullptr;  // null when the page keeps no row
  size_t stride = 0;

  explicit PageRows(Bitmap& page)
      : data(page.Empty() ? nullptr : page.ScanLine(0)), stride(page.Stride()) {}
  uint8_t* Row(int32_t y) const { return data + static_cast<size_t>(y) * stride; }
};

// Tells a stage that follows the decoder which page rows are written: those of the picture
// rows before the library's output scanline. Publishes every 16 picture rows or so and at
// the last one; with no flow it does nothing.
class RowAnnouncer {
 public:
  RowAnnouncer(RowFlow* flow, const std::atomic<bool>* stop, const Kept& kept)
      : flow_(flow), stop_(stop), kept_(kept) {}

  // False once the decoding is to stop.
  bool Reached(JDIMENSION scanline, JDIMENSION height) {
    if (flow_ == nullptr) return true;
    if (scanline < height && scanline - published_ < kEvery) return true;
    if (kept_.slot.empty()) {
      rows_ = static_cast<int32_t>(scanline);
    } else {
      for (; counted_ < scanline; ++counted_) rows_ += kept_.slot[counted_] >= 0 ? 1 : 0;
    }
    published_ = scanline;
    flow_->Publish(rows_);
    return !stop_->load(std::memory_order_relaxed);
  }

 private:
  static constexpr JDIMENSION kEvery = 16;
  RowFlow* flow_;
  const std::atomic<bool>* stop_;
  const Kept& kept_;
  JDIMENSION published_ = 0, counted_ = 0;
  int32_t rows_ = 0;
};

// Buffers a decoding needs beside the page: cmykRow holds one CMYK row when the picture is
// CMYK; grayRows kGrayBatch rows of one byte a pixel when the picture is gray and read as
// such; scratch kBatch rows of three bytes a pixel, for colour rows read but not kept and
// colour rows whose columns are gathered. Each is empty when not needed.
struct Buffers {
  std::vector<uint8_t> cmykRow, grayRows, scratch;
};

// Decodes into page, which has the kept part's size, announcing the rows as they are
// written. Rows not kept are skipped where the library skips them exactly, which spares
// their upsampling and colour conversion, and are never expanded or converted. Returns
// false with the library's message on an error, and false with no message when told to
// stop.
bool ReadPixels(Decoder& d, const PageRows& page, const Kept& kept, Buffers& b,
                RowAnnouncer& announce) {
  if (setjmp(d.err.jump)) return false;
  jpeg_decompress_struct& cinfo = d.cinfo;
  jpeg_start_decompress(&cinfo);
  uint8_t* const cmykRow = b.cmykRow.empty() ? nullptr : b.cmykRow.data();
  uint8_t* const grayRows = b.grayRows.empty() ? nullptr : b.grayRows.data();
  uint8_t* const scratch = b.scratch.data();
  const bool skip = !kept.slot.empty() && SkippingIsExact(cinfo);
  const size_t stride = size_t{cinfo.output_width} * 3;
  const JDIMENSION height = cinfo.output_height;
  // The page row that keeps picture row y, or null.
  const auto pageRow = [&](JDIMENSION y) -> uint8_t* {
    if (page.data == nullptr) return nullptr;
    if (kept.slot.empty()) return page.Row(static_cast<int32_t>(y));
    return kept.slot[y] < 0 ? nullptr : page.Row(kept.slot[y]);
  };
  if (grayRows != nullptr) {
    // One byte a pixel from the library, three by a vector routine: the library's own
    // expansion is a byte-by-byte loop. Every row is read, since skipping a gray row
    // saves nothing but a copy; only the kept ones (and columns) are expanded.
    const JDIMENSION width = cinfo.output_width;
    JSAMPROW rows[kGrayBatch];
    for (JDIMENSION i = 0; i < kGrayBatch; ++i) rows[i] = grayRows + size_t{i} * width;
    while (cinfo.output_scanline < height) {
      const JDIMENSION y = cinfo.output_scanline;
      const JDIMENSION n = jpeg_read_scanlines(&cinfo, rows, kGrayBatch);
      for (JDIMENSION i = 0; i < n; ++i) {
        uint8_t* row = pageRow(y + i);
        if (row == nullptr) continue;
        if (kept.plan) {
          // The kept columns gathered and expanded in one pass.
          kept.plan->CopyRow(rows[i], row);
        } else {
          ExpandGrayRow(rows[i], row, width);
        }
      }
      if (!announce.Reached(cinfo.output_scanline, height)) return false;
    }
  } else if (cmykRow == nullptr) {
    JSAMPROW rows[kBatch];
    while (cinfo.output_scanline < height) {
      const JDIMENSION y = cinfo.output_scanline;
      JDIMENSION n = std::min(kBatch, height - y);
      if (skip) {
        // A run of rows not kept is skipped; a run of kept rows is read.
        const bool keep = kept.slot[y] >= 0;
        JDIMENSION run = 1;
        while (run < height - y && (kept.slot[y + run] >= 0) == keep) ++run;
        if (!keep) {
          jpeg_skip_scanlines(&cinfo, run);
          if (!announce.Reached(cinfo.output_scanline, height)) return false;
          continue;
        }
        n = std::min(n, run);
      }
      for (JDIMENSION i = 0; i < n; ++i) {
        uint8_t* row = pageRow(y + i);
        rows[i] = row != nullptr && !kept.plan ? row : scratch + i * stride;
      }
      const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
      if (kept.plan) {
        for (JDIMENSION i = 0; i < got; ++i) {
          if (uint8_t* row = pageRow(y + i)) {
            kept.plan->CopyRow(rows[i], row, i + 1 < got ? rows[i + 1] : nullptr);
          }
        }
      }
      if (!announce.Reached(cinfo.output_scanline, height)) return false;
    }
  } else {
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < height) {
      const JDIMENSION y = cinfo.output_scanline;
      JSAMPROW row = cmykRow;
      if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) continue;
      if (uint8_t* out = pageRow(y)) {
        if (kept.plan) {
          CmykRowToBgr(cmykRow, scratch, cinfo.output_width, inverted);
          kept.plan->CopyRow(scratch, out);
        } else {
          CmykRowToBgr(cmykRow, out, cinfo.output_width, inverted);
        }
      }
      if (!announce.Reached(cinfo.output_scanline, height)) return false;
    }
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// Collects the compressed bytes in a vector, a small buffer at a time: the vector's memory,
// reserved for a guess at the file's size, is only touched where bytes land, rather than
// cleared in full first. With a sink, each full buffer goes to the sink instead.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
  const ByteSink* sink;
  std::exception_ptr sinkError;  // what the sink threw
  std::array<uint8_t, 16384> buffer;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer.data();
  dest->pub.free_in_buffer = dest->buffer.size();
}

// Moves the buffer's first `used` bytes on; false when memory ran out or the sink threw. No
// exception may leave a call from the library.
bool Append(VectorDestination& dest, size_t used) noexcept {
  if (dest.sink != nullptr) {
    try {
      (*dest.sink)(dest.buffer.data(), used);
    } catch (...) {
      dest.sinkError = std::current_exception();
      return false;
    }
    return true;
  }
  try {
    dest.out->insert(dest.out->end(), dest.buffer.data(), dest.buffer.data() + used);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  if (!Append(*dest, dest->buffer.size())) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  InitDestination(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  if (!Append(*dest, dest->buffer.size() - dest->pub.free_in_buffer)) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  }
}

struct Encoder {
  jpeg_compress_struct cinfo{};
  ErrorManager err;
  VectorDestination dest{};
  bool created = false;
  // The planes of a gray page (see CompressGrayRows), else nothing.
  std::vector<uint8_t> luma;
  std::vector<uint8_t> chroma;
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// JFIF density in dots per inch or per centimetre; unit 0 is an aspect ratio only. EXIF's
// resolution stands in when JFIF gives none.
std::optional<Resolution> ResolutionOf(const jpeg_decompress_struct& cinfo) {
  if (cinfo.saw_JFIF_marker && cinfo.density_unit != 0) {
    const double perInch = cinfo.density_unit == 2 ? 2.54 : 1.0;
    if (cinfo.density_unit <= 2) {
      return ValidResolution(cinfo.X_density * perInch, cinfo.Y_density * perInch);
    }
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    if (const auto exif = ExifResolution(m->data, m->data_length)) return exif;
  }
  return std::nullopt;
}

// A density field: whole dots per inch, 1 to 65535.
UINT16 Density(double dpi) {
  return static_cast<UINT16>(std::clamp(std::round(dpi), 1.0, 65535.0));
}

// A page whose every pixel is gray (blue = green = red) is handed to the library as its
// planes rather than as pixels. The library turns a gray pixel v into the luminance v and
// the two colour values 128, exactly; the colour planes, halved both ways, are then 128
// throughout. So the planes are the gray bytes themselves and two planes of 128, and the
// file is the same byte for byte, made without the library's colour conversion and
// halving. The planes are padded as the library pads pixels: the last column repeated to
// whole blocks, the last row to a whole band of 16 rows.
constexpr int32_t kBand = 16;  // rows of the luminance plane a call takes

bool HalvedColourLayout(const jpeg_compress_struct& cinfo) {
  const jpeg_component_info* c = cinfo.comp_info;
  return cinfo.num_components == 3 && c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2 &&
         c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 &&
         c[2].v_samp_factor == 1;
}

// Whether rows 0 ... count - 1 of page are gray.
bool GrayRows(const Bitmap& page, int32_t count, std::vector<uint8_t>& scratch) {
  scratch.resize(static_cast<size_t>(page.Width()));
  for (int32_t y = 0; y < count; ++y) {
    if (!TakeGrayRow(page.ScanLine(y), scratch.data(), scratch.size())) return false;
  }
  return true;
}

// Sizes e's planes once the compression has started as raw data, which sets their widths
// in whole blocks.
void SizePlanes(Encoder& e) {
  const size_t lumaWidth = size_t{e.cinfo.comp_info[0].width_in_blocks} * DCTSIZE;
  const size_t chromaWidth = size_t{e.cinfo.comp_info[1].width_in_blocks} * DCTSIZE;
  e.luma.resize(lumaWidth * kBand);
  e.chroma.assign(chromaWidth * kBand / 2, 128);
}

// The compression runs in three steps, each with its own jump point, so that a caller may
// wait for rows between them: nothing but the library's own calls runs inside a step.
// gray: the page's rows are gray and go in as planes (raw data), when the library's layout
// allows.
bool StartCompress(Encoder& e, const Bitmap& page, int quality, const PageInfo& info, bool gray) {
  e.cinfo.err = InitErrors(e.err);
  if (setjmp(e.err.jump)) return false;
  jpeg_compress_struct& cinfo = e.cinfo;
  e.created = true;
  jpeg_create_compress(&cinfo);
  e.dest.pub.init_destination = InitDestination;
  e.dest.pub.empty_output_buffer = EmptyOutputBuffer;
  e.dest.pub.term_destination = TermDestination;
  cinfo.dest = &e.dest.pub;
  cinfo.image_width = static_cast<JDIMENSION>(page.Width());
  cinfo.image_height = static_cast<JDIMENSION>(page.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);  // YCbCr, sequential, standard Huffman tables
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (info.resolution) {
    cinfo.density_unit = 1;
    cinfo.X_density = Density(info.resolution->x);
    cinfo.Y_density = Density(info.resolution->y);
  }
  if (gray && HalvedColourLayout(cinfo)) cinfo.raw_data_in = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  return true;
}

// Hands rows first ... first + n - 1 of a gray page to the library as planes, the last row
// repeated below the page. Returns false when the library failed; sets notGray, with
// nothing handed over, when a row is not gray.
bool CompressGrayRows(Encoder& e, const Bitmap& page, int32_t first, int32_t n, bool& notGray) {
  const int32_t lumaWidth = static_cast<int32_t>(e.luma.size() / kBand);
  const int32_t chromaWidth = static_cast<int32_t>(e.chroma.size() / (kBand / 2));
  const size_t width = static_cast<size_t>(page.Width());
  JSAMPROW luma[kBand];
  JSAMPROW chroma[kBand / 2];
  for (int32_t i = 0; i < kBand; ++i) {
    luma[i] = e.luma.data() + static_cast<size_t>(i) * lumaWidth;
    if (i >= n) {
      std::memcpy(luma[i], luma[n - 1], static_cast<size_t>(lumaWidth));
      continue;
    }
    if (!TakeGrayRow(page.ScanLine(first + i), luma[i], width)) {
      notGray = true;
      return true;
    }
    std::memset(luma[i] + width, luma[i][width - 1], static_cast<size_t>(lumaWidth) - width);
  }
  for (int32_t i = 0; i < kBand / 2; ++i)
    chroma[i] = e.chroma.data() + static_cast<size_t>(i) * chromaWidth;
  JSAMPARRAY planes[3] = {luma, chroma, chroma};
  if (setjmp(e.err.jump)) return false;
  jpeg_write_raw_data(&e.cinfo, planes, kBand);
  return true;
}

// Compresses rows first ... first + n - 1 of page.
bool CompressRows(Encoder& e, const Bitmap& page, int32_t first, int32_t n) {
  if (setjmp(e.err.jump)) return false;
  constexpr int32_t kMost = 16;
  JSAMPROW rows[kMost];
  // The library only reads the rows it is given.
  for (int32_t i = 0; i < n; ++i) rows[i] = const_cast<uint8_t*>(page.ScanLine(first + i));
  jpeg_write_scanlines(&e.cinfo, rows, static_cast<JDIMENSION>(n));
  return true;
}

bool FinishCompress(Encoder& e) {
  if (setjmp(e.err.jump)) return false;
  jpeg_finish_compress(&e.cinfo);
  return true;
}

// Throws what stopped the compression: the sink's own exception, or the library's error.
[[noreturn]] void ThrowCompressError(const Encoder& e) {
  if (e.dest.sinkError) std::rethrow_exception(e.dest.sinkError);
  ThrowEncodeError("JPEG", e.err.message);
}

// The rows of page, compressed batch by batch once follow (when given) has them, into out
// or, when given, sink. A page whose first batch of rows is gray goes in as planes; a row
// that is not gray after that throws RowsNotGray (planes: false never does). Cleaned pages
// are gray throughout, so looking at the first batch alone saves a pass over the page.
void Compress(const Bitmap& page, int quality, const PageInfo& info, const RowFlow* follow,
              std::vector<uint8_t>* out, const ByteSink* sink, bool planes = true) {
  if (page.Empty()) ThrowEncodeError("JPEG", "empty page");
  Encoder e;
  e.dest.out = out;
  e.dest.sink = sink;
  constexpr int32_t kBatch = kBand;
  const int32_t firstBatch = std::min(kBatch, page.Height());
  if (planes && follow != nullptr) follow->WaitFor(firstBatch);
  const bool gray = planes && GrayRows(page, firstBatch, e.luma);
  if (!StartCompress(e, page, std::clamp(quality, 1, 100), info, gray)) ThrowCompressError(e);
  if (e.cinfo.raw_data_in) SizePlanes(e);
  for (int32_t y = 0; y < page.Height(); y += kBatch) {
    const int32_t n = std::min(kBatch, page.Height() - y);
    if (follow != nullptr) follow->WaitFor(y + n);
    if (e.cinfo.raw_data_in) {
      bool notGray = false;
      if (!CompressGrayRows(e, page, y, n, notGray)) ThrowCompressError(e);
      if (notGray) throw RowsNotGray();
    } else if (!CompressRows(e, page, y, n)) {
      ThrowCompressError(e);
    }
  }
  if (!FinishCompress(e)) ThrowCompressError(e);
}

std::vector<uint8_t> Compress(const Bitmap& page, int quality, const PageInfo& info,
                              const RowFlow* follow, bool planes = true) {
  std::vector<uint8_t> out;
  if (!page.Empty()) out.reserve(page.Stride() * page.Height() / 8);
  Compress(page, quality, info, follow, &out, nullptr, planes);
  return out;
}

// A page set up from its file's header, ready for its pixels to be decoded.
struct PageSetUp {
  Kept kept;
  Buffers buffers;
  DecodedPage page;  // the kept part's size; pixels not yet set
};

// Reads the header and sets the page up. Throws ImageError naming the file.
void SetUp(Decoder& d, const uint8_t* data, size_t size, const std::string& name,
           uint64_t maxPixels, const PartWanted* partWanted, PageSetUp& out) {
  if (size == 0) ThrowReadError(name, "empty file");
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) ThrowReadError(name, "not a JPEG file");
  if (!ReadHeader(d, data, size)) ThrowReadError(name, d.err.message);
  jpeg_decompress_struct& cinfo = d.cinfo;
  // Read now: finishing the decompression frees the saved markers.
  out.page.info = PageInfo{ResolutionOf(cinfo)};
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      // Expanded to blue, green, red by ReadPixels: each pixel's three bytes are its gray.
      cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo.out_color_space = JCS_EXT_BGR;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      break;
    default:
      ThrowReadError(name, "unsupported JPEG colour space with " +
                               std::to_string(cinfo.num_components) + " components");
  }
  CheckPictureSize(name, cinfo.image_width, cinfo.image_height, maxPixels);
  // Before the library sets up its buffers: a progressive file's coefficients for the
  // whole picture would be made and cleared when the decompression starts.
  if (!cinfo.arith_code) {
    CheckPictureFitsFile(name, cinfo.image_width, cinfo.image_height, size,
                         kMaxHuffmanPixelsPerByte, size);
  }
  const auto width = static_cast<int32_t>(cinfo.image_width);
  const auto height = static_cast<int32_t>(cinfo.image_height);
  PicturePart wanted;
  if (partWanted != nullptr && *partWanted) wanted = (*partWanted)(width, height);
  // The page keeps the wanted part only: the memory of the rest is never touched (at 50 %
  // three quarters of a page that the system would otherwise fault in and clear), and the
  // kept rows need no second pass to be sampled.
  Kept& kept = out.kept;
  int32_t keptRows = height, keptColumns = width;
  if (wanted.rows.size() == static_cast<size_t>(height)) {
    kept.slot.resize(wanted.rows.size());
    keptRows = 0;
    for (size_t y = 0; y < wanted.rows.size(); ++y) kept.slot[y] = wanted.rows[y] ? keptRows++ : -1;
  }
  const bool keepsColumns = wanted.columns.size() == static_cast<size_t>(width);
  if (keepsColumns) {
    for (size_t x = 0; x < wanted.columns.size(); ++x) {
      if (wanted.columns[x]) kept.columns.push_back(static_cast<int64_t>(x));
    }
    keptColumns = static_cast<int32_t>(kept.columns.size());
    if (!kept.columns.empty()) {
      std::vector<int64_t> to(kept.columns.size());
      for (size_t x = 0; x < to.size(); ++x) to[x] = static_cast<int64_t>(x);
      // A gray picture's rows come as gray bytes, which the plan expands as it gathers.
      kept.plan.emplace(pixelrows::ActiveIsa(), false, to, kept.columns, width,
                        cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3);
    }
  }
  // Every row the page keeps is written by the decoder.
  out.page.bitmap = Bitmap::Uninitialized(keptColumns, keptRows);
  out.page.pictureHeight = kept.slot.empty() ? 0 : height;
  out.page.pictureWidth = keepsColumns ? width : 0;
  Buffers& b = out.buffers;
  // A gray picture read as such goes through grayRows alone.
  if ((!kept.slot.empty() || kept.plan) && cinfo.out_color_space != JCS_GRAYSCALE) {
    b.scratch.resize(static_cast<size_t>(cinfo.image_width) * 3 * kBatch);
  }
  if (cinfo.out_color_space == JCS_CMYK) {
    b.cmykRow.resize(static_cast<size_t>(cinfo.image_width) * 4);
  }
  if (cinfo.out_color_space == JCS_GRAYSCALE) {
    b.grayRows.resize(static_cast<size_t>(cinfo.image_width) * kGrayBatch);
  }
}

// A page decoded on a thread of its own: the library's state and the buffers, kept in one
// place from the header to the last row (the library's state holds pointers into itself).
struct StreamedDecode {
  Decoder d;
  PageSetUp setUp;
  std::string name;
};

}  // namespace

Bitmap DecodeJpegLimited(const uint8_t* data, size_t size, const std::string& name,
                         uint64_t maxPixels, const PartWanted* partWanted, PageInfo* info,
                         int32_t* pictureHeight, int32_t* pictureWidth) {
  Decoder d;
  PageSetUp s;
  SetUp(d, data, size, name, maxPixels, partWanted, s);
  RowAnnouncer none(nullptr, nullptr, s.kept);
  if (!ReadPixels(d, PageRows(s.page.bitmap), s.kept, s.buffers, none)) {
    ThrowReadError(name, d.err.message);
  }
  if (info != nullptr) *info = s.page.info;
  if (pictureHeight != nullptr) *pictureHeight = s.page.pictureHeight;
  if (pictureWidth != nullptr) *pictureWidth = s.page.pictureWidth;
  return std::move(s.page.bitmap);
}

std::unique_ptr<PageStream> StreamJpegLimited(const uint8_t* data, size_t size,
                                              const std::string& name, uint64_t maxPixels,
                                              const PartWanted* partWanted) {
  auto job = std::make_shared<StreamedDecode>();
  job->name = name;
  SetUp(job->d, data, size, name, maxPixels, partWanted, job->setUp);
  const PageRows rows(job->setUp.page.bitmap);
  DecodedPage page = std::move(job->setUp.page);
  return std::make_unique<PageStream>(
      std::move(page), [job, rows](RowFlow& flow, const std::atomic<bool>& stop) {
        RowAnnouncer announce(&flow, &stop, job->setUp.kept);
        if (!ReadPixels(job->d, rows, job->setUp.kept, job->setUp.buffers, announce) &&
            !stop.load(std::memory_order_relaxed)) {
          ThrowReadError(job->name, job->d.err.message);
        }
      });
}

std::vector<uint8_t> EncodeJpeg(const Bitmap& page, int quality, const PageInfo& info) {
  try {
    return Compress(page, quality, info, nullptr);
  } catch (const RowsNotGray&) {
    // Gray at the top only: again from the first row, as pixels.
    return Compress(page, quality, info, nullptr, false);
  }
}

std::vector<uint8_t> EncodeJpegFollowing(const Bitmap& page, int quality, const PageInfo& info,
                                         const RowFlow& rows) {
  WaitForFirstRow(rows, page);
  try {
    return Compress(page, quality, info, &rows);
  } catch (const RowsNotGray&) {
    // Nothing has left: start again from the first row, as pixels.
    return Compress(page, quality, info, &rows, false);
  }
}

void EncodeJpegFollowing(const Bitmap& page, int quality, const PageInfo& info, const RowFlow& rows,
                         const ByteSink& sink) {
  WaitForFirstRow(rows, page);
  Compress(page, quality, info, &rows, nullptr, &sink);
}

}  // namespace velmora
