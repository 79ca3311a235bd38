/*
 * Walks the planned pages in order on the calling thread and hands the work to a pool. Pages that
 * failed in planning or are up to date are reported at once, runs go to PageRuns, and other pages
 * first reserve memory from the budget. All outcomes meet in one Reporter, whose mutex keeps
 * counts, report records and terminal output in step. The pool has to be waited for before the
 * final counts are read, because its jobs refer to the locals of RunBatch.
 */
#include "cli/BatchRunner.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "cli/Interruption.h"
#include "cli/MemoryBudget.h"
#include "cli/PageJob.h"
#include "cli/PageRunJob.h"
#include "cli/WorkerPool.h"
#include "jobs/FileJob.h"
#include "kernel/PageMemory.h"
#include "kernel/Strips.h"
#include "util/DString.h"

namespace velmora::cli {

namespace {

// Turns outcomes into log lines, report records and the progress bar.
class Reporter {
 public:
  // Keeps references to the settings and both outputs, so they must outlive it. report may be
  // null, and then no records are added.
  Reporter(size_t total, const RunSettings& settings, LineOutput& out, LineOutput& err,
           JsonReport* report)
      : total_(total), settings_(settings), out_(out), err_(err), report_(report) {}

  void Skipped(const PlannedPage& page) {
    PageRecord r = Record(page, "skipped");
    r.outputs = page.outputs;
    Emit(page.input + ": skipped, its outputs are up to date\n", "", r, &counts_.skipped);
  }

  void Finished(const PlannedPage& page, const PageOutcome& outcome) {
    PageRecord r = Record(page, "done");
    r.outputs = outcome.written;
    r.milliseconds = outcome.milliseconds;
    r.bytesOut = outcome.bytesOut;
    switch (outcome.status) {
      case PageOutcome::Status::Done: {
        r.skewDegrees = outcome.skewDegrees;
        // The job's own lines (a page cut in two, a skew found), then the time.
        std::string line = page.input;
        // Gives lines such as "a.jpg: first note: second note: Finished (1,234ms)".
        for (const std::string& note : outcome.notes) line += ": " + note;
        line += ": " + TimingLine(static_cast<uint32_t>(outcome.milliseconds)) + "\n";
        Emit(line, "", r, &counts_.done);
      } break;
      case PageOutcome::Status::Failed:
        r.status = "failed";
        r.error = outcome.error;
        Emit("", "error: " + outcome.error + "\n", r, &counts_.failed);
        break;
      case PageOutcome::Status::Stopped:
        r.status = "stopped";
        // Prints no line, but the page still enters the report and moves the bar on.
        Emit("", "", r, &counts_.stopped);
        break;
    }
  }

  void Finish() {
    // The bar is drawn without a line end, so later output would otherwise continue on its line.
    // If nothing finished, no bar was drawn.
    if (settings_.progressBar && finished_ > 0) err_.Write("\n");
  }

  BatchCounts Counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }

 private:
  static PageRecord Record(const PlannedPage& page, const char* status) {
    PageRecord r;
    r.input = page.input;
    r.status = status;
    r.bytesIn = page.inputBytes;
    return r;
  }

  // Called from several workers. One lock spans the count, the record and the output, so lines
  // can't mix and the bar matches the counts. count points into counts_ and is only raised here,
  // under that lock.
  void Emit(const std::string& outLine, const std::string& errLine, const PageRecord& record,
            size_t* count) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++*count;
    ++finished_;
    // Add comes before the reportFailed_ test, so later records are still tried after a failure
    // while the message appears once.
    if (report_ != nullptr && !report_->Add(record) && !reportFailed_) {
      reportFailed_ = true;
      err_.Write("velmora-cli: cannot write the report " + report_->File() + "\n");
    }
    // Goes back to the start of the line and erases the bar, so that page lines take its place; it
    // is drawn again below them.
    if (settings_.progressBar) err_.Write("\r\033[K");
    if (!outLine.empty()) out_.Write(outLine);
    if (!errLine.empty()) err_.Write(errLine);
    if (settings_.progressBar) DrawBar();
  }

  void DrawBar() {
    constexpr size_t kWidth = 30;
    // Multiplies before dividing: 7 of 20 pages give 7 * 30 / 20 = 10 marks, where 7 / 20 would be
    // 0. finished_ must not exceed total_, or kWidth - filled would wrap around.
    const size_t filled = total_ == 0 ? kWidth : finished_ * kWidth / total_;
    std::string bar = "[";
    bar.append(filled, '#').append(kWidth - filled, ' ');
    err_.Write(bar + "] " + std::to_string(finished_) + "/" + std::to_string(total_));
  }

  std::mutex mutex_;
  size_t total_;
  size_t finished_ = 0;
  const RunSettings& settings_;
  LineOutput& out_;
  LineOutput& err_;
  JsonReport* report_;
  bool reportFailed_ = false;
  BatchCounts counts_;
};

}  // namespace

BatchCounts RunBatch(const std::vector<PlannedPage>& pages, const Parameters& params,
                     const RunSettings& settings, LineOutput& out, LineOutput& err,
                     JsonReport* report) {
  Reporter reporter(pages.size(), settings, out, err, report);
  MemoryBudget budget(settings.memoryBudget);
  // A few buffers a page in progress: the file, the page, the scaled and working pages.
  SetPageMemoryCacheCount(static_cast<size_t>(std::max(settings.jobs, 1u)) * 6);
  // The cores the jobs leave free go to splitting each page's row operations.
  // An input cleaned as a run of pages keeps every worker busy on its own.
  const bool anyRun = std::any_of(pages.begin(), pages.end(),
                                  [](const PlannedPage& p) { return p.run.has_value(); });
  // With 8 jobs, 3 single pages and 16 starting threads this gives 3 workers and 16 / 3 = 5
  // threads each; if one of the pages is a run, 8 workers and 2 threads. The lower limit of 1
  // keeps the division valid for no pages or no jobs.
  const size_t workers = std::max<size_t>(
      1, std::min<size_t>(settings.jobs, anyRun ? size_t{settings.jobs} : pages.size()));
  strips::SetThreads(std::max(1, strips::StartingThreads() / static_cast<int>(workers)));
  const auto stopAsked = [] { return StopSignal() != 0; };
  size_t started = 0;
  {
    // Declared before the pool and so destroyed after it, which keeps it alive while the pool
    // still exists.
    PageRuns runs(
        params, [&](const std::string& line) { err.Write(line + "\n"); },
        [&](const PlannedPage& page, const PageOutcome& outcome) {
          reporter.Finished(page, outcome);
        });
    WorkerPool pool(settings.jobs, [&](unsigned running, const std::string& reason) {
      err.Write("velmora-cli: warning: cannot start more than " + std::to_string(running) +
                " workers (" + reason + "); going on with " +
                (running == 0 ? std::string("one") : std::to_string(running)) + "\n");
    });
    for (const PlannedPage& page : pages) {
      if (stopAsked()) break;
      ++started;
      if (!page.problem.empty()) {
        // Runs on this thread without a reservation, since the page fails with its planned problem
        // and is not read.
        reporter.Finished(page, CleanPage(page, params, DefaultFileWriter()));
        continue;
      }
      if (page.upToDate) {
        reporter.Skipped(page);
        continue;
      }
      if (page.run) {
        if (!runs.Start(page, budget, pool)) break;
        continue;
      }
      // Reserved here and not in the worker, so a large page waiting for room is not overtaken by
      // smaller ones behind it.
      const std::optional<uint64_t> reserved =
          budget.Reserve(PageMemoryNeed(page.input, params), stopAsked);
      if (!reserved) {
        // Without a reservation the page was never begun, so it counts as not started.
        --started;
        break;
      }
      // The amount is copied because reserved ends with this turn of the loop, while the job may
      // run later. page refers to an element of pages, which outlasts the pool.
      const auto clean = [&, reservedBytes = *reserved] {
        const PageOutcome outcome = CleanPage(page, params, DefaultFileWriter());
        // Given back before reporting, so a page waiting for memory need not wait for the output
        // lock too.
        budget.Release(reservedBytes);
        reporter.Finished(page, outcome);
      };
      // A single page needs no worker: this thread, already running, starts on it at once.
      if (pages.size() == 1) {
        clean();
      } else {
        pool.Run(clean);
      }
    }
    pool.Wait();
  }
  reporter.Finish();
  SetPageMemoryCacheCount(SIZE_MAX);
  BatchCounts counts = reporter.Counts();
  // If 10 pages were planned and 4 were taken up before the stop, 6 are left.
  counts.notStarted = pages.size() - started;
  return counts;
}

}  // namespace velmora::cli
