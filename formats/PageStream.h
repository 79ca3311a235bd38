// A page handed out before its pixels are decoded: its size, the part of the picture it
// keeps and what the file says about it are known, and its rows arrive in order from a
// decoder running on a thread of its own, so that the stages after it can start on the
// first rows while the last ones are still being decoded.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "formats/PageSource.h"
#include "kernel/RowFlow.h"

namespace velmora {

class PageStream {
 public:
  // What the decoder's thread runs: it writes the page's rows, in order, into the memory the
  // page had when it was handed out, publishes them on rows as they are written, and may
  // return early once stop is set. It throws what the decoder throws.
  using Decoder = std::function<void(RowFlow& rows, const std::atomic<bool>& stop)>;

  // Starts decode on a thread of its own, or runs it to its end here when the system has no
  // thread to give. page.bitmap has the size of the decoded page.
  PageStream(DecodedPage page, Decoder decode);
  // A stream not finished is stopped: the decoder is told to stop and waited for.
  ~PageStream();
  PageStream(const PageStream&) = delete;
  PageStream& operator=(const PageStream&) = delete;

  // The page. Its rows 0 ... n - 1 hold their pixels once Rows() has published n. The stage
  // that takes the rows may take the Bitmap over too (move it, shrink it): the decoder
  // writes through the memory it was given and never reads the Bitmap object.
  DecodedPage& Page() { return page_; }
  // Published as rows are decoded; every row once the decoding is done; aborted when the
  // decoder fails (or is stopped).
  const RowFlow& Rows() const { return rows_; }

  // Waits until the decoder is done and throws its error when it failed: the same error
  // that decoding the page whole would throw. Until it returns, the page is not known to
  // be sound even when every row arrived (a file may end before its end marker).
  void Finish();
  // True once the decoder is done and succeeded: Finish will return without waiting.
  bool Succeeded() const { return succeeded_.load(std::memory_order_acquire); }

 private:
  void Run();

  DecodedPage page_;
  RowFlow rows_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> succeeded_{false};
  std::exception_ptr error_;
  Decoder decode_;
  std::thread thread_;  // started once everything it uses is in place
};

}  // namespace velmora
