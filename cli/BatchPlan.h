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
#include "formats/PackKinds.h"

namespace velmora::cli {

// An input whose pages are cleaned as one run, each page on its own worker: an archive
// (always), and with a pack every multi-page file, folder, and the loose page files
// together.
struct PageRunInput {
  enum Kind { Archive, MultiPageFile, Folder, LoosePages };
  Kind kind = Archive;
  std::vector<std::string> paths;  // Folder, LoosePages: the page files in reading order
  std::string packPath;            // with a pack: the pack file
};

struct PlannedPage {
  std::string input;  // as named, or folder + name for a folder's pages; a pack's name for
                      // loose page files packed together
  std::optional<PageRunInput> run;   // set for an input cleaned as a run of pages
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
  PackKind pack = PackKind::Loose;
  std::optional<std::string> packName;  // the pack of page files given one by one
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

// Works the batch out. inputs are page files, archives and folders (their page files and
// archives, not their subfolders; entries that are folders, FIFOs, devices or sockets are
// passed over). An archive is a run whose outputs are counted from its directory. With a
// pack, each archive, multi-page file and folder is a run written to one pack, and the page
// files given one by one one more, named settings.packName. Refused: an output that would
// replace an input (the same file, also through links and on file systems that ignore
// case), except a page's own file with inPlace, and two inputs with the same output. The
// checks cover every input, also those of other slices. Throws std::runtime_error with the
// message for the user when page files given one by one need a pack name that is missing.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const PlanSettings& settings);

// True when names in folder are matched without regard to case: a case-folding folder
// (ext4, f2fs) or a file system that always folds case (FAT, exFAT, NTFS, SMB).
bool FolderIgnoresCase(const std::string& folder);

}  // namespace velmora::cli
