// Inputs cleaned as a run of pages inside a batch (an archive; with a pack every
// multi-page file, folder and the page files given one by one): the input is opened once,
// its pages are cleaned by the batch's workers like page files, each within the memory
// budget, and the run ends (its pack completed) when its last page is done.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cli/BatchPlan.h"
#include "cli/MemoryBudget.h"
#include "cli/PageJob.h"
#include "cli/WorkerPool.h"
#include "jobs/Controls.h"

namespace velmora::cli {

class PageRuns {
 public:
  // logLine gets the lines the pages log (from the workers, one at a time); finished gets
  // each run's outcome once, from the thread that ends it.
  PageRuns(const Parameters& params, std::function<void(const std::string&)> logLine,
           std::function<void(const PlannedPage&, const PageOutcome&)> finished);
  ~PageRuns();  // waits for the open run
  PageRuns(const PageRuns&) = delete;
  PageRuns& operator=(const PageRuns&) = delete;

  // Opens item (after the run before it has ended, so that one input at a time is held in
  // memory) and hands its pages to pool, each once budget has room for it. Returns false
  // when the batch was asked to stop before every page was handed out; the run then ends
  // as stopped once its started pages are done, and writes no pack.
  bool Start(const PlannedPage& item, MemoryBudget& budget, WorkerPool& pool);

  // Waits until the open run, if any, has ended.
  void Wait();

 private:
  struct Run;
  void PageDone(const std::shared_ptr<Run>& run);
  void End(Run& run);

  const Parameters& params_;
  std::function<void(const std::string&)> logLine_;
  std::function<void(const PlannedPage&, const PageOutcome&)> finished_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool open_ = false;
};

}  // namespace velmora::cli
