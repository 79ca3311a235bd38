// A page handed out before its pixels are decoded: its size, the part of the picture it
// keeps and what the file says about it are known, and its rows arrive in order from its
// decoder, run on a thread of its own or by the taker, so that the stages after it can start
// on the first rows while the last ones are still being decoded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

#include "formats/PageSource.h"
#include "kernel/RowFlow.h"

namespace velmora {

class PageStream {
 public:
  // What the decoder runs: it writes the page's rows, in order, into the memory the page had
  // when it was handed out, publishes them on rows as they are written, and may return early
  // once stop is set. It throws what the decoder throws.
  using Decoder = std::function<void(RowFlow& rows, const std::atomic<bool>& stop)>;

  // The page and its decoder, which has not started yet. page.bitmap has the size of the
  // decoded page.
  PageStream(DecodedPage page, Decoder decode);
  // A stream started and not finished is stopped: the decoder is told to stop and waited for.
  ~PageStream();
  PageStream(const PageStream&) = delete;
  PageStream& operator=(const PageStream&) = delete;

  // Starts the decoder on a thread of its own, and maps the page's memory ahead of it here
  // meanwhile; or runs it to its end here when the system has no thread to give. At most
  // once, and not after Decode.
  void Start();
  // Runs the decoder to its end on the calling thread; it never throws: Finish throws the
  // decoder's error. Another thread may call MapAhead meanwhile. At most once, and not after
  // Start.
  void Decode() noexcept;
  // Maps the page's memory, a step at a time, far faster than rows arrive, so that the
  // decoder, which holds up every stage after it, does not stop for fresh memory. For a
  // thread beside the decoder, while it starts.
  void MapAhead() const;

  // The page. Its rows 0 ... n - 1 hold their pixels once Rows() has published n. The stage
  // that takes the rows may take the Bitmap over too (move it, shrink it): the decoder
  // writes through the memory it was given and never reads the Bitmap object.
  DecodedPage& Page() { return page_; }
  // Published as rows are decoded; every row once the decoding is done; aborted when the
  // decoder fails (or is stopped).
  const RowFlow& Rows() const { return rows_; }

  // Waits until the decoder is done, running it here when it was never started, and throws
  // its error when it failed: the same error that decoding the page whole would throw. Until
  // it returns, the page is not known to be sound even when every row arrived (a file may
  // end before its end marker).
  void Finish();
  // True once the decoder is done and succeeded: Finish will return without waiting.
  bool Succeeded() const { return succeeded_.load(std::memory_order_acquire); }

 private:
  void Run();

  DecodedPage page_;
  // The page's memory as handed out, for MapAhead: the Bitmap may have been taken by then.
  uint8_t* memory_ = nullptr;
  size_t memoryBytes_ = 0;
  RowFlow rows_;
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> succeeded_{false};
  std::exception_ptr error_;
  Decoder decode_;
  std::thread thread_;  // started once everything it uses is in place
};

}  // namespace velmora
