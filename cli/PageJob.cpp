#include "cli/PageJob.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "cli/Interruption.h"
#include "jobs/FileJob.h"
#include "jobs/SnapshotHost.h"

namespace velmora::cli {

namespace {

// Writes a page's outputs as they are encoded, except one that replaces the page's own file:
// that one is held until every other output is written. Refuses a file the batch did not
// plan, since only planned outputs were checked against the inputs.
class PageWriter : public FileWriter {
 public:
  PageWriter(const PlannedPage& page, FileWriter& writer, PageOutcome& outcome)
      : page_(page), writer_(writer), outcome_(outcome) {}

  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) override {
    if (ReplacesInput(path)) {
      held_.emplace_back(path, bytes);
    } else {
      Write(path, bytes);
    }
  }

  // An output that replaces the page's own file is gathered and held like a whole one.
  std::unique_ptr<OutputStream> OpenStream(const std::string& path) override {
    if (ReplacesInput(path)) return FileWriter::OpenStream(path);
    return TellingCommits(writer_.OpenStream(path),
                          [this, path](uint64_t size) { Written(path, size); });
  }

  void WriteHeld() {
    for (auto& [path, bytes] : held_) {
      Write(path, bytes);
      bytes = {};
    }
  }

 private:
  // Whether path replaces the page's own file; throws for a path the batch did not plan.
  bool ReplacesInput(const std::string& path) const {
    const auto planned = std::find(page_.outputs.begin(), page_.outputs.end(), path);
    if (planned == page_.outputs.end()) {
      throw std::runtime_error("cannot clean " + page_.input + ": it would write " + path +
                               ", which the batch did not plan");
    }
    const auto index = static_cast<size_t>(planned - page_.outputs.begin());
    return index < page_.replacesInput.size() && page_.replacesInput[index];
  }

  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    writer_.WriteFile(path, bytes);
    Written(path, bytes.size());
  }

  void Written(const std::string& path, uint64_t bytes) {
    outcome_.written.push_back(path);
    outcome_.bytesOut += bytes;
  }

  const PlannedPage& page_;
  FileWriter& writer_;
  PageOutcome& outcome_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> held_;
};

// Errors of the codecs and the writer name the file; others (running out of memory on a
// huge page) would not say which of the batch's pages failed.
std::string ErrorNamingThePage(const std::string& path, const std::exception& e) {
  const std::string message =
      dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "out of memory" : e.what();
  if (message.find(path) != std::string::npos) return message;
  return "cannot clean " + path + ": " + message;
}

// Why a page gave fewer outputs than planned: the job logs it for an empty page.
std::string MissingOutputReason(const PlannedPage& page, const std::vector<std::string>& log) {
  static const std::string kEmpty = "the cleaned page is empty";
  for (const std::string& line : log) {
    const size_t at = line.find(kEmpty);
    if (at != std::string::npos) return "cannot clean " + page.input + ": " + line.substr(at);
  }
  return "cannot clean " + page.input + ": no output was made";
}

}  // namespace

void SkewsFound::Add(int index, const GeometryResult& result) {
  std::vector<std::optional<double>> found;
  for (const GeometryPage& p : result.pages) {
    found.push_back(p.skew.found ? std::optional<double>(p.skew.angle) : std::nullopt);
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  byPage_[index] = std::move(found);
}

std::vector<std::optional<double>> SkewsFound::InOrder() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::optional<double>> all;
  for (const auto& [index, found] : byPage_) all.insert(all.end(), found.begin(), found.end());
  return all;
}

void BatchHost::ProcessMessages() {
  ++processMessagesCalls;
  if (StopSignal() != 0) throw Stopped{};
}

PageOutcome CleanPage(const PlannedPage& page, const Parameters& params, FileWriter& writer) {
  const auto start = std::chrono::steady_clock::now();
  PageOutcome outcome;
  auto finish = [&](PageOutcome::Status status, std::string error) {
    outcome.status = status;
    outcome.error = std::move(error);
    outcome.milliseconds =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
    return outcome;
  };
  if (!page.problem.empty()) return finish(PageOutcome::Status::Failed, page.problem);

  BatchHost host(params);
  SkewsFound skews;
  host.skews = &skews;
  PageWriter pageWriter(page, writer, outcome);
  try {
    ProcessFile(host, page.input, params.outputFolder, pageWriter);
    pageWriter.WriteHeld();
  } catch (const Stopped&) {
    return finish(PageOutcome::Status::Stopped, "");
  } catch (const std::exception& e) {
    return finish(PageOutcome::Status::Failed, ErrorNamingThePage(page.input, e));
  }
  for (size_t i = 1; i + 1 < host.log.size(); ++i) outcome.notes.push_back(host.log[i]);
  if (params.geometry.deskew) outcome.skewDegrees = skews.InOrder();
  if (outcome.written.empty() ||
      (!page.outputsMayVary && outcome.written.size() < page.outputs.size())) {
    return finish(PageOutcome::Status::Failed, MissingOutputReason(page, host.log));
  }
  return finish(PageOutcome::Status::Done, "");
}

}  // namespace velmora::cli
