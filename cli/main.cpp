// velmora-cli: the cleaning jobs without a window, for batches and scripts.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/BatchPlan.h"
#include "cli/BatchRunner.h"
#include "cli/CliOptions.h"
#include "cli/FileList.h"
#include "cli/Interruption.h"
#include "cli/JsonReport.h"
#include "cli/LineOutput.h"
#include "cli/MemoryBudget.h"
#include "settings/SettingsFile.h"
#include "util/AllocatorPolicy.h"
#include "util/DString.h"

namespace {

// Exit statuses; the README lists them as a stable interface.
constexpr int kExitSuccess = 0;
// The batch ran to its end, but at least one page failed.
constexpr int kExitFailures = 1;
// Also covers settings, list, plan and report errors, so a script can tell a batch that never
// started from one with bad pages.
constexpr int kExitUsage = 2;

// The 64-bit type matters: 2048 * kMiB is 2^31, one more than a 32-bit int can hold.
constexpr uint64_t kMiB = uint64_t{1} << 20;
// The budget when the available memory cannot be read.
constexpr uint64_t kFallbackBudget = 2048 * kMiB;
// Refusals printed before the rest are only counted.
constexpr size_t kRefusalsShown = 20;

int Usage(const std::string& message) {
  std::cerr << "velmora-cli: " << message << "\nTry 'velmora-cli --help' for more information.\n";
  return kExitUsage;
}

// Asks StopSignal itself, so call it after RunBatch has returned. The stopped and notStarted
// counts appear just when a signal arrived. With 3 pages, 2 done and 1 failed, the text is
// "velmora-cli: 3 pages: 2 done, 1 failed".
std::string Summary(const velmora::cli::BatchCounts& c, size_t total) {
  std::string text = "velmora-cli: " + std::to_string(total) +
                     (total == 1 ? " page: " : " pages: ") + std::to_string(c.done) + " done, " +
                     std::to_string(c.failed) + " failed";
  if (c.skipped > 0) text += ", " + std::to_string(c.skipped) + " skipped";
  const int signal = velmora::cli::StopSignal();
  if (signal != 0) {
    // Every signal other than SIGINT is printed as SIGTERM, so handling a further signal needs a
    // name added here.
    text += ", " + std::to_string(c.stopped) + " stopped, " + std::to_string(c.notStarted) +
            " not started (" + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ")";
  }
  return text + "\n";
}

}  // namespace

// Works in stages: options, settings, inputs, checks, plan, then the run. Each stage returns on
// its first error, so RunBatch is reached only with a plan that has no refusals.
int main(int argc, char** argv) {
  using namespace velmora;
  CLI::App app{"velmora-cli"};
  cli::CommandLine line;
  cli::DeclareOptions(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the message and returns its own code, 0 when the exception stands for a
    // successful end. The other codes are folded into kExitUsage to keep the exit statuses stable.
    const int code = app.exit(e);
    return code == 0 ? kExitSuccess : kExitUsage;
  }
  // Help and version are answered before the settings are read, so an unreadable settings file
  // cannot block them.
  if (line.help) {
    std::cout << cli::HelpText(app);
    return kExitSuccess;
  }
  if (line.version) {
    std::cout << cli::VersionText();
    return kExitSuccess;
  }

  Parameters params;
  try {
    // The starting parameters are the base and the command line is applied over them; what is
    // saved is the combined result. Saving comes before the checks below, so settings without an
    // output folder can still be saved.
    params = cli::ApplyCommandLine(line, cli::StartingParameters(line, AppFolder()));
    if (!line.saveSettingsFile.empty()) SaveSettings(params, line.saveSettingsFile);
  } catch (const std::runtime_error& e) {
    std::cerr << "velmora-cli: " << e.what() << "\n";
    return kExitUsage;
  }
  if (line.printSettings) {
    cli::PrintSettings(params, std::cout);
    return kExitSuccess;
  }
  // Saving the settings is a complete task of its own.
  if (line.inputs.empty() && line.filesFrom.empty() && !line.saveSettingsFile.empty()) {
    return kExitSuccess;
  }

  std::vector<std::string> inputs = line.inputs;
  if (line.nulSeparated && line.filesFrom.empty()) return Usage("-0 is for --files-from lists");
  try {
    for (const std::string& list : line.filesFrom) {
      // Listed files follow those named on the command line, list by list, and PlanBatch receives
      // them in that order.
      const std::vector<std::string> more = cli::ReadFileList(list, line.nulSeparated);
      inputs.insert(inputs.end(), more.begin(), more.end());
    }
  } catch (const std::runtime_error& e) {
    return Usage(std::string("--files-from: ") + e.what());
  }
  // A list that names nothing is let through here; only a run with neither inputs nor a list is
  // refused.
  if (inputs.empty() && line.filesFrom.empty()) return Usage("no input given");
  if (params.outputFolder.empty()) return Usage("no output folder given (-o FOLDER)");
  std::error_code ec;
  // With ec, a failed lookup gives false instead of an exception, and so ends in the same message.
  if (!std::filesystem::is_directory(params.outputFolder, ec)) {
    return Usage("output folder " + params.outputFolder + " does not exist or is not a folder");
  }
  // A value-initialised formats holds no true entry, which means that none was chosen.
  if (params.formats == decltype(params.formats){}) {
    return Usage(
        "no output format chosen (the settings file names none); choose one with --format");
  }
  if (params.pack != PackKind::Loose &&
      std::count(params.formats.begin(), params.formats.end(), true) > 1) {
    return Usage("a pack holds one page format; choose one --format");
  }
  std::optional<cli::Shard> shard;
  if (!line.shard.empty()) {
    // K counts from 0: with N = 4 the shards run from 0/4 to 3/4, and 4/4 is refused.
    shard = cli::ParseShard(line.shard);
    if (!shard) return Usage("--shard " + line.shard + ": expected K/N with 0 <= K < N");
  }
  if (line.inPlace && line.skipExisting) {
    return Usage(
        "--skip-existing cannot tell a page cleaned in place from one not yet cleaned; "
        "use one of --in-place and --skip-existing");
  }

  cli::PlanSettings planSettings;
  planSettings.outputFolder = params.outputFolder;
  planSettings.formats = params.formats;
  planSettings.inPlace = line.inPlace;
  planSettings.skipExisting = line.skipExisting;
  planSettings.splitPages = params.geometry.split != SplitMode::Off;
  planSettings.shard = shard;
  planSettings.pack = params.pack;
  planSettings.packName = line.packName;
  cli::BatchPlan plan;
  try {
    plan = cli::PlanBatch(inputs, planSettings);
  } catch (const std::runtime_error& e) {
    return Usage(e.what());
  }
  for (const std::string& warning : plan.warnings) {
    std::cerr << "velmora-cli: warning: " << warning << "\n";
  }
  if (!plan.refusals.empty()) {
    // With 25 refusals, 20 are printed and the line after them says "... and 5 more".
    for (size_t i = 0; i < plan.refusals.size() && i < kRefusalsShown; ++i) {
      std::cerr << "velmora-cli: refused: " << plan.refusals[i] << "\n";
    }
    if (plan.refusals.size() > kRefusalsShown) {
      std::cerr << "velmora-cli: ... and " << plan.refusals.size() - kRefusalsShown << " more\n";
    }
    std::cerr << "velmora-cli: nothing was written\n";
    return kExitUsage;
  }

  // Stays null without a report file, and RunBatch is then handed a null pointer. It is created
  // after the refusals are dealt with, so a refused batch never reaches it.
  std::unique_ptr<cli::JsonReport> report;
  if (!line.reportFile.empty()) {
    try {
      report = std::make_unique<cli::JsonReport>(line.reportFile);
    } catch (const std::runtime_error& e) {
      return Usage(std::string("--report: ") + e.what());
    }
  }

  KeepMidSizeBuffersForReuse();
  // Must come before RunBatch, which is followed by reads of StopSignal for the summary and the
  // exit status.
  cli::InstallInterruptionHandlers();

  cli::RunSettings run;
  // hardware_concurrency may return 0 when the count is unknown; max turns that into one job.
  run.jobs = line.jobs > 0 ? line.jobs : std::max(1u, std::thread::hardware_concurrency());
  if (line.memoryMiB) {
    // The option counts in MiB and the budget in bytes: 512 becomes 536,870,912. Otherwise half
    // the available memory is taken, so 6 GiB gives 3 GiB, and a reading of 0 selects the
    // fallback.
    run.memoryBudget = *line.memoryMiB * kMiB;
  } else {
    const uint64_t available = cli::AvailableMemory();
    run.memoryBudget = available > 0 ? available / 2 : kFallbackBudget;
  }
  // The two streams are tested separately, since either may be redirected without the other.
  run.progressBar = ::isatty(STDERR_FILENO) != 0;
  run.outIsTerminal = ::isatty(STDOUT_FILENO) != 0;
  cli::LineOutput out(STDOUT_FILENO);
  cli::LineOutput err(STDERR_FILENO);
  cli::BatchCounts counts = cli::RunBatch(plan.pages, params, run, out, err, report.get());
  err.Write(Summary(counts, plan.pages.size()));

  // A signal takes precedence over failed pages in the exit status. Skipped pages do not change
  // it.
  if (const int signal = cli::StopSignal(); signal != 0) return cli::ExitStatusFor(signal);
  return counts.failed > 0 ? kExitFailures : kExitSuccess;
}
