/*
 * Cleans the pages of one source on one or more threads and puts their results in order. RunPage
 * either writes loose files directly or encodes the page and passes it to Deliver, which holds it
 * in waiting_ until earlier pages have been dealt with. Failures and the first pack error are kept
 * under mutex_ while the other pages carry on. Finish must come after the last RunPage has
 * returned, since it closes the pack and turns what was kept into one exception; RunPagesOnThreads
 * keeps that order by joining its threads first.
 */
#include "jobs/PageRun.h"

#include <algorithm>
#include <new>
#include <thread>
#include <utility>

#include "formats/PageFiles.h"
#include "formats/PageNames.h"
#include "jobs/CleanBitmap.h"
#include "jobs/FileJob.h"
#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "jobs/SourcePage.h"
#include "util/DString.h"

namespace velmora {

namespace {

// The format a pack holds: the first checked one, or none.
bool PackFormat(JobHost& host, OutputFormat& format) {
  for (const FormatSpec& spec : kFormats) {
    if (host.FormatChecked(spec.id)) {
      format = spec.id;
      return true;
    }
  }
  return false;
}

}  // namespace

// count_ reads the member source_, as the parameter has been moved from by then; this relies on
// source_ being declared before count_. The source must not be null.
PageRun::PageRun(std::shared_ptr<PageSource> source, std::string label, RunTarget target,
                 FileWriter& writer)
    : source_(std::move(source)),
      label_(std::move(label)),
      target_(std::move(target)),
      writer_(writer),
      count_(source_->PageCount()) {
  if (target_.pack != PackKind::Loose) {
    // A cut spread gives two pages: the entry numbers have room for them.
    const int most = target_.mayCutPages ? 2 * count_ : count_;
    pack_ = OpenPackWriter(target_.pack, target_.packPath, most, writer_);
  }
}

PageRun::~PageRun() = default;

// Logs before taking mutex_, so a slow log does not hold up Deliver. Messages gather in the order
// the failures happen, which with several threads need not be page order.
void PageRun::Fail(JobHost& host, int index, const std::string& message) {
  host.AppendLog(message);
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.push_back(message);
  (void)index;
}

void PageRun::RunPage(JobHost& host, int index) {
  const std::string named = source_->PageName(index);
  const std::string pageLabel = named.empty() ? label_ + PageLabel(index, count_) : named;
  // A null lock lets threads decode at the same time; otherwise decodeMutex_ is shared by all
  // pages of this run.
  std::mutex* decodeLock = source_->DecodesInParallel() ? nullptr : &decodeMutex_;
  try {
    if (target_.pack == PackKind::Loose) {
      const std::string namePath =
          count_ == 1 ? target_.namePath : NumberedPagePath(target_.namePath, index + 1, count_);
      CleanOnePage(host, *source_, index, namePath, target_.outputFolder, writer_, decodeLock);
      return;
    }
    std::vector<CleanedPage> pages = CleanSourcePage(host, *source_, index, decodeLock);
    OutputFormat format{};
    std::vector<std::unique_ptr<Ready>> ready;
    // With no format checked the page has still been cleaned, but ready stays empty and its place
    // is passed on as a null.
    if (PackFormat(host, format)) {
      for (size_t i = 0; i < pages.size(); ++i) {
        const Bitmap& result = pages[i].result;
        if (result.Empty()) {
          const std::string name =
              pages.size() == 1 ? pageLabel : pageLabel + " part " + std::to_string(i + 1);
          host.AppendLog("No output for " + name + ": the cleaned page is empty (" +
                         NumToStr(result.Width()) + " x " + NumToStr(result.Height()) + " pixels)");
          continue;
        }
        auto page = std::make_unique<Ready>();
        page->bytes =
            EncodePage(result, format, host.SliderPosition(Slider::Quality), pages[i].info);
        // A pack may hold every page until the last is in: keep only the bytes, and leave
        // the encoder's larger buffer to be used again by the next page.
        page->bytes.shrink_to_fit();
        page->page.format = format;
        page->page.width = result.Width();
        page->page.height = result.Height();
        if (pages[i].info.resolution) {
          page->page.dpiX = pages[i].info.resolution->x;
          page->page.dpiY = pages[i].info.resolution->y;
        }
        // Frees the pixels as soon as they are encoded, so a cut spread does not hold its first
        // half's bitmap while the second is encoded.
        pages[i].result = Bitmap();
        ready.push_back(std::move(page));
      }
    }
    // A page that gave nothing to pack leaves its number unused, as a failed one does.
    if (ready.empty()) ready.push_back(nullptr);
    Deliver(index, std::move(ready));
  } catch (const std::bad_alloc&) {
    if (pack_) Deliver(index, Missing());
    Fail(host, index, "cannot clean " + pageLabel + ": out of memory");
  } catch (const std::exception& e) {
    if (pack_) Deliver(index, Missing());
    std::string message = e.what();
    // A message that already names the input is kept as it is, so the path does not appear twice.
    if (message.find(label_) == std::string::npos) {
      message = "cannot clean " + pageLabel + ": " + message;
    }
    Fail(host, index, message);
  } catch (...) {
    // Stopped from outside (an interrupted batch): the pack will not be completed, but the
    // pages after this one must not wait for it.
    if (pack_) Deliver(index, Missing());
    throw;
  }
}

std::vector<std::unique_ptr<PageRun::Ready>> PageRun::Missing() {
  // Built with push_back because a braced list would have to copy the unique_ptr.
  std::vector<std::unique_ptr<Ready>> none;
  none.push_back(nullptr);
  return none;
}

// Every index must arrive here, even with a null, or nextIndex_ stops and later pages stay in
// waiting_. For example, if page 0 is cut in two, page 1 fails and page 2 is whole, they take
// numbers 1 and 2, 3 (unused) and 4, whichever thread finishes first.
void PageRun::Deliver(int index, std::vector<std::unique_ptr<Ready>> ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_[index] = std::move(ready);
  // One thread writes at a time; the others leave their pages and go on cleaning.
  if (writing_) return;
  writing_ = true;
  // Looked up afresh each round, since other threads may add pages while the lock is released
  // below. The last failed lookup and the clearing of writing_ happen under one hold of the lock,
  // so a page added later finds writing_ false and its own thread writes it.
  for (auto it = waiting_.find(nextIndex_); it != waiting_.end(); it = waiting_.find(nextIndex_)) {
    std::vector<std::unique_ptr<Ready>> next = std::move(it->second);
    waiting_.erase(it);
    ++nextIndex_;
    for (std::unique_ptr<Ready>& page : next) {
      const int number = nextNumber_++;
      // After a pack error the remaining pages are still taken out and numbered, but dropped
      // unwritten.
      if (!page || !packError_.empty()) continue;
      // The pack is written without the lock so that other threads can deliver meanwhile; writing_
      // keeps them away from pack_ and the numbering.
      lock.unlock();
      std::string error;
      try {
        page->page.number = number;
        page->page.bytes = &page->bytes;
        page->page.spareBytes = &page->bytes;
        pack_->AddPage(page->page);
      } catch (const std::exception& e) {
        error = e.what();
      }
      // Frees the encoded bytes before the lock is taken again; page->page points into them, so
      // this cannot come before AddPage returns.
      page.reset();
      lock.lock();
      if (error.empty()) {
        ++packed_;
      } else if (packError_.empty()) {
        packError_ = error;
      }
    }
  }
  writing_ = false;
}

void PageRun::Finish(JobHost& host) {
  for (const std::string& note : source_->Notes()) host.AppendLog(note);
  std::vector<std::string> problems;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    problems = failures_;
  }
  const std::string damage = source_->Damage();
  if (!damage.empty()) host.AppendLog(damage);

  std::string packError;
  if (pack_) {
    std::lock_guard<std::mutex> lock(mutex_);
    packError = packError_;
  }
  if (pack_ && packError.empty()) {
    // Read without the lock, which holds only because no page is running any more.
    if (packed_ == 0) {
      // Nothing to pack (every page failed, or no output format is chosen): an existing
      // pack of that name stays as it was.
      host.AppendLog("No pack written to " + target_.packPath + ": no page to put in it");
    } else {
      try {
        pack_->Finish();
      } catch (const std::exception& e) {
        packError = e.what();
      }
    }
  }
  pack_.reset();
  if (!packError.empty()) {
    host.AppendLog(packError);
    // A pack error takes the place of the page summary; the page failures were already logged as
    // they happened.
    throw ImageError(packError);
  }
  if (problems.empty() && damage.empty()) return;
  std::string summary = label_ + ": ";
  if (!problems.empty()) {
    summary += std::to_string(problems.size()) + " of " + std::to_string(count_) +
               " pages failed, the others were written";
  } else {
    summary += "the pages read were written";
  }
  for (const std::string& f : problems) summary += "; " + f;
  if (!damage.empty()) summary += "; " + damage;
  throw ImageError(summary);
}

void RunPagesOnThreads(PageRun& run, const Parameters& params, unsigned threads,
                       const std::function<void(const std::string&)>& log) {
  std::mutex logMutex;
  auto host = [&] {
    SnapshotHost h(params);
    h.onLog = [&](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex);
      log(line);
    };
    return h;
  };
  std::atomic<int> next{0};
  auto worker = [&] {
    SnapshotHost h = host();
    // The shared counter gives each index to one thread, and a thread that finishes early simply
    // takes the next.
    for (int i = next++; i < run.PageCount(); i = next++) run.RunPage(h, i);
  };
  // Eight threads asked for with 3 pages gives 3; a request for 0, or a source without pages,
  // gives 1.
  const unsigned count =
      std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(run.PageCount())));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread is a worker too: a count of 3 starts two threads.
  for (unsigned t = 1; t < count; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  SnapshotHost finisher = host();
  run.Finish(finisher);
}

}  // namespace velmora
