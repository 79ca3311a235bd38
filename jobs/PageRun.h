// The pages of one input (an archive, a multi-page file, a folder made into a pack) cleaned
// one by one or on several threads at once, and written as loose numbered pages or into
// one pack in reading order.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/PackWriter.h"
#include "formats/PageSource.h"
#include "formats/SafeWrite.h"
#include "jobs/JobHost.h"

namespace velmora {

// Where the pages of a run go.
struct RunTarget {
  PackKind pack = PackKind::Loose;
  // Loose: the path the pages' numbered names are made from (issue.cbz gives
  // issue-p001.jpg, ...); a source of one page keeps the name as it is.
  std::string namePath;
  std::string outputFolder;
  // A pack: the pack file.
  std::string packPath;
  // Pages may be cut in two (spreads are split): a pack's entry numbers leave room for
  // twice the pages.
  bool mayCutPages = false;
};

class PageRun {
 public:
  // label names the input in messages (its path).
  PageRun(std::shared_ptr<PageSource> source, std::string label, RunTarget target,
          FileWriter& writer = DefaultFileWriter());
  ~PageRun();

  int PageCount() const { return count_; }

  // Cleans page index (from 0) with host's parameters and writes it, or hands it to the
  // pack. Never throws: a failure is logged to host and kept for Finish. Pages may run on
  // several threads at once, each with a host of its own.
  void RunPage(JobHost& host, int index);

  // Once every page has run: logs the notes of the source, completes the pack, and throws
  // ImageError naming every page that failed (the others were written), the source's
  // damage, or the pack's write error.
  void Finish(JobHost& host);

 private:
  struct Ready {
    std::vector<uint8_t> bytes;
    PackPage page;
  };

  void Fail(JobHost& host, int index, const std::string& message);
  // Hands the pages that page index (from 0) gave to the pack (one, or two for a cut
  // spread; a single null for a page that failed or gave nothing, which leaves its number
  // unused) and writes every page that is now next in reading order.
  void Deliver(int index, std::vector<std::unique_ptr<Ready>> ready);
  static std::vector<std::unique_ptr<Ready>> Missing();

  std::shared_ptr<PageSource> source_;
  std::string label_;
  RunTarget target_;
  FileWriter& writer_;
  int count_;
  std::mutex decodeMutex_;  // for sources that decode one page at a time

  std::mutex mutex_;
  std::vector<std::string> failures_;
  // The pack: pages wait here until those before them are written.
  std::unique_ptr<PackWriter> pack_;
  std::map<int, std::vector<std::unique_ptr<Ready>>> waiting_;
  int nextIndex_ = 0;   // the source page whose pack pages come next
  int nextNumber_ = 1;  // the next pack page's number
  int packed_ = 0;
  bool writing_ = false;
  std::string packError_;
};

// Runs every page of run on `threads` threads, each with a host over params whose log lines
// go to log (called from those threads, one line at a time), then finishes the run on this
// thread. Throws what Finish throws.
void RunPagesOnThreads(PageRun& run, const Parameters& params, unsigned threads,
                       const std::function<void(const std::string&)>& log);

}  // namespace velmora
