#include "settings/SettingsFile.h"

#include "settings/DAnsiStringList.h"
#include "util/DString.h"

namespace velmora {

namespace {

std::string SwitchLine(const Parameters& params, Switch sw) {
  return std::string(SpecOf(sw).key) + (params[sw] ? kSwitchOn : kSwitchOff);
}

constexpr const char* kSplitValues[] = {"OFF", "LTR", "RTL"};  // by SplitMode

void AddGeometryLines(const GeometryOptions& g, std::vector<std::string>& lines) {
  if (g.deskew) lines.push_back(std::string(kDeskewKey) + kSwitchOn);
  if (g.borders) lines.push_back(std::string(kBordersKey) + kSwitchOn);
  if (g.split != SplitMode::Off) {
    lines.push_back(std::string(kSplitKey) + kSplitValues[static_cast<int>(g.split)]);
  }
}

GeometryOptions ReadGeometry(const TAnsiStringList& list) {
  GeometryOptions g;
  g.deskew = list.ReadString(kDeskewKey, kSwitchOff) == kSwitchOn;
  g.borders = list.ReadString(kBordersKey, kSwitchOff) == kSwitchOn;
  const std::string split = AnsiUpperCase(list.ReadString(kSplitKey, kSplitValues[0]));
  if (split == kSplitValues[1]) g.split = SplitMode::LeftFirst;
  if (split == kSplitValues[2]) g.split = SplitMode::RightFirst;
  return g;
}

}  // namespace

std::vector<std::string> SettingsLines(const Parameters& params) {
  std::vector<std::string> lines;
  lines.push_back(kInputFolderKey + params.inputFolder);
  lines.push_back(kOutputFolderKey + params.outputFolder);
  for (Slider s : kSliderLoadOrder) lines.push_back(SpecOf(s).key + NumToStr(params[s]));
  lines.push_back(SwitchLine(params, Switch::ExtraBlack));
  lines.push_back(SwitchLine(params, Switch::Bleach));
  // One line per checked format; the re-noise switch follows the formats.
  for (const FormatSpec& f : kFormats) {
    if (params[f.id]) lines.push_back(std::string(kOutputFormatKey) + f.fileValue);
  }
  lines.push_back(SwitchLine(params, Switch::Renoise));
  AddGeometryLines(params.geometry, lines);
  // Lines of later additions follow, each only when its value is not the default, so that a
  // file saved without them is the file it always was.
  if (params.pack != PackKind::Loose) {
    lines.push_back(std::string(kPackKey) + SpecOf(params.pack).fileValue);
  }
  return lines;
}

void SaveSettings(const Parameters& params, const std::string& fileName, FileWriter& writer) {
  TAnsiStringList list;
  for (const std::string& line : SettingsLines(params)) list.Add(line);
  list.SaveToFile(fileName, writer);
}

std::optional<Parameters> LoadSettings(const std::string& fileName, const Parameters& current,
                                       const std::string& appFolder) {
  TAnsiStringList list;
  if (!LoadListFile(&list, fileName)) return std::nullopt;

  Parameters p;
  p.inputFolder = list.ReadString(kInputFolderKey, appFolder);
  p.outputFolder = list.ReadString(kOutputFolderKey, std::string());
  for (Slider s : kSliderLoadOrder) {
    const SliderSpec& spec = SpecOf(s);
    p[s] = ClampToSlider(s, list.ReadInteger(spec.key, spec.fileDefault));
  }
  for (Switch sw : kSwitchLoadOrder) {
    // Exact comparison: "on" or " ON" leave the switch off.
    p[sw] = list.ReadString(SpecOf(sw).key, kSwitchOff) == kSwitchOn;
  }
  p[Switch::Preview] = current[Switch::Preview];

  // An unknown value checks no format at all.
  const std::string format =
      AnsiUpperCase(list.ReadString(kOutputFormatKey, SpecOf(OutputFormat::Jpeg).fileValue));
  for (const FormatSpec& f : kFormats) p[f.id] = format == f.fileValue;
  p.geometry = ReadGeometry(list);

  // A missing or unknown value means loose pages, as before packs existed.
  const std::string pack = AnsiUpperCase(list.ReadString(kPackKey, std::string()));
  for (const PackSpec& k : kPacks) {
    if (pack == k.fileValue) p.pack = k.id;
  }
  return p;
}

std::string SettingsFileName(const std::string& chosen) {
  return ChangeFileExt(chosen, kSettingsExtension);
}

}  // namespace velmora
