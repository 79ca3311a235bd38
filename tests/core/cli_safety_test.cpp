// velmora-cli refuses batches that would lose a file, and fails (never exit 0 without
// output) on inputs it cannot clean.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "cli/BatchPlan.h"
#include "formats/ImageCodecs.h"
#include "formats/PageFiles.h"
#include "jobs/CleanBitmap.h"
#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"
#include "tests/core/tiff_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// Every file of a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> Contents(const ScratchFolder& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const std::string& name : folder.Entries()) {
    if (fs::is_regular_file(folder.path() / name)) {
      files[name] = testing::ReadBytes(folder.path() / name);
    } else {
      files[name] = {};
    }
  }
  return files;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

Bitmap Cleaned(const std::string& name, const Parameters& p) {
  SnapshotHost host(p);
  Bitmap result;
  CleanBitmap(host, DecodeImageFile(name), result);
  return result;
}

// Outputs that would replace inputs, or that two inputs share: refused before anything is
// read or written, naming the paths, with or without --in-place where it does not apply.
TEST(CliSafety, BatchesThatWouldLoseAFileAreRefusedAndTouchNothing) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(testing::TestPage(40, 30, 1), 90);
  const std::vector<uint8_t> png = EncodePng(testing::TestPage(40, 30, 2), 6);
  struct Case {
    const char* what;
    // Fills the folders and returns the arguments and the paths the message must name.
    std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(
        const ScratchFolder& a, const ScratchFolder& b)>
        prepare;
  };
  const Case cases[] = {
      {"a.png's output replaces the input a.jpg (also with --in-place)",
       [&](const ScratchFolder& a, const ScratchFolder&) {
         testing::WriteBytes(a.path() / "a.jpg", jpeg);
         testing::WriteBytes(a.path() / "a.png", png);
         return std::pair{
             std::vector<std::string>{a.str(), "--format", "jpeg", "-o", a.str(), "--in-place"},
             std::vector<std::string>{a.str() + "a.jpg", a.str() + "a.png"}};
       }},
      {"a page's output replaces the page itself without --in-place",
       [&](const ScratchFolder& a, const ScratchFolder&) {
         testing::WriteBytes(a.path() / "a.jpg", jpeg);
         return std::pair{std::vector<std::string>{a.str() + "a.jpg", "--format", "jpeg",
                                                   "--format", "png", "-o", a.str()},
                          std::vector<std::string>{a.str() + "a.jpg", "--in-place"}};
       }},
      {"two inputs with the same output",
       [&](const ScratchFolder& a, const ScratchFolder& b) {
         testing::WriteBytes(a.path() / "x.jpg", jpeg);
         fs::create_directory(b.path() / "src");
         testing::WriteBytes(b.path() / "src" / "x.jpg", jpeg);
         return std::pair{
             std::vector<std::string>{a.str() + "x.jpg", b.str() + "src/x.jpg", "-o", b.str(),
                                      "--in-place"},
             std::vector<std::string>{a.str() + "x.jpg", b.str() + "src/x.jpg", b.str() + "x.bmp"}};
       }},
      {"an output is a link to an input in another folder",
       [&](const ScratchFolder& a, const ScratchFolder& b) {
         testing::WriteBytes(a.path() / "p.bmp", EncodeBmp(testing::TestPage(20, 20)));
         testing::WriteBytes(a.path() / "q.jpg", jpeg);
         fs::create_symlink(a.path() / "p.bmp", b.path() / "q.bmp");
         return std::pair{
             std::vector<std::string>{a.str() + "p.bmp", a.str() + "q.jpg", "-o", b.str()},
             std::vector<std::string>{b.str() + "q.bmp", a.str() + "q.jpg", a.str() + "p.bmp"}};
       }},
      {"an output is a hard link of an input",
       [&](const ScratchFolder& a, const ScratchFolder& b) {
         testing::WriteBytes(a.path() / "r.png", png);
         fs::create_hard_link(a.path() / "r.png", b.path() / "r.png");
         return std::pair{
             std::vector<std::string>{a.str() + "r.png", "--format", "png", "-o", b.str()},
             std::vector<std::string>{b.str() + "r.png", "--in-place"}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder a, b;
    const auto [args, named] = c.prepare(a, b);
    const auto beforeA = Contents(a), beforeB = Contents(b);
    const testing::ChildRun run = testing::RunCli(args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    for (const std::string& path : named)
      EXPECT_TRUE(Has(run.output, path)) << path << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, "nothing was written")) << run.output;
    EXPECT_EQ(Contents(a), beforeA);
    EXPECT_EQ(Contents(b), beforeB);
  }
}

// With --in-place, a page's own file is replaced only after its other outputs are written:
// a later output that fails leaves the page as it was.
TEST(CliSafety, InPlaceReplacesAPageOnlyWhenEveryOtherOutputIsWritten) {
  ScratchFolder e;
  const Bitmap page = testing::TestPage(60, 40, 3);
  const std::vector<uint8_t> original = EncodeJpeg(page, 90);
  testing::WriteBytes(e.path() / "a.jpg", original);
  const std::vector<uint8_t> locked = {'o', 'l', 'd'};
  testing::WriteBytes(e.path() / "a.png", locked);
  fs::permissions(e.path() / "a.png", fs::perms::owner_read | fs::perms::group_read);

  testing::ChildRun run = testing::RunCli(
      {e.str() + "a.jpg", "--format", "jpeg", "--format", "png", "-o", e.str(), "--in-place"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "cannot write " + e.str() + "a.png")) << run.output;
  EXPECT_EQ(testing::ReadBytes(e.path() / "a.jpg"), original);
  EXPECT_EQ(testing::ReadBytes(e.path() / "a.png"), locked);
  EXPECT_EQ(e.Entries(), (std::vector<std::string>{"a.jpg", "a.png"}));

  // Once the other output can be written, the page is replaced by its cleaned self.
  fs::permissions(e.path() / "a.png", fs::perms::owner_all);
  run = testing::RunCli(
      {e.str() + "a.jpg", "--format", "jpeg", "--format", "png", "-o", e.str(), "--in-place"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  Parameters p = Parameters::WindowStart(e.str());
  const Bitmap cleaned = [&] {
    SnapshotHost host(p);
    Bitmap result;
    CleanBitmap(host, DecodeJpeg(original.data(), original.size(), "a.jpg"), result);
    return result;
  }();
  EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(e.str() + "a.png"), cleaned));
  EXPECT_EQ(testing::ReadBytes(e.path() / "a.jpg"), EncodeJpeg(cleaned, p[Slider::Quality]));
}

// Inputs that give no output are failures named on the error stream, exit 1; the other
// pages are still cleaned. An empty folder is only a warning.
TEST(CliSafety, InputsThatGiveNoOutputFailAndAreNamed) {
  ScratchFolder in, out, empty;
  testing::WriteBytes(in.path() / "good.bmp", EncodeBmp(testing::TestPage(30, 20)));
  testing::WriteBytes(in.path() / "x.webp", EncodeJpeg(testing::TestPage(30, 20), 90));
  testing::WriteBytes(in.path() / "one.bmp", EncodeBmp(testing::TestPage(1, 1)));
  ASSERT_EQ(::mkfifo((in.str() + "fifo.png").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> said;  // parts of the output
  };
  const std::string good = in.str() + "good.bmp";
  const Case cases[] = {
      {{in.str() + "x.webp", good},
       1,
       {"error: cannot read " + in.str() + "x.webp: not a page file", "1 done, 1 failed"}},
      {{in.str() + "missing.txt", good},
       1,
       {"error: cannot read " + in.str() + "missing.txt: No such file or directory"}},
      {{in.str() + "fifo.png", good},
       1,
       {"error: cannot read " + in.str() + "fifo.png: not a regular file"}},
      {{good, "--scale", "0"},
       1,
       {"error: cannot clean " + good + ": the cleaned page is empty (0 x 0 pixels)"}},
      {{in.str() + "one.bmp", good},
       1,
       {"error: cannot clean " + in.str() + "one.bmp: the cleaned page is empty"}},
      {{empty.str(), good}, 0, {"warning: folder " + empty.str() + " holds no page files"}},
      {{empty.str()}, 0, {"warning: folder " + empty.str() + " holds no page files", "0 pages"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fs::remove_all(out.path());
    fs::create_directory(out.path());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out.str()});
    const testing::ChildRun run = testing::RunCli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    for (const std::string& part : c.said)
      EXPECT_TRUE(Has(run.output, part)) << part << "\n" << run.output;
    const bool goodCleaned = std::find(c.args.begin(), c.args.end(), good) != c.args.end() &&
                             std::find(c.args.begin(), c.args.end(), "0") == c.args.end();
    EXPECT_EQ(out.Entries(),
              goodCleaned ? std::vector<std::string>{"good.bmp"} : std::vector<std::string>{});
  }
}

// The pages of a folder made into a pack, or of a multi-page input, fail the input when
// they clean to an empty picture, as a loose page does: a pack of nothing is no success.
TEST(CliSafety, RunsWithPagesThatCleanToNothingFail) {
  ScratchFolder all, some, out;
  testing::WriteBytes(all.path() / "one.bmp", EncodeBmp(testing::TestPage(1, 1)));
  testing::WriteBytes(some.path() / "a.bmp", EncodeBmp(testing::TestPage(30, 20)));
  testing::WriteBytes(some.path() / "b.bmp", EncodeBmp(testing::TestPage(1, 1)));
  const std::string someName = some.path().filename().string();
  // At 1 %, a spread whose two halves clean to nothing, and a page that keeps pixels.
  ScratchFolder halves;
  testing::WriteBytes(halves.path() / "a.bmp", EncodeBmp(testing::TestPage(280, 140)));
  testing::WriteBytes(halves.path() / "b.bmp", EncodeBmp(testing::TestPage(300, 400)));
  struct Case {
    std::string input;
    std::string pack;
    std::string said;
    std::string emptyPage;  // named in the error
    std::vector<std::string> written;
    std::vector<std::string> options = {};
  };
  const std::string nothing = "nothing was written, every page cleaned to an empty picture";
  const Case cases[] = {
      {all.str(), "pdf", nothing, all.str() + "one.bmp", {}},
      {all.str(), "cbz", nothing, all.str() + "one.bmp", {}},
      {some.str(),
       "cbz",
       "1 of 2 pages cleaned to an empty picture, the others were written",
       some.str() + "b.bmp",
       {someName + ".cbz"}},
      // A page is counted once, however many of its parts are empty.
      {halves.str(),
       "cbz",
       "1 of 2 pages cleaned to an empty picture, the others were written",
       halves.str() + "a.bmp part 2",
       {halves.path().filename().string() + ".cbz"},
       {"--split", "ltr", "--scale", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.pack);
    fs::remove_all(out.path());
    fs::create_directory(out.path());
    std::vector<std::string> args = {c.input, "--pack", c.pack, "--format", "png", "-o", out.str()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testing::ChildRun run = testing::RunCli(args);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.output, c.said)) << run.output;
    EXPECT_TRUE(Has(run.output, "No output for " + c.emptyPage + ": the cleaned page is empty"))
        << run.output;
    EXPECT_TRUE(Has(run.output, "0 done, 1 failed")) << run.output;
    EXPECT_EQ(out.Entries(), c.written);
  }
}

// Folders, FIFOs and devices with page names inside an input folder are passed over, and
// an option with a value never takes the next word as a second value.
TEST(CliSafety, OnlyRegularPageFilesOfAFolderAreCleaned) {
  ScratchFolder in, out;
  const Bitmap page = testing::TestPage(40, 30, 5);
  testing::WriteBytes(in.path() / "a.png", EncodePng(page, 6));
  fs::create_directory(in.path() / "folder.jpg");
  ASSERT_EQ(::mkfifo((in.str() + "fifo.jpg").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", in.path() / "device.bmp");
  fs::create_symlink(in.path() / "folder.jpg", in.path() / "link-to-folder.gif");

  const testing::ChildRun run = testing::RunCli({"--format", "png", in.str(), "-o", out.str()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"a.png"});
  EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(out.str() + "a.png"),
                                  Cleaned(in.str() + "a.png", Parameters::WindowStart(""))));
}

// The checks also see outputs that differ from an input or from each other only in case,
// where the output folder ignores case.
TEST(CliSafety, NamesThatDifferInCaseClashWhereTheFolderIgnoresCase) {
  ScratchFolder a, b, out;
  testing::WriteBytes(a.path() / "Page.jpg", EncodeJpeg(testing::TestPage(20, 20), 90));
  testing::WriteBytes(b.path() / "page.png", EncodePng(testing::TestPage(20, 20), 6));
  const std::vector<std::string> inputs = {a.str() + "Page.jpg", b.str() + "page.png"};
  cli::PlanSettings settings;
  settings.outputFolder = out.str();
  settings.formats[static_cast<size_t>(OutputFormat::Bitmap)] = true;

  settings.ignoresCase = [](const std::string&) { return false; };
  EXPECT_TRUE(cli::PlanBatch(inputs, settings).refusals.empty());

  settings.ignoresCase = [](const std::string&) { return true; };
  const cli::BatchPlan plan = cli::PlanBatch(inputs, settings);
  ASSERT_EQ(plan.refusals.size(), 1u);
  EXPECT_EQ(plan.refusals[0], inputs[0] + " and " + inputs[1] + " would both be written to " +
                                  out.str() + "page.bmp");
  EXPECT_FALSE(cli::FolderIgnoresCase(out.str()));  // the test folder is on a POSIX file system
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A file of several pages contributes one output a page and format, under the numbered
// names, in the order the job writes them; the batch checks all of them.
TEST(CliSafety, AFileOfSeveralPagesPlansEveryNumberedOutput) {
  std::array<bool, kFormatCount> formats{};
  formats[static_cast<size_t>(OutputFormat::Bitmap)] = true;
  formats[static_cast<size_t>(OutputFormat::Png)] = true;
  EXPECT_EQ(OutputPathsOf("/in/issue.tif", "/out", formats, 2),
            (std::vector<std::string>{"/out/issue-p001.bmp", "/out/issue-p001.png",
                                      "/out/issue-p002.bmp", "/out/issue-p002.png"}));
  EXPECT_EQ(OutputPathsOf("/in/page.jpg", "/out/", formats),
            (std::vector<std::string>{"/out/page.bmp", "/out/page.png"}));
  // With --split a page may come out whole or in two halves: both ways are checked.
  std::array<bool, kFormatCount> bmp{};
  bmp[static_cast<size_t>(OutputFormat::Bitmap)] = true;
  EXPECT_EQ(OutputPathsOf("/in/spread.jpg", "/out", bmp, 1, true),
            (std::vector<std::string>{"/out/spread.bmp", "/out/spread-p001.bmp",
                                      "/out/spread-p002.bmp"}));

  // A two-page TIFF and a page whose output takes the name of the TIFF's first page.
  ScratchFolder in, out;
  const test::TiffLayout gray{.label = "gray", .photometric = 1};
  testing::WriteBytes(in.path() / "issue.tif",
                      test::MakeTiff(gray, 16, 12, test::LayoutSamples(gray, 16, 12), 2));
  testing::WriteBytes(in.path() / "issue-p001.png", EncodePng(testing::TestPage(16, 12), 6));
  cli::PlanSettings settings;
  settings.outputFolder = out.str();
  settings.formats = formats;
  const cli::BatchPlan plan = cli::PlanBatch({in.str() + "issue.tif"}, settings);
  ASSERT_EQ(plan.pages.size(), 1u);
  EXPECT_EQ(plan.pages[0].outputs,
            (std::vector<std::string>{out.str() + "issue-p001.bmp", out.str() + "issue-p001.png",
                                      out.str() + "issue-p002.bmp", out.str() + "issue-p002.png"}));
  const testing::ChildRun run = testing::RunCli({in.str(), "-o", out.str()});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_TRUE(Has(run.output, in.str() + "issue-p001.png and " + in.str() +
                                  "issue.tif would both be written to " + out.str() +
                                  "issue-p001.bmp"))
      << run.output;
  EXPECT_TRUE(out.Entries().empty());
}

}  // namespace
}  // namespace velmora
