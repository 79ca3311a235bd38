/*
 * Chooses the writer for a kind of pack and builds the pack's file name. Each writer gets a stream
 * opened through the caller's FileWriter, and the CBZ writer also gets the current time. Loose has
 * no writer, so asking for one throws std::logic_error.
 */
#include "formats/PackWriter.h"

#include <ctime>
#include <stdexcept>

#include "formats/CbzWriter.h"
#include "formats/PdfWriter.h"
#include "util/DString.h"

namespace velmora {

std::unique_ptr<PackWriter> OpenPackWriter(PackKind kind, const std::string& path, int pageCount,
                                           FileWriter& writer) {
  switch (kind) {
    case PackKind::Cbz:
      return std::make_unique<CbzWriter>(writer.OpenStream(path), pageCount, std::time(nullptr));
    case PackKind::Pdf:
      return std::make_unique<PdfWriter>(writer.OpenStream(path), path);
    case PackKind::Loose:
      break;
  }
  throw std::logic_error("loose pages are not a pack");
}

std::string PackPath(const std::string& name, bool keepDots, const std::string& outputFolder,
                     PackKind kind) {
  const std::string ext = SpecOf(kind).extension;
  std::string file = name;
  // Replacing the extension of a folder named "vol.1" would cut off ".1", so names with keepDots
  // only have one added.
  if (!keepDots) {
    file = ChangeFileExt(name, ext);
  } else if (AnsiUpperCase(ExtractFileExt(name)) != AnsiUpperCase(ext)) {
    file += ext;
  }
  return AddBackslash(outputFolder) + file;
}

}  // namespace velmora
