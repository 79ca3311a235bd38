// The cleaning parameters: every slider and switch with its range, initial value,
// settings-file key and default, in one table that the window, the settings file and the
// command-line tool all build from. The output formats have their table in formats/.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/OutputFormats.h"
#include "formats/PackKinds.h"
#include "formats/PageInfo.h"
#include "geometry/PageGeometry.h"

namespace velmora {

// The eight sliders, in the order of their window names TrackBar1 ... TrackBar8.
enum class Slider : int {
  Quality = 0,  // TrackBar1 "画質": JPEG quality and PNG level
  Scale,        // TrackBar2 "縮小": scale percentage
  Base,         // TrackBar3 "下地処理": base level offset
  Noise,        // TrackBar4 "ノイズ処理": first noise window
  Noise2,       // TrackBar5 "再ノイズ処理": second noise window
  Black,        // TrackBar6 "黒補完": black complement window
  BleachRG,     // TrackBar7 "漂泊(RG)": red-green bleach threshold
  BleachB,      // TrackBar8 "漂泊(B)": blue bleach threshold
};
inline constexpr int kSliderCount = 8;

// The four check boxes, in the order of their window names CheckBox1 ... CheckBox4.
enum class Switch : int {
  ExtraBlack = 0,  // CheckBox1 "黒補完": extra black complement passes
  Bleach,          // CheckBox2 "漂泊": bleach branch
  Renoise,         // CheckBox3 "再ノイズ処理": second noise pass
  Preview,         // CheckBox4 "プレビュー": live preview (not a cleaning parameter)
};
inline constexpr int kSwitchCount = 4;

struct SliderSpec {
  Slider id;
  int trackBar;       // n of TrackBarn
  const char* label;  // name label beside the slider
  int32_t min;
  int32_t max;
  int32_t initial;          // position when the window starts
  const char* key;          // settings-file key, "=" included
  int32_t fileDefault;      // value loaded when the key is missing
  const char* cliName;      // long option of velmora-cli, without "--"
  const char* valueSuffix;  // appended to the value label ("%" for the scale)
};

inline constexpr std::array<SliderSpec, kSliderCount> kSliders = {{
    {Slider::Quality, 1, "画質", 30, 100, 50, "JPEGQUALITY=", 95, "quality", ""},
    {Slider::Scale, 2, "縮小", 0, 100, 50, "SCALE=", 50, "scale", "%"},
    {Slider::Base, 3, "下地処理", -100, 100, 0, "BASE=", 0, "base", ""},
    {Slider::Noise, 4, "ノイズ処理", 3, 16, 3, "NOISE=", 3, "noise", ""},
    {Slider::Noise2, 5, "再ノイズ処理", 3, 16, 3, "NOISE2=", 3, "noise2", ""},
    {Slider::Black, 6, "黒補完", 3, 16, 6, "BLACKA=", 5, "black", ""},
    {Slider::BleachRG, 7, "漂泊(RG)", 0, 255, 200, "BLEACH1=", 200, "bleach-rg", ""},
    {Slider::BleachB, 8, "漂泊(B)", 0, 255, 200, "BLEACH2=", 200, "bleach-b", ""},
}};

struct SwitchSpec {
  Switch id;
  int checkBox;  // n of CheckBoxn
  const char* caption;
  const char* key;      // settings-file key, or nullptr when the switch is not saved
  const char* cliName;  // flag of velmora-cli, or nullptr
};

inline constexpr std::array<SwitchSpec, kSwitchCount> kSwitches = {{
    {Switch::ExtraBlack, 1, "黒補完", "MODCHAR=", "extra-black"},
    {Switch::Bleach, 2, "漂泊", "BLEACH=", "bleach"},
    {Switch::Renoise, 3, "再ノイズ処理", "RENOISE=", "renoise"},
    {Switch::Preview, 4, "プレビュー", nullptr, nullptr},
}};

inline constexpr const SliderSpec& SpecOf(Slider s) { return kSliders[static_cast<int>(s)]; }
inline constexpr const SwitchSpec& SpecOf(Switch s) { return kSwitches[static_cast<int>(s)]; }

// value limited to the slider's range.
inline constexpr int32_t ClampToSlider(Slider s, int32_t value) {
  const SliderSpec& spec = SpecOf(s);
  return value < spec.min ? spec.min : (value > spec.max ? spec.max : value);
}

// Every value a cleaning job reads: folders, sliders, switches and output formats.
struct Parameters {
  std::string inputFolder;   // Edit1
  std::string outputFolder;  // Edit2
  std::array<int32_t, kSliderCount> sliders{};
  std::array<bool, kSwitchCount> switches{};
  std::array<bool, kFormatCount> formats{};
  // Resolutions given for the inputs (command line only; not in settings files).
  ResolutionRule inputResolution{};
  GeometryOptions geometry;  // the page stages before the cleaning; all off by default
  // Where the pages go: loose files or one pack per input.
  PackKind pack = PackKind::Loose;

  int32_t& operator[](Slider s) { return sliders[static_cast<int>(s)]; }
  int32_t operator[](Slider s) const { return sliders[static_cast<int>(s)]; }
  bool& operator[](Switch s) { return switches[static_cast<int>(s)]; }
  bool operator[](Switch s) const { return switches[static_cast<int>(s)]; }
  bool& operator[](OutputFormat f) { return formats[static_cast<int>(f)]; }
  bool operator[](OutputFormat f) const { return formats[static_cast<int>(f)]; }

  bool operator==(const Parameters&) const = default;

  // The window's values at start: initial slider positions, switches off, Bitmap output,
  // empty input folder and the given output folder (the program's folder in the window).
  static Parameters WindowStart(const std::string& outputFolder);
};

inline Parameters Parameters::WindowStart(const std::string& outputFolder) {
  Parameters p;
  p.outputFolder = outputFolder;
  for (const SliderSpec& s : kSliders) p[s.id] = s.initial;
  p[OutputFormat::Bitmap] = true;
  return p;
}

}  // namespace velmora
