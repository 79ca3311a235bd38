// Running a planned batch: pages in input order, each started once the memory budget has
// room for it and a worker is free, reported line by line as they finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/BatchPlan.h"
#include "cli/JsonReport.h"
#include "cli/LineOutput.h"
#include "jobs/Controls.h"

namespace velmora::cli {

struct RunSettings {
  unsigned jobs = 1;
  uint64_t memoryBudget = 0;  // bytes
  bool progressBar = false;   // a bar on err (a terminal)
  bool outIsTerminal = false;
};

struct BatchCounts {
  size_t done = 0;
  size_t failed = 0;
  size_t skipped = 0;
  size_t stopped = 0;     // running when the batch was asked to stop
  size_t notStarted = 0;  // left alone because the batch was asked to stop
};

// Cleans the plan's pages. Writes "<input>: Finished (1,234ms)" (or "...: skipped, ...") to
// out as each page finishes, "error: <reason>" to err for each failure, and a record to
// report (when not null). Stops starting pages once StopSignal() is set.
BatchCounts RunBatch(const std::vector<PlannedPage>& pages, const Parameters& params,
                     const RunSettings& settings, LineOutput& out, LineOutput& err,
                     JsonReport* report);

}  // namespace velmora::cli
