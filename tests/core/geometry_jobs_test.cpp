// The page stages in the file jobs, the settings file and velmora-cli.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/ImageCodecs.h"
#include "formats/PageFiles.h"
#include "jobs/FileJob.h"
#include "jobs/SnapshotHost.h"
#include "kernel/CalcTable.h"
#include "settings/DAnsiStringList.h"
#include "settings/SettingsFile.h"
#include "tests/core/settings_test_support.h"
#include "tests/shared/test_pages.h"

namespace velmora {
namespace {

using test_pages::MarkedSpread;
using test_pages::TurnedLines;
using testing::ScratchFolder;

// Share of dark pixels in the middle third of a page.
double DarkShareInMiddle(const Bitmap& page) {
  // Integer division sets the bounds: a 260 pixel wide page is sampled from column 86 up to, not
  // including, 173. A side of one pixel leaves the range empty, and 0.0 / 0 is NaN, which fails a
  // greater-than and a less-than check alike.
  int dark = 0, all = 0;
  for (int32_t y = page.Height() / 3; y < page.Height() * 2 / 3; ++y) {
    for (int32_t x = page.Width() / 3; x < page.Width() * 2 / 3; ++x) {
      dark += Luma(page.ScanLine(y) + 3 * x) < 100;
      ++all;
    }
  }
  return static_cast<double>(dark) / all;
}

// At scale 100 the written pages keep the input's pixel size, so a page width can be checked
// directly against a column of the spread.
Parameters Full(const std::string& out) {
  Parameters p = Parameters::WindowStart(out);
  p[Slider::Scale] = 100;
  return p;
}

// Cleans the same spread in both orders. The dark mark sits in the right half, so it must move
// from p002 to p001 when the order changes, while the names stay the same.
TEST(GeometryJobs, ASpreadCleansIntoTwoPagesNamedInReadingOrder) {
  for (const SplitMode mode : {SplitMode::LeftFirst, SplitMode::RightFirst}) {
    ScratchFolder in;
    testing::WriteBytes(in.path() / "issue.bmp", EncodeBmp(MarkedSpread()));
    testing::RecordingWriter writer;
    Parameters p = Full("/out/");
    p.geometry.split = mode;
    SnapshotHost host(p);
    ProcessFile(host, in.str() + "issue.bmp", "/out/", writer);
    // Stops the test here on a mismatch, because the decoding below looks the files up by exactly
    // these names.
    ASSERT_EQ(writer.paths,
              (std::vector<std::string>{"/out/issue-p001.bmp", "/out/issue-p002.bmp"}));
    const Bitmap first = DecodeBmp(writer.files["/out/issue-p001.bmp"].data(),
                                   writer.files["/out/issue-p001.bmp"].size(), "p001");
    const Bitmap second = DecodeBmp(writer.files["/out/issue-p002.bmp"].data(),
                                    writer.files["/out/issue-p002.bmp"].size(), "p002");
    const Bitmap& right = mode == SplitMode::RightFirst ? first : second;
    const Bitmap& left = mode == SplitMode::RightFirst ? second : first;
    EXPECT_GT(DarkShareInMiddle(right), 0.5);
    EXPECT_LT(DarkShareInMiddle(left), 0.5);
    // The left page holds the columns before the cut, so its width is the cut column: 252 to 268
    // passes.
    EXPECT_NEAR(left.Width(), 260, 8);
    ASSERT_EQ(host.log.size(), 3u);
    // rfind with position 0 finds the text only at the start of the line. The prefix ends in the
    // first digit, so 252 and 268 both match and the exact column stays open.
    EXPECT_EQ(host.log[1].rfind("spread cut at column 2", 0), 0u) << host.log[1];
  }
}

// Runs a portrait page and a spread through two settings that differ only in the split mode, so a
// difference in names or bytes comes from that stage.
TEST(GeometryJobs, PortraitPagesKeepTheirNameAndStagesOffWriteAsBefore) {
  ScratchFolder in;
  Bitmap portrait(200, 300);
  testing::WriteBytes(in.path() / "a.bmp", EncodeBmp(portrait));
  testing::WriteBytes(in.path() / "s.bmp", EncodeBmp(MarkedSpread()));
  Parameters off = Full("/out/");
  Parameters split = off;
  split.geometry.split = SplitMode::LeftFirst;
  // Both writers outlive the loop, so their paths add up over the two inputs in the order
  // processed.
  testing::RecordingWriter plain, cut;
  for (const char* name : {"a.bmp", "s.bmp"}) {
    SnapshotHost plainHost(off), cutHost(split);
    ProcessFile(plainHost, in.str() + name, "/out/", plain);
    ProcessFile(cutHost, in.str() + name, "/out/", cut);
  }
  EXPECT_EQ(plain.paths, (std::vector<std::string>{"/out/a.bmp", "/out/s.bmp"}));
  EXPECT_EQ(cut.paths,
            (std::vector<std::string>{"/out/a.bmp", "/out/s-p001.bmp", "/out/s-p002.bmp"}));
  // A portrait page passes the split stage untouched.
  EXPECT_EQ(plain.files["/out/a.bmp"], cut.files["/out/a.bmp"]);
}

// The first 14 lines must not change when stages are switched on; the stage lines are appended
// after them, giving 14 + 3 = 17.
TEST(GeometrySettings, KeysFollowTheFourteenLinesOnlyWhenAStageIsOn) {
  Parameters p = Parameters::WindowStart("/out/");
  const std::vector<std::string> plain = SettingsLines(p);
  ASSERT_EQ(plain.size(), 14u);
  p.geometry = {true, true, SplitMode::RightFirst};
  std::vector<std::string> lines = SettingsLines(p);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 14), plain);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 14, lines.end()),
            (std::vector<std::string>{"DESKEW=ON", "BORDERS=ON", "SPLIT=RTL"}));
  // One stage is enough to bring out the extra lines, and SPLIT stays the last of them.
  p.geometry = {false, false, SplitMode::LeftFirst};
  EXPECT_EQ(SettingsLines(p).back(), "SPLIT=LTR");
}

TEST(GeometrySettings, LoadsWhatWasSavedAndOlderFilesWithEveryStageOff) {
  ScratchFolder dir;
  const std::string file = dir.str() + "s.vm";
  Parameters p = Parameters::WindowStart("/out/");
  // Between them the three sets use every split mode and have each switch both on and off, so a
  // key that is dropped or swapped shows up.
  for (const GeometryOptions g : {GeometryOptions{true, false, SplitMode::Off},
                                  GeometryOptions{false, true, SplitMode::LeftFirst},
                                  GeometryOptions{true, true, SplitMode::RightFirst}}) {
    p.geometry = g;
    SaveSettings(p, file);
    const std::optional<Parameters> loaded = LoadSettings(file, p, "/app/");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->geometry, g);
  }
  struct Case {
    const char* text;
    GeometryOptions expected;
  };
  // p still has all three stages on from the loop above, yet a file without stage lines must load
  // with them off: p's stages do not carry over. Keys and the SPLIT word match in any case, but
  // the switches need exactly ON, so "on" and " ON" count as off. An unknown SPLIT word also means
  // off and does not fail the load.
  for (const Case& c : {Case{"SCALE=40\r\n", {}},
                        Case{"deskew=ON\r\nsplit=rtl\r\n", {true, false, SplitMode::RightFirst}},
                        Case{"DESKEW=on\r\nBORDERS= ON\r\nSPLIT=SIDEWAYS\r\n", {}},
                        Case{"BORDERS=ON\r\nSPLIT=Ltr\r\n", {false, true, SplitMode::LeftFirst}}}) {
    testing::WriteText(file, c.text);
    const std::optional<Parameters> loaded = LoadSettings(file, p, "/app/");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->geometry, c.expected) << c.text;
  }
}

// Runs the program through the shell and returns its exit status, or -1 if it could not be started
// or did not exit normally. Real statuses are 0 to 255, so -1 is unambiguous. Output is appended,
// so callers clear the string between runs; spaces in args separate arguments.
int RunCli(const std::string& args, std::string& output) {
  const std::string command = std::string(VELMORA_CLI_PATH) + " " + args + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // pclose waits for the program and returns a wait status, not the exit code, which has to be
  // unpacked with the macros.
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GeometryCli, SplitsDeskewsAndClearsThroughOptionsAndSettings) {
  ScratchFolder in, out, dir;
  testing::WriteBytes(in.path() / "spread.bmp", EncodeBmp(MarkedSpread()));
  std::string output;
  ASSERT_EQ(RunCli(in.str() + "spread.bmp -o " + out.str() +
                       " --format bmp --scale 100 --split rtl --deskew --borders -j 1",
                   output),
            0)
      << output;
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"spread-p001.bmp", "spread-p002.bmp"}));
  EXPECT_NE(output.find("spread cut at column"), std::string::npos) << output;
  // The "page 1:" prefix belongs to cut spreads; a page left whole logs its skew without a number.
  EXPECT_NE(output.find("page 1: skew"), std::string::npos) << output;
  const Bitmap first = DecodeImageFile((out.path() / "spread-p001.bmp").string());
  EXPECT_GT(DarkShareInMiddle(first), 0.5);  // the right-hand page comes first

  // The same stages from a settings file, and back out of --print-settings.
  const std::string settings = dir.str() + "g.vm";
  testing::WriteText(settings, "OUTPUTFORMAT=BITMAP\r\nSPLIT=LTR\r\nBORDERS=ON\r\n");
  output.clear();
  // The file switches on borders and split, the option adds deskew: all three must be printed, so
  // an option joins the file's stages and does not replace them.
  ASSERT_EQ(RunCli("--settings " + settings + " --deskew --print-settings", output), 0);
  EXPECT_NE(output.find("RENOISE=OFF\r\nDESKEW=ON\r\nBORDERS=ON\r\nSPLIT=LTR\r\n"),
            std::string::npos)
      << output;
  output.clear();
  // The command line is stricter than the settings file: an unknown split word there is read as
  // off, here it ends the run with status 2.
  EXPECT_EQ(RunCli("--split sideways --print-settings", output), 2) << output;
}

// The report's lines by the input's file name.
std::map<std::string, nlohmann::json> ReportByName(const std::string& file) {
  // A report that cannot be opened gives an empty map, which the callers' size checks catch.
  // Records whose inputs share a file name overwrite each other, the last one staying.
  std::map<std::string, nlohmann::json> byName;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json record = nlohmann::json::parse(line);
    const std::string input = record["input"];
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name becomes the
    // key.
    byName[input.substr(input.rfind('/') + 1)] = record;
  }
  return byName;
}

// With --deskew the report gives the skew of each page an input gave (null where a page had
// no lines); without it the field is absent.
TEST(GeometryCli, TheReportGivesTheSkewOfEachPageWhenDeskewing) {
  // The report gets a folder of its own, so it is neither picked up as an input nor mixed with the
  // written pages.
  ScratchFolder in, out, reports;
  testing::WriteBytes(in.path() / "turned.bmp", EncodeBmp(TurnedLines(500, 700, 2.5)));
  testing::WriteBytes(in.path() / "blank.bmp", EncodeBmp(Bitmap(300, 400)));
  testing::WriteBytes(in.path() / "spread.bmp", EncodeBmp(MarkedSpread()));
  const std::string report = reports.str() + "r.jsonl";
  std::string output;
  ASSERT_EQ(RunCli(in.str() + " -o " + out.str() +
                       " --format bmp --deskew --split ltr -j 1 --report " + report,
                   output),
            0)
      << output;
  std::map<std::string, nlohmann::json> byName = ReportByName(report);
  ASSERT_EQ(byName.size(), 3u) << output;
  const nlohmann::json& turned = byName["turned.bmp"]["skew_degrees"];
  // The order of the conditions matters: turned[0] may be read only once the value is known to be
  // an array with one element.
  ASSERT_TRUE(turned.is_array() && turned.size() == 1 && turned[0].is_number()) << turned;
  EXPECT_NEAR(turned[0].get<double>(), 2.5, 0.1);
  EXPECT_EQ(byName["blank.bmp"]["skew_degrees"], nlohmann::json::parse("[null]"));
  const nlohmann::json& halves = byName["spread.bmp"]["skew_degrees"];
  ASSERT_TRUE(halves.is_array()) << halves;
  EXPECT_EQ(halves.size(), 2u);

  // The folder as one pack: its pages' skews in the pack's order.
  output.clear();
  // Writes to the same report path as the run before. Finding a single record afterwards shows
  // that the file is replaced, not appended to.
  ASSERT_EQ(RunCli(in.str() + " -o " + out.str() +
                       " --deskew --split ltr --pack cbz -j 2 --report " + report,
                   output),
            0)
      << output;
  byName = ReportByName(report);
  ASSERT_EQ(byName.size(), 1u) << output;
  const nlohmann::json& pack = byName.begin()->second["skew_degrees"];
  // One blank page, two halves of the spread and one turned page make 4. The order must hold
  // although two jobs run at once.
  ASSERT_TRUE(pack.is_array() && pack.size() == 4) << byName.begin()->second;
  EXPECT_TRUE(pack[0].is_null());  // blank.bmp, then the spread's two pages, then turned.bmp
  ASSERT_TRUE(pack[3].is_number()) << pack;
  EXPECT_NEAR(pack[3].get<double>(), 2.5, 0.1);

  output.clear();
  // Another stage is on but deskew is not, which shows that the field depends on deskew and not on
  // pages being staged at all.
  ASSERT_EQ(RunCli(in.str() + "turned.bmp -o " + out.str() +
                       " --format bmp --borders -j 1 --report " + report,
                   output),
            0)
      << output;
  byName = ReportByName(report);
  ASSERT_EQ(byName.size(), 1u);
  EXPECT_FALSE(byName["turned.bmp"].contains("skew_degrees")) << byName["turned.bmp"];
}

// The resolution given for the inputs holds for pages that went through the stages too.
TEST(GeometryCli, StagedPagesTakeTheResolutionGivenForTheInputs) {
  ScratchFolder in, out;
  testing::WriteBytes(in.path() / "stated.png",
                      EncodePng(TurnedLines(300, 400, 1.0), 6, PageInfo{Resolution{600, 600}}));
  testing::WriteBytes(in.path() / "spread.png",
                      EncodePng(MarkedSpread(), 6, PageInfo{Resolution{600, 600}}));
  // Each stage runs alone, so one that loses the resolution cannot be hidden by another. "--split
  // ltr" becomes two arguments in the shell.
  for (const char* stage : {"--deskew", "--borders", "--split ltr"}) {
    std::string output;
    ASSERT_EQ(
        RunCli(in.str() + " -o " + out.str() + " --format png --dpi-override 400 " + stage, output),
        0)
        << output;
    // Only the split run renames the spread; stated.png is higher than wide and keeps its name in
    // every run.
    for (const char* name :
         {"stated.png", std::string(stage) == "--split ltr" ? "spread-p001.png" : "spread.png"}) {
      const std::optional<Resolution> dpi =
          OpenPageFile((out.path() / name).string())->DecodePage(0).info.resolution;
      ASSERT_TRUE(dpi) << stage << " " << name;
      // The override beats the 600 stored in the files: 400 at half size is 200, where the stored
      // value would give 300. PNG keeps whole pixels per metre, so 200 comes back as about
      // 199.9996, hence the tolerance.
      EXPECT_NEAR(dpi->x, 200, 0.02) << stage << " " << name;  // at the default 50 %
    }
  }
}

}  // namespace
}  // namespace velmora
