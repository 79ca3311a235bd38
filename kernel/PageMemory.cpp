#include "kernel/PageMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace velmora {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kLargeBuffer = size_t{1} << 20;

size_t RoundToHugePages(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Freed mappings waiting for reuse, oldest first.
struct Cache {
  std::mutex mutex;
  size_t limit = 0;
  size_t maxCount = SIZE_MAX;
  size_t bytes = 0;
  struct Entry {
    uint8_t* p;
    size_t size;
  };
  std::vector<Entry> entries;
};

Cache& TheCache() {
  static Cache* cache = new Cache();  // never destroyed: buffers may be freed at exit
  return *cache;
}

// A mapping of `size` bytes (a multiple of 2 MiB) aligned to 2 MiB.
uint8_t* MapAligned(size_t size) {
  const size_t span = size + kHugePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + span;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  auto* p = reinterpret_cast<uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
  ::madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

// Returns kept mappings to the system until at most `keep` bytes are kept. Called with
// the cache's mutex held.
void TrimTo(Cache& cache, size_t keep, size_t keepCount) {
  size_t i = 0;
  while ((cache.bytes > keep || cache.entries.size() - i > keepCount) && i < cache.entries.size()) {
    ::munmap(cache.entries[i].p, cache.entries[i].size);
    cache.bytes -= cache.entries[i].size;
    ++i;
  }
  cache.entries.erase(cache.entries.begin(), cache.entries.begin() + static_cast<ptrdiff_t>(i));
}

// A kept mapping of at least `size` bytes and not much more, or null.
uint8_t* TakeKept(size_t size, size_t& mapped) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  size_t best = cache.entries.size();
  for (size_t i = 0; i < cache.entries.size(); ++i) {
    const size_t s = cache.entries[i].size;
    // A much larger mapping would keep memory busy that the page does not need.
    if (s < size || s > size + size / 4 + kHugePage) continue;
    if (best == cache.entries.size() || s < cache.entries[best].size) best = i;
  }
  if (best == cache.entries.size()) return nullptr;
  uint8_t* p = cache.entries[best].p;
  mapped = cache.entries[best].size;
  cache.bytes -= mapped;
  cache.entries.erase(cache.entries.begin() + static_cast<ptrdiff_t>(best));
  return p;
}

bool CachingEnabled() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.limit > 0;
}

}  // namespace

void PageMemoryDeleter::operator()(uint8_t* p) const noexcept {
  if (mapped == 0) {
    std::free(p);
    return;
  }
  Cache& cache = TheCache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (mapped <= cache.limit && cache.maxCount > 0) {
      TrimTo(cache, cache.limit - mapped, cache.maxCount - 1);
      cache.entries.push_back({p, mapped});
      cache.bytes += mapped;
      return;
    }
  }
  ::munmap(p, mapped);
}

PageMemory AllocatePageMemory(size_t bytes) {
  if (bytes == 0) return PageMemory();
  if (bytes >= kLargeBuffer && CachingEnabled()) {
    const size_t rounded = RoundToHugePages(bytes);
    size_t mapped = 0;
    uint8_t* p = TakeKept(rounded, mapped);
    if (p == nullptr) {
      p = MapAligned(rounded);
      mapped = rounded;
    }
    if (p == nullptr) throw std::bad_alloc();
    return PageMemory(p, PageMemoryDeleter{mapped});
  }
  void* p = nullptr;
  if (bytes >= kLargeBuffer) {
    const size_t rounded = RoundToHugePages(bytes);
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

void MapAhead(const void* p, size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (bytes == 0) return;
  constexpr uintptr_t kSmallPage = 4096;
  const auto first = reinterpret_cast<uintptr_t>(p) & ~(kSmallPage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
  // A huge page at a time, from the start: the call holds the process's map while it works,
  // and a thread that maps or unmaps memory meanwhile (the decoder setting up, any malloc of
  // a new arena) waits for it. On a virtual machine whose host backs fresh memory only when
  // it is first touched, mapping a whole page this way took up to 17 ms, all of it in the
  // decoder's way. Only advice: an older system refuses it, and from the first refusal on
  // the writes map the memory as usual.
  for (uintptr_t from = first; from < end;) {
    const uintptr_t to = std::min(end, (from + kHugePage) & ~(kHugePage - 1));
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) return;
    from = to;
  }
#else
  (void)p;
  (void)bytes;
#endif
}

void SetPageMemoryCacheLimit(size_t bytes) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.limit = bytes;
  TrimTo(cache, bytes, cache.maxCount);
}

void SetPageMemoryCacheCount(size_t count) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.maxCount = count;
  TrimTo(cache, cache.limit, count);
}

size_t PageMemoryCached() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.bytes;
}

}  // namespace velmora
