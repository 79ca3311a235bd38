/*
 * Runs the built command-line program through the shell and judges it by its exit status, its
 * printed text and the files it leaves. RunCli starts the program and collects the text; Cleaned
 * computes the page the same settings should give, by calling the library directly in the test
 * process. The tests that process pages put small pictures into a scratch folder, run the program
 * on them and compare the decoded or raw output. The statuses expected are 0 for success, 1 when a
 * picture cannot be read and 2 when the command itself is refused.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "jobs/CleanBitmap.h"
#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "kernel/PixelRows.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

using testing::ScratchFolder;

struct CliRun {
  // The program's exit status, or -1 when the pipe could not be opened or the command did not end
  // by a normal exit. No test expects -1, so both cases show up as failures.
  int status;
  std::string output;  // stdout and stderr together
};

// isa, when not empty, is passed on as VELMORA_ISA.
CliRun RunCli(const std::string& args, const std::string& isa = "") {
  // The trailing space separates the assignment from the program path, so the shell sets the
  // variable for this one command and the test process keeps its own environment.
  const std::string env = isa.empty() ? "" : "VELMORA_ISA=" + isa + " ";
  // args reaches the shell unquoted: that lets one string carry several options, but a path in it
  // must hold no spaces or shell characters.
  const std::string command = env + std::string(VELMORA_CLI_PATH) + " " + args + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  CliRun run{-1, ""};
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // Closing waits for the command to end and returns a wait status, which must be unpacked before
  // it can be compared with an exit code. The pipe is read to its end first, so the command cannot
  // block on a full pipe.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Bitmap Cleaned(const Bitmap& page, const Parameters& p) {
  SnapshotHost host(p);
  Bitmap result;
  CleanBitmap(host, page, result);
  return result;
}

Bitmap ReadPage(const std::filesystem::path& path) { return DecodeImageFile(path.string()); }

TEST(VelmoraCli, CleansEveryKindOfPageInAFolderExactly) {
  ScratchFolder in, out;
  const Bitmap page = testing::TestPage(90, 70, 3);
  testing::WriteBytes(in.path() / "a.bmp", EncodeBmp(page));
  testing::WriteBytes(in.path() / "b.png", EncodePng(page, 6));
  testing::WriteBytes(in.path() / "c.gif", EncodeGif(page));
  testing::WriteBytes(in.path() / "d.jpg", EncodeJpeg(page, 90));
  testing::WriteBytes(in.path() / "notes.txt", {'x'});

  const CliRun run = RunCli(in.str() + " -o " + out.str() +
                            " --format png --scale 60 --black 8 "
                            "--extra-black --renoise -j 2");
  ASSERT_EQ(run.status, 0) << run.output;
  // The text file yields no output and does not spoil the status of 0.
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));

  Parameters p = Parameters::WindowStart(out.str());
  p[Slider::Scale] = 60;
  p[Slider::Black] = 8;
  p[Switch::ExtraBlack] = true;
  p[Switch::Renoise] = true;
  for (const char* name : {"a.bmp", "b.png", "c.gif", "d.jpg"}) {
    SCOPED_TRACE(name);
    // The expected page starts from the file as decoded, not from page, because JPEG changes
    // pixels. PNG output is lossless, so an exact comparison is fair.
    const Bitmap expected = Cleaned(ReadPage(in.path() / name), p);
    const Bitmap actual = ReadPage(out.path() / (std::string(1, name[0]) + ".png"));
    EXPECT_TRUE(testing::SameBitmap(actual, expected));
  }
}

TEST(VelmoraCli, EveryProcessorPathWritesTheSameBytes) {
  // The same pages through every form of the row routines this processor runs, at the
  // defaults and at heavy settings, to every format: the files must match byte for byte.
  ScratchFolder in;
  testing::WriteBytes(in.path() / "page.jpg", EncodeJpeg(testing::TestPage(700, 530, 11), 90));
  // A width of 333 is odd, so its rows cannot be split evenly into groups of 2, 4, 8 or 16 pixels.
  testing::WriteBytes(in.path() / "odd.bmp", EncodeBmp(testing::TestPage(333, 211, 5)));
  const char* settings[] = {"",
                            "--scale 100 --black 16 --extra-black --noise 16 --renoise "
                            "--noise2 16",
                            "--scale 73 --bleach --base -20 --extra-black --renoise"};
  for (const char* options : settings) {
    std::vector<std::vector<std::vector<uint8_t>>> files;  // per path, per output
    for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
      ScratchFolder out;
      const CliRun run = RunCli(in.str() + " -o " + out.str() + " " + options +
                                    " --format bmp --format jpeg --format png --format gif",
                                pixelrows::IsaName(isa));
      ASSERT_EQ(run.status, 0) << run.output;
      std::vector<std::vector<uint8_t>> outputs;
      for (const std::string& name : out.Entries()) {
        outputs.push_back(testing::ReadBytes(out.path() / name));
      }
      // Two pages in four formats make 8 files. Without this count, runs that wrote nothing would
      // compare as equal.
      ASSERT_EQ(outputs.size(), 8u) << pixelrows::IsaName(isa);
      // The first path's files become the reference for the later ones.
      if (!files.empty()) {
        EXPECT_TRUE(outputs == files.front())
            << pixelrows::IsaName(isa) << " differs from portable with '" << options << "'";
      }
      files.push_back(std::move(outputs));
    }
  }
}

TEST(VelmoraCli, ABrokenFileIsReportedAndTheOthersGoOn) {
  ScratchFolder in, out;
  for (const char* name : {"p1.bmp", "p2.bmp", "p3.bmp"}) {
    testing::WriteBytes(in.path() / name, EncodeBmp(testing::TestPage(40, 40)));
  }
  // The first four bytes match the PNG signature and the rest do not, so the file has to fail
  // while being decoded.
  testing::WriteBytes(in.path() / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  const CliRun run = RunCli(in.str() + " -o " + out.str() + " -j 3");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(in.str() + "broken.png"), std::string::npos) << run.output;
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"p1.bmp", "p2.bmp", "p3.bmp"}));
}

TEST(VelmoraCli, ClampsParametersToTheSliderRanges) {
  ScratchFolder in, out;
  const Bitmap page = testing::TestPage(50, 50, 9);
  testing::WriteBytes(in.path() / "a.bmp", EncodeBmp(page));
  const CliRun run =
      RunCli(in.str() + "a.bmp -o " + out.str() + " --scale 400 --base -250 --noise 1");
  ASSERT_EQ(run.status, 0) << run.output;
  Parameters p = Parameters::WindowStart(out.str());
  // Values outside a range move to its nearest end: 400 becomes 100, -250 becomes -100, and 1
  // rises to 3.
  p[Slider::Scale] = 100;
  p[Slider::Base] = -100;
  p[Slider::Noise] = 3;
  EXPECT_TRUE(testing::SameBitmap(ReadPage(out.path() / "a.bmp"), Cleaned(page, p)));
}

TEST(VelmoraCli, UsageErrorsExitWithTwo) {
  ScratchFolder out;
  const char* cases[] = {
      "--no-such-option x.jpg -o /tmp",
      "x.jpg",                              // no output folder
      "x.jpg -o /nonexistent/velmora/out",  // output folder missing
      "x.jpg -o /tmp --scale abc",
      "x.jpg -o /tmp --format webp",
      "-o /tmp",  // no input
  };
  for (const char* args : cases) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 2) << args << "\n" << run.output;
    EXPECT_FALSE(run.output.empty()) << args;
  }
  EXPECT_EQ(RunCli("--help").status, 0);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(VelmoraCli, RefusesToRunWithNoOutputFormat) {
  ScratchFolder in, out;
  testing::WriteBytes(in.path() / "a.bmp", EncodeBmp(testing::TestPage(10, 10)));
  testing::WriteBytes(in.path() / "webp.vm", {'O', 'U', 'T', 'P', 'U', 'T', 'F', 'O', 'R', 'M', 'A',
                                              'T', '=', 'W', 'E', 'B', 'P', '\r', '\n'});
  // The settings file names a format that the program does not write, which leaves the run without
  // any. It must stop before creating a file.
  const CliRun r =
      RunCli("--settings " + in.str() + "webp.vm " + in.str() + "a.bmp -o " + out.str());
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("no output format"), std::string::npos) << r.output;
  EXPECT_TRUE(out.Entries().empty());
}

}  // namespace
}  // namespace velmora
