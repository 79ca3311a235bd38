#include "jobs/FileJob.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "formats/ArchiveReader.h"
#include "formats/ArchiveSource.h"
#include "formats/NaturalOrder.h"
#include "formats/PackWriter.h"
#include "formats/PageListSource.h"
#include "formats/PageNames.h"
#include "jobs/CleanBitmap.h"
#include "jobs/ImageFiles.h"
#include "jobs/PageRun.h"
#include "jobs/SourcePage.h"
#include "jobs/StreamedPage.h"
#include "util/DString.h"

namespace velmora {

namespace {

// Enables the inputs again when a job ends, however it ends.
class EnableOnExit {
 public:
  explicit EnableOnExit(JobHost& host) : host_(host) {}
  ~EnableOnExit() { host_.SetControlsEnabled(true); }
  EnableOnExit(const EnableOnExit&) = delete;
  EnableOnExit& operator=(const EnableOnExit&) = delete;

 private:
  JobHost& host_;
};

// A dropped path is read into a buffer of 1024 characters.
constexpr size_t kDropPathLimit = 1023;

}  // namespace

std::string TimingLine(uint32_t elapsedMs) {
  return "Finished (" + FormatThousands(elapsedMs) + "ms)";
}

namespace {

// Every page of source through a PageRun, one after another on this thread.
void RunEveryPage(JobHost& host, const std::shared_ptr<PageSource>& source,
                  const std::string& label, const RunTarget& target, FileWriter& writer) {
  PageRun run(source, label, target, writer);
  for (int i = 0; i < run.PageCount(); ++i) {
    run.RunPage(host, i);
    host.ProcessMessages();
  }
  run.Finish(host);
}

// The inputs are disabled while body runs and enabled again however it ends; the log gets
// the label first and the timing line when body completes.
template <typename Body>
void TimedJob(JobHost& host, const std::string& label, Body&& body) {
  host.SetControlsEnabled(false);
  EnableOnExit enable(host);
  host.ProcessMessages();
  const uint32_t start = host.TickCount();
  host.AppendLog(label);
  body();
  const uint32_t elapsed = host.TickCount() - start;  // unsigned: survives a wrap
  host.AppendLog(TimingLine(elapsed));
}

// Loose page files cleaned into one pack named name (kept as it is, the extension added).
void ProcessPageList(JobHost& host, const std::vector<std::string>& paths, const std::string& label,
                     const std::string& name, const std::string& outputFolder, FileWriter& writer) {
  TimedJob(host, label, [&] {
    RunTarget target;
    target.pack = host.Pack();
    target.outputFolder = outputFolder;
    target.packPath = PackPath(name, true, outputFolder, target.pack);
    target.mayCutPages = host.PageGeometry().split != SplitMode::Off;
    RunEveryPage(host, std::shared_ptr<PageSource>(PageListSource(paths)), label, target, writer);
  });
}

}  // namespace

// Decodes page index of source, cleans it (or the pages a cut spread gives, numbered like
// the pages of a multi-page file) and writes it under namePath's name.
void CleanOnePage(JobHost& host, PageSource& source, int index, const std::string& namePath,
                  const std::string& outputFolder, FileWriter& writer, std::mutex* decodeLock) {
  if (decodeLock == nullptr &&
      CleanOnePageStreamed(host, source, index, namePath, outputFolder, writer)) {
    return;
  }
  std::vector<CleanedPage> pages = CleanSourcePage(host, source, index, decodeLock);
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    const std::string name = count == 1 ? namePath : NumberedPagePath(namePath, i + 1, count);
    EncodeImageFiles(host, pages[i].result, pages[i].info, name, outputFolder, writer);
    pages[i].result = Bitmap();
  }
}

std::string FolderPackName(const std::string& folder) {
  std::string name = folder;
  while (!name.empty() && IsPathDelimiter(name.back())) name.pop_back();
  name = ExtractFileName(name);
  return name.empty() ? std::string("pages") : name;
}

std::unique_ptr<PageSource> OpenInputFile(const std::string& path) {
  if (IsArchiveFile(path)) return OpenArchive(path);
  return OpenPageFile(path);
}

void ProcessFile(JobHost& host, const std::string& inputPath, const std::string& outputFolder,
                 FileWriter& writer) {
  TimedJob(host, inputPath, [&] {
    const PackKind pack = host.Pack();
    const std::shared_ptr<PageSource> source = OpenInputFile(inputPath);
    if (!source) {
      // A name no format reads gives an empty page, which the pipeline cleans to an empty
      // result.
      Bitmap result;
      CleanBitmap(host, Bitmap(), result);
      EncodeImageFiles(host, result, inputPath, outputFolder, writer);
    } else if (pack == PackKind::Loose && source->PageCount() == 1 && source->Notes().empty()) {
      CleanOnePage(host, *source, 0, inputPath, outputFolder, writer);
    } else {
      RunTarget target;
      target.pack = pack;
      target.namePath = inputPath;
      target.outputFolder = outputFolder;
      target.mayCutPages = host.PageGeometry().split != SplitMode::Off;
      if (pack != PackKind::Loose) {
        target.packPath = PackPath(ExtractFileName(inputPath), false, outputFolder, pack);
      }
      RunEveryPage(host, source, inputPath, target, writer);
    }
  });
}

void ProcessFolder(JobHost& host, FileWriter& writer) {
  namespace fs = std::filesystem;
  host.HidePreview();
  if (host.Pack() != PackKind::Loose) {
    // One pack of the folder's pages in reading order.
    host.ProcessMessages();
    const std::string folder = host.InputFolder();
    const std::vector<std::string> pages = FolderPageFiles(folder);
    if (!pages.empty()) {
      ProcessPageList(host, pages, AddBackslash(folder), FolderPackName(folder),
                      host.OutputFolder(), writer);
    }
    // Each archive of the folder is an issue of its own: a pack of its own.
    for (const std::string& archive : FolderArchiveFiles(folder)) {
      host.ProcessMessages();
      ProcessFile(host, archive, host.OutputFolder(), writer);
    }
    host.AppendLog("Finished");
    return;
  }
  std::error_code ec;
  host.ProcessMessages();
  // Entries come one at a time in the file system's order, interleaved with the work;
  // a folder that cannot be read simply has no entries.
  fs::directory_iterator it(fs::path(AddBackslash(host.InputFolder())), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    // An archive found in the folder is cleaned like one named alone: its pages numbered
    // after it.
    if (IsPageFile(name) || (IsArchiveFile(name) && it->is_regular_file(kind))) {
      const std::string path = AddBackslash(host.InputFolder()) + name;
      host.AppendLog(path);
      ProcessFile(host, path, host.OutputFolder(), writer);
    }
    host.ProcessMessages();
  }
  host.AppendLog("Finished");
}

void ProcessDroppedFiles(JobHost& host, const std::vector<std::string>& paths, FileWriter& writer) {
  if (host.Pack() == PackKind::Loose) {
    for (const std::string& path : paths) {
      ProcessFile(host, path.substr(0, kDropPathLimit), host.OutputFolder(), writer);
    }
    return;
  }
  // Into packs: each archive (and anything that is no page file) on its own; the page files
  // of the drop together, in reading order, into one pack named after the one file or after
  // the folder they come from.
  std::vector<std::string> pages;
  for (const std::string& dropped : paths) {
    const std::string path = dropped.substr(0, kDropPathLimit);
    if (IsPageFile(path) && !IsArchiveFile(path)) {
      pages.push_back(path);
    } else {
      ProcessFile(host, path, host.OutputFolder(), writer);
    }
  }
  if (pages.size() == 1) {
    ProcessFile(host, pages[0], host.OutputFolder(), writer);
  } else if (pages.size() > 1) {
    std::sort(pages.begin(), pages.end(), [](const std::string& a, const std::string& b) {
      return NaturalLess(ExtractFileName(a), ExtractFileName(b));
    });
    const std::string& first = pages[0];
    const std::string folder = first.substr(0, first.size() - ExtractFileName(first).size());
    ProcessPageList(host, pages, AddBackslash(folder.empty() ? std::string(".") : folder),
                    FolderPackName(folder.empty() ? std::string(".") : folder), host.OutputFolder(),
                    writer);
  }
}

void ProcessChosenFile(JobHost& host, const std::string& path, FileWriter& writer) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    ProcessFile(host, path, host.OutputFolder(), writer);
  } else {
    host.AppendLog("File not found");
  }
}

}  // namespace velmora
