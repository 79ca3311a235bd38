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

// A document as the module makes it. No exception passes between the module and the
// program: velmora-cli carries a C++ runtime of its own, while the module and qpdf share the
// system's, and an exception thrown by one runtime and caught by the other leaves both
// miscounting the exceptions in flight. Failures come back as text instead.
class PdfModuleDocument {
 public:
  virtual ~PdfModuleDocument() = default;
  // Adds a page after the others, taking its data over. Returns the reason it failed, or
  // nothing.
  virtual std::string AddPage(PdfImagePage page) noexcept = 0;
  // Writes the whole file through sink, as PdfDocument::Write. sink returns false when it
  // failed (it keeps its own reason); the writing then stops. Returns the reason writing
  // failed, or nothing (also when sink failed).
  virtual std::string Write(const std::function<bool(const unsigned char*, size_t)>& sink,
                            const std::string& minimumVersion) noexcept = 0;
};

// What the module exports, for the loader and the module alike. The version changes with
// every change of PdfModuleDocument or PdfImagePage, so that a module of another build is
// refused. The new document is null when it could not be made.
inline constexpr int kPdfModuleVersion = 3;
inline constexpr const char* kPdfModuleName = "velmora-pdf.so";
extern "C" {
using PdfModuleVersionFunction = int (*)();
using PdfModuleNewFunction = PdfModuleDocument* (*)();
}

}  // namespace velmora
