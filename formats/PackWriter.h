// Packs: the cleaned pages of one input (an archive, a multi-page file, a folder) written as
// one file for a reader, a CBZ or a PDF, instead of one file per page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/OutputFormats.h"
#include "formats/PackKinds.h"
#include "formats/SafeWrite.h"

namespace velmora {

// One cleaned page, encoded, on its way into a pack.
struct PackPage {
  int number = 0;         // position in reading order, from 1
  OutputFormat format{};  // how bytes are encoded
  const std::vector<uint8_t>* bytes = nullptr;
  // The same vector as bytes when the caller has no more use for it: a writer that keeps
  // pages until it completes (the PDF's) takes them instead of copying them.
  std::vector<uint8_t>* spareBytes = nullptr;
  int32_t width = 0;  // pixels
  int32_t height = 0;
  double dpiX = 0;  // the page's resolution; 0 when it has none
  double dpiY = 0;
};

// Writes one pack. Pages are added in reading order; Finish completes the file and puts it
// in place. A writer destroyed before Finish leaves no file behind and an older file of the
// same name as it was. Errors throw std::runtime_error (ImageError for a page that cannot
// be packed) naming the pack and the reason.
class PackWriter {
 public:
  virtual ~PackWriter() = default;
  virtual void AddPage(const PackPage& page) = 0;
  virtual void Finish() = 0;
};

// kind must not be Loose. pageCount is the number of pages in reading order; it sets the
// width of the CBZ's entry numbers (0001.jpg for up to 9,999 pages).
std::unique_ptr<PackWriter> OpenPackWriter(PackKind kind, const std::string& path, int pageCount,
                                           FileWriter& writer = DefaultFileWriter());

// The pack file for name, a file or folder name without folder part:
// AddBackslash(outputFolder) + name with the pack's extension. A file's extension is
// replaced (the pack of issue12.cbz is issue12.cbz or issue12.pdf); with keepDots (a
// folder's name, a name the user chose) the extension is added unless name already ends
// with it in any case ("vol.1" gives "vol.1.cbz").
std::string PackPath(const std::string& name, bool keepDots, const std::string& outputFolder,
                     PackKind kind);

}  // namespace velmora
