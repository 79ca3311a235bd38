/*
 * Sorts the command line's inputs into single files and runs of pages, then cleans the runs one
 * after another. PlanInputs decides by the kind of path and by whether a pack is wanted.
 * RunPageRuns turns each planned run into a PageSource, works out where its pack goes and has a
 * PageRun clean the pages on threads. A failure stays with its input: it is reported and counted,
 * and the next input still runs.
 */
#include "cli/PackInputs.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "cli/BatchRunner.h"
#include "formats/ArchiveReader.h"
#include "formats/ArchiveSource.h"
#include "formats/PackWriter.h"
#include "formats/PageFiles.h"
#include "formats/PageListSource.h"
#include "jobs/FileJob.h"
#include "jobs/PageRun.h"
#include "util/DString.h"

namespace velmora::cli {

namespace {

// A page file that holds more than one page. One that cannot be opened is left to its job,
// which reports why.
bool HoldsSeveralPages(const std::string& path) {
  if (!MayHoldSeveralPages(path)) return false;
  try {
    const std::unique_ptr<PageSource> source = OpenPageFile(path);
    return source && source->PageCount() > 1;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

InputPlan PlanInputs(const std::vector<std::string>& inputs, PackKind pack,
                     const std::optional<std::string>& packName) {
  namespace fs = std::filesystem;
  InputPlan plan;
  std::vector<std::string> loosePages;
  for (const std::string& input : inputs) {
    std::error_code ec;
    // With ec the test gives false instead of throwing, so a path that cannot be looked up goes on
    // to the tests below.
    if (fs::is_directory(input, ec)) {
      if (pack == PackKind::Loose) {
        for (const std::string& file : ExpandInputs({input})) plan.files.push_back(file);
      } else {
        plan.runs.push_back({PageRunInput::Folder, input, {}, {}});
      }
    } else if (IsArchiveFile(input)) {
      plan.runs.push_back({PageRunInput::Archive, input, {}, {}});
    } else if (pack != PackKind::Loose && HoldsSeveralPages(input)) {
      // Has to come before the IsPageFile test, or a file with several pages could be gathered as
      // a loose page instead of getting a run of its own.
      plan.runs.push_back({PageRunInput::MultiPageFile, input, {}, {}});
    } else if (pack != PackKind::Loose && IsPageFile(input)) {
      loosePages.push_back(input);
    } else {
      plan.files.push_back(input);
    }
  }
  // Loose pages become one run after all the others, wherever they stood. With the pack name scan,
  // the single-page files a.png and b.png around a folder book give a Folder run for book, then
  // one LoosePages run holding a.png and b.png.
  if (!loosePages.empty()) {
    // An empty name counts as missing. The throw drops the whole plan, including the runs already
    // added.
    if (!packName || packName->empty()) {
      throw std::runtime_error(
          "page files given one by one go into one pack: name it with --pack-name NAME");
    }
    plan.runs.push_back({PageRunInput::LoosePages, *packName, loosePages, *packName});
  }
  return plan;
}

size_t RunPageRuns(const std::vector<PageRunInput>& runs, const Parameters& params, unsigned jobs,
                   std::ostream& out, std::ostream& err) {
  size_t failed = 0;
  for (const PageRunInput& input : runs) {
    // Taken before the source is opened, so the reported time includes opening it.
    const auto start = std::chrono::steady_clock::now();
    try {
      RunTarget target;
      target.pack = params.pack;
      target.outputFolder = params.outputFolder;
      target.namePath = input.label;
      std::shared_ptr<PageSource> source;
      std::string packName = ExtractFileName(input.label);
      bool keepDots = false;
      switch (input.kind) {
        case PageRunInput::Archive:
          source = OpenArchive(input.label);
          break;
        case PageRunInput::MultiPageFile:
          source = OpenPageFile(input.label);
          break;
        case PageRunInput::Folder:
          source = PageListSource(FolderPageFiles(input.label));
          packName = FolderPackName(input.label);
          keepDots = true;
          break;
        case PageRunInput::LoosePages:
          source = PageListSource(input.paths);
          packName = input.packName;
          keepDots = true;
          break;
      }
      if (source->PageCount() == 0) throw ImageError(input.label + ": no page files in it");
      // Without a pack packPath stays empty, and the summary line then leaves out its "into" part.
      if (params.pack != PackKind::Loose) {
        target.packPath = PackPath(packName, keepDots, params.outputFolder, params.pack);
      }
      PageRun run(source, input.label, target);
      RunPagesOnThreads(run, params, jobs, [&](const std::string& line) { err << line << '\n'; });
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
      out << input.label << ": " << run.PageCount() << " pages"
          << (target.packPath.empty() ? std::string() : " into " + target.packPath) << ", "
          << TimingLine(static_cast<uint32_t>(ms)) << '\n';
    } catch (const std::exception& e) {
      ++failed;
      err << "error: " << e.what() << '\n';
    }
  }
  out.flush();
  err.flush();
  return failed;
}

}  // namespace velmora::cli
