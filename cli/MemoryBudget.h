// The memory that the pages in progress may use together. Each page takes its share
// (worked out from its file's header) before it is decoded and gives it back when done;
// while the budget is spent, the next page waits. Freed page buffers are kept for the next
// pages only within what is left of the budget.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "formats/PageHeader.h"
#include "jobs/Controls.h"

namespace velmora::cli {

// Bytes of memory that cleaning the page file at path with params takes at most, from
// its header: the largest of decoding (file, page, decoder), cleaning (page and the scaled
// pages) and encoding (the cleaned page and its outputs). A file whose header is not read
// here counts as four times its size.
uint64_t PageMemoryNeed(const std::string& path, const Parameters& params);

// The same from what is known of a page without its file: its header when it was read,
// otherwise four times fileBytes.
uint64_t PageMemoryNeed(const std::optional<PageHeader>& header, uint64_t fileBytes,
                        const Parameters& params);

// Memory this process may still take: the system's available memory, or less when the
// process's control group has a lower limit left.
uint64_t AvailableMemory();

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t total);
  ~MemoryBudget();
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Takes need bytes once they are free, or the whole budget once nothing is taken when
  // need exceeds it (such a page runs alone). Waits meanwhile, asking stop every few
  // milliseconds; returns the amount taken, or nothing when stop said so.
  std::optional<uint64_t> Reserve(uint64_t need, const std::function<bool()>& stop);
  void Release(uint64_t amount);

  // Takes bytes that an open input keeps for as long as its pages run (an archive's
  // entries), at most half the budget so that its pages still find room; a page then takes
  // at most what the holds leave. Waits like Reserve; returns the amount taken, given back
  // with Unhold.
  std::optional<uint64_t> Hold(uint64_t bytes, const std::function<bool()>& stop);
  void Unhold(uint64_t amount);

  uint64_t Total() const { return total_; }

 private:
  const uint64_t total_;
  std::mutex mutex_;
  std::condition_variable freed_;
  uint64_t used_ = 0;
  uint64_t held_ = 0;  // part of used_ taken by Hold
};

}  // namespace velmora::cli
