/*
 * Runs tasks on threads that are started only as needed. Run waits for a free worker before it
 * queues a task, so callers are slowed to the workers' pace. busy_ counts a task from queueing
 * until it is done, and mutex_ guards it together with the queue and the threads.
 */
#include "cli/WorkerPool.h"

#include <system_error>

namespace velmora::cli {

WorkerPool::WorkerPool(unsigned maxWorkers,
                       std::function<void(unsigned, const std::string&)> onFewer)
    : maxWorkers_(maxWorkers == 0 ? 1 : maxWorkers), onFewer_(std::move(onFewer)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  workReady_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Run(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (busy_ >= threads_.size() && threads_.size() < maxWorkers_) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error& e) {
      // If the third of four threads cannot start, the limit drops to 2 and no more are tried.
      // onFewer_ is called with mutex_ locked, so it must not call the pool.
      maxWorkers_ = static_cast<unsigned>(threads_.size());
      if (onFewer_) onFewer_(maxWorkers_, e.code().message());
    }
  }
  // With no thread at all, the caller does the work itself, unlocked.
  if (threads_.empty()) {
    lock.unlock();
    task();
    return;
  }
  workerFree_.wait(lock, [&] { return busy_ < threads_.size(); });
  ++busy_;
  queue_.push_back(std::move(task));
  workReady_.notify_one();
}

void WorkerPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  workerFree_.wait(lock, [&] { return busy_ == 0; });
}

unsigned WorkerPool::Workers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workReady_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      // Closing alone does not end a worker: queued tasks are run first.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    workerFree_.notify_all();
  }
}

}  // namespace velmora::cli
