/*
 * Checks the settings format in both directions: Parameters to text lines and files, and text back
 * to Parameters. Load tests start from a state full of unusual values and expect the format's own
 * defaults plus what the text sets, so a value leaking from the old state shows up. Save tests
 * compare exact bytes, or the folder's contents when a write fails. Files live in scratch folders,
 * and the helpers below build the states that the tests then adjust.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/SafeWrite.h"
#include "jobs/Controls.h"
#include "settings/SettingsFile.h"
#include "tests/core/settings_test_support.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadText;
using testing::ScratchFolder;
using testing::WriteText;

// Passed to LoadSettings as the input folder to use when the file has no INPUTFOLDER line.
const std::string kApp = "/opt/velmora/";

// What a loader gives for a file with no known key: the defaults of the file format, the
// preview switch of the window it loads into.
Parameters FileDefaults(bool preview) {
  // The output folder keeps its default-constructed value: a file without that key doesn't inherit
  // the folder from the current window.
  Parameters p;
  p.inputFolder = kApp;
  for (const SliderSpec& s : kSliders) p[s.id] = s.fileDefault;
  p[Switch::Preview] = preview;
  p[OutputFormat::Jpeg] = true;
  return p;
}

// A window state far from every default, so that a loader that ignores a key shows it.
Parameters Unusual() {
  // Preview is left alone here; the tests that depend on it set it themselves.
  Parameters p;
  p.inputFolder = "/unusual/in/";
  p.outputFolder = "/unusual/out/";
  p[Slider::Quality] = 31;
  p[Slider::Scale] = 1;
  p[Slider::Base] = -99;
  p[Slider::Noise] = 15;
  p[Slider::Noise2] = 14;
  p[Slider::Black] = 13;
  p[Slider::BleachRG] = 1;
  p[Slider::BleachB] = 2;
  p[Switch::ExtraBlack] = true;
  p[Switch::Bleach] = true;
  p[Switch::Renoise] = true;
  p[OutputFormat::Gif] = true;
  return p;
}

// Loads text through a real file, so line splitting and reading are covered as well. An empty
// optional means that LoadSettings found no file.
std::optional<Parameters> LoadText(const std::string& text, const Parameters& current) {
  ScratchFolder folder;
  WriteText(folder.str() + "s.vm", text);
  return LoadSettings(folder.str() + "s.vm", current, kApp);
}

// Fixes the order of the lines and their CR LF endings byte for byte. A folder is written as it
// stands, with its closing slash.
TEST(SettingsFileSave, WindowStartWritesTheFourteenLines) {
  ScratchFolder folder;
  Parameters p = Parameters::WindowStart("/scan/out/");
  p.inputFolder = "/scan/in/";
  SaveSettings(p, folder.str() + "a.vm");
  EXPECT_EQ(ReadText(folder.str() + "a.vm"),
            "INPUTFOLDER=/scan/in/\r\n"
            "OUTPUTFOLDER=/scan/out/\r\n"
            "JPEGQUALITY=50\r\n"
            "SCALE=50\r\n"
            "BASE=0\r\n"
            "BLACKA=6\r\n"
            "NOISE=3\r\n"
            "NOISE2=3\r\n"
            "BLEACH1=200\r\n"
            "BLEACH2=200\r\n"
            "MODCHAR=OFF\r\n"
            "BLEACH=OFF\r\n"
            "OUTPUTFORMAT=BITMAP\r\n"
            "RENOISE=OFF\r\n");
}

// Several formats give one line each, in a fixed order: GIF is already on from Unusual() when JPEG
// is added, yet JPEG is written first.
TEST(SettingsFileSave, LinesFollowEachValue) {
  Parameters p = Unusual();
  p[Switch::Bleach] = false;
  p[Switch::Preview] = true;  // never saved
  p[OutputFormat::Jpeg] = true;
  p[OutputFormat::Tiff] = true;
  EXPECT_THAT(
      SettingsLines(p),
      ElementsAre("INPUTFOLDER=/unusual/in/", "OUTPUTFOLDER=/unusual/out/", "JPEGQUALITY=31",
                  "SCALE=1", "BASE=-99", "BLACKA=13", "NOISE=15", "NOISE2=14", "BLEACH1=1",
                  "BLEACH2=2", "MODCHAR=ON", "BLEACH=OFF", "OUTPUTFORMAT=JPEG", "OUTPUTFORMAT=GIF",
                  "OUTPUTFORMAT=TIFF", "RENOISE=ON"));
}

// The pack line comes last and appears only for a real pack, so a loose configuration gives the
// same fourteen lines as the window's start.
TEST(SettingsFileSave, APackIsALineAfterTheFourteenAndLooseWritesNone) {
  Parameters p = Parameters::WindowStart("/out/");
  const std::vector<std::string> loose = SettingsLines(p);
  ASSERT_EQ(loose.size(), 14u);
  EXPECT_EQ(loose.back(), "RENOISE=OFF");
  p.pack = PackKind::Pdf;
  std::vector<std::string> withPack = loose;
  withPack.push_back("PACK=PDF");
  EXPECT_EQ(SettingsLines(p), withPack);
  p.pack = PackKind::Cbz;
  EXPECT_EQ(SettingsLines(p).back(), "PACK=CBZ");
}

// Each text is loaded over Unusual() and compared with FileDefaults() after change, so an empty
// change means that the line has no effect.
TEST(SettingsFileLoad, EachLineSetsItsValue) {
  struct Case {
    std::string text;
    std::function<void(Parameters&)> change;  // from FileDefaults
  };
  // Numbers may contain blanks, so " 8 0" reads as 80, and a dollar sign marks hexadecimal, so $50
  // is also 80. Text that isn't a number, such as 8O with a letter, leaves the default, while a
  // number out of range moves to the nearest limit: quality 10 becomes 30.
  const Case cases[] = {
      {"", [](Parameters&) {}},
      {"jpegquality=70", [](Parameters& p) { p[Slider::Quality] = 70; }},
      {"JPEGQUALITY=10", [](Parameters& p) { p[Slider::Quality] = 30; }},
      {"JPEGQUALITY=101", [](Parameters& p) { p[Slider::Quality] = 100; }},
      {"JPEGQUALITY= 8 0", [](Parameters& p) { p[Slider::Quality] = 80; }},
      {"JPEGQUALITY=8O", [](Parameters&) {}},
      {"JPEGQUALITY=$50", [](Parameters& p) { p[Slider::Quality] = 80; }},
      {"BASE=-250", [](Parameters& p) { p[Slider::Base] = -100; }},
      {"BASE=-20", [](Parameters& p) { p[Slider::Base] = -20; }},
      {"BLEACH1=300", [](Parameters& p) { p[Slider::BleachRG] = 255; }},
      {"BLEACH2=-1", [](Parameters& p) { p[Slider::BleachB] = 0; }},
      {"SCALE=0", [](Parameters& p) { p[Slider::Scale] = 0; }},
      {"NOISE=1\r\nNOISE2=17\r\nBLACKA=16",
       [](Parameters& p) {
         // The lower limit is 3 and the upper one 16, so 1 and 17 both move while 16 stays.
         p[Slider::Noise] = 3;
         p[Slider::Noise2] = 16;
         p[Slider::Black] = 16;
       }},
      {"MODCHAR=on", [](Parameters&) {}},
      {"MODCHAR=On", [](Parameters&) {}},
      {"MODCHAR= ON", [](Parameters&) {}},
      {"MODCHAR=ON ", [](Parameters&) {}},
      {"MODCHAR=ON", [](Parameters& p) { p[Switch::ExtraBlack] = true; }},
      {"modchar=ON", [](Parameters& p) { p[Switch::ExtraBlack] = true; }},
      {"BLEACH=ON", [](Parameters& p) { p[Switch::Bleach] = true; }},
      {"RENOISE=ON", [](Parameters& p) { p[Switch::Renoise] = true; }},
      {"OUTPUTFORMAT=png",
       [](Parameters& p) {
         // An OUTPUTFORMAT line clears the JPEG default before its own format is looked up, and
         // the name matches in any case. An empty, unknown or blank-led name therefore leaves no
         // format on.
         p[OutputFormat::Jpeg] = false;
         p[OutputFormat::Png] = true;
       }},
      {"OUTPUTFORMAT=Bitmap",
       [](Parameters& p) {
         p[OutputFormat::Jpeg] = false;
         p[OutputFormat::Bitmap] = true;
       }},
      {"OUTPUTFORMAT=GIF\r\nOUTPUTFORMAT=PNG",
       [](Parameters& p) {
         // When a key is repeated, its first line wins; the INPUTFOLDER pair further down follows
         // the same rule.
         p[OutputFormat::Jpeg] = false;
         p[OutputFormat::Gif] = true;
       }},
      {"OUTPUTFORMAT=WEBP", [](Parameters& p) { p[OutputFormat::Jpeg] = false; }},
      {"OUTPUTFORMAT=tiff",
       [](Parameters& p) {
         p[OutputFormat::Jpeg] = false;
         p[OutputFormat::Tiff] = true;
       }},
      {"OUTPUTFORMAT= PNG", [](Parameters& p) { p[OutputFormat::Jpeg] = false; }},
      {"OUTPUTFORMAT=", [](Parameters& p) { p[OutputFormat::Jpeg] = false; }},
      {"INPUTFOLDER=/a/\r\nINPUTFOLDER=/b/", [](Parameters& p) { p.inputFolder = "/a/"; }},
      {"INPUTFOLDER=", [](Parameters& p) { p.inputFolder = ""; }},
      {"INPUTFOLDER= /a b/ ", [](Parameters& p) { p.inputFolder = " /a b/ "; }},
      {"OUTPUTFOLDER=/out/", [](Parameters& p) { p.outputFolder = "/out/"; }},
      {"PACK=CBZ", [](Parameters& p) { p.pack = PackKind::Cbz; }},
      {"pack=pdf", [](Parameters& p) { p.pack = PackKind::Pdf; }},
      {"PACK=LOOSE", [](Parameters&) {}},
      {"PACK=ZIP", [](Parameters&) {}},
      {"PACK= CBZ", [](Parameters&) {}},
      // Order does not matter; unknown lines and lines with leading blanks are ignored.
      {"# comment\nRENOISE=ON\r BASE=9\r\nSCALE=7\nUNKNOWN=1\r\nINPUTFOLDER=/i/",
       [](Parameters& p) {
         // The text mixes CR, LF and CR LF, and each of them ends a line. BASE=9 follows a lone CR
         // and a blank, so it is a separate line that matches no key, and Base keeps its default.
         p[Switch::Renoise] = true;
         p[Slider::Scale] = 7;
         p.inputFolder = "/i/";
       }},
  };
  // Preview isn't stored in the file, so it has to come through from the current state whether it
  // was off or on.
  for (bool preview : {false, true}) {
    Parameters current = Unusual();
    current[Switch::Preview] = preview;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.text) + (preview ? " preview on" : ""));
      Parameters expected = FileDefaults(preview);
      c.change(expected);
      const std::optional<Parameters> loaded = LoadText(c.text, current);
      ASSERT_TRUE(loaded.has_value());
      EXPECT_EQ(*loaded, expected);
    }
  }
}

// A round trip is exact only with a single format on, because loading keeps just the first
// OUTPUTFORMAT line. Each state here has one. Passing p as the current state supplies Preview,
// which the file doesn't hold.
TEST(SettingsFileLoad, SavedFilesLoadBackUnchanged) {
  ScratchFolder folder;
  Parameters base = Parameters::WindowStart("/scan/out/");
  Parameters unusual = Unusual();
  unusual[OutputFormat::Gif] = false;
  unusual[OutputFormat::Png] = true;
  Parameters tiff = base;
  tiff[OutputFormat::Bitmap] = false;
  tiff[OutputFormat::Tiff] = true;
  Parameters negative = base;
  negative[Slider::Base] = -20;
  // A path outside ASCII has to survive both saving and loading.
  negative.inputFolder = "/スキャン/入力/";
  Parameters cbz = unusual;
  cbz.pack = PackKind::Cbz;
  Parameters pdf = base;
  pdf.pack = PackKind::Pdf;
  // All states share one file name, and negative comes last because the check after the loop reads
  // the file it leaves behind.
  for (const Parameters& p : {base, unusual, tiff, cbz, pdf, negative}) {
    SaveSettings(p, folder.str() + "r.vm");
    const std::optional<Parameters> loaded = LoadSettings(folder.str() + "r.vm", p, kApp);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, p);
  }
  EXPECT_THAT(ReadText(folder.str() + "r.vm"), HasSubstr("\r\nBASE=-20\r\n"));
}

// A state with no format can't survive a round trip. It is saved without a format line, and a file
// without that line loads with the JPEG default.
TEST(SettingsFileLoad, UnknownFormatSavesNoFormatLineAndLoadsAsJpeg) {
  ScratchFolder folder;
  const std::optional<Parameters> tiff = LoadText("OUTPUTFORMAT=WEBP\r\n", Unusual());
  ASSERT_TRUE(tiff.has_value());
  EXPECT_EQ(tiff->formats, (std::array<bool, kFormatCount>{}));

  const std::vector<std::string> lines = SettingsLines(*tiff);
  // The usual fourteen lines less the one for the format.
  EXPECT_EQ(lines.size(), 13u);
  for (const std::string& line : lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("FORMAT")));

  SaveSettings(*tiff, folder.str() + "t.vm");
  const std::optional<Parameters> again = LoadSettings(folder.str() + "t.vm", *tiff, kApp);
  ASSERT_TRUE(again.has_value());
  Parameters expected = *tiff;
  expected[OutputFormat::Jpeg] = true;
  EXPECT_EQ(*again, expected);
}

// A file that isn't there is reported by an empty optional and not by an exception, and a folder's
// name counts the same way.
TEST(SettingsFileLoad, MissingFileGivesNothing) {
  ScratchFolder folder;
  EXPECT_EQ(LoadSettings(folder.str() + "missing.vm", Unusual(), kApp), std::nullopt);
  EXPECT_EQ(LoadSettings(folder.str(), Unusual(), kApp), std::nullopt);  // a folder
}

// On Linux this file opens but reading from its start fails, which separates a read error from a
// missing file.
TEST(SettingsFileLoad, UnreadableFileThrowsNamingIt) {
  try {
    LoadSettings("/proc/self/mem", Unusual(), kApp);
    // Reached only if no exception came; without it the test would pass silently.
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("/proc/self/mem"));
  }
}

// The missing parent must not be created, so the scratch folder has to be empty afterwards.
TEST(SettingsFileSave, MissingFolderThrowsAndLeavesNoFile) {
  ScratchFolder folder;
  const std::string name = folder.str() + "no-such-folder/s.vm";
  try {
    SaveSettings(Unusual(), name);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(name));
  }
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(SettingsFileSave, ReplacesAnExistingFileOnlyWhenComplete) {
  ScratchFolder folder;
  const std::string name = folder.str() + "s.vm";
  SaveSettings(Unusual(), name);
  const std::string before = ReadText(name);

  // The write stops half-way through the new content.
  AtomicFileWriter failing([](int fd, const uint8_t* data, size_t size) -> long {
    // Each call takes half of what it is offered until fewer than 100 bytes remain, then fails as
    // a full or broken disk would. The new text is 187 bytes, so if it is offered whole, 93 are
    // written and the call for the other 94 fails.
    if (size < 100) {
      errno = EIO;
      return -1;
    }
    return ::write(fd, data, size / 2);
  });
  const Parameters start = Parameters::WindowStart("/scan/out/");
  EXPECT_THROW(SaveSettings(start, name, failing), std::runtime_error);
  // The old content must survive the failure, and the folder listing below shows that no partial
  // file stays beside it.
  EXPECT_EQ(ReadText(name), before);
  EXPECT_THAT(folder.Entries(), ElementsAre("s.vm"));

  // The same save with the default writer succeeds, so the earlier failure leaves nothing that
  // blocks a later save.
  SaveSettings(start, name);
  EXPECT_THAT(ReadText(name), HasSubstr("OUTPUTFORMAT=BITMAP\r\n"));
  EXPECT_THAT(folder.Entries(), ElementsAre("s.vm"));
}

// Only the last dot of the file name itself starts an extension. The dot in the folder my.scans is
// ignored, and s.old.VM loses just its final part, which comes back in lower case.
TEST(SettingsFileName, ReplacesOrAddsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.txt", "a.vm"},
      {"settings", "settings.vm"},
      {"/home/u/my.scans/settings", "/home/u/my.scans/settings.vm"},
      {"/home/u/s.old.VM", "/home/u/s.old.vm"},
      {"/home/u/s.vm", "/home/u/s.vm"},
  };
  for (const auto& [chosen, saved] : cases) EXPECT_EQ(SettingsFileName(chosen), saved);
}

}  // namespace
}  // namespace velmora
