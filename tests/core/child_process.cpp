/*
 * Starts a program with fork and exec and turns its wait status into a ChildRun, either in one
 * blocking call or through an object that lives beside the running child. RunChild sends both
 * output streams into one pipe, drains it until end of file or the deadline, and only then reaps
 * the child. BackgroundChild sends the streams to files and polls for the end in Wait, while
 * Signal and the destructor act on the same pid until Wait has reaped it. In both forms a failed
 * exec is no exception but exit code 127.
 */
#include "tests/core/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace velmora::testing {

ChildRun RunChild(const std::string& program, const std::vector<std::string>& args,
                  const ChildLimits& limits) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of words, so words must not change from here until exec.
  // execv finds the end of the list by the null pointer.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // Limits are set after the fork, so they bind the child alone and the test process keeps its
    // own.
    if (limits.fileSize != RLIM_INFINITY) {
      const rlimit fsize{limits.fileSize, limits.fileSize};
      ::setrlimit(RLIMIT_FSIZE, &fsize);
      ::signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec: writes fail with EFBIG
    }
    if (limits.addressSpace != RLIM_INFINITY) {
      const rlimit as{limits.addressSpace, limits.addressSpace};
      ::setrlimit(RLIMIT_AS, &as);
    }
    if (limits.processes != RLIM_INFINITY) {
      const rlimit nproc{limits.processes, limits.processes};
      ::setrlimit(RLIMIT_NPROC, &nproc);
    }
    if (limits.userId >= 0) {
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups. Exit code 126 tells this failure from a failed exec.
      if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(limits.userId)) != 0 ||
          ::setuid(static_cast<uid_t>(limits.userId)) != 0) {
        ::_exit(126);
      }
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ChildRun run;
  char buffer[4096];
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeoutSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{pipeFds[0], POLLIN, 0};
    // Clamped at 0 because poll takes a negative timeout as waiting forever.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (polled == 0) {
      ::kill(pid, SIGKILL);
      run.output += "\n[killed after " + std::to_string(limits.timeoutSeconds) + " s]\n";
      break;
    }
    if (polled < 0) {
      // The time left is worked out again from the fixed deadline, so interruptions don't lengthen
      // the wait.
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // A child killed by SIGKILL keeps exitCode -1 and gets signal 9; one that returns 3 gets
  // exitCode 3 and signal 0.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.peakRssKb = usage.ru_maxrss;
  return run;
}

BackgroundChild::BackgroundChild(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& outFile, const std::string& errFile) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // The child opens the files itself, so they may not exist yet when the constructor returns.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = pid;
}

BackgroundChild::~BackgroundChild() {
  // Waiting after the kill reaps the child, so no zombie stays behind.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void BackgroundChild::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

ChildRun BackgroundChild::Wait(int timeoutSeconds) {
  ChildRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    // Gives 0 while the child still runs; the loop then sleeps 10 ms and asks again.
    const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) return run;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::wait4(pid_, &status, 0, &usage);
      run.output = "[killed after " + std::to_string(timeoutSeconds) + " s]";
      break;
    }
    ::usleep(10000);
  }
  // Once reaped, the pid may be given to another process, so Signal and the destructor must not
  // use it again.
  pid_ = -1;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.peakRssKb = usage.ru_maxrss;
  return run;
}

ChildRun RunCli(const std::vector<std::string>& args, const ChildLimits& limits) {
  return RunChild(VELMORA_CLI_PATH, args, limits);
}

size_t CountOf(const std::string& text, const std::string& needle) {
  size_t count = 0;
  // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace velmora::testing
