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
#include <unordered_map>

#include "formats/PageFiles.h"
#include "jobs/ImageFiles.h"
#include "util/DString.h"

namespace velmora::cli {

namespace {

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

// A page with what the checks need to know of its file.
struct Candidate {
  PlannedPage page;
  FileId id{};
  timespec modified{};
};

std::string Reason(int err) { return std::strerror(err); }

Candidate PageFrom(const std::string& path, const struct stat& st) {
  Candidate c;
  c.page.input = path;
  c.page.inputBytes = static_cast<uint64_t>(st.st_size);
  c.id = {st.st_dev, st.st_ino};
  c.modified = st.st_mtim;
  return c;
}

Candidate Failing(const std::string& path, const std::string& problem) {
  Candidate c;
  c.page.input = path;
  c.page.problem = problem;
  return c;
}

// The page files of a folder, sorted by name so that every run sees them in the same order.
void AddFolder(const std::string& folder, std::vector<Candidate>& out, BatchPlan& plan) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    out.push_back(Failing(folder, "cannot read folder " + folder + ": " + Reason(errno)));
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type == DT_DIR || entry->d_type == DT_FIFO || entry->d_type == DT_CHR ||
        entry->d_type == DT_BLK || entry->d_type == DT_SOCK) {
      continue;
    }
    if (IsPageFile(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  size_t pages = 0;
  for (const std::string& name : names) {
    const std::string path = AddBackslash(folder) + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      // A link that leads nowhere was meant to be a page.
      out.push_back(Failing(path, "cannot read " + path + ": " + Reason(errno)));
      ++pages;
    } else if (S_ISREG(st.st_mode)) {
      out.push_back(PageFrom(path, st));
      ++pages;
    }
  }
  if (pages == 0) plan.warnings.push_back("folder " + folder + " holds no page files");
}

std::vector<Candidate> Expand(const std::vector<std::string>& inputs, BatchPlan& plan) {
  std::vector<Candidate> candidates;
  for (const std::string& input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) {
      candidates.push_back(Failing(input, "cannot read " + input + ": " + Reason(errno)));
    } else if (S_ISDIR(st.st_mode)) {
      AddFolder(input, candidates, plan);
    } else if (!S_ISREG(st.st_mode)) {
      candidates.push_back(Failing(input, "cannot read " + input + ": not a regular file"));
    } else if (!IsPageFile(input)) {
      candidates.push_back(
          Failing(input, "cannot read " + input + ": not a page file (" + kPageFileKinds + ")"));
    } else {
      candidates.push_back(PageFrom(input, st));
    }
  }
  return candidates;
}

std::string Folded(const std::string& path, bool ignoreCase) {
  return ignoreCase ? AnsiUpperCase(path) : path;
}

void Refuse(BatchPlan& plan, const std::string& why) { plan.refusals.push_back(why); }

// Two pages that would write the same file. The same file named twice (a page given
// both alone and through its folder) is one page.
void CheckSharedOutputs(std::vector<Candidate>& candidates, bool ignoreCase, BatchPlan& plan) {
  std::unordered_map<std::string, size_t> writer;
  std::vector<Candidate> kept;
  for (Candidate& c : candidates) {
    if (!c.page.problem.empty()) {
      kept.push_back(std::move(c));
      continue;
    }
    bool duplicate = false;
    for (const std::string& output : c.page.outputs) {
      const auto [it, added] = writer.emplace(Folded(output, ignoreCase), kept.size());
      if (added) continue;
      const Candidate& first = kept[it->second];
      if (first.id == c.id && ExtractFileName(first.page.input) == ExtractFileName(c.page.input)) {
        duplicate = true;
        break;
      }
      Refuse(plan,
             first.page.input + " and " + c.page.input + " would both be written to " + output);
      break;
    }
    if (!duplicate) kept.push_back(std::move(c));
  }
  candidates = std::move(kept);
}

// Outputs that are an input's file: by name, through a link, or by a name that differs
// only in case where the folder ignores case (stat finds the same file for all of them).
void CheckReplacedInputs(std::vector<Candidate>& candidates, bool inPlace, BatchPlan& plan) {
  std::unordered_map<FileId, size_t, FileIdHash> inputOf;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].page.problem.empty()) inputOf.emplace(candidates[i].id, i);
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    PlannedPage& page = candidates[i].page;
    page.replacesInput.assign(page.outputs.size(), false);
    if (!page.problem.empty()) continue;
    for (size_t o = 0; o < page.outputs.size(); ++o) {
      struct stat st {};
      if (::stat(page.outputs[o].c_str(), &st) != 0) continue;
      const auto it = inputOf.find(FileId{st.st_dev, st.st_ino});
      if (it == inputOf.end()) continue;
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

bool Newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool OutputsUpToDate(const Candidate& c) {
  size_t present = 0;
  for (const std::string& output : c.page.outputs) {
    struct stat st {};
    if (::stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (c.page.outputsMayVary) continue;
      return false;
    }
    if (!Newer(st.st_mtim, c.modified)) return false;
    ++present;
  }
  const size_t complete = c.page.outputsMayVary ? c.page.outputs.size() / 3 : c.page.outputs.size();
  return present > 0 && present >= complete;
}

}  // namespace

bool FolderIgnoresCase(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ignores = false;
#ifdef FS_CASEFOLD_FL
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) ignores = true;
#endif
  struct statfs fs {};
  if (!ignores && ::fstatfs(fd, &fs) == 0) {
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
  std::vector<Candidate> candidates = Expand(inputs, plan);
  for (Candidate& c : candidates) {
    const int pages = c.page.problem.empty() ? PageCountOf(c.page.input) : 1;
    c.page.outputs = OutputPathsOf(c.page.input, settings.outputFolder, settings.formats, pages,
                                   settings.splitPages);
    c.page.outputsMayVary = settings.splitPages;
  }
  const bool ignoreCase = settings.ignoresCase ? settings.ignoresCase(settings.outputFolder)
                                               : FolderIgnoresCase(settings.outputFolder);
  CheckSharedOutputs(candidates, ignoreCase, plan);
  CheckReplacedInputs(candidates, settings.inPlace, plan);

  for (Candidate& c : candidates) {
    if (settings.shard && SliceOf(c.page.input, settings.shard->count) != settings.shard->index) {
      continue;
    }
    if (settings.skipExisting && c.page.problem.empty()) c.page.upToDate = OutputsUpToDate(c);
    plan.pages.push_back(std::move(c.page));
  }
  return plan;
}

}  // namespace velmora::cli
