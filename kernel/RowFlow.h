// How far down a page one stage of a chain has got, for stages that follow each other down
// the same page on different threads (a decoder, the cleaning stages, an encoder).
//
// A stage publishes a row count n once rows 0 ... n - 1 are final: it will neither write
// them again nor read their pixels again, so the next stage may read and change them. The
// next stage waits for the rows it is about to take. Since every stage sees exactly the
// rows it would see if the stages ran one after another, the page comes out the same.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace velmora {

class Bitmap;

// Thrown by RowFlow::WaitFor when the chain was cancelled (a stage before failed, or the
// run was stopped): the stage stops and leaves the page as it is.
class FlowAborted : public std::runtime_error {
 public:
  FlowAborted() : std::runtime_error("the stage before this one stopped") {}
};

class RowFlow {
 public:
  explicit RowFlow(int32_t rows) : rows_(rows < 0 ? 0 : rows) {}
  RowFlow(const RowFlow&) = delete;
  RowFlow& operator=(const RowFlow&) = delete;

  int32_t Rows() const { return rows_; }
  // The rows known to be final: 0 ... Ready() - 1; -1 once aborted.
  int32_t Ready() const { return ready_.load(std::memory_order_acquire); }

  // Rows 0 ... rows - 1 are final. Counts above the page's height are the height; a count
  // below one already published changes nothing. Wakes the stages waiting for them.
  void Publish(int32_t rows);
  // Every row is final.
  void Finish() { Publish(rows_); }
  // Blocks until rows 0 ... rows - 1 are final (at most the page's height is waited for).
  // Throws FlowAborted once the chain is cancelled, even while waiting.
  void WaitFor(int32_t rows) const;
  // Cancels the chain: every wait, now or later, throws FlowAborted.
  void Abort();

 private:
  static constexpr int32_t kNobodyWaits = INT32_MAX;

  const int32_t rows_;
  std::atomic<int32_t> ready_{0};
  // A stage that must wait sleeps on the condition at once: spinning or yielding first
  // would hand the core to other programs on a busy machine and hold up the whole chain.
  // The smallest count a sleeper waits for: a publish below it wakes nobody, since a stage
  // woken for rows it cannot take yet only costs the publisher's core two switches.
  mutable std::atomic<int32_t> lowestWanted_{kNobodyWaits};
  mutable std::mutex mutex_;
  mutable std::condition_variable moved_;
};

// For a stage that follows rows over page, where the stage before gives page its final
// size (and memory) before it publishes its first row: waits for that row, and only then
// looks at page, which must have as many rows as rows counts (std::logic_error otherwise).
// Throws FlowAborted when rows is aborted.
void WaitForFirstRow(const RowFlow& rows, const Bitmap& page);

}  // namespace velmora
