#include "kernel/RowFlow.h"

#include <algorithm>

#include "kernel/Bitmap.h"

namespace velmora {

// A publisher stores the count, then looks for sleepers; a waiter counts itself among the
// sleepers, then looks at the count under the lock. Both in one total order (seq_cst), so
// either the publisher sees the sleeper and wakes it under the lock, or the sleeper sees
// the new count.
void RowFlow::Publish(int32_t rows) {
  rows = std::min(rows, rows_);
  int32_t now = ready_.load(std::memory_order_relaxed);
  // Only ever forward, and never out of the aborted state (-1).
  while (now >= 0 && now < rows && !ready_.compare_exchange_weak(now, rows)) {
  }
  if (now >= 0 && now < rows && sleepers_.load() > 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    moved_.notify_all();
  }
}

void RowFlow::WaitFor(int32_t rows) const {
  rows = std::min(rows, rows_);
  int32_t now = ready_.load(std::memory_order_acquire);
  if (now >= 0 && now < rows) {
    sleepers_.fetch_add(1);
    std::unique_lock<std::mutex> lock(mutex_);
    moved_.wait(lock, [&] {
      now = ready_.load();
      return now < 0 || now >= rows;
    });
    sleepers_.fetch_sub(1);
  }
  if (now < 0) throw FlowAborted();
}

void RowFlow::Abort() {
  ready_.store(-1);
  const std::lock_guard<std::mutex> lock(mutex_);
  moved_.notify_all();
}

void WaitForFirstRow(const RowFlow& rows, const Bitmap& page) {
  rows.WaitFor(1);
  if (rows.Rows() != page.Height()) {
    throw std::logic_error("the flow followed is not that of the page encoded");
  }
}

}  // namespace velmora
