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

PageRun::PageRun(std::shared_ptr<PageSource> source, std::string label, RunTarget target,
                 FileWriter& writer)
    : source_(std::move(source)),
      label_(std::move(label)),
      target_(std::move(target)),
      writer_(writer),
      count_(source_->PageCount()) {
  if (target_.pack != PackKind::Loose) {
    pack_ = OpenPackWriter(target_.pack, target_.packPath, count_, writer_);
  }
}

PageRun::~PageRun() = default;

void PageRun::Fail(JobHost& host, int index, const std::string& message) {
  host.AppendLog(message);
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.push_back(message);
  (void)index;
}

void PageRun::RunPage(JobHost& host, int index) {
  const std::string pageLabel = label_ + PageLabel(index, count_);
  try {
    if (target_.pack == PackKind::Loose) {
      const std::string namePath =
          count_ == 1 ? target_.namePath : NumberedPagePath(target_.namePath, index + 1, count_);
      if (source_->DecodesInParallel()) {
        CleanOnePage(host, *source_, index, namePath, target_.outputFolder, writer_);
      } else {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        CleanOnePage(host, *source_, index, namePath, target_.outputFolder, writer_);
      }
      return;
    }
    Bitmap result;
    PageInfo info;
    {
      // When the scale cannot change before the scaling stage reads it, only the rows that
      // stage samples are decoded.
      RowsWanted rows;
      if (host.ParametersFixed()) {
        const int32_t percent = host.SliderPosition(Slider::Scale);
        rows = [percent](int32_t, int32_t height) { return SampledRows(height, percent); };
      }
      DecodedPage page;
      if (source_->DecodesInParallel()) {
        page = source_->DecodePage(index, rows);
      } else {
        std::lock_guard<std::mutex> lock(decodeMutex_);
        page = source_->DecodePage(index, rows);
      }
      CleanBitmap(host, page.bitmap, result);
      info = ScaledPageInfo(host.InputResolution().Apply(page.info), page.bitmap.Width(),
                            page.bitmap.Height(), result.Width(), result.Height());
    }
    OutputFormat format{};
    if (!PackFormat(host, format)) {
      Deliver(index + 1, nullptr);
      return;
    }
    if (result.Empty()) {
      host.AppendLog("No output for " + pageLabel + ": the cleaned page is empty (" +
                     NumToStr(result.Width()) + " x " + NumToStr(result.Height()) + " pixels)");
      Deliver(index + 1, nullptr);
      return;
    }
    auto ready = std::make_unique<Ready>();
    ready->bytes = EncodePage(result, format, host.SliderPosition(Slider::Quality), info);
    ready->page.number = index + 1;
    ready->page.format = format;
    ready->page.width = result.Width();
    ready->page.height = result.Height();
    if (info.resolution) {
      ready->page.dpiX = info.resolution->x;
      ready->page.dpiY = info.resolution->y;
    }
    Deliver(index + 1, std::move(ready));
  } catch (const std::bad_alloc&) {
    if (pack_) Deliver(index + 1, nullptr);
    Fail(host, index, "cannot clean " + pageLabel + ": out of memory");
  } catch (const std::exception& e) {
    if (pack_) Deliver(index + 1, nullptr);
    std::string message = e.what();
    if (message.find(label_) == std::string::npos) {
      message = "cannot clean " + pageLabel + ": " + message;
    }
    Fail(host, index, message);
  }
}

void PageRun::Deliver(int number, std::unique_ptr<Ready> ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_[number] = std::move(ready);
  // One thread writes at a time; the others leave their pages and go on cleaning.
  if (writing_) return;
  writing_ = true;
  for (auto it = waiting_.find(nextNumber_); it != waiting_.end();
       it = waiting_.find(nextNumber_)) {
    std::unique_ptr<Ready> next = std::move(it->second);
    waiting_.erase(it);
    ++nextNumber_;
    if (!next || !packError_.empty()) continue;
    lock.unlock();
    std::string error;
    try {
      next->page.bytes = &next->bytes;
      pack_->AddPage(next->page);
    } catch (const std::exception& e) {
      error = e.what();
    }
    lock.lock();
    if (error.empty()) {
      ++packed_;
    } else if (packError_.empty()) {
      packError_ = error;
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
    for (int i = next++; i < run.PageCount(); i = next++) run.RunPage(h, i);
  };
  const unsigned count =
      std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(run.PageCount())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < count; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  SnapshotHost finisher = host();
  run.Finish(finisher);
}

}  // namespace velmora
