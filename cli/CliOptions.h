// The command line of velmora-cli: which options exist and how they turn into the
// cleaning parameters and the batch settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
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
  std::string pack;                     // --pack: loose, cbz or pdf
  std::optional<std::string> packName;  // --pack-name
  std::array<std::optional<int32_t>, kSliderCount> sliders;
  std::array<bool, kSwitchCount> switches{};
  bool deskew = false;
  bool borders = false;
  std::string split;  // "ltr", "rtl", "off" or empty (as the settings say)
  std::string settingsFile;
  std::string saveSettingsFile;
  bool printSettings = false;
  std::optional<double> dpi;          // for pages that state no resolution
  std::optional<double> dpiOverride;  // for every page

  // The batch.
  unsigned jobs = 0;  // 0: one per core
  std::optional<uint64_t> memoryMiB;
  bool inPlace = false;
  std::vector<std::string> filesFrom;
  bool nulSeparated = false;
  std::string shard;  // "K/N", empty for the whole list
  bool skipExisting = false;
  std::string reportFile;
  bool version = false;
  bool help = false;
};

// Declares every option on app, writing into line. Options are grouped by the heading
// they appear under in --help; an option added to one of these groups (with its
// description saying what it does, its range and its default) shows up there by itself.
void DeclareOptions(CLI::App& app, CommandLine& line);

// The help text: one usage line, what the program does, every option under its heading
// with its description, and the exit status. Wrapped to 79 columns.
std::string HelpText(const CLI::App& app);

// The version text: "velmora-cli <version>" and the copyright line.
std::string VersionText();

// Applies the options given on the command line over base: sliders clamped to their
// ranges, switches turned on, the formats given replacing the checked ones, -o replacing the
// output folder.
Parameters ApplyCommandLine(const CommandLine& line, Parameters base);

// The values the options apply over: those of the --settings file, read as the window
// reads it (appFolder is the default input folder), or the window's start values with an
// empty output folder. Throws std::runtime_error with the message the user sees when the
// file is missing or cannot be read.
Parameters StartingParameters(const CommandLine& line, const std::string& appFolder);

// params in the settings file's form: its lines, each followed by CR LF.
void PrintSettings(const Parameters& params, std::ostream& out);

}  // namespace velmora::cli
