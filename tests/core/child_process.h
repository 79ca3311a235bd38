// Running a program of the project as a child process, with resource limits, and
// collecting what it printed, how it ended and how much memory it used at most.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora::testing {

struct ChildLimits {
  // Largest file the child may write, in bytes (RLIMIT_FSIZE); a write beyond it fails
  // with EFBIG instead of raising SIGXFSZ.
  rlim_t fileSize = RLIM_INFINITY;
  // Largest address space, in bytes (RLIMIT_AS): allocations beyond it fail.
  rlim_t addressSpace = RLIM_INFINITY;
  // Most processes and threads the child's user may have (RLIMIT_NPROC), and the user and
  // group it runs as (-1: unchanged). The limit binds only a user without administrator
  // rights, so a test run as root gives the child another user as well.
  rlim_t processes = RLIM_INFINITY;
  int userId = -1;
  // A child still running after this long is killed, so that a hang fails the test
  // instead of stalling the run.
  int timeoutSeconds = 300;
};

struct ChildRun {
  int exitCode = -1;   // -1 when the child did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  std::string output;  // standard output and standard error together
  long peakRssKb = 0;  // the child's largest resident set, in KiB
};

// Runs program with args and waits for it. Never throws on the child's failure; throws
// std::runtime_error when the child cannot be started.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& args,
                  const ChildLimits& limits = {});

// A child started in the background, its standard output and error going to files (or to
// a pipe: outFd), so that a test can act while it runs. Killed on destruction if it still
// runs.
class BackgroundChild {
 public:
  BackgroundChild(const std::string& program, const std::vector<std::string>& args,
                  const std::string& outFile, const std::string& errFile);
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  void Signal(int signal);
  // Waits for the child to end (killing it after timeoutSeconds); output stays empty.
  ChildRun Wait(int timeoutSeconds = 300);

 private:
  int pid_ = -1;
};

// The velmora-cli built beside the tests.
ChildRun RunCli(const std::vector<std::string>& args, const ChildLimits& limits = {});

// Number of times needle occurs in text.
size_t CountOf(const std::string& text, const std::string& needle);

}  // namespace velmora::testing
