// One page of a batch: the file job with a host that stops at the next stage when the
// batch is asked to stop, and outputs that are written only once the whole page is
// encoded, an output replacing the page's own file last.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/BatchPlan.h"
#include "formats/SafeWrite.h"
#include "jobs/Controls.h"
#include "jobs/SnapshotHost.h"

namespace velmora::cli {

// The skews the page stages found on the pages of one input, gathered from the hosts of its
// pages, which may clean them on several threads.
class SkewsFound {
 public:
  void Add(int index, const GeometryResult& result);
  // One entry for each page the stages gave, page after page of the input (the two pages
  // of a cut spread in reading order); nothing where a page had no lines to go by.
  std::vector<std::optional<double>> InOrder() const;

 private:
  mutable std::mutex mutex_;
  std::map<int, std::vector<std::optional<double>>> byPage_;
};

// The host of a batch's pages: the values never change during a batch, so a stage boundary
// only asks whether to stop (and throws Stopped when the batch is asked to).
class BatchHost : public SnapshotHost {
 public:
  using SnapshotHost::SnapshotHost;
  bool ParametersFixed() override { return true; }
  void ProcessMessages() override;
  void PageStaged(int index, const GeometryResult& result) override {
    if (skews != nullptr) skews->Add(index, result);
  }

  SkewsFound* skews = nullptr;  // where the skews found go, when given
};

struct PageOutcome {
  enum class Status { Done, Failed, Stopped };
  Status status = Status::Done;
  std::string error;                 // for Failed: names the page and the reason
  std::vector<std::string> written;  // the outputs written, in order
  std::vector<std::string> notes;    // what the job logged besides its path and timing
  // When deskewing: the skew found on each page the input gave, in the order of its
  // outputs (nothing where the page had no lines to go by).
  std::optional<std::vector<std::optional<double>>> skewDegrees;
  uint64_t bytesOut = 0;
  uint64_t milliseconds = 0;
};

// Cleans page with params and writes its outputs through writer. Never throws: a failure
// (a page that cannot be read, one that cleans to an empty picture, a write that fails,
// running out of memory) is the outcome's error; a write that fails stops the page's later
// writes, so a page's own file is only replaced when everything else was written.
PageOutcome CleanPage(const PlannedPage& page, const Parameters& params, FileWriter& writer);

}  // namespace velmora::cli
