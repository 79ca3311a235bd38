// velmora-cli: the cleaning jobs without a window, for batches and scripts.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include "cli/BatchRunner.h"
#include "cli/CliOptions.h"
#include "cli/PackInputs.h"
#include "settings/SettingsFile.h"
#include "util/DString.h"

namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  CLI::App app{
      "velmora-cli: clean scanned pages (scale, whiten, gray, fill strokes, remove specks,\n"
      "tone curve) into BMP, JPEG, PNG, GIF or TIFF files; each page of a multi-page TIFF\n"
      "becomes its own file (name-p001.jpg, name-p002.jpg, ...).\n"
      "Usage: velmora-cli [options] INPUT... -o OUTDIR"};
  cli::CommandLine line;
  cli::DeclareOptions(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }

  Parameters params;
  try {
    params = cli::ApplyCommandLine(line, cli::StartingParameters(line, AppFolder()));
    if (!line.saveSettingsFile.empty()) SaveSettings(params, line.saveSettingsFile);
  } catch (const std::runtime_error& e) {
    std::cerr << "velmora-cli: " << e.what() << "\n";
    return kExitUsage;
  }
  if (line.printSettings) {
    cli::PrintSettings(params, std::cout);
    return 0;
  }
  // Saving the settings is a complete task of its own.
  if (line.inputs.empty() && !line.saveSettingsFile.empty()) return 0;

  if (line.inputs.empty()) {
    std::cerr << "velmora-cli: no input given\n" << app.help();
    return kExitUsage;
  }
  if (params.outputFolder.empty()) {
    std::cerr << "velmora-cli: no output folder given (-o OUTDIR)\n";
    return kExitUsage;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(params.outputFolder, ec)) {
    std::cerr << "velmora-cli: output folder " << params.outputFolder
              << " does not exist or is not a folder\n";
    return kExitUsage;
  }

  if (params.formats == decltype(params.formats){}) {
    std::cerr << "velmora-cli: no output format chosen (the settings file names none); "
                 "choose one with --format\n";
    return kExitUsage;
  }

  if (params.pack != PackKind::Loose &&
      std::count(params.formats.begin(), params.formats.end(), true) > 1) {
    std::cerr << "velmora-cli: a pack holds one page format; choose one --format\n";
    return kExitUsage;
  }
  cli::InputPlan plan;
  try {
    plan = cli::PlanInputs(line.inputs, params.pack, line.packName);
  } catch (const std::runtime_error& e) {
    std::cerr << "velmora-cli: " << e.what() << "\n";
    return kExitUsage;
  }
  const std::vector<std::string>& files = plan.files;
  const unsigned jobs =
      line.jobs > 0 ? line.jobs : std::max(1u, std::thread::hardware_concurrency());
  const bool progress = ::isatty(STDERR_FILENO) != 0;
  cli::BatchResult result;
  if (!files.empty()) result = cli::RunBatch(files, params, jobs, progress, std::cout, std::cerr);
  // Archives, multi-page files and packs: one input after the other, its pages on all threads.
  result.failed += cli::RunPageRuns(plan.runs, params, jobs, std::cout, std::cerr);
  if (result.failed > 0) {
    std::cerr << "velmora-cli: " << result.failed << " of " << files.size() + plan.runs.size()
              << " files failed\n";
    return kExitFailures;
  }
  return 0;
}
