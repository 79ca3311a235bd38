#include "formats/PdfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "formats/ImageCodecs.h"
#include "formats/PageFiles.h"
#include "formats/PdfDocument.h"

namespace velmora {

namespace {

// Pages wider or taller than this many units need a larger unit; 14,400 units of 1/72 inch
// (200 inches) is the largest page many viewers open.
constexpr double kMaxPageUnits = 14400;

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// What the PDF needs to know of an encoded picture to show it.
struct ImageStream {
  std::vector<uint8_t> data;
  int32_t width = 0;
  int32_t height = 0;
  int components = 0;  // 1 gray, 3 colour, 4 CMYK
  bool dct = false;    // JPEG data, else Flate with PNG row predictors
};

// The frame header of a JPEG stream: size and component count. Returns false when the
// bytes hold no frame header before the picture data.
bool ReadJpegFrame(const std::vector<uint8_t>& b, ImageStream& image) {
  if (b.size() < 4 || b[0] != 0xff || b[1] != 0xd8) return false;
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xff) return false;
    const uint8_t marker = b[i + 1];
    if (marker == 0xff) {
      ++i;  // fill byte
      continue;
    }
    const size_t length = (size_t{b[i + 2]} << 8) | b[i + 3];
    if (length < 2 || i + 2 + length > b.size()) return false;
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (length < 8) return false;
      image.height = static_cast<int32_t>((uint32_t{b[i + 5]} << 8) | b[i + 6]);
      image.width = static_cast<int32_t>((uint32_t{b[i + 7]} << 8) | b[i + 8]);
      image.components = b[i + 9];
      return true;
    }
    if (marker == 0xda) return false;  // picture data before any frame header
    i += 2 + length;
  }
  return false;
}

// The compressed picture data of a PNG that PDF can show as it is: 8 bits per sample, gray
// or colour without alpha, not interlaced. Returns false for any other PNG.
bool ReadPngData(const std::vector<uint8_t>& b, ImageStream& image) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 8 || !std::equal(kSignature, kSignature + 8, b.begin())) return false;
  bool header = false;
  size_t i = 8;
  while (i + 12 <= b.size()) {
    const uint32_t length = BigEndian32(&b[i]);
    if (length > b.size() - i - 12) return false;
    const std::string type(reinterpret_cast<const char*>(&b[i + 4]), 4);
    const uint8_t* data = &b[i + 8];
    if (type == "IHDR") {
      if (length < 13) return false;
      image.width = static_cast<int32_t>(BigEndian32(data));
      image.height = static_cast<int32_t>(BigEndian32(data + 4));
      const uint8_t depth = data[8], colour = data[9], interlace = data[12];
      if (depth != 8 || interlace != 0 || (colour != 0 && colour != 2)) return false;
      image.components = colour == 2 ? 3 : 1;
      header = true;
    } else if (type == "IDAT") {
      if (!header) return false;
      image.data.insert(image.data.end(), data, data + length);
    } else if (type == "IEND") {
      break;
    }
    i += 12 + length;
  }
  return header && !image.data.empty();
}

// The pixels of a page encoded in format, read back by that format's own decoder.
Bitmap DecodeEncoded(OutputFormat format, const std::vector<uint8_t>& bytes,
                     const std::string& name) {
  const InputFormat* input = InputFormatOf(std::string("page") + SpecOf(format).extension);
  if (input == nullptr) throw ImageError("cannot pack " + name + ": its format cannot be read");
  return input->open(CopyBytes(bytes.data(), bytes.size()), name, kMaxPixels)->DecodePage(0).bitmap;
}

ImageStream ImageOf(const PackPage& page, const std::string& name) {
  const std::vector<uint8_t>& bytes = *page.bytes;
  ImageStream image;
  if (page.format == OutputFormat::Jpeg && ReadJpegFrame(bytes, image)) {
    image.dct = true;
    if (page.spareBytes == &bytes) {
      image.data = std::move(*page.spareBytes);
    } else {
      image.data = bytes;
    }
    return image;
  }
  image = ImageStream();
  if (page.format == OutputFormat::Png && ReadPngData(bytes, image)) return image;
  // Any other page: its own pixels, exactly as a reader of the loose file would see them,
  // compressed without loss through the PNG encoder.
  const Bitmap pixels = DecodeEncoded(page.format, bytes, name);
  image = ImageStream();
  if (!ReadPngData(EncodePng(pixels, 6), image)) {
    throw ImageError("cannot pack " + name + ": the lossless encoding failed");
  }
  return image;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

struct PdfWriter::Document {
  std::unique_ptr<PdfDocument> pdf;
  int pages = 0;
  bool needsUserUnit = false;  // a page unit other than 1/72 inch needs PDF 1.6
};

PdfWriter::PdfWriter(std::unique_ptr<OutputStream> out, std::string path)
    : out_(std::move(out)), path_(std::move(path)), doc_(std::make_unique<Document>()) {
  try {
    doc_->pdf = NewPdfDocument();
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("cannot write " + path_ + ": " + e.what());
  }
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::AddPage(const PackPage& page) {
  const std::string name = path_ + " (page " + std::to_string(page.number) + ")";
  ImageStream image = ImageOf(page, name);
  if (image.width <= 0 || image.height <= 0 || image.width != page.width ||
      image.height != page.height) {
    throw ImageError("cannot pack " + name + ": the encoded page does not match its size");
  }

  // Size in 1/72 inch from the resolution; a page beyond what viewers open gets a larger
  // unit instead of a smaller size.
  const double dpiX = page.dpiX > 0 ? page.dpiX : kDefaultPdfDpi;
  const double dpiY = page.dpiY > 0 ? page.dpiY : kDefaultPdfDpi;
  double w = image.width * 72.0 / dpiX;
  double h = image.height * 72.0 / dpiY;
  const double unit = std::ceil(std::max(w, h) / kMaxPageUnits);
  if (unit > 1) {
    w /= unit;
    h /= unit;
  }
  PdfImagePage pdfPage;
  pdfPage.data = std::move(image.data);
  pdfPage.width = image.width;
  pdfPage.height = image.height;
  pdfPage.components = image.components;
  pdfPage.dct = image.dct;
  pdfPage.pageWidth = Number(w);
  pdfPage.pageHeight = Number(h);
  pdfPage.content = "q " + Number(w) + " 0 0 " + Number(h) + " 0 0 cm /Im0 Do Q\n";
  if (unit > 1) {
    pdfPage.userUnit = static_cast<long long>(unit);
    doc_->needsUserUnit = true;
  }
  doc_->pdf->AddPage(std::move(pdfPage));
  ++doc_->pages;
}

void PdfWriter::Finish() {
  try {
    doc_->pdf->Write([this](const unsigned char* data, size_t size) { out_->Write(data, size); },
                     doc_->needsUserUnit ? "1.6" : "");
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    if (what.rfind("cannot write ", 0) == 0) throw;
    throw std::runtime_error("cannot write " + path_ + ": " + what);
  }
  out_->Commit();
}

}  // namespace velmora
