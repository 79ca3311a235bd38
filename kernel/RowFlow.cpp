#include "kernel/RowFlow.h"

#include <algorithm>

#include "kernel/Bitmap.h"

namespace velmora {

// A publisher stores the count, then looks at the lowest count wanted; a waiter lowers the
// count wanted under the lock, then looks at the count. Both in one total order (seq_cst),
// so either the publisher sees what the sleeper wants and wakes it under the lock (the
// sleeper holds the lock until it sleeps), or the sleeper sees the new count. Whoever wakes
// the sleepers clears the count wanted under the lock; every sleeper woken, satisfied or
// not, states its wish again before it sleeps again.
void RowFlow::Publish(int32_t rows) {
  rows = std::min(rows, rows_);
  int32_t now = ready_.load(std::memory_order_relaxed);
  // Only ever forward, and never out of the aborted state (-1).
  while (now >= 0 && now < rows && !ready_.compare_exchange_weak(now, rows)) {
  }
  if (now >= 0 && now < rows && lowestWanted_.load() <= rows) {
    const std::lock_guard<std::mutex> lock(mutex_);
    lowestWanted_.store(kNobodyWaits);
    moved_.notify_all();
  }
}

void RowFlow::WaitFor(int32_t rows) const {
  rows = std::min(rows, rows_);
  int32_t now = ready_.load(std::memory_order_acquire);
  if (now >= 0 && now < rows) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto arrived = [&] {
      now = ready_.load();
      return now < 0 || now >= rows;
    };
    while (!arrived()) {
      // Only changed under the lock. An exchange rather than a store: a read-modify-write
      // keeps the wish ahead of the second look on every processor and emulator (the
      // aarch64 build under qemu lost wake-ups with a plain store).
      lowestWanted_.exchange(std::min(lowestWanted_.load(std::memory_order_relaxed), rows));
      if (arrived()) break;
      moved_.wait(lock);
    }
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
