// libFuzzer target for the archive reader: any bytes, read as ZIP, RAR or 7-Zip.
//
// The reader may refuse its input with ImageError and nothing else: any other exception, a
// crash, a leak or a sanitizer report is a finding. The limits are small so that a forged
// size cannot make a run allocate much; they must hold: no page larger than the entry
// limit, no more pages than the entry limit, and the pages in reading order.
#include <cstdint>
#include <cstdlib>

#include "formats/ArchiveReader.h"
#include "formats/ImageCodecs.h"
#include "formats/NaturalOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  ArchiveLimits limits;
  limits.maxEntries = 200;
  limits.maxEntryBytes = 1 << 20;
  limits.maxTotalBytes = 4 << 20;
  try {
    const ArchiveContents contents = ReadArchiveBytes(data, size, "fuzz.cbz", limits);
    if (contents.pages.size() > limits.maxEntries) std::abort();
    uint64_t total = 0;
    for (size_t i = 0; i < contents.pages.size(); ++i) {
      const ArchivePage& page = contents.pages[i];
      if (page.bytes.size() > limits.maxEntryBytes) std::abort();
      if (!page.error.empty() && !page.bytes.empty()) std::abort();
      total += page.bytes.size();
      if (i > 0 && NaturalLess(page.entryName, contents.pages[i - 1].entryName)) std::abort();
    }
    if (total > limits.maxTotalBytes) std::abort();
  } catch (const ImageError&) {
  }
  return 0;
}
