// How the C library's allocator treats large buffers in a program that cleans many pages.
#pragma once

namespace velmora {

// Buffers below a few megabytes (an encoded page, and the copies of it that the PDF
// library makes while it writes a pack) are kept by the allocator for the next page once
// freed, instead of being handed back to the system and faulted in afresh each time, which
// costs more than the copying itself; larger ones still go back at once, so that memory
// outside the page buffers does not pile up in the allocator's pools.
void KeepMidSizeBuffersForReuse();

}  // namespace velmora
