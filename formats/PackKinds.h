// Where cleaned pages go: one file per page, or one pack file per input (a CBZ or a PDF).
// One table that the window, the settings file and the command-line tool share.
#pragma once

#include <array>

namespace velmora {

// Where cleaned pages go. Loose: one file per page in the output folder, as always.
enum class PackKind : int { Loose = 0, Cbz, Pdf };
inline constexpr int kPackCount = 3;

struct PackSpec {
  PackKind id;
  const char* caption;    // menu item caption
  const char* fileValue;  // value of the settings file's PACK= line
  const char* cliName;    // value of velmora-cli --pack
  const char* extension;  // of the pack file, lower case with the dot; empty for Loose
};

inline constexpr std::array<PackSpec, kPackCount> kPacks = {{
    {PackKind::Loose, "ページ単位", "LOOSE", "loose", ""},
    {PackKind::Cbz, "CBZ", "CBZ", "cbz", ".cbz"},
    {PackKind::Pdf, "PDF", "PDF", "pdf", ".pdf"},
}};

inline constexpr const PackSpec& SpecOf(PackKind k) { return kPacks[static_cast<int>(k)]; }

}  // namespace velmora
