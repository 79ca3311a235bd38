#include "formats/PageStream.h"

#include <system_error>
#include <utility>

#include "kernel/PageMemory.h"

namespace velmora {

PageStream::PageStream(DecodedPage page, Decoder decode)
    : page_(std::move(page)), rows_(page_.bitmap.Height()), decode_(std::move(decode)) {
  if (!page_.bitmap.Empty()) {
    memory_ = page_.bitmap.ScanLine(0);
    memoryBytes_ = page_.bitmap.Stride() * static_cast<size_t>(page_.bitmap.Height());
  }
}

PageStream::~PageStream() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void PageStream::Start() {
  started_ = true;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the page is decoded here, and every row is there (or the
    // decoding failed) before it is handed out.
    Run();
    return;
  }
  // The decoder starts at the top of the page, the mapping too.
  MapAhead();
}

void PageStream::Decode() noexcept {
  started_ = true;
  Run();
}

void PageStream::MapAhead() const {
  if (memory_ != nullptr) ::velmora::MapAhead(memory_, memoryBytes_);
}

void PageStream::Run() {
  try {
    decode_(rows_, stop_);
  } catch (...) {
    error_ = std::current_exception();
    rows_.Abort();
    return;
  }
  if (stop_.load(std::memory_order_relaxed)) {
    rows_.Abort();
  } else {
    rows_.Finish();
    succeeded_.store(true, std::memory_order_release);
  }
}

void PageStream::Finish() {
  if (!started_) Decode();
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(error_);
}

}  // namespace velmora
