/*
 * Gives jobs a steady millisecond tick, which wraps to 0 every 2^32 ms.
 */
#include "jobs/JobHost.h"

#include <chrono>

namespace velmora {

uint32_t MonotonicTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace velmora
