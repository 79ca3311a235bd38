#include "kernel/FollowerThread.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace velmora {

bool BecomeFollower() {
#if defined(__linux__) && defined(SCHED_BATCH)
  // Linux's batch class: the same weight as a normal thread, but a wake-up never preempts the
  // running thread. Only a normal thread changes: one the user put in the idle class (a
  // batch run in the background) or a real-time one keeps the class it was given.
  // The kernel's own record: the thread library's copy may predate a class set from outside.
  if (sched_getscheduler(0) != SCHED_OTHER) return false;
  sched_param param{};
  param.sched_priority = 0;
  return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
#else
  return false;
#endif
}

}  // namespace velmora
