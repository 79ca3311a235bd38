// The PDF document over qpdf, built as the module velmora-pdf.so: see formats/PdfDocument.h.
// The programs reach it only through PdfModuleDocument's virtual functions and the two
// functions exported at the end, so it needs none of their symbols.
#define POINTERHOLDER_TRANSITION 4  // qpdf: no PointerHolder in its interface
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/PdfDocument.h"

namespace velmora {
namespace {

using Object = QPDFObjectHandle;

// Thrown through qpdf when the program's sink failed, to stop the writing.
class SinkFailed : public std::runtime_error {
 public:
  SinkFailed() : std::runtime_error("the output failed") {}
};

class SinkPipeline : public Pipeline {
 public:
  explicit SinkPipeline(const std::function<bool(const unsigned char*, size_t)>& sink)
      : Pipeline("pack", nullptr), sink_(sink) {}
  void write(unsigned char const* data, size_t len) override {
    if (!sink_(data, len)) throw SinkFailed();
  }
  void finish() override {}

 private:
  const std::function<bool(const unsigned char*, size_t)>& sink_;
};

// The reason in flight, as text, never empty (empty means success). Making the text can
// itself run out of memory; the fallbacks fit a string's own storage.
std::string Reason() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    try {
      std::string reason = e.what();
      if (!reason.empty()) return reason;
    } catch (...) {
      return "out of memory";
    }
  } catch (...) {
  }
  return "failed in qpdf";
}

class QpdfDocument : public PdfModuleDocument {
 public:
  QpdfDocument() { pdf_.emptyPDF(); }

  std::string AddPage(PdfImagePage image) noexcept override {
    try {
      Add(std::move(image));
      return {};
    } catch (...) {
      return Reason();
    }
  }

  std::string Write(const std::function<bool(const unsigned char*, size_t)>& sink,
                    const std::string& minimumVersion) noexcept override {
    try {
      WriteThrough(sink, minimumVersion);
      return {};
    } catch (const SinkFailed&) {
      return {};
    } catch (...) {
      return Reason();
    }
  }

 private:
  void Add(PdfImagePage image) {
    Object dict = Object::newDictionary();
    dict.replaceKey("/Type", Object::newName("/XObject"));
    dict.replaceKey("/Subtype", Object::newName("/Image"));
    dict.replaceKey("/Width", Object::newInteger(image.width));
    dict.replaceKey("/Height", Object::newInteger(image.height));
    dict.replaceKey("/BitsPerComponent", Object::newInteger(8));
    dict.replaceKey("/ColorSpace", Object::newName(image.components == 1   ? "/DeviceGray"
                                                   : image.components == 4 ? "/DeviceCMYK"
                                                                           : "/DeviceRGB"));
    Object xobject = pdf_.newStream();
    xobject.replaceDict(dict);
    std::vector<uint8_t>& held = data_.emplace_back(std::move(image.data));
    auto data = std::make_shared<Buffer>(held.data(), held.size());
    if (image.dct) {
      xobject.replaceStreamData(data, Object::newName("/DCTDecode"), Object::newNull());
    } else {
      Object parms = Object::newDictionary();
      parms.replaceKey("/Predictor", Object::newInteger(15));
      parms.replaceKey("/Colors", Object::newInteger(image.components));
      parms.replaceKey("/BitsPerComponent", Object::newInteger(8));
      parms.replaceKey("/Columns", Object::newInteger(image.width));
      xobject.replaceStreamData(data, Object::newName("/FlateDecode"), parms);
    }

    Object resources = Object::newDictionary();
    Object xobjects = Object::newDictionary();
    xobjects.replaceKey("/Im0", xobject);
    resources.replaceKey("/XObject", xobjects);
    Object pageDict = Object::newDictionary();
    pageDict.replaceKey("/Type", Object::newName("/Page"));
    pageDict.replaceKey("/MediaBox", Object::newArray({Object::newInteger(0), Object::newInteger(0),
                                                       Object::newReal(image.pageWidth),
                                                       Object::newReal(image.pageHeight)}));
    pageDict.replaceKey("/Resources", resources);
    pageDict.replaceKey("/Contents", pdf_.newStream(image.content));
    if (image.userUnit > 0) {
      pageDict.replaceKey("/UserUnit", Object::newInteger(image.userUnit));
    }
    QPDFPageDocumentHelper(pdf_).addPage(pdf_.makeIndirectObject(pageDict), false);
  }

  void WriteThrough(const std::function<bool(const unsigned char*, size_t)>& sink,
                    const std::string& minimumVersion) {
    QPDFWriter writer(pdf_);
    SinkPipeline pipeline(sink);
    writer.setOutputPipeline(&pipeline);
    // The page data is written as it is: JPEG pages keep their encoding, Flate data is not
    // unpacked and packed again.
    writer.setDecodeLevel(qpdf_dl_none);
    if (!minimumVersion.empty()) writer.setMinimumPDFVersion(minimumVersion);
    writer.write();
  }

  // The pictures' data, kept here as it came until the document is written; qpdf's streams
  // only point at it, so that it is not copied on the way in. Declared first, it outlives them.
  std::deque<std::vector<uint8_t>> data_;
  QPDF pdf_;
};

}  // namespace
}  // namespace velmora

extern "C" {

__attribute__((visibility("default"))) int velmora_pdf_module_version() {
  return velmora::kPdfModuleVersion;
}

__attribute__((visibility("default"))) velmora::PdfModuleDocument* velmora_new_pdf_document() {
  try {
    return new velmora::QpdfDocument();
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
