// The command line of velmora-cli: which options exist and how they turn into the
// cleaning parameters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "jobs/Controls.h"

namespace velmora::cli {

// Everything the command line says, before it is resolved into Parameters.
struct CommandLine {
  std::vector<std::string> inputs;
  std::optional<std::string> outputFolder;
  std::vector<std::string> formats;
  std::array<std::optional<int32_t>, kSliderCount> sliders;
  std::array<bool, kSwitchCount> switches{};
  unsigned jobs = 0;  // 0: one per core
  std::string settingsFile;
  std::string saveSettingsFile;
  bool printSettings = false;
};

// Declares every option on app, writing into line.
void DeclareOptions(CLI::App& app, CommandLine& line);

// Applies the options given on the command line over base: sliders clamped to their
// ranges, switches turned on, the formats given replacing the checked ones, -o replacing the
// output folder.
Parameters ApplyCommandLine(const CommandLine& line, Parameters base);

}  // namespace velmora::cli
