/*
 * Sets two process-wide glibc malloc thresholds, which also stops their automatic adjustment.
 */
#include "util/AllocatorPolicy.h"

#include <malloc.h>

namespace velmora {

void KeepMidSizeBuffersForReuse() {
  constexpr int kMiB = 1 << 20;
  ::mallopt(M_MMAP_THRESHOLD, 4 * kMiB);
  ::mallopt(M_TRIM_THRESHOLD, 16 * kMiB);
}

}  // namespace velmora
