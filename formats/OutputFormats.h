// The output formats: menu captions, settings-file values, extensions and command-line
// names, in one table that the window, the settings file and the command-line tool share.
#pragma once

#include <array>

namespace velmora {

// The output format items, in the order they are tested and written.
// Tiff comes after the four original items.
enum class OutputFormat : int { Bitmap = 0, Jpeg, Png, Gif, Tiff };
inline constexpr int kFormatCount = 5;

struct FormatSpec {
  OutputFormat id;
  const char* caption;      // menu item caption
  const char* fileValue;    // value of the OUTPUTFORMAT= line
  const char* extension;    // output extension, lower case, with the dot
  const char* menuCaption;  // caption of the output menu while this item is checked
  const char* cliName;      // value of velmora-cli --format
};

inline constexpr std::array<FormatSpec, kFormatCount> kFormats = {{
    {OutputFormat::Bitmap, "Bitmap", "BITMAP", ".bmp", "&Output(Bitmap)", "bmp"},
    {OutputFormat::Jpeg, "Jpeg", "JPEG", ".jpg", "&Output(Jpeg)", "jpeg"},
    {OutputFormat::Png, "PNG", "PNG", ".png", "&Output(PNG)", "png"},
    {OutputFormat::Gif, "GIF", "GIF", ".gif", "&Output(GIF)", "gif"},
    {OutputFormat::Tiff, "TIFF", "TIFF", ".tif", "&Output(TIFF)", "tiff"},
}};

inline constexpr const FormatSpec& SpecOf(OutputFormat f) { return kFormats[static_cast<int>(f)]; }

}  // namespace velmora
