/*
 * Cleans one input of a batch as a run of pages spread over the worker pool. Start opens the
 * input, takes a hold on the budget for what the source keeps, then reserves memory for each page
 * before handing it to the pool. The tasks share one Run, whose unfinished count decides which
 * thread ends it: the last to call PageDone goes through End, which completes the output, gives
 * the hold back and reports the outcome. Only then is open_ cleared, which lets Wait and the next
 * Start go on.
 */
#include "cli/PageRunJob.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "cli/Interruption.h"
#include "formats/ArchiveSource.h"
#include "formats/NaturalOrder.h"
#include "formats/PageFiles.h"
#include "formats/PageListSource.h"
#include "jobs/PageRun.h"

namespace velmora::cli {

namespace {

// Writes through the real writer and keeps what was written, for the run's record.
class RecordingWriter : public FileWriter {
 public:
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) override {
    // Recorded only after the write returns, so a write that throws leaves no entry.
    DefaultFileWriter().WriteFile(path, bytes);
    Record(path, bytes.size());
  }

  std::unique_ptr<OutputStream> OpenStream(const std::string& path) override {
    return TellingCommits(DefaultFileWriter().OpenStream(path),
                          [this, path](uint64_t size) { Record(path, size); });
  }

  void Record(const std::string& path, uint64_t bytes) {
    // Several workers may write pages of the same run at once, so written is in the order the
    // writes end, not in page order.
    std::lock_guard<std::mutex> lock(mutex_);
    written.push_back(path);
    bytesOut += bytes;
  }

  std::mutex mutex_;
  std::vector<std::string> written;
  uint64_t bytesOut = 0;
};

std::shared_ptr<PageSource> OpenRunSource(const PlannedPage& item) {
  switch (item.run->kind) {
    case PageRunInput::Archive:
      return OpenArchive(item.input);
    case PageRunInput::MultiPageFile: {
      std::shared_ptr<PageSource> source = OpenPageFile(item.input);
      // OpenPageFile may give null without throwing; turning that into an error here lets Start
      // use the source unchecked.
      if (!source) throw ImageError("cannot read " + item.input + ": not a page file");
      return source;
    }
    case PageRunInput::Folder:
    case PageRunInput::LoosePages:
      return PageListSource(item.run->paths);
  }
  return nullptr;
}

// What the job logs for a page that cleans to an empty picture.
const std::string kEmptyPage = "the cleaned page is empty";

// A run some of whose pages cleaned to empty pictures failed for them, as a loose page
// does; the pages that had pixels were written (or packed). emptyPages counts pages, lines
// their empty parts (a cut spread may give two).
std::string EmptyPagesError(const PlannedPage& item, int pageCount, int emptyPages,
                            std::vector<std::string> lines, bool nothingWritten) {
  // The workers add these lines in the order their pages finish; sorting keeps the message
  // independent of thread timing.
  std::sort(lines.begin(), lines.end(), NaturalLess);
  std::string error = item.input + ": ";
  if (nothingWritten) {
    error += "nothing was written, every page cleaned to an empty picture";
    if (!item.run->packPath.empty()) error += " (no pack written to " + item.run->packPath + ")";
  } else {
    // The number is of pages, not lines: a cut spread with both halves empty in a run of 12 gives
    // "1 of 12 pages", followed by two lines.
    error += std::to_string(emptyPages) + " of " + std::to_string(pageCount) +
             " pages cleaned to an empty picture, the others were written";
  }
  for (const std::string& line : lines) error += "; " + line;
  return error;
}

}  // namespace

struct PageRuns::Run {
  // Not owned, like budget: both must outlive the run, which goes on after Start has returned.
  const PlannedPage* item = nullptr;
  std::chrono::steady_clock::time_point start;
  RecordingWriter writer;
  std::shared_ptr<PageSource> source;
  std::unique_ptr<PageRun> pages;
  uint64_t held = 0;  // taken from the budget for the source
  MemoryBudget* budget = nullptr;
  std::atomic<int> unfinished{0};  // pages handed out and not done, plus one while handing out
  std::atomic<bool> stopped{false};
  std::mutex logMutex;
  SkewsFound skews;  // found on its pages when deskewing
  // Pages that cleaned to an empty picture: the job logged each, and the run fails for
  // them as a loose page does.
  std::vector<std::string> emptyPages;
  std::atomic<int> emptyPageCount{0};  // pages with at least one of those lines
};

PageRuns::PageRuns(const Parameters& params, std::function<void(const std::string&)> logLine,
                   std::function<void(const PlannedPage&, const PageOutcome&)> finished)
    : params_(params), logLine_(std::move(logLine)), finished_(std::move(finished)) {}

// The tasks in the pool use this object, so it must not go before the open run has ended.
PageRuns::~PageRuns() { Wait(); }

void PageRuns::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [&] { return !open_; });
}

// Calls must not overlap: open_ is set only after the source is opened and held, so a second
// caller could get past Wait in between.
bool PageRuns::Start(const PlannedPage& item, MemoryBudget& budget, WorkerPool& pool) {
  Wait();
  const auto stopAsked = [] { return StopSignal() != 0; };
  auto run = std::make_shared<Run>();
  run->item = &item;
  run->start = std::chrono::steady_clock::now();
  run->budget = &budget;
  try {
    run->source = OpenRunSource(item);
    RunTarget target;
    target.pack = params_.pack;
    target.namePath = item.input;
    target.outputFolder = params_.outputFolder;
    target.packPath = item.run->packPath;
    target.mayCutPages = params_.geometry.split != SplitMode::Off;
    run->pages = std::make_unique<PageRun>(run->source, item.input, target, run->writer);
  } catch (const std::exception& e) {
    PageOutcome outcome;
    outcome.status = PageOutcome::Status::Failed;
    outcome.error = e.what();
    finished_(item, outcome);
    return true;
  }
  const std::optional<uint64_t> held = budget.Hold(run->source->HeldBytes(), stopAsked);
  // No page has started and open_ is still false, so the outcome is reported here and End is not
  // needed.
  if (!held) {
    PageOutcome outcome;
    outcome.status = PageOutcome::Status::Stopped;
    finished_(item, outcome);
    return false;
  }
  run->held = *held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
  }
  // The extra one stands for this loop. Counting from 0, a first page that finished before the
  // second was handed out would bring the count back to 0 and end the run early; from 1 it goes 1,
  // 2, 1, 2 and so on, and reaches 0 only after the loop gives up its own one.
  run->unfinished = 1;
  bool handedOut = true;
  for (int i = 0; i < run->pages->PageCount(); ++i) {
    const PageSize size = run->source->SizeOf(i);
    uint64_t fileBytes = size.fileBytes;
    // A source that gives no size for the page is charged by the size of the whole input, or 0
    // when that cannot be read. The size matters only for a page whose header is missing.
    if (fileBytes == 0) {
      std::error_code ec;
      fileBytes = static_cast<uint64_t>(std::filesystem::file_size(item.input, ec));
      if (ec) fileBytes = 0;
    }
    // Reserved on this thread rather than in the task, so a page waiting for memory does not keep
    // a worker busy.
    const std::optional<uint64_t> reserved =
        budget.Reserve(PageMemoryNeed(size.header, fileBytes, params_), stopAsked);
    if (!reserved) {
      run->stopped = true;
      handedOut = false;
      break;
    }
    // Counted before Run, because the task may finish before Run returns, or even run on this
    // thread when the pool has no workers.
    ++run->unfinished;
    pool.Run([this, run, i, reservedBytes = *reserved] {
      BatchHost host(params_);
      host.skews = &run->skews;
      host.onLog = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(run->logMutex);
        logLine_(line);
      };
      try {
        run->pages->RunPage(host, i);
      } catch (const Stopped&) {
        run->stopped = true;
      }
      bool empty = false;
      // A page may log two such lines, one for each half of a cut spread; empty makes it count
      // once.
      for (const std::string& line : host.log) {
        if (line.find(kEmptyPage) == std::string::npos) continue;
        const std::lock_guard<std::mutex> lock(run->logMutex);
        run->emptyPages.push_back(line);
        empty = true;
      }
      if (empty) ++run->emptyPageCount;
      // The share goes back before PageDone, since the run may end there and the caller may then
      // be done with the budget.
      run->budget->Release(reservedBytes);
      PageDone(run);
    });
  }
  // Gives up the loop's own count. The run ends here if its pages are already done or it has none,
  // otherwise on the worker that finishes last.
  PageDone(run);
  return handedOut;
}

void PageRuns::PageDone(const std::shared_ptr<Run>& run) {
  // The decrement is atomic, so exactly one caller sees 0 and End runs once.
  if (--run->unfinished > 0) return;
  // The finished callback is called in here while open_ is still true, so it must not call Wait or
  // Start: they would wait for the very run that is calling.
  End(*run);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  ended_.notify_all();
}

// Runs when no page task is left to touch the run, which is why emptyPages and the writer's record
// are read without their locks.
void PageRuns::End(Run& run) {
  PageOutcome outcome;
  if (run.stopped || StopSignal() != 0) {
    // An interrupted run completes no pack: the pack's writer goes without a trace.
    outcome.status = PageOutcome::Status::Stopped;
  } else {
    BatchHost host(params_);
    host.onLog = [&](const std::string& line) { logLine_(line); };
    try {
      run.pages->Finish(host);
    } catch (const std::exception& e) {
      outcome.status = PageOutcome::Status::Failed;
      outcome.error = e.what();
    }
    // An error from Finish takes precedence; empty pages are reported only when the run completed
    // otherwise.
    if (outcome.status == PageOutcome::Status::Done && !run.emptyPages.empty()) {
      outcome.status = PageOutcome::Status::Failed;
      outcome.error = EmptyPagesError(*run.item, run.pages->PageCount(), run.emptyPageCount,
                                      run.emptyPages, run.writer.written.empty());
    }
    std::string note = std::to_string(run.pages->PageCount()) + " pages";
    if (!run.item->run->packPath.empty()) note += " into " + run.item->run->packPath;
    outcome.notes.push_back(note);
    if (params_.geometry.deskew) outcome.skewDegrees = run.skews.InOrder();
  }
  // Reset by hand because a task may still share the Run. The source goes before Unhold, so the
  // budget does not offer memory that is still in use.
  run.pages.reset();
  run.source.reset();
  run.budget->Unhold(run.held);
  // Filled in for failed and stopped runs too, as some of their pages may have been written.
  outcome.written = run.writer.written;
  outcome.bytesOut = run.writer.bytesOut;
  outcome.milliseconds =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - run.start)
                                .count());
  finished_(*run.item, outcome);
}

}  // namespace velmora::cli
