// What a page file's header says about the page, read without decoding it: enough to know
// how much memory cleaning the page will take before any of it is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

struct PageHeader {
  int64_t width = 0;
  int64_t height = 0;
  uint64_t fileBytes = 0;
  // Extra bytes the decoder holds besides the page itself (a progressive JPEG keeps every
  // coefficient of the picture; a GIF its frame's palette indices).
  uint64_t decoderBytes = 0;
};

// The header of the page file at path, chosen by its extension as the decoder is. Empty
// when the file cannot be read or its header is not one of its format (its decoding will
// then fail on its own, without allocating a page).
std::optional<PageHeader> ReadPageHeader(const std::string& path);

// The same for a page file's bytes held in memory (an archive's entry); name's extension
// chooses the format.
std::optional<PageHeader> ReadPageHeader(const uint8_t* data, size_t size, const std::string& name);

}  // namespace velmora
