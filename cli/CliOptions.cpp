#include "cli/CliOptions.h"

#include <stdexcept>

#include "settings/DAnsiStringList.h"
#include "settings/SettingsFile.h"

namespace velmora::cli {

void DeclareOptions(CLI::App& app, CommandLine& line) {
  app.add_option("inputs", line.inputs,
                 "Page files (.jpg .jpeg .jpe .jfif .bmp .gif .png .tif .tiff) or folders of them");
  app.add_option("-o,--output", line.outputFolder, "Folder the cleaned pages are written to");

  std::vector<std::string> formatNames;
  for (const FormatSpec& f : kFormats) formatNames.emplace_back(f.cliName);
  app.add_option("--format", line.formats,
                 "Output format; repeat to write several (default: the window's, bmp)")
      ->check(CLI::IsMember(formatNames));

  std::vector<std::string> packNames;
  for (const PackSpec& k : kPacks) packNames.emplace_back(k.cliName);
  app.add_option("--pack", line.pack,
                 "Where the pages go: loose files (default), or one cbz or pdf per archive, "
                 "multi-page file or folder given")
      ->check(CLI::IsMember(packNames));
  app.add_option("--pack-name", line.packName,
                 "Name of the pack that the page files given one by one go into");

  for (const SliderSpec& s : kSliders) {
    const std::string help = std::string(s.label) + " (" + std::to_string(s.min) + " to " +
                             std::to_string(s.max) + ", default " + std::to_string(s.initial) +
                             "; values outside are clamped)";
    app.add_option(std::string("--") + s.cliName, line.sliders[static_cast<size_t>(s.id)], help);
  }
  for (const SwitchSpec& s : kSwitches) {
    if (s.cliName == nullptr) continue;
    app.add_flag(std::string("--") + s.cliName, line.switches[static_cast<size_t>(s.id)],
                 std::string("Turn on ") + s.caption);
  }
  app.add_flag("--deskew", line.deskew, "Straighten skewed pages (up to 10 degrees either way)");
  app.add_flag("--borders", line.borders, "Clear dark bands along the page edges");
  app.add_option("--split", line.split,
                 "Cut pages wider than high at their gutter into two pages, named -p001 and "
                 "-p002: ltr puts the left page first, rtl the right page first")
      ->check(CLI::IsMember({"ltr", "rtl", "off"}));
  app.add_option("-j,--jobs", line.jobs, "Files cleaned at once (default: one per core)")
      ->check(CLI::Range(1u, 1024u));

  app.add_option("--dpi", line.dpi,
                 "Resolution (dots per inch) of input pages that state none; outputs carry it, "
                 "scaled with the page")
      ->check(CLI::Range(1.0, 1e6));
  app.add_option("--dpi-override", line.dpiOverride,
                 "Resolution (dots per inch) of every input page, whatever it states")
      ->check(CLI::Range(1.0, 1e6));

  app.add_option("--settings", line.settingsFile,
                 "Settings file (.vm) to start from; the other options override it");
  app.add_option("--save-settings", line.saveSettingsFile,
                 "Write the effective settings to this file (the name is used as given)");
  app.add_flag("--print-settings", line.printSettings,
               "Print the effective settings in the settings file's form and exit");
}

Parameters ApplyCommandLine(const CommandLine& line, Parameters base) {
  if (line.outputFolder) base.outputFolder = *line.outputFolder;
  for (const SliderSpec& s : kSliders) {
    const auto& value = line.sliders[static_cast<size_t>(s.id)];
    if (value) base[s.id] = ClampToSlider(s.id, *value);
  }
  for (const SwitchSpec& s : kSwitches) {
    if (line.switches[static_cast<size_t>(s.id)]) base[s.id] = true;
  }
  if (line.dpi) base.inputResolution.missingDpi = line.dpi;
  if (line.dpiOverride) base.inputResolution.overrideDpi = line.dpiOverride;
  if (line.deskew) base.geometry.deskew = true;
  if (line.borders) base.geometry.borders = true;
  if (line.split == "ltr") base.geometry.split = SplitMode::LeftFirst;
  if (line.split == "rtl") base.geometry.split = SplitMode::RightFirst;
  if (line.split == "off") base.geometry.split = SplitMode::Off;
  for (const PackSpec& k : kPacks) {
    if (line.pack == k.cliName) base.pack = k.id;
  }
  if (!line.formats.empty()) {
    base.formats = {};
    for (const std::string& name : line.formats) {
      for (const FormatSpec& f : kFormats) {
        if (name == f.cliName) base[f.id] = true;
      }
    }
  }
  return base;
}

Parameters StartingParameters(const CommandLine& line, const std::string& appFolder) {
  const Parameters start = Parameters::WindowStart("");
  if (line.settingsFile.empty()) return start;
  const std::optional<Parameters> loaded = LoadSettings(line.settingsFile, start, appFolder);
  if (!loaded) {
    throw std::runtime_error(std::string(kSettingsNotFoundMessage) + ": " + line.settingsFile);
  }
  return *loaded;
}

void PrintSettings(const Parameters& params, std::ostream& out) {
  TAnsiStringList list;
  for (const std::string& l : SettingsLines(params)) list.Add(l);
  list.SaveToStream(out);
}

}  // namespace velmora::cli
