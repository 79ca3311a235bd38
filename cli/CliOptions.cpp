/*
 * Declares the command line on a CLI11 app, prints its help and turns the parsed values into
 * Parameters. DeclareOptions binds the options to fields of CommandLine, so parsing the app fills
 * that struct, and HelpText reads names, headings and descriptions back from the same app. The
 * values then come together in two steps: StartingParameters gives those of the settings file or
 * the start values, and ApplyCommandLine puts the given options on top. That needs options left
 * out to stay recognisable, hence the optionals for sliders and resolutions. The tables of
 * sliders, switches, formats and packs drive both declaring and applying.
 */
#include "cli/CliOptions.h"

#include <sstream>
#include <stdexcept>

#include "cli/BatchPlan.h"
#include "settings/DAnsiStringList.h"
#include "settings/SettingsFile.h"
#include "util/AppInfo.h"

#ifndef VELMORA_VERSION
// Fallback for a build that defines no version: --version then prints "velmora-cli unknown". A
// definition from the build has to be a string, as VersionText appends it to one.
#define VELMORA_VERSION "unknown"
#endif

namespace velmora::cli {

namespace {

// Headings of --help, in the order they are printed.
constexpr const char* kOutputGroup = "Output";
constexpr const char* kCleaningGroup = "Cleaning (values outside a range are clamped to it)";
constexpr const char* kGeometryGroup = "Page geometry (before the cleaning)";
constexpr const char* kBatchGroup = "Batch";
constexpr const char* kSettingsGroup = "Settings files";
constexpr const char* kOtherGroup = "Other";

// What each slider does, in English; the range, the default and the window's label are
// added from the slider table.
const char* SliderHelp(Slider s) {
  // There is no default case, so a compiler that checks enum switches can point out a slider added
  // without a help text. The empty string after the switch is only reached by a value that is none
  // of the enumerators.
  switch (s) {
    case Slider::Quality:
      return "JPEG quality of the written pages; also sets the PNG compression level";
    case Slider::Scale:
      return "scale every page to N percent of its size; 100 keeps the size";
    case Slider::Base:
      return "shift every level by N before the noise and black stages";
    case Slider::Noise:
      return "window of the speck removal, in pixels";
    case Slider::Noise2:
      return "window of the second speck removal of --renoise";
    case Slider::Black:
      return "window of the filling of holes in dark strokes, in pixels";
    case Slider::BleachRG:
      return "red and green threshold of --bleach";
    case Slider::BleachB:
      return "blue threshold of --bleach";
  }
  return "";
}

const char* SwitchHelp(Switch s) {
  switch (s) {
    case Switch::ExtraBlack:
      return "fill holes in dark strokes again with windows 1, 2 and 3 smaller than --black";
    case Switch::Bleach:
      return "bleach yellowed paper instead of whitening it, leaving out the gray cut, the "
             "first hole filling and the first speck removal";
    case Switch::Renoise:
      return "remove specks a second time after the tone curve, with the window --noise2";
    case Switch::Preview:
      break;
  }
  return "";
}

// Joins the cliName of each format, with last in place of separator before the final one: for
// three names a, b and c, the arguments ", " and " or " give "a, b or c". A single name comes out
// alone.
std::string FormatNames(const char* separator, const char* last) {
  std::string names;
  for (size_t i = 0; i < kFormats.size(); ++i) {
    if (i > 0) names += i + 1 == kFormats.size() ? last : separator;
    names += kFormats[i].cliName;
  }
  return names;
}

// Words of text joined into lines of at most width columns (counting each UTF-8
// character as one column and each Japanese one as two), every line after the first
// indented by indent spaces.
std::string Wrap(const std::string& text, size_t firstColumn, size_t indent, size_t width) {
  auto columns = [](const std::string& word) {
    size_t n = 0;
    for (size_t i = 0; i < word.size(); ++i) {
      const auto c = static_cast<unsigned char>(word[i]);
      // Bytes of the form 10xxxxxx continue a UTF-8 character whose first byte was already
      // counted, so they add no column.
      if ((c & 0xC0) == 0x80) continue;
      // The "…" of the slider ranges starts with byte 0xE2 and so counts as one column, while kana
      // and the common kanji start at 0xE3 or above and count as two.
      n += c >= 0xE3 ? 2 : 1;  // CJK characters take two columns
    }
    return n;
  };
  // Extraction splits at any white space, so line breaks and runs of blanks in text do not
  // survive; only the blanks and breaks added below do.
  std::istringstream words(text);
  std::string word, out;
  size_t column = firstColumn;
  bool lineStart = true;
  while (words >> word) {
    const size_t w = columns(word);
    // The 1 is the blank before the word. With width 79, a word of 10 columns still fits at column
    // 68 (68 + 1 + 10 = 79) but moves to the next line at column 69. A word at the start of a line
    // is never moved, so one wider than the line stands alone and sticks out instead of causing
    // empty lines.
    if (!lineStart && column + 1 + w > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += w;
    lineStart = false;
  }
  return out;
}

}  // namespace

// CLI11 keeps references to the fields of line and writes to them while parsing, so line must stay
// alive and in place until the app has been parsed.
void DeclareOptions(CLI::App& app, CommandLine& line) {
  app.set_help_flag();  // HelpText replaces CLI11's own help
  app.add_option("inputs", line.inputs, "page files or folders");

  app.add_option("-o,--output", line.outputFolder, "folder the cleaned pages are written to")
      ->type_name("FOLDER")
      ->group(kOutputGroup);
  std::vector<std::string> formatNames;
  for (const FormatSpec& f : kFormats) formatNames.emplace_back(f.cliName);
  // Without allow_extra_args(false), an option bound to a vector would go on taking the arguments
  // after its value, and page files following --format would be read as format names. The emptied
  // description of the check keeps CLI11 from adding the list of names to the type name, which
  // HelpText prints after the option.
  app.add_option("--format", line.formats,
                 "format of the written pages: " + FormatNames(", ", " or ") +
                     "; repeat it to write several (default bmp)")
      ->type_name("NAME")
      ->allow_extra_args(false)
      ->check(CLI::IsMember(formatNames).description(""))
      ->group(kOutputGroup);
  app.add_flag("--in-place", line.inPlace,
               "let a page's output replace that page itself (a batch where an output would "
               "replace an input is refused otherwise)")
      ->group(kOutputGroup);

  // A resolution outside the range is a parse error, unlike a slider value, which ApplyCommandLine
  // clamps.
  app.add_option("--dpi", line.dpi,
                 "resolution in dots per inch of the pages that state none; the outputs carry "
                 "it, scaled with the page (default: none)")
      ->type_name("DPI")
      ->check(CLI::Range(1.0, 1e6).description(""))
      ->group(kOutputGroup);
  app.add_option("--dpi-override", line.dpiOverride,
                 "resolution in dots per inch of every page, whatever it states")
      ->type_name("DPI")
      ->check(CLI::Range(1.0, 1e6).description(""))
      ->group(kOutputGroup);

  std::vector<std::string> packNames;
  for (const PackSpec& k : kPacks) packNames.emplace_back(k.cliName);
  app.add_option("--pack", line.pack,
                 "Where the pages go: loose files (default), or one cbz or pdf per archive, "
                 "multi-page file or folder given")
      ->check(CLI::IsMember(packNames));
  app.add_option("--pack-name", line.packName,
                 "Name of the pack that the page files given one by one go into");

  for (const SliderSpec& s : kSliders) {
    const std::string help = std::string(SliderHelp(s.id)) + " (" + std::to_string(s.min) + "…" +
                             std::to_string(s.max) + ", default " + std::to_string(s.initial) +
                             ") [" + s.label + "]";
    // The slider's id is the index into line.sliders, here and in ApplyCommandLine, so the ids
    // have to stay within 0 to kSliderCount - 1. The optional stays empty when the option is
    // missing, which tells "not given" from a given value that equals the default.
    app.add_option(std::string("--") + s.cliName, line.sliders[static_cast<size_t>(s.id)], help)
        ->type_name("N")
        ->group(kCleaningGroup);
  }
  for (const SwitchSpec& s : kSwitches) {
    // A switch without a cliName has no option. The check must come first, since building a
    // std::string from a null pointer is undefined.
    if (s.cliName == nullptr) continue;
    app.add_flag(std::string("--") + s.cliName, line.switches[static_cast<size_t>(s.id)],
                 std::string(SwitchHelp(s.id)) + " (off by default) [" + s.caption + "]")
        ->group(kCleaningGroup);
  }

  app.add_flag("--deskew", line.deskew,
               "straighten skewed pages, up to 10 degrees either way (off by default)")
      ->group(kGeometryGroup);
  app.add_flag("--borders", line.borders, "clear dark bands along the page edges (off by default)")
      ->group(kGeometryGroup);
  // "off" is a value of its own and not the same as leaving the option out: it turns off a split
  // that the settings file turned on.
  app.add_option("--split", line.split,
                 "cut pages wider than high at their gutter into two pages, named -p001 and "
                 "-p002: ltr puts the left page first, rtl the right one (default off)")
      ->type_name("ltr|rtl|off")
      ->check(CLI::IsMember({"ltr", "rtl", "off"}).description(""))
      ->group(kGeometryGroup);

  // Since the range starts at 1, a 0 in line.jobs can only mean that the option was not given.
  app.add_option("-j,--jobs", line.jobs,
                 "clean up to N pages at once (1…1024, default: one per core); fewer run while "
                 "the memory budget is spent")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u).description(""))
      ->group(kBatchGroup);
  // The upper limit of 2^40 MiB is 2^60 bytes, so the budget still fits in 64 bits once it is
  // converted to bytes.
  app.add_option("--memory", line.memoryMiB,
                 "memory budget of the pages in progress, in MiB (default: half of the "
                 "available memory); a page larger than the budget runs alone")
      ->type_name("MIB")
      ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40).description(""))
      ->group(kBatchGroup);
  // As with --format, one value is taken per use, so that inputs after the file name remain
  // inputs.
  app.add_option("--files-from", line.filesFrom,
                 "read more inputs from FILE, one a line ('-' reads standard input)")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->group(kBatchGroup);
  app.add_flag("-0,--null", line.nulSeparated,
               "names in --files-from end with a NUL character instead of a line end")
      ->group(kBatchGroup);
  app.add_option("--shard", line.shard,
                 "clean only slice K of N (K from 0 to N-1), chosen by a hash of each input "
                 "path; N runs with K = 0…N-1 clean every page once")
      ->type_name("K/N")
      ->group(kBatchGroup);
  app.add_flag("--skip-existing", line.skipExisting,
               "skip a page whose every output exists and is newer than the page (resumes an "
               "interrupted batch)")
      ->group(kBatchGroup);
  app.add_option("--report", line.reportFile,
                 "write one JSON object a line to FILE for each page as it finishes")
      ->type_name("FILE")
      ->group(kBatchGroup);

  app.add_option("--settings", line.settingsFile,
                 "start from the values of a settings file (.vm); the other options override them")
      ->type_name("FILE")
      ->group(kSettingsGroup);
  app.add_option("--save-settings", line.saveSettingsFile,
                 "write the resulting values to FILE (the name is used as given)")
      ->type_name("FILE")
      ->group(kSettingsGroup);
  app.add_flag("--print-settings", line.printSettings,
               "print the resulting values in the settings file's form and exit")
      ->group(kSettingsGroup);

  // Help and version are plain flags, so parsing does not stop at them as it would at CLI11's own
  // help flag; the caller has to look at line.help and line.version after parsing.
  app.add_flag("-h,--help", line.help, "print this help and exit")->group(kOtherGroup);
  app.add_flag("--version", line.version, "print the version and exit")->group(kOtherGroup);
}

std::string HelpText(const CLI::App& app) {
  constexpr size_t kWidth = 79;
  // Descriptions start at this column and so have 79 - 26 = 53 columns a line.
  constexpr size_t kDescriptionColumn = 26;
  // Wrap alone decides where these paragraphs break. The pieces of the literals need their blank
  // at the end, or the words on both sides would run together.
  std::string text =
      "Usage: velmora-cli [OPTION]... INPUT... -o FOLDER\n" +
      Wrap(
          "Clean scanned pages for reading on screen: scale each page, whiten its paper (or "
          "bleach yellowed paper), turn it gray, shift its base level, fill holes in dark "
          "strokes, remove specks and apply a tone curve, then write it into FOLDER under the "
          "page's name as " +
              FormatNames(", ", " or ") +
              ". Each page of a multi-page file becomes a file of its own (name-p001.jpg, "
              "name-p002.jpg, ...).",
          0, 0, kWidth) +
      "\n\n" +
      Wrap(std::string("An INPUT is a page file (") + kPageFileKinds +
               ") or a folder, whose page files are cleaned (not those of its subfolders). "
               "Before anything is written, a batch in which an output would replace an input, "
               "or two inputs would give the same output, is refused.",
           0, 0, kWidth) +
      "\n";

  // Collects the headings in the order in which their first option was declared, so moving an
  // option in DeclareOptions can reorder the sections of the help. An option with an empty group,
  // which CLI11 treats as hidden, is left out, and so is the positional one.
  std::vector<std::string> groups;
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_positional() || opt->get_group().empty()) continue;
    if (std::find(groups.begin(), groups.end(), opt->get_group()) == groups.end()) {
      groups.push_back(opt->get_group());
    }
  }
  for (const std::string& group : groups) {
    text += "\n" + group + ":\n";
    for (const CLI::Option* opt : app.get_options()) {
      if (opt->get_positional() || opt->get_group() != group) continue;
      std::string names = "  ";
      const auto& shortNames = opt->get_snames();
      // Four blanks stand in for a missing "-x, ", so the long names line up.
      names += shortNames.empty() ? "    " : "-" + shortNames.front() + ", ";
      for (size_t i = 0; i < opt->get_lnames().size(); ++i) {
        names += (i > 0 ? ", --" : "--") + opt->get_lnames()[i];
      }
      if (opt->get_type_size() > 0) names += " " + opt->get_type_name();
      // At least two blanks must separate the names from the description. "  -o, --output FOLDER"
      // has 21 characters and is padded by 5 to column 26; "      --save-settings FILE" has 26, so
      // its description starts on the next line. Both branches leave the text at column 26, where
      // Wrap is told to begin.
      if (names.size() + 2 > kDescriptionColumn) {
        text += names + "\n" + std::string(kDescriptionColumn, ' ');
      } else {
        text += names + std::string(kDescriptionColumn - names.size(), ' ');
      }
      text += Wrap(opt->get_description(), kDescriptionColumn, kDescriptionColumn, kWidth) + "\n";
    }
  }
  // The last line has to agree with ExitStatusFor, which adds 128 to the signal number: 2 for
  // SIGINT gives 130 and 15 for SIGTERM gives 143.
  text +=
      "\nExit status:\n"
      "  0    every page was cleaned (or skipped by --skip-existing)\n"
      "  1    some pages failed (each is named on standard error), the others were done\n"
      "  2    usage error, or the batch was refused before any page was cleaned\n"
      "  130  stopped by SIGINT (143: by SIGTERM); pages not started were left alone\n";
  return text;
}

std::string VersionText() {
  return std::string("velmora-cli ") + VELMORA_VERSION + "\n" + kCopyrightNotice + "\n";
}

// Works on its own copy of base and changes just what the command line gave, so the remaining
// values pass through as they came.
Parameters ApplyCommandLine(const CommandLine& line, Parameters base) {
  if (line.outputFolder) base.outputFolder = *line.outputFolder;
  for (const SliderSpec& s : kSliders) {
    const auto& value = line.sliders[static_cast<size_t>(s.id)];
    if (value) base[s.id] = ClampToSlider(s.id, *value);
  }
  for (const SwitchSpec& s : kSwitches) {
    // A flag can only turn a switch on. One that is on in base stays on when its flag is missing,
    // and the same holds for deskew and borders below.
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
    // Clearing comes before setting, so the given formats replace those of base instead of adding
    // to them: with bmp checked in base and only another format named, bmp ends up off. Naming a
    // format twice changes nothing.
    base.formats = {};
    for (const std::string& name : line.formats) {
      for (const FormatSpec& f : kFormats) {
        if (name == f.cliName) base[f.id] = true;
      }
    }
  }
  return base;
}

// Its result is meant as the base of ApplyCommandLine. A settings file that gives no values ends
// in an exception, so a mistyped name cannot quietly lead to a run with the start values.
Parameters StartingParameters(const CommandLine& line, const std::string& appFolder) {
  const Parameters start = Parameters::WindowStart("");
  if (line.settingsFile.empty()) return start;
  const std::optional<Parameters> loaded = LoadSettings(line.settingsFile, start, appFolder);
  if (!loaded) {
    throw std::runtime_error(std::string(kSettingsNotFoundMessage) + ": " + line.settingsFile);
  }
  return *loaded;
}

// Adds no line ends itself; they come from SaveToStream of the list.
void PrintSettings(const Parameters& params, std::ostream& out) {
  TAnsiStringList list;
  for (const std::string& l : SettingsLines(params)) list.Add(l);
  list.SaveToStream(out);
}

}  // namespace velmora::cli
