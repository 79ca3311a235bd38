/*
 * Cuts a range of items into nearly equal consecutive parts and runs them on short-lived helper
 * threads beside the calling thread. The thread limit is one atomic shared by the whole process
 * and read once per Run, so a change affects later calls only. An exception in a part is held
 * until every helper is joined.
 */
#include "kernel/Strips.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace velmora::strips {

namespace {

constexpr int kMaxThreads = 64;

}  // namespace

int StartingThreads() {
  if (const char* env = std::getenv("VELMORA_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0') return static_cast<int>(std::clamp<long>(n, 1, kMaxThreads));
  }
  // This may be 0 when the count is unknown; the clamp then gives one thread.
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(n), 1, kMaxThreads);
}

namespace {

std::atomic<int> threads{StartingThreads()};

}  // namespace

void SetThreads(int n) { threads.store(std::clamp(n, 1, kMaxThreads)); }

int Threads() { return threads.load(); }

void Run(size_t count, size_t minPart, const std::function<void(size_t, size_t)>& work) {
  const size_t most = minPart == 0 ? count : count / minPart;
  // With 200000 items, minPart 65536 and 8 threads, most is 3 and the parts hold 66666, 66667 and
  // 66667 items.
  const size_t parts = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(Threads()), most));
  if (parts == 1) {
    if (count > 0) work(0, count);
    return;
  }
  const auto bound = [&](size_t k) { return count * k / parts; };
  std::vector<std::thread> helpers;
  std::vector<std::exception_ptr> errors(parts);
  helpers.reserve(parts - 1);
  for (size_t k = 1; k < parts; ++k) {
    try {
      helpers.emplace_back([&, k] {
        try {
          work(bound(k), bound(k + 1));
        } catch (...) {
          errors[k] = std::current_exception();
        }
      });
    } catch (...) {
      // No thread to be had: this part runs here after the first.
      try {
        work(bound(k), bound(k + 1));
      } catch (...) {
        errors[k] = std::current_exception();
      }
    }
  }
  try {
    work(0, bound(1));
  } catch (...) {
    errors[0] = std::current_exception();
  }
  // Helpers use locals of this call by reference, so all must end before an exception leaves it.
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace velmora::strips
