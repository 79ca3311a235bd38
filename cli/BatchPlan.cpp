/*
 * Works in passes over one list of candidates: the inputs are looked up and expanded, each
 * candidate gets its output paths, the outputs are compared with one another and then with the
 * input files, and last the pages of this slice are picked. A Candidate carries the ids and newest
 * time of its files from the first pass to the later ones, and just its PlannedPage reaches the
 * plan. An input that fails keeps its place in the list with its problem set, and the later passes
 * leave it alone. The order matters: the replacement check stores positions in the list, so it has
 * to follow the pass that drops duplicates.
 */
#include "cli/BatchPlan.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "formats/ArchiveReader.h"
#include "formats/ArchiveSource.h"
#include "formats/NaturalOrder.h"
#include "formats/PackWriter.h"
#include "formats/PageFiles.h"
#include "jobs/FileJob.h"
#include "jobs/ImageFiles.h"
#include "util/DString.h"

namespace velmora::cli {

namespace {

// Device and inode together name a file whatever path led to it, so two links to one file compare
// equal.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

struct FileIdHash {
  size_t operator()(const FileId& id) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(id.ino) * 1000003u ^
                                 static_cast<uint64_t>(id.dev));
  }
};

// An input with what the checks need to know of its files.
struct Candidate {
  PlannedPage page;
  std::vector<FileId> ids;  // the files it reads: one, or a run's page files
  timespec modified{};      // the newest of them
};

std::string Reason(int err) { return std::strerror(err); }

// Strictly newer: equal times give false, so an output stamped exactly like its input does not
// count as up to date.
bool Newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Adds the file of st to what c reads.
void Reads(Candidate& c, const struct stat& st) {
  // Called once for each file of a run, so inputBytes is their sum and modified the latest time:
  // files of 2 MB and 3 MB give 5 MB.
  c.page.inputBytes += static_cast<uint64_t>(st.st_size);
  c.ids.push_back({st.st_dev, st.st_ino});
  if (Newer(st.st_mtim, c.modified)) c.modified = st.st_mtim;
}

Candidate PageFrom(const std::string& path, const struct stat& st) {
  Candidate c;
  c.page.input = path;
  Reads(c, st);
  return c;
}

// Starts a run with no files: until Reads is called for it, ids is empty and modified is zero. The
// caller also fills paths, which archives and multi-page files leave empty.
Candidate RunFrom(const std::string& input, PageRunInput::Kind kind) {
  Candidate c;
  c.page.input = input;
  c.page.run = PageRunInput{};
  c.page.run->kind = kind;
  return c;
}

// Has neither ids nor outputs, so it can't clash with another candidate.
Candidate Failing(const std::string& path, const std::string& problem) {
  Candidate c;
  c.page.input = path;
  c.page.problem = problem;
  return c;
}

// A page file, in the batch on its own or, with a pack, gathered for the pack of the page
// files given one by one.
struct Gathered {
  std::vector<std::string> paths;
  std::vector<struct stat> stats;
};

// The page files and archives of a folder, sorted by name so that every run sees them in
// the same order. With a pack, its page files are one run (for the folder's pack).
void AddFolder(const std::string& folder, const PlanSettings& settings, std::vector<Candidate>& out,
               BatchPlan& plan) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    out.push_back(Failing(folder, "cannot read folder " + folder + ": " + Reason(errno)));
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    // Rules out what the directory entry already tells. Links and entries of unknown type pass,
    // and the stat below settles them.
    if (entry->d_type == DT_DIR || entry->d_type == DT_FIFO || entry->d_type == DT_CHR ||
        entry->d_type == DT_BLK || entry->d_type == DT_SOCK) {
      continue;
    }
    if (IsPageFile(entry->d_name) || IsArchiveFile(entry->d_name))
      names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const bool packed = settings.pack != PackKind::Loose;
  Candidate folderRun = RunFrom(folder, PageRunInput::Folder);
  std::vector<Candidate> archives;
  size_t found = 0;
  for (const std::string& name : names) {
    const std::string path = AddBackslash(folder) + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      // A link that leads nowhere was meant to be a page.
      out.push_back(Failing(path, "cannot read " + path + ": " + Reason(errno)));
      // Counts as found, so a folder holding just a broken link gives this failure and not also
      // the warning that it is empty.
      ++found;
    } else if (!S_ISREG(st.st_mode)) {
      // Reached, for example, by a link named like a page that leads to a folder.
      continue;
    } else if (IsArchiveFile(name)) {
      archives.push_back(RunFrom(path, PageRunInput::Archive));
      Reads(archives.back(), st);
      ++found;
    } else if (packed) {
      folderRun.page.run->paths.push_back(path);
      Reads(folderRun, st);
      ++found;
    } else {
      out.push_back(PageFrom(path, st));
      ++found;
    }
  }
  if (!folderRun.page.run->paths.empty()) {
    // A page added to or taken from the folder changes the folder's time.
    struct stat st {};
    // Taking a page away leaves the times of the remaining files as they were, so without this an
    // old pack would pass for up to date.
    if (::stat(folder.c_str(), &st) == 0 && Newer(st.st_mtim, folderRun.modified)) {
      folderRun.modified = st.st_mtim;
    }
    // The sort above compares bytes and puts page10 before page2. The pages of a pack are put in
    // NaturalLess order of their file names instead.
    std::sort(folderRun.page.run->paths.begin(), folderRun.page.run->paths.end(),
              [](const std::string& a, const std::string& b) {
                return NaturalLess(ExtractFileName(a), ExtractFileName(b));
              });
    out.push_back(std::move(folderRun));
  }
  // Archives are held back until here, so a folder's own pages come before its archives in the
  // batch.
  for (Candidate& c : archives) out.push_back(std::move(c));
  if (found == 0) plan.warnings.push_back("folder " + folder + " holds no page files");
}

std::vector<Candidate> Expand(const std::vector<std::string>& inputs, const PlanSettings& settings,
                              BatchPlan& plan) {
  const bool packed = settings.pack != PackKind::Loose;
  std::vector<Candidate> candidates;
  // The name may still be missing here. That matters only once a page file is gathered, so it is
  // checked after the loop.
  Candidate loosePages = RunFrom(settings.packName.value_or(""), PageRunInput::LoosePages);
  for (const std::string& input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) {
      candidates.push_back(Failing(input, "cannot read " + input + ": " + Reason(errno)));
    } else if (S_ISDIR(st.st_mode)) {
      AddFolder(input, settings, candidates, plan);
    } else if (!S_ISREG(st.st_mode)) {
      candidates.push_back(Failing(input, "cannot read " + input + ": not a regular file"));
    } else if (IsArchiveFile(input)) {
      candidates.push_back(RunFrom(input, PageRunInput::Archive));
      Reads(candidates.back(), st);
    } else if (!IsPageFile(input)) {
      candidates.push_back(
          Failing(input, "cannot read " + input + ": not a page file (" + kPageFileKinds + ")"));
    } else if (packed && PageCountOf(input) > 1) {
      // Becomes a pack of its own; a file of the same kind with a single page joins the loose
      // pages below.
      candidates.push_back(RunFrom(input, PageRunInput::MultiPageFile));
      Reads(candidates.back(), st);
    } else if (packed) {
      loosePages.page.run->paths.push_back(input);
      Reads(loosePages, st);
    } else {
      candidates.push_back(PageFrom(input, st));
    }
  }
  if (!loosePages.page.run->paths.empty()) {
    if (!settings.packName || settings.packName->empty()) {
      // Thrown and not stored as a problem, because without a name there is no output path to plan
      // for these pages.
      throw std::runtime_error(
          "page files given one by one go into one pack: name it with --pack-name NAME");
    }
    // Goes last wherever its pages stood: a.jpg, a folder and b.jpg give the folder's candidates
    // first, then one run of a.jpg and b.jpg, in the order given.
    candidates.push_back(std::move(loosePages));
  }
  return candidates;
}

// The outputs of c: a page file's (see OutputPathsOf), a pack, or an archive's numbered
// pages counted from its directory. An archive that cannot be read fails unread.
void PlanOutputs(Candidate& c, const PlanSettings& settings) {
  PlannedPage& page = c.page;
  page.outputsMayVary = settings.splitPages;
  if (!page.problem.empty()) return;
  if (!page.run) {
    page.outputs = OutputPathsOf(page.input, settings.outputFolder, settings.formats,
                                 PageCountOf(page.input), settings.splitPages);
    return;
  }
  PageRunInput& run = *page.run;
  if (settings.pack != PackKind::Loose) {
    std::string name = ExtractFileName(page.input);
    // Stays false for archives and multi-page files. In a folder's name or a chosen pack name a
    // dot, as in vol.2, need not begin an extension.
    bool keepDots = false;
    if (run.kind == PageRunInput::Folder) {
      name = FolderPackName(page.input);
      keepDots = true;
    } else if (run.kind == PageRunInput::LoosePages) {
      keepDots = true;
    }
    run.packPath = PackPath(name, keepDots, settings.outputFolder, settings.pack);
    page.outputs = {run.packPath};
    // A pack is one file however many of its pages are cut, so the rule of thirds must not apply
    // to it.
    page.outputsMayVary = false;
    return;
  }
  try {
    page.outputs = OutputPathsOf(page.input, settings.outputFolder, settings.formats,
                                 CountArchivePages(page.input), settings.splitPages);
  } catch (const std::exception& e) {
    // The assignment did not take place, so outputs is still empty and the checks have nothing to
    // compare.
    page.problem = e.what();
  }
}

// Gives a key for comparing only; the path as planned is what gets written and shown in messages.
std::string Folded(const std::string& path, bool ignoreCase) {
  return ignoreCase ? AnsiUpperCase(path) : path;
}

void Refuse(BatchPlan& plan, const std::string& why) { plan.refusals.push_back(why); }

// Two pages that would write the same file. The same file named twice (a page given
// both alone and through its folder) is one page.
void CheckSharedOutputs(std::vector<Candidate>& candidates, bool ignoreCase, BatchPlan& plan) {
  // From each output's folded path to the position in kept of the candidate that claimed it first.
  std::unordered_map<std::string, size_t> writer;
  std::vector<Candidate> kept;
  for (Candidate& c : candidates) {
    if (!c.page.problem.empty()) {
      kept.push_back(std::move(c));
      continue;
    }
    bool duplicate = false;
    for (const std::string& output : c.page.outputs) {
      // kept.size() is the position c takes if it is kept: with two candidates kept so far, its
      // outputs are entered under 2.
      const auto [it, added] = writer.emplace(Folded(output, ignoreCase), kept.size());
      if (added) continue;
      const Candidate& first = kept[it->second];
      // The file name has to match too, as one file reached as a.jpg and a.png is two inputs. Runs
      // never count as duplicates: an archive named twice is refused.
      if (!first.page.run && !c.page.run && first.ids == c.ids &&
          ExtractFileName(first.page.input) == ExtractFileName(c.page.input)) {
        duplicate = true;
        break;
      }
      Refuse(plan,
             first.page.input + " and " + c.page.input + " would both be written to " + output);
      // One refusal for each candidate is enough. It stays in the list, so the replacement check
      // still covers it.
      break;
    }
    if (!duplicate) kept.push_back(std::move(c));
  }
  candidates = std::move(kept);
}

// Outputs that are an input's file: by name, through a link, or by a name that differs
// only in case where the folder ignores case (stat finds the same file for all of them).
void CheckReplacedInputs(std::vector<Candidate>& candidates, bool inPlace, BatchPlan& plan) {
  // Filled completely before any output is looked up, since the first page's output may be the
  // last page's input. emplace keeps the first candidate that reads a file.
  std::unordered_map<FileId, size_t, FileIdHash> inputOf;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!candidates[i].page.problem.empty()) continue;
    for (const FileId& id : candidates[i].ids) inputOf.emplace(id, i);
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    PlannedPage& page = candidates[i].page;
    // Keeps one flag for each output, also for a failing page, where both lists are empty.
    page.replacesInput.assign(page.outputs.size(), false);
    if (!page.problem.empty()) continue;
    for (size_t o = 0; o < page.outputs.size(); ++o) {
      struct stat st {};
      // An output that does not exist yet can't replace anything.
      if (::stat(page.outputs[o].c_str(), &st) != 0) continue;
      const auto it = inputOf.find(FileId{st.st_dev, st.st_ino});
      if (it == inputOf.end()) continue;
      // For a run, i stands for all its files, so a pack that lands on one of its own pages is
      // judged by inPlace as well.
      if (it->second != i) {
        Refuse(plan, "the output " + page.outputs[o] + " of " + page.input +
                         " would replace the input " + candidates[it->second].page.input);
      } else if (!inPlace) {
        Refuse(plan, "the output " + page.outputs[o] + " of " + page.input +
                         " would replace that page itself (--in-place allows it)");
      } else {
        page.replacesInput[o] = true;
      }
    }
  }
}

bool OutputsUpToDate(const Candidate& c) {
  size_t present = 0;
  for (const std::string& output : c.page.outputs) {
    struct stat st {};
    if (::stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      // Either the whole page or its halves may be absent. An output that exists but is not newer
      // still fails the page below.
      if (c.page.outputsMayVary) continue;
      return false;
    }
    if (!Newer(st.st_mtim, c.modified)) return false;
    ++present;
  }
  // One page in two formats with --split lists 6 outputs, so 2 present files suffice. The test for
  // present > 0 keeps an empty list from passing as complete.
  const size_t complete = c.page.outputsMayVary ? c.page.outputs.size() / 3 : c.page.outputs.size();
  return present > 0 && present >= complete;
}

}  // namespace

bool FolderIgnoresCase(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that can't be opened, such as one not yet made, is taken to heed case.
  if (fd < 0) return false;
  bool ignores = false;
#ifdef FS_CASEFOLD_FL
  int flags = 0;
  // Asked of the folder itself, because on ext4 and f2fs folding is set folder by folder and the
  // file system's type does not show it.
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) ignores = true;
#endif
  struct statfs fs {};
  if (!ignores && ::fstatfs(fd, &fs) == 0) {
    // f_type is signed on common platforms; the cast lets constants with the top bit set, such as
    // 0xFF534D42, match where long has 32 bits.
    switch (static_cast<unsigned long>(fs.f_type)) {
      case MSDOS_SUPER_MAGIC:
      case 0x2011BAB0:  // exFAT
      case 0x5346544E:  // NTFS
      case 0x7366746E:  // NTFS (ntfs3)
      case 0xFF534D42:  // CIFS
      case 0xFE534D42:  // SMB2
      case SMB_SUPER_MAGIC:
        ignores = true;
        break;
      default:
        break;
    }
  }
  ::close(fd);
  return ignores;
}

BatchPlan PlanBatch(const std::vector<std::string>& inputs, const PlanSettings& settings) {
  BatchPlan plan;
  std::vector<Candidate> candidates = Expand(inputs, settings, plan);
  for (Candidate& c : candidates) PlanOutputs(c, settings);
  const bool ignoreCase = settings.ignoresCase ? settings.ignoresCase(settings.outputFolder)
                                               : FolderIgnoresCase(settings.outputFolder);
  CheckSharedOutputs(candidates, ignoreCase, plan);
  CheckReplacedInputs(candidates, settings.inPlace, plan);

  for (Candidate& c : candidates) {
    // Comes after the checks, so each slice refuses a batch for the same clashes. The choice rests
    // on the input's name, so a run goes whole to one slice.
    if (settings.shard && SliceOf(c.page.input, settings.shard->count) != settings.shard->index) {
      continue;
    }
    // Left until here so that outputs are examined only for this slice's pages.
    if (settings.skipExisting && c.page.problem.empty()) c.page.upToDate = OutputsUpToDate(c);
    plan.pages.push_back(std::move(c.page));
  }
  return plan;
}

}  // namespace velmora::cli
