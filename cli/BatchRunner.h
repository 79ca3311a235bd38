// Running many file jobs at once for velmora-cli.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "jobs/Controls.h"

namespace velmora::cli {

// The files an input list names: a file as it is; a folder's page files as the folder job
// takes them (the file system's order, no subfolders). Paths that do not exist are kept,
// so that their job reports them.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs);

struct BatchResult {
  size_t succeeded = 0;
  size_t failed = 0;
};

// Cleans every file with params on `jobs` threads; each file is independent. Writes one
// line per file to out (or a progress bar to err when showProgress) and every failure with
// its reason to err.
BatchResult RunBatch(const std::vector<std::string>& files, const Parameters& params, unsigned jobs,
                     bool showProgress, std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
