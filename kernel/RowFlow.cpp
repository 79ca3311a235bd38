#include "kernel/RowFlow.h"

#include <algorithm>

namespace velmora {

void RowFlow::Publish(int32_t rows) {
  rows = std::min(rows, rows_);
  int32_t now = ready_.load(std::memory_order_relaxed);
  // Only ever forward, and never out of the aborted state (-1).
  while (now >= 0 && now < rows &&
         !ready_.compare_exchange_weak(now, rows, std::memory_order_release,
                                       std::memory_order_relaxed)) {
  }
  if (now >= 0 && now < rows) ready_.notify_all();
}

void RowFlow::WaitFor(int32_t rows) const {
  rows = std::min(rows, rows_);
  int32_t now = ready_.load(std::memory_order_acquire);
  while (now >= 0 && now < rows) {
    ready_.wait(now, std::memory_order_acquire);
    now = ready_.load(std::memory_order_acquire);
  }
  if (now < 0) throw FlowAborted();
}

void RowFlow::Abort() {
  ready_.store(-1, std::memory_order_release);
  ready_.notify_all();
}

}  // namespace velmora
