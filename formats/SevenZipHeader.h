// A look at a 7-Zip archive's header before the archive library reads it. The library
// reserves the memory for a coder's properties at the size the header declares, and for
// the header's lists of packed streams, folders and files at the counts it declares, before it
// compares them with the bytes the header holds, so a forged size or count costs gigabytes.
// Such a header is refused here first, with a message of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// Bytes at the start of a 7-Zip archive that say where its header lies.
constexpr size_t kSevenZipStartBytes = 32;

struct SevenZipHeaderPlace {
  uint64_t offset = 0;  // from the start of the archive
  uint64_t size = 0;    // as declared: the archive may end before
};

// Where the header lies, when start (size bytes, at least kSevenZipStartBytes of them to
// tell) begins a 7-Zip archive; nothing for any other file.
std::optional<SevenZipHeaderPlace> SevenZipHeaderPlaceOf(const uint8_t* start, size_t size);

// Why the header (size bytes, as the archive holds it) cannot be read safely, or an empty
// string. Coders are looked at in the streams the header describes itself with (a packed
// header) and in the archive's own streams; a header that ends early or holds an unknown
// field is left to the library, which refuses it without reserving anything for it.
std::string SevenZipHeaderFault(const uint8_t* header, size_t size);

}  // namespace velmora
