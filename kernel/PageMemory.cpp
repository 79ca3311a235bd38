#include "kernel/PageMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace velmora {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kLargeBuffer = size_t{1} << 20;

}  // namespace

void PageMemoryDeleter::operator()(uint8_t* p) const noexcept { std::free(p); }

PageMemory AllocatePageMemory(size_t bytes) {
  if (bytes == 0) return PageMemory();
  void* p = nullptr;
  if (bytes >= kLargeBuffer) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    p = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    // Only advice: where huge pages are off the buffer works as usual.
    if (p != nullptr) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(bytes);
  }
  if (p == nullptr) throw std::bad_alloc();
  return PageMemory(static_cast<uint8_t*>(p));
}

}  // namespace velmora
