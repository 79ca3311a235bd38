/*
 * Records the first SIGINT or SIGTERM in a flag that StopSignal returns, and ends the process on
 * the next one.
 */
#include "cli/Interruption.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "formats/SafeWrite.h"

namespace velmora::cli {

namespace {

// A handler may interrupt a thread anywhere, so the flag must work without a lock.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void WriteMessage(const char* text) {
  // Nothing more can be done about a failed write in a signal handler.
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void OnSignal(int signal) {
  int expected = 0;
  // Only the change from 0 succeeds, so the first signal's number is kept and a later one, of
  // either kind, goes on to the exit below.
  if (stopSignal.compare_exchange_strong(expected, signal)) {
    WriteMessage(
        "\nvelmora-cli: stopping: no new page is started, pages in progress stop at their next "
        "stage (press Ctrl+C again to quit at once)\n");
    return;
  }
  RemoveTemporariesInFlight();
  WriteMessage("\nvelmora-cli: quit at once\n");
  ::_exit(ExitStatusFor(signal));
}

}  // namespace

void InstallInterruptionHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignal() { return stopSignal.load(); }

}  // namespace velmora::cli
