// velmora-cli's --settings, --save-settings and --print-settings, run end to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/ImageCodecs.h"
#include "jobs/CleanBitmap.h"
#include "jobs/Controls.h"
#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "settings/SettingsFile.h"
#include "tests/core/settings_test_support.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using testing::ReadText;
using testing::ScratchFolder;
using testing::WriteText;

// What one run left behind; status is the exit code, or -1 when the shell did not exit normally.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Wraps arg in single quotes so that the shell passes it on unchanged. A quote inside closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  q += '\'';
  return q;
}

// Runs velmora-cli with args, its standard output and error kept apart.
CliRun RunCli(const std::vector<std::string>& args) {
  // Holds the two redirected streams; both are read in the return statement, while this object is
  // still alive.
  ScratchFolder streams;
  std::string command = Quoted(VELMORA_CLI_PATH);
  for (const std::string& a : args) {
    command += ' ';
    command += Quoted(a);
  }
  command += " >";
  command += Quoted(streams.str() + "out");
  command += " 2>";
  command += Quoted(streams.str() + "err");
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(streams.str() + "out"),
          ReadText(streams.str() + "err")};
}

// The bytes of a settings file holding p.
std::string FileText(const Parameters& p) {
  // Each line, the last one included, ends in CR LF. The tests compare this text with printed
  // output as well as with saved files, so both must match it byte for byte.
  std::string text;
  for (const std::string& line : SettingsLines(p)) text += line + "\r\n";
  return text;
}

// The folder of velmora-cli itself: the default input folder of a loaded file.
std::string CliFolder() {
  return std::filesystem::path(VELMORA_CLI_PATH).parent_path().string() + "/";
}

// The slider list is positional, so reordering the sliders would change what each number sets.
// Bleach stays off, which lets the case that passes --bleach show a difference.
Parameters Unusual() {
  Parameters p;
  p.inputFolder = "/unusual/in/";
  p.outputFolder = "/unusual/out/";
  p.sliders = {31, 1, -99, 15, 14, 13, 1, 2};
  p[Switch::ExtraBlack] = true;
  p[Switch::Renoise] = true;
  p[OutputFormat::Gif] = true;
  return p;
}

// With neither an input image nor a settings file, the run still succeeds and prints its starting
// values. Nothing may reach standard error.
TEST(VelmoraCliSettings, PrintSettingsAloneShowsTheWindowStart) {
  const CliRun run = RunCli({"--print-settings"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "INPUTFOLDER=\r\n"
            "OUTPUTFOLDER=\r\n"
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

// Each case builds the expected Parameters from base and change, then compares their text with
// what the program prints. Preview is outside this comparison because SettingsLines never writes
// it.
TEST(VelmoraCliSettings, OptionsOverrideTheFileAsTheWindowLoadsIt) {
  // The state that a loaded file gives for keys it doesn't mention: the program's own folder for
  // input, each slider's fileDefault and JPEG output. These differ from the window's starting
  // values, which have Bitmap on.
  Parameters fileDefaults;
  fileDefaults.inputFolder = CliFolder();
  for (const SliderSpec& s : kSliders) fileDefaults[s.id] = s.fileDefault;
  fileDefaults[OutputFormat::Jpeg] = true;

  struct Case {
    const char* name;
    std::string file;  // no --settings when empty
    std::vector<std::string> args;
    Parameters base;
    // Turns a copy of base into the expected result, naming just the values that the file or the
    // options alter.
    std::function<void(Parameters&)> change;
  };
  const Case cases[] = {
      {"options only",
       "",
       {"-o", "/o/", "--quality", "70", "--base", "-20", "--format", "png", "--format", "gif",
        "--renoise"},
       Parameters::WindowStart(""),
       [](Parameters& p) {
         p.outputFolder = "/o/";
         p[Slider::Quality] = 70;
         p[Slider::Base] = -20;
         // Giving --format drops the format that was on before, while repeating it adds up: png
         // and then gif leaves both on.
         p[OutputFormat::Bitmap] = false;
         p[OutputFormat::Png] = true;
         p[OutputFormat::Gif] = true;
         p[Switch::Renoise] = true;
       }},
      {"file only", FileText(Unusual()), {}, Unusual(), [](Parameters&) {}},
      {"file and options",
       FileText(Unusual()),
       {"--quality", "200", "-o", "/x/", "--format", "jpeg", "--bleach"},
       Unusual(),
       [](Parameters& p) {
         // The 200 on the command line is limited to the slider's top value.
         p[Slider::Quality] = 100;
         p.outputFolder = "/x/";
         // A format option replaces the file's choice, so GIF goes off even though the file asked
         // for it.
         p[OutputFormat::Gif] = false;
         p[OutputFormat::Jpeg] = true;
         p[Switch::Bleach] = true;
       }},
      {"one key",
       "jpegquality=70\r\n",
       {},
       fileDefaults,
       [](Parameters& p) { p[Slider::Quality] = 70; }},
      {"unknown format, lower-case switch",
       "OUTPUTFORMAT=WEBP\r\nMODCHAR=on\r\nBLEACH=ON\r\nBASE=-250\r\n",
       {},
       fileDefaults,
       [](Parameters& p) {
         // An unknown format name still clears the JPEG default and turns nothing on in its place.
         // MODCHAR=on is ignored because switch values are case-sensitive, so ExtraBlack has no
         // line here, and -250 is limited to -100.
         p[OutputFormat::Jpeg] = false;
         p[Switch::Bleach] = true;
         p[Slider::Base] = -100;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    std::vector<std::string> args = c.args;
    if (!c.file.empty()) {
      WriteText(folder.str() + "s.vm", c.file);
      // The file's arguments go in front of the case's own options.
      args.insert(args.begin(), {"--settings", folder.str() + "s.vm"});
    }
    args.push_back("--print-settings");
    Parameters expected = c.base;
    c.change(expected);
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, FileText(expected));
  }
}

// The name ends in .txt to show that no .vm extension is added or substituted. Standard output
// stays empty because saving doesn't print.
TEST(VelmoraCliSettings, SaveSettingsWritesExactlyTheGivenName) {
  ScratchFolder folder;
  WriteText(folder.str() + "in.vm", FileText(Unusual()));
  const CliRun save = RunCli({"--settings", folder.str() + "in.vm", "--scale", "20",
                              "--save-settings", folder.str() + "out.txt"});
  EXPECT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(save.out, "");
  // Listing the whole folder also catches a temporary file left behind by the save.
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.vm", "out.txt"}));

  Parameters expected = Unusual();
  expected[Slider::Scale] = 20;
  EXPECT_EQ(ReadText(folder.str() + "out.txt"), FileText(expected));

  // The saved file starts the next run just as it was saved.
  const CliRun print = RunCli({"--settings", folder.str() + "out.txt", "--print-settings"});
  EXPECT_EQ(print.status, 0) << print.err;
  EXPECT_EQ(print.out, FileText(expected));
}

// Covers a missing file, one that can't be read and a save into a folder that doesn't exist. In
// the first case neither the save nor the print may happen once loading has failed.
TEST(VelmoraCliSettings, SettingsFileProblemsExitWithTwoAndWriteNothing) {
  ScratchFolder folder, in, out;
  // A valid page, so the settings file is the one thing that can make these runs fail.
  testing::WriteBytes(in.path() / "a.bmp", EncodeBmp(testing::TestPage(20, 20)));
  const std::string missing = folder.str() + "missing.vm";
  const std::string saved = folder.str() + "saved.vm";
  struct Case {
    std::vector<std::string> args;
    std::string named;  // the file the message names
  };
  const Case cases[] = {
      {{"--settings", missing, "--save-settings", saved, "--print-settings"}, missing},
      {{in.str() + "a.bmp", "-o", out.str(), "--settings", missing}, missing},
      {{in.str() + "a.bmp", "-o", out.str(), "--settings", "/proc/self/mem"}, "/proc/self/mem"},
      {{in.str() + "a.bmp", "-o", out.str(), "--save-settings", folder.str() + "no/s.vm"},
       folder.str() + "no/s.vm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(c.named));
    EXPECT_TRUE(folder.Entries().empty());
    // Holds for the failed save too, which therefore has to stop the run before an image is
    // written.
    EXPECT_TRUE(out.Entries().empty());
  }
  EXPECT_THAT(RunCli({"--settings", missing}).err,
              HasSubstr(std::string(kSettingsNotFoundMessage) + ": " + missing));
}

// Runs the program on a page and compares its output with CleanBitmap called directly with the
// same values. PNG and BMP keep pixels exactly, so the comparison can be exact; JPEG output would
// not allow that.
TEST(VelmoraCliSettings, CleansWithTheValuesOfTheFile) {
  ScratchFolder in, out, otherOut, folder;
  const Bitmap page = testing::TestPage(60, 45, 4);
  testing::WriteBytes(in.path() / "a.bmp", EncodeBmp(page));

  Parameters p = Parameters::WindowStart(out.str());
  p[Slider::Scale] = 60;
  p[Slider::Black] = 8;
  p[Slider::Base] = -30;
  p[Switch::ExtraBlack] = true;
  // Bitmap is on from the start and has to go off, or the file would ask for two formats and the
  // folder would not hold a.png alone.
  p[OutputFormat::Bitmap] = false;
  p[OutputFormat::Png] = true;
  SaveSettings(p, folder.str() + "s.vm");

  // Gives the expected pixels for params, with a new host for each call so that no state carries
  // over from the last one.
  auto cleaned = [&](const Parameters& params) {
    SnapshotHost host(params);
    Bitmap result;
    CleanBitmap(host, page, result);
    return result;
  };

  // The file alone gives the output folder, the format and every value.
  const CliRun run = RunCli({in.str() + "a.bmp", "--settings", folder.str() + "s.vm"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"a.png"});
  EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(out.str() + "a.png"), cleaned(p)));

  // Options given with it win.
  const CliRun over = RunCli({in.str() + "a.bmp", "--settings", folder.str() + "s.vm", "-o",
                              otherOut.str(), "--scale", "35", "--format", "bmp"});
  ASSERT_EQ(over.status, 0) << over.err;
  // Repeats the command line's options on p. Black, Base and ExtraBlack keep the file's values, so
  // the comparison also shows that options leave the rest of the file in force.
  p.outputFolder = otherOut.str();
  p[Slider::Scale] = 35;
  p[OutputFormat::Png] = false;
  p[OutputFormat::Bitmap] = true;
  EXPECT_EQ(otherOut.Entries(), std::vector<std::string>{"a.bmp"});
  EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(otherOut.str() + "a.bmp"), cleaned(p)));
}

}  // namespace
}  // namespace velmora
