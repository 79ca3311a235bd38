// Inputs that are cleaned page by page on all threads: archives always, and with a pack
// every input (an archive, a multi-page file, a folder, or the loose page files together).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "jobs/Controls.h"

namespace velmora::cli {

struct PageRunInput {
  enum Kind { Archive, MultiPageFile, Folder, LoosePages };
  Kind kind;
  std::string label;               // the input path (or the pack's name for loose pages)
  std::vector<std::string> paths;  // LoosePages: the page files
  std::string packName;            // LoosePages: the pack's name as given
};

struct InputPlan {
  std::vector<std::string> files;  // cleaned file by file, as ever
  std::vector<PageRunInput> runs;
};

// Splits the command line's inputs. Without a pack, archives become runs and everything
// else is file by file (a folder gives its page files, a multi-page file is one job). With one,
// every archive, multi-page file and folder is a run of its own, and the loose page files one run
// more named packName. Throws std::runtime_error with the message the user sees when loose page
// files need a pack name that is missing.
InputPlan PlanInputs(const std::vector<std::string>& inputs, PackKind pack,
                     const std::optional<std::string>& packName);

// Runs each input of runs with its pages on `jobs` threads, one input after the other.
// Writes a line per input to out ("path: 12 pages, Finished (1,234ms)") and its failures to
// err. Returns how many inputs failed.
size_t RunPageRuns(const std::vector<PageRunInput>& runs, const Parameters& params, unsigned jobs,
                   std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
