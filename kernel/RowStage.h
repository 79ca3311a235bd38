// One stage of a chain that works down a page in place while the stage before it is still
// working further down (see RowFlow): the window filters and the fused point operations
// take one to wait for their rows and to tell the next stage which rows are final.
#pragma once

#include <cstdint>

#include "kernel/Bitmap.h"
#include "kernel/RowFlow.h"
#include "kernel/RowOps.h"

namespace velmora {

class RowStage {
 public:
  // Rows publish in batches of this many (and the last rows of the page at once).
  static constexpr int32_t kBatch = 32;

  // A stage over page (which must keep its size while the chain runs): waits on in when
  // not null, publishes on out when not null, and runs tail, when not null, on its rows
  // just before it publishes them. All three must outlive the stage.
  RowStage(Bitmap& page, const RowFlow* in, RowFlow* out, const RowOps* tail = nullptr)
      : page_(page), in_(in), out_(out), tail_(tail), height_(page.Height()) {}

  // Blocks until the stage before has finished rows 0 ... rows - 1 (FlowAborted when the
  // chain was cancelled).
  void Need(int32_t rows) {
    if (in_ != nullptr && rows > known_) {
      in_->WaitFor(rows);
      known_ = in_->Ready();
    }
  }

  // This stage will neither write rows 0 ... rows - 1 nor read their pixels again. They
  // are passed on (after the tail) once a batch is complete, and never before the stage
  // before has finished them too.
  void Done(int32_t rows) {
    if (in_ != nullptr) rows = rows < known_ ? rows : known_;
    if (rows > height_) rows = height_;
    if (rows - passed_ < kBatch && (rows < height_ || rows <= passed_)) return;
    if (tail_ != nullptr) tail_->Run(page_, passed_, rows);
    passed_ = rows;
    if (out_ != nullptr) out_->Publish(rows);
  }

  // Passes on every row, batch by batch as the stage before finishes them: what a stage
  // does once its own work is over, or all it does when it has nothing to do on this page
  // but its tail (a stage of point operations alone).
  void Finish() {
    for (int32_t rows = passed_ + kBatch;; rows += kBatch) {
      if (rows > height_) rows = height_;
      Need(rows);
      Done(rows);
      if (rows >= height_) break;
    }
  }

  int32_t Height() const { return height_; }

  // Rows the stage before is known to have finished, without waiting (all of them when there
  // is no stage before): rows a stage may read ahead of its Need.
  int32_t Known() const { return in_ != nullptr ? known_ : height_; }

 private:
  Bitmap& page_;
  const RowFlow* in_;
  RowFlow* out_;
  const RowOps* tail_;
  const int32_t height_;
  int32_t known_ = 0;   // rows the stage before is known to have finished
  int32_t passed_ = 0;  // rows passed on
};

}  // namespace velmora
