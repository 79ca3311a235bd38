// Everything a batch will do, worked out before any page is cleaned: the pages its inputs
// name, the files each page will write, and the reasons to refuse the batch as a whole.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/Shard.h"
#include "formats/OutputFormats.h"

namespace velmora::cli {

struct PlannedPage {
  std::string input;                 // as named, or folder + name for a folder's pages
  std::vector<std::string> outputs;  // every file the page writes, in the order written
  // Outputs that are the page's own file (allowed by --in-place): written after the others,
  // so that a failure on the way leaves the page as it was.
  std::vector<bool> replacesInput;
  // The outputs list both ways a page may come out (whole, or cut in two by --split); a
  // third of them is a complete set.
  bool outputsMayVary = false;
  std::string problem;    // not empty: the page fails with this message, unread
  bool upToDate = false;  // --skip-existing: every output exists and is newer
  uint64_t inputBytes = 0;
};

struct PlanSettings {
  std::string outputFolder;
  std::array<bool, kFormatCount> formats{};
  bool inPlace = false;
  bool skipExisting = false;
  bool splitPages = false;  // pages may be cut in two
  std::optional<Shard> shard;
  // Whether names in the folder match without regard to case (tests replace it).
  std::function<bool(const std::string& folder)> ignoresCase;
};

struct BatchPlan {
  std::vector<PlannedPage> pages;     // the pages of this run's slice, in input order
  std::vector<std::string> warnings;  // folders without page files
  std::vector<std::string> refusals;  // not empty: the batch must not start
};

// The extensions of the page files read, for messages.
inline constexpr const char* kPageFileKinds =
    ".jpg, .jpeg, .jpe, .jfif, .bmp, .gif, .png, .tif or .tiff";

// Works the batch out. inputs are page files and folders (their page files, not their
// subfolders; entries that are folders, FIFOs, devices or sockets are passed over). Refused:
// an output that would replace an input (the same file, also through links and on file
// systems that ignore case), except a page's own file with inPlace, and two pages with the
// same output. The checks cover every input, also those of other slices.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const PlanSettings& settings);

// True when names in folder are matched without regard to case: a case-folding folder
// (ext4, f2fs) or a file system that always folds case (FAT, exFAT, NTFS, SMB).
bool FolderIgnoresCase(const std::string& folder);

}  // namespace velmora::cli
