// Worker threads for a batch, started only as pages need them (up to a maximum). A thread
// that the system refuses to create means fewer workers, not a failed batch; with no
// worker at all, the caller's thread does the work itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::cli {

class WorkerPool {
 public:
  // onFewer is told once, with the number of workers running and the reason, when a
  // worker cannot be started.
  WorkerPool(unsigned maxWorkers, std::function<void(unsigned, const std::string&)> onFewer);
  ~WorkerPool();  // waits for the work handed in
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs task on an idle worker, starting one when all are busy; waits while every worker
  // is busy and no more can be started.
  void Run(std::function<void()> task);

  // Waits until every task handed in has finished.
  void Wait();

  unsigned Workers();

 private:
  void Work();

  unsigned maxWorkers_;
  std::function<void(unsigned, const std::string&)> onFewer_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable workerFree_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned busy_ = 0;  // tasks queued or running
  bool closing_ = false;
};

}  // namespace velmora::cli
