// Loads velmora-pdf.so on the first PDF: from the program's own folder (the build folder),
// else from the library folder beside the program's installed folder.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/PdfDocument.h"

#ifndef VELMORA_MODULE_DIR_FROM_BIN
#define VELMORA_MODULE_DIR_FROM_BIN "../lib/velmora"
#endif

namespace velmora {

namespace {

// The folder of the running program, with a closing slash; empty when it is not known.
std::string ProgramFolder() {
  std::vector<char> path(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return std::string();
  std::string folder(path.data(), static_cast<size_t>(n));
  return folder.substr(0, folder.rfind('/') + 1);
}

struct Module {
  PdfModuleNewFunction create = nullptr;
  std::string error;
};

Module Load() {
  Module module;
  const std::string folder = ProgramFolder();
  std::string reasons;
  for (const std::string& candidate :
       {folder + kPdfModuleName, folder + VELMORA_MODULE_DIR_FROM_BIN "/" + kPdfModuleName}) {
    // Loaded once and never closed: documents made by it may live until the program ends.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      reasons += std::string("; ") + (why != nullptr ? why : candidate.c_str());
      continue;
    }
    auto version =
        reinterpret_cast<PdfModuleVersionFunction>(::dlsym(handle, "velmora_pdf_module_version"));
    auto create =
        reinterpret_cast<PdfModuleNewFunction>(::dlsym(handle, "velmora_new_pdf_document"));
    if (version == nullptr || create == nullptr || version() != kPdfModuleVersion) {
      reasons += "; " + candidate + " is not the module of this program";
      continue;
    }
    module.create = create;
    return module;
  }
  module.error = "the PDF module cannot be loaded" + reasons;
  return module;
}

// The program's side of a module document: failures the module reports become exceptions
// here, and the sink's own exception is kept here while the module stops writing, then
// thrown as it was.
class ModuleDocument : public PdfDocument {
 public:
  explicit ModuleDocument(std::unique_ptr<PdfModuleDocument> document)
      : document_(std::move(document)) {}

  void AddPage(PdfImagePage page) override {
    const std::string failure = document_->AddPage(std::move(page));
    if (!failure.empty()) throw std::runtime_error(failure);
  }

  void Write(const std::function<void(const unsigned char*, size_t)>& sink,
             const std::string& minimumVersion) override {
    std::exception_ptr sinkFailure;
    const std::string failure = document_->Write(
        [&sink, &sinkFailure](const unsigned char* data, size_t size) {
          try {
            sink(data, size);
            return true;
          } catch (...) {
            sinkFailure = std::current_exception();
            return false;
          }
        },
        minimumVersion);
    if (sinkFailure) std::rethrow_exception(sinkFailure);
    if (!failure.empty()) throw std::runtime_error(failure);
  }

 private:
  std::unique_ptr<PdfModuleDocument> document_;
};

}  // namespace

std::unique_ptr<PdfDocument> NewPdfDocument() {
  static const Module module = Load();
  if (module.create == nullptr) throw std::runtime_error(module.error);
  std::unique_ptr<PdfModuleDocument> document(module.create());
  if (!document) throw std::runtime_error("the PDF module cannot make a document");
  return std::make_unique<ModuleDocument>(std::move(document));
}

}  // namespace velmora
