// A JPEG page file decoded, cleaned and encoded by stages on threads: the files, the log,
// the progress and the errors are those of the stages run one after another.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "formats/PageFiles.h"
#include "jobs/FileJob.h"
#include "jobs/SnapshotHost.h"
#include "jobs/StreamedPage.h"
#include "kernel/PixelRows.h"
#include "kernel/Strips.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"
#include "tests/core/test_images.h"

namespace velmora {
namespace {

using testing::ScratchFolder;

// Sets the threads an operation may use while it lives.
class ScopedThreads {
 public:
  explicit ScopedThreads(int threads) : previous_(strips::Threads()) {
    strips::SetThreads(threads);
  }
  ~ScopedThreads() { strips::SetThreads(previous_); }
  ScopedThreads(const ScopedThreads&) = delete;
  ScopedThreads& operator=(const ScopedThreads&) = delete;

 private:
  int previous_;
};

// What a job did: the files it wrote, the log (without the time it took), the progress and
// the error it ended with.
struct JobRun {
  std::vector<std::string> paths;
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> log;
  std::vector<int32_t> progress;
  std::string error;
};

// One file through ProcessFile on the given number of threads, written through writer.
JobRun ProcessOnThreads(const std::string& input, const Parameters& p, int threads,
                        testing::RecordingWriter& writer) {
  const ScopedThreads use(threads);
  SnapshotHost host(p);
  JobRun run;
  try {
    ProcessFile(host, input, p.outputFolder, writer);
  } catch (const std::exception& e) {
    run.error = e.what();
  }
  run.paths = writer.paths;
  run.files = writer.files;
  for (const std::string& line : host.log) {
    if (line.rfind("Finished (", 0) != 0) run.log.push_back(line);
  }
  run.progress = host.progress;
  return run;
}

JobRun ProcessOnThreads(const std::string& input, const Parameters& p, int threads) {
  testing::RecordingWriter writer;
  return ProcessOnThreads(input, p, threads, writer);
}

void ExpectSameRun(const JobRun& streamed, const JobRun& serial) {
  EXPECT_EQ(streamed.error, serial.error);
  EXPECT_EQ(streamed.paths, serial.paths);
  EXPECT_TRUE(streamed.files == serial.files) << "the files differ";
  EXPECT_EQ(streamed.log, serial.log);
  EXPECT_EQ(streamed.progress, serial.progress);
}

Parameters Settings(const std::string& outputFolder, int32_t scale, bool heavy,
                    std::initializer_list<OutputFormat> formats) {
  Parameters p = Parameters::WindowStart(outputFolder);
  p[OutputFormat::Bitmap] = false;
  for (OutputFormat f : formats) p[f] = true;
  p[Slider::Scale] = scale;
  if (heavy) {
    p[Slider::Black] = 16;
    p[Switch::ExtraBlack] = true;
    p[Slider::Noise] = 16;
    p[Switch::Renoise] = true;
    p[Slider::Noise2] = 16;
  }
  return p;
}

TEST(StreamedPage, WritesWhatTheStagesRunOneAfterAnotherWrite) {
  ScratchFolder in;
  // Odd sides: at full scale the last row and column fall outside the even-sized page.
  const Bitmap picture = testing::TestPage(301, 427, 9);
  const auto layouts = test::JpegLayouts(picture);
  for (size_t i = 0; i < layouts.size(); ++i) {
    testing::WriteBytes(in.path() / ("page" + std::to_string(i) + ".jpg"), layouts[i].second);
  }
  // The scaled page kept by the decoder, the page at full scale, and a scale that gives an
  // empty page (nothing kept, nothing written); the encoder follows when JPEG comes first.
  const struct {
    int32_t scale;
    bool heavy;
    std::initializer_list<OutputFormat> formats;
  } cases[] = {
      {50, false, {OutputFormat::Jpeg}},
      {33, false, {OutputFormat::Jpeg, OutputFormat::Png}},
      {100, false, {OutputFormat::Bitmap, OutputFormat::Jpeg}},
      {100, true, {OutputFormat::Jpeg}},
      {50, true, {OutputFormat::Png}},
      {0, false, {OutputFormat::Jpeg}},
  };
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa scoped(isa);
    for (size_t i = 0; i < layouts.size(); ++i) {
      const std::string input = (in.path() / ("page" + std::to_string(i) + ".jpg")).string();
      for (const auto& c : cases) {
        SCOPED_TRACE(layouts[i].first + ", scale " + std::to_string(c.scale) +
                     (c.heavy ? ", heavy, " : ", ") + pixelrows::IsaName(isa));
        const Parameters p = Settings("/out", c.scale, c.heavy, c.formats);
        const JobRun serial = ProcessOnThreads(input, p, 1);
        ASSERT_EQ(serial.error, "");
        ASSERT_EQ(serial.files.empty(), c.scale == 0);
        ExpectSameRun(ProcessOnThreads(input, p, 2), serial);
      }
    }
  }
}

TEST(StreamedPage, TakesOnlyAJpegPageWithFixedParametersOnTwoThreads) {
  ScratchFolder in;
  const Bitmap picture = testing::TestPage(64, 48, 2);
  testing::WriteBytes(in.path() / "a.jpg", EncodeJpeg(picture, 90));
  testing::WriteBytes(in.path() / "b.png", EncodePng(picture, 6));
  const auto streams = [&](const char* name, int threads, auto&& change) {
    const ScopedThreads use(threads);
    SnapshotHost host(Settings("/out", 50, false, {OutputFormat::Jpeg}));
    change(host);
    testing::RecordingWriter writer;
    const std::string input = (in.path() / name).string();
    const bool taken = CleanOnePageStreamed(host, *OpenInputFile(input), 0, input, "/out", writer);
    // A page not taken is left alone: nothing written, nothing logged.
    if (!taken) {
      EXPECT_TRUE(writer.paths.empty() && host.log.empty() && host.progress.empty());
    }
    return taken;
  };
  const auto same = [](SnapshotHost&) {};
  EXPECT_TRUE(streams("a.jpg", 2, same));
  EXPECT_FALSE(streams("a.jpg", 1, same));
  EXPECT_FALSE(streams("b.png", 2, same));
  EXPECT_FALSE(streams("a.jpg", 2, [](SnapshotHost& h) { h.onProcessMessages = [](auto&) {}; }));
  EXPECT_FALSE(streams("a.jpg", 2, [](SnapshotHost& h) { h.params.geometry.borders = true; }));
}

// Keeps whole files as RecordingWriter does, and fails as told: the streams it opens fail when
// opened or at their first write, and whole files fail too when wholeFilesFail is set.
class FailingStreamsWriter : public testing::RecordingWriter {
 public:
  enum class Fault { AtOpen, AtWrite };
  FailingStreamsWriter(Fault fault, bool wholeFilesFail)
      : fault_(fault), wholeFilesFail_(wholeFilesFail) {}

  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) override {
    if (wholeFilesFail_) throw std::runtime_error("cannot write " + path + ": disk full");
    RecordingWriter::WriteFile(path, bytes);
  }

  std::unique_ptr<OutputStream> OpenStream(const std::string& path) override {
    ++streamsOpened;
    if (fault_ == Fault::AtOpen) throw std::runtime_error("cannot write " + path + ": no access");
    class Failing : public OutputStream {
     public:
      explicit Failing(int& commits) : commits_(commits) {}
      void Write(const uint8_t*, size_t) override { throw std::runtime_error("disk full"); }
      void Commit() override { ++commits_; }
      uint64_t Size() const override { return 0; }

     private:
      int& commits_;
    };
    return std::make_unique<Failing>(streamsCommitted);
  }

  int streamsOpened = 0;
  int streamsCommitted = 0;

 private:
  Fault fault_;
  bool wholeFilesFail_;
};

TEST(StreamedPage, AFileItsEncoderCannotWriteIsWrittenAsOnOneThread) {
  ScratchFolder in;
  const std::string input = (in.path() / "page.jpg").string();
  testing::WriteBytes(input, EncodeJpeg(testing::TestPage(120, 90, 3), 90));
  using Fault = FailingStreamsWriter::Fault;
  for (const Fault fault : {Fault::AtOpen, Fault::AtWrite}) {
    for (const bool wholeFilesFail : {false, true}) {
      SCOPED_TRACE(std::string(fault == Fault::AtOpen ? "at open" : "at write") +
                   (wholeFilesFail ? ", whole files fail" : ""));
      const Parameters p = Settings("/out", 50, false, {OutputFormat::Jpeg, OutputFormat::Png});
      const auto run = [&](int threads) {
        FailingStreamsWriter writer(fault, wholeFilesFail);
        const JobRun result = ProcessOnThreads(input, p, threads, writer);
        EXPECT_EQ(writer.streamsOpened, threads == 2 ? 1 : 0);
        EXPECT_EQ(writer.streamsCommitted, 0);
        return result;
      };
      const JobRun serial = run(1);
      EXPECT_EQ(serial.error, wholeFilesFail ? "cannot write /out/page.jpg: disk full" : "");
      const JobRun streamed = run(2);
      EXPECT_EQ(streamed.error, serial.error);
      EXPECT_EQ(streamed.paths, serial.paths);
      EXPECT_TRUE(streamed.files == serial.files) << "the files differ";
    }
  }
}

TEST(StreamedPage, ATruncatedPageFailsAsItDoesOnOneThreadAndLeavesNothing) {
  ScratchFolder in;
  const auto layouts = test::JpegLayouts(testing::TestPage(200, 300, 5));
  for (const auto& [layout, file] : layouts) {
    // Cut among the pixels, and just before the end marker (every row arrives).
    for (const size_t length : {file.size() / 2, file.size() - 2}) {
      SCOPED_TRACE(layout + ", " + std::to_string(length) + " bytes");
      const std::string input = (in.path() / "cut.jpg").string();
      testing::WriteBytes(input, test::Prefix(file, length));
      for (const int32_t scale : {50, 100}) {
        const Parameters p = Settings("/out", scale, false, {OutputFormat::Jpeg});
        const JobRun serial = ProcessOnThreads(input, p, 1);
        ASSERT_EQ(serial.error, "cannot read " + input + ": truncated");
        ExpectSameRun(ProcessOnThreads(input, p, 2), serial);
      }
      // Through the real writer: no file, no temporary file left behind.
      ScratchFolder out;
      const JobRun run = ProcessOnThreads(
          input, Settings(out.str(), 50, false, {OutputFormat::Jpeg, OutputFormat::Png}), 2);
      EXPECT_NE(run.error, "");
      EXPECT_TRUE(out.Entries().empty());
    }
  }
}

// velmora-cli's output (timings left out) and exit status.
std::pair<int, std::string> RunCli(const std::string& env, const std::string& args) {
  const std::string command = env + " " + std::string(VELMORA_CLI_PATH) + " " + args + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  std::string kept;
  for (size_t start = 0; start < output.size();) {
    const size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    if (line.find(": Finished (") == std::string::npos) kept += line + "\n";
    start = end == std::string::npos ? output.size() : end + 1;
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, kept};
}

TEST(StreamedPage, TheCommandLineToolWritesTheSameFilesOnOneThreadAndOnTwo) {
  ScratchFolder in, one, two;
  const auto layouts = test::JpegLayouts(testing::TestPage(250, 350, 6));
  for (size_t i = 0; i < layouts.size(); ++i) {
    testing::WriteBytes(in.path() / ("page" + std::to_string(i) + ".jpg"), layouts[i].second);
  }
  testing::WriteBytes(in.path() / "cut.jpg",
                      test::Prefix(layouts[0].second, layouts[0].second.size() / 2));
  const std::string args = in.str() + " --format jpeg --format png -j 1 -o ";
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    SCOPED_TRACE(pixelrows::IsaName(isa));
    const std::string env = std::string("VELMORA_ISA=") + pixelrows::IsaName(isa);
    const auto serial = RunCli(env + " VELMORA_THREADS=1", args + one.str());
    const auto streamed = RunCli(env + " VELMORA_THREADS=2", args + two.str());
    EXPECT_NE(serial.first, 0);  // the cut page fails
    EXPECT_EQ(streamed, serial);
    ASSERT_EQ(two.Entries(), one.Entries());
    EXPECT_EQ(one.Entries().size(), 2 * layouts.size());
    for (const std::string& name : one.Entries()) {
      EXPECT_EQ(testing::ReadBytes(two.path() / name), testing::ReadBytes(one.path() / name))
          << name;
    }
  }
}

// When the system refuses more threads (ulimit -u), the parts of the page that get none (the
// cleaning, the encoder, some or all of the cleaning stages) run on a thread that has one:
// the page is written with the bytes of one thread instead of failing.
TEST(StreamedPage, APageIsWrittenWhenTheSystemRefusesThreads) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the child as a user whose process count it controls";
  }
  // A user no process runs as, and no other test's child: the process count the limit
  // below counts is the child's alone, even with the tests run side by side.
  constexpr int kLoneUser = 64991;
  ScratchFolder in, serial, out;
  testing::WriteBytes(in.path() / "page.jpg", EncodeJpeg(testing::TestPage(300, 240, 8), 90));
  std::filesystem::permissions(in.path(), std::filesystem::perms::all);
  std::filesystem::permissions(out.path(), std::filesystem::perms::all);
  const std::vector<std::string> args = {in.str(), "--format", "jpeg", "-j", "1", "-o"};
  // In a sanitizer build the leak check at the child's exit needs a thread of its own, which
  // a child allowed none cannot have: it is left out there.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string before = sanitizer != nullptr ? sanitizer : "";
  const auto run = [&](const char* threads, const std::string& folder,
                       const testing::ChildLimits& limits) {
    ::setenv("VELMORA_THREADS", threads, 1);
    ::setenv("ASAN_OPTIONS", (before + ":detect_leaks=0").c_str(), 1);
    std::vector<std::string> with = args;
    with.push_back(folder);
    const testing::ChildRun child = testing::RunCli(with, limits);
    ::unsetenv("VELMORA_THREADS");
    if (sanitizer != nullptr) {
      ::setenv("ASAN_OPTIONS", before.c_str(), 1);
    } else {
      ::unsetenv("ASAN_OPTIONS");
    }
    return child;
  };
  ASSERT_EQ(run("1", serial.str(), {}).exitCode, 0);
  const std::vector<uint8_t> expected = testing::ReadBytes(serial.path() / "page.jpg");
  // The main thread alone; the cleaning on a thread but not the encoder; the cleaning and
  // the encoder on threads but no stage; and two of the three stages on threads too.
  for (const rlim_t processes : {1, 2, 3, 5}) {
    SCOPED_TRACE(std::to_string(processes) + " threads");
    std::filesystem::remove(out.path() / "page.jpg");
    const testing::ChildRun child =
        run("2", out.str(), {.processes = processes, .userId = kLoneUser});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_TRUE(testing::ReadBytes(out.path() / "page.jpg") == expected) << "the page differs";
  }
}

}  // namespace
}  // namespace velmora
