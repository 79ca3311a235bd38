// The settings file: fourteen KEY=value lines with every cleaning parameter.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "formats/SafeWrite.h"
#include "jobs/Controls.h"

namespace velmora {

inline constexpr const char* kSettingsNotFoundMessage = "設定ファイルが見つかりません";
inline constexpr const char* kSettingsExtension = ".vm";

// Keys of the lines that hold no slider or switch (those keys live in jobs/Controls.h).
inline constexpr const char* kInputFolderKey = "INPUTFOLDER=";
inline constexpr const char* kOutputFolderKey = "OUTPUTFOLDER=";
inline constexpr const char* kOutputFormatKey = "OUTPUTFORMAT=";
// Where the pages go ("LOOSE", "CBZ", "PDF"); written after the fourteen lines, and only for
// a pack.
inline constexpr const char* kPackKey = "PACK=";
// Values of a switch line; only the exact kSwitchOn checks a switch on loading.
inline constexpr const char* kSwitchOn = "ON";
inline constexpr const char* kSwitchOff = "OFF";

// Order in which a loader applies the sliders and switches to the window's controls, so
// that each change handler fires exactly when its value changes. The sliders' lines are
// written in this order too.
inline constexpr std::array<Slider, kSliderCount> kSliderLoadOrder = {
    Slider::Quality, Slider::Scale,  Slider::Base,     Slider::Black,
    Slider::Noise,   Slider::Noise2, Slider::BleachRG, Slider::BleachB};
inline constexpr std::array<Switch, 3> kSwitchLoadOrder = {Switch::ExtraBlack, Switch::Bleach,
                                                           Switch::Renoise};

// Keys of the page stages, written after the lines above and only when a stage is on, so
// that a file saved with every stage off has the fourteen lines alone. A missing key
// leaves its stage off.
inline constexpr const char* kDeskewKey = "DESKEW=";    // ON or OFF
inline constexpr const char* kBordersKey = "BORDERS=";  // ON or OFF
inline constexpr const char* kSplitKey = "SPLIT=";      // OFF, LTR or RTL

// The lines of a settings file for params, in the order they are written.
std::vector<std::string> SettingsLines(const Parameters& params);

// Writes the settings file; the old file is replaced only once the new one is complete.
// Throws std::runtime_error naming the file and the reason.
void SaveSettings(const Parameters& params, const std::string& fileName,
                  FileWriter& writer = DefaultFileWriter());

// Reads the settings file. Returns std::nullopt when the file does not exist (the caller
// reports kSettingsNotFoundMessage and changes nothing). Otherwise every parameter as the
// file gives it, with the defaults for missing keys and slider values clamped to their
// ranges; the preview switch is taken from current. appFolder is the default input folder.
// Throws std::runtime_error when the file exists but cannot be read.
std::optional<Parameters> LoadSettings(const std::string& fileName, const Parameters& current,
                                       const std::string& appFolder);

// The name a settings file is saved under: the extension replaced by ".vm", or ".vm"
// appended when the name has none.
std::string SettingsFileName(const std::string& chosen);

}  // namespace velmora
