// The PDF pack: one page per cleaned page, sized from the page's resolution (300 dots per
// inch for a page that carries none). A JPEG page is embedded as it was encoded
// (DCTDecode), a PNG page's compressed data as it is (Flate with the PNG row predictors);
// a page in another format is decoded and compressed without loss the same way. Built with
// qpdf and written when the last page is in.
#pragma once

#include <memory>
#include <string>

#include "formats/PackWriter.h"
#include "formats/SafeWrite.h"

namespace velmora {

// Dots per inch taken for a page without a resolution.
inline constexpr double kDefaultPdfDpi = 300;

class PdfWriter : public PackWriter {
 public:
  // path names the pack in messages; out receives it.
  PdfWriter(std::unique_ptr<OutputStream> out, std::string path);
  ~PdfWriter() override;

  void AddPage(const PackPage& page) override;
  void Finish() override;

 private:
  struct Document;
  std::unique_ptr<OutputStream> out_;
  std::string path_;
  std::unique_ptr<Document> doc_;
};

}  // namespace velmora
