#include "formats/PageStream.h"

#include <utility>

namespace velmora {

PageStream::PageStream(DecodedPage page, Decoder decode)
    : page_(std::move(page)),
      rows_(page_.bitmap.Height()),
      decode_(std::move(decode)),
      thread_([this] { Run(); }) {}

PageStream::~PageStream() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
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
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(error_);
}

}  // namespace velmora
