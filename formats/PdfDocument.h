// The PDF file format behind a narrow interface: pages that each show one picture. Its
// implementation lives in a module of its own (velmora-pdf.so, over qpdf) that is loaded
// the first time a PDF is made, so that qpdf and the libraries it needs do not slow down
// every start of the programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// One page: a picture drawn over the whole page.
struct PdfImagePage {
  std::vector<uint8_t> data;  // the picture's stream data, kept by the document as it is
  int32_t width = 0;          // pixels
  int32_t height = 0;
  int components = 0;  // 1 gray, 3 colour, 4 CMYK
  bool dct = false;    // JPEG data, else Flate with PNG row predictors
  // The page's size in units, as PDF numbers; the content stream that draws the picture,
  // named /Im0, over it; the unit in 1/72 inch when it is not 1 (0 otherwise).
  std::string pageWidth;
  std::string pageHeight;
  std::string content;
  long long userUnit = 0;
};

class PdfDocument {
 public:
  virtual ~PdfDocument() = default;
  // Adds a page after the others, taking its data over.
  virtual void AddPage(PdfImagePage page) = 0;
  // Writes the whole file through sink, with the picture data as it was given. minimumVersion
  // ("1.6") when the file needs a version above the one its content implies, or empty.
  // Throws std::runtime_error with the reason.
  virtual void Write(const std::function<void(const unsigned char*, size_t)>& sink,
                     const std::string& minimumVersion) = 0;
};

// An empty document. Throws std::runtime_error when the module cannot be loaded.
std::unique_ptr<PdfDocument> NewPdfDocument();

// What the module exports, for the loader and the module alike. The version changes with
// every change of PdfDocument or PdfImagePage, so that a module of another build is refused.
inline constexpr int kPdfModuleVersion = 2;
inline constexpr const char* kPdfModuleName = "velmora-pdf.so";
extern "C" {
using PdfModuleVersionFunction = int (*)();
using PdfModuleNewFunction = PdfDocument* (*)();
}

}  // namespace velmora
