// velmora-cli stopped by signals, read through a pipe that closes, and short of threads:
// nothing is left behind, the log is complete up to the last finished page, and the
// cleaning goes on where it can.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "formats/ImageCodecs.h"
#include "formats/PageFiles.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// count pages that are hard links of one JPEG page, named p000.jpg ...
void MakePages(const ScratchFolder& in, int count, int32_t width, int32_t height) {
  testing::WriteBytes(in.path() / "p000.jpg", EncodeJpeg(testing::TestPage(width, height, 7), 90));
  for (int i = 1; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    fs::create_hard_link(in.path() / "p000.jpg", in.path() / name);
  }
}

// Waits until the file holds at least `lines` line ends; false after the timeout.
bool WaitForLines(const std::string& path, size_t lines, int timeoutSeconds = 120) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (testing::CountOf(ReadText(path), "\n") >= lines) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::vector<std::string> TemporaryFiles(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folder.Entries()) {
    if (name.rfind(".velmora-", 0) == 0) names.push_back(name);
  }
  return names;
}

// SIGINT or SIGTERM in the middle of a batch: no new page, the summary, exit 128 + the
// signal; every output in the folder is a whole page and has its line in the log, which
// went to a file.
TEST(CliInterrupt, ASignalStopsTheBatchCleanlyWithACompleteLog) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    ScratchFolder in, out, logs;
    MakePages(in, 200, 900, 1200);
    testing::BackgroundChild child(VELMORA_CLI_PATH,
                                   {in.str(), "-o", out.str(), "-j", "2", "--format", "png"},
                                   logs.str() + "out", logs.str() + "err");
    ASSERT_TRUE(WaitForLines(logs.str() + "out", 3));
    child.Signal(signal);
    const testing::ChildRun run = child.Wait(120);
    const std::string log = ReadText(logs.str() + "out");
    const std::string err = ReadText(logs.str() + "err");
    EXPECT_EQ(run.exitCode, 128 + signal) << err;
    EXPECT_EQ(run.signal, 0);

    const size_t done = testing::CountOf(log, ": Finished (");
    EXPECT_EQ(testing::CountOf(log, "\n"), done) << log;
    EXPECT_LT(done, 200u);
    EXPECT_NE(err.find("200 pages: " + std::to_string(done) + " done, 0 failed, "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" not started ("), std::string::npos) << err;
    EXPECT_TRUE(TemporaryFiles(out).empty());
    EXPECT_EQ(out.Entries().size(), done);
    for (const std::string& name : out.Entries()) {
      EXPECT_NE(log.find(in.str() + name.substr(0, name.size() - 4) + ".jpg: Finished"),
                std::string::npos)
          << name;
      EXPECT_NO_THROW(DecodeImageFile(out.str() + name)) << name;
    }
  }
}

// A pack interrupted part-way is not written: an older pack of that name stays as it was,
// the pack before it is complete, and nothing temporary is left.
TEST(CliInterrupt, AnInterruptedPackLeavesTheOldPackAsItWas) {
  ScratchFolder root, out, logs;
  const fs::path small = root.path() / "a";
  const fs::path large = root.path() / "b";
  fs::create_directories(small);
  fs::create_directories(large);
  testing::WriteBytes(small / "p.jpg", EncodeJpeg(testing::TestPage(90, 120, 3), 90));
  const std::vector<uint8_t> page = EncodeJpeg(testing::TestPage(900, 1200, 7), 90);
  for (int i = 0; i < 200; ++i) {
    // Built by appending: GCC 12 warns, wrongly, about the sum of the three.
    std::string name = "p";
    name += std::to_string(i);
    name += ".jpg";
    testing::WriteBytes(large / name, page);
  }
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  testing::WriteBytes(out.path() / "b.cbz", old);
  testing::BackgroundChild child(VELMORA_CLI_PATH,
                                 {small.string(), large.string(), "-o", out.str(), "-j", "2",
                                  "--pack", "cbz", "--format", "png"},
                                 logs.str() + "out", logs.str() + "err");
  // The line of the first pack: the second one is under way.
  ASSERT_TRUE(WaitForLines(logs.str() + "out", 1));
  child.Signal(SIGINT);
  const testing::ChildRun run = child.Wait(120);
  const std::string err = ReadText(logs.str() + "err");
  EXPECT_EQ(run.exitCode, 128 + SIGINT) << err;
  EXPECT_NE(err.find("2 pages: 1 done, 0 failed, 1 stopped, 0 not started (SIGINT)"),
            std::string::npos)
      << err;
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"a.cbz", "b.cbz"}));
  EXPECT_EQ(testing::ReadBytes(out.path() / "b.cbz"), old);
}

// A second SIGINT ends the process at once, and SIGKILL at any moment: neither leaves a
// temporary file behind.
TEST(CliInterrupt, ASecondSignalOrAKillLeavesNoTemporaryFile) {
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "SIGKILL" : "SIGINT twice");
    for (int attempt = 0; attempt < 5; ++attempt) {
      ScratchFolder in, out, logs;
      MakePages(in, 100, 1500, 2000);
      testing::BackgroundChild child(
          VELMORA_CLI_PATH,
          {in.str(), "-o", out.str(), "-j", "2", "--format", "bmp", "--scale", "100"},
          logs.str() + "out", logs.str() + "err");
      ASSERT_TRUE(WaitForLines(logs.str() + "out", 1 + static_cast<size_t>(attempt)));
      const auto start = std::chrono::steady_clock::now();
      if (kill) {
        child.Signal(SIGKILL);
      } else {
        child.Signal(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        child.Signal(SIGINT);
      }
      const testing::ChildRun run = child.Wait(60);
      const auto took = std::chrono::steady_clock::now() - start;
      if (kill) {
        EXPECT_EQ(run.signal, SIGKILL);
      } else {
        EXPECT_EQ(run.exitCode, 130) << ReadText(logs.str() + "err");
        EXPECT_LT(took, std::chrono::seconds(5));
      }
      EXPECT_EQ(TemporaryFiles(out), std::vector<std::string>{});
      for (const std::string& name : out.Entries()) {
        EXPECT_NO_THROW(DecodeImageFile(out.str() + name)) << name;
      }
    }
  }
}

// A reader that stops after the first line (| head -1) costs the log, not the cleaning.
TEST(CliInterrupt, AClosedPipeDoesNotStopTheCleaning) {
  ScratchFolder in, out;
  MakePages(in, 400, 64, 48);
  const testing::ChildRun run = testing::RunChild(
      "/bin/bash", {"-c", "\"$0\" \"$@\" | head -1 >/dev/null; exit ${PIPESTATUS[0]}",
                    VELMORA_CLI_PATH, in.str(), "-o", out.str(), "-j", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(out.Entries().size(), 400u);
}

// When the system refuses more threads (ulimit -u), the batch goes on with the workers it
// has.
TEST(CliInterrupt, ThreadsThatCannotBeCreatedMeanFewerWorkers) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the child as a user whose process count it controls";
  }
  // A user no process runs as, and no other test's child: the process count the limit
  // below counts is the child's alone, even with the tests run side by side.
  constexpr int kLoneUser = 64990;
  ScratchFolder in, out;
  MakePages(in, 60, 600, 450);
  fs::permissions(out.path(), fs::perms::all);
  fs::permissions(in.path(), fs::perms::all);
  // The main thread and two more: no third worker can be started.
  const testing::ChildRun run = testing::RunCli({in.str(), "-o", out.str(), "-j", "64"},
                                                {.processes = 3, .userId = kLoneUser});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("warning: cannot start more than 2 workers"), std::string::npos)
      << run.output;
  EXPECT_EQ(out.Entries().size(), 60u);
}

}  // namespace
}  // namespace velmora
