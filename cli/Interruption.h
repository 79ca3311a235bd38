// SIGINT and SIGTERM for a batch: the first one asks the batch to stop (no new page, the
// running ones stop at their next stage); a second one ends the process at once, after
// removing the temporary files of the writes in progress. SIGPIPE is ignored, so that a
// reader that goes away only costs the log lines, never the cleaning.
#pragma once

namespace velmora::cli {

// Installs the handlers. Call once, before any worker starts.
void InstallInterruptionHandlers();

// The signal that asked the batch to stop, or 0.
int StopSignal();

// The exit status for a stop by signal: 128 + its number (130 for SIGINT, 143 for SIGTERM).
inline int ExitStatusFor(int signal) { return 128 + signal; }

// Thrown by a job that stops at a stage boundary because the batch was asked to stop.
struct Stopped {};

}  // namespace velmora::cli
