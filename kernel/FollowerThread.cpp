#include "kernel/FollowerThread.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace velmora {

bool BecomeFollower() {
#if defined(__linux__) && defined(SCHED_BATCH)
  // Linux's batch class: the same weight as a normal thread, but a wake-up never preempts the
  // running thread. Any thread may choose it for itself.
  sched_param param{};
  param.sched_priority = 0;
  return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
#else
  return false;
#endif
}

}  // namespace velmora
