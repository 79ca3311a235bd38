/*
 * Runs the page-cleaning jobs on real files in scratch folders and checks what they log, write and
 * leave behind. The job tests build Parameters, give them to a SnapshotHost and call a Process
 * function; the host gathers the log lines and the state of the controls, which the test then
 * reads. Some pass their own writer, to make a write fail or to compare outputs without a folder.
 * The other tests cover the timing text, the file writer's promises on leftovers, permissions and
 * long names, and the choice of rows that partial decoding rests on.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <thread>

#include "jobs/CleanBitmap.h"
#include "jobs/FileJob.h"
#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

using testing::ScratchFolder;

// A host whose tick counter is scripted, to check the timing line.
class TickHost : public SnapshotHost {
 public:
  using SnapshotHost::SnapshotHost;
  // Values handed out in order, one for each TickCount call. A test must supply enough of them,
  // because front() on an empty vector is undefined.
  std::vector<uint32_t> ticks;
  uint32_t TickCount() override {
    const uint32_t t = ticks.front();
    ticks.erase(ticks.begin());
    return t;
  }
};

// WindowStart supplies every value but the input folder, so a test sets only what it depends on.
Parameters BitmapOutputTo(const std::string& in, const std::string& out) {
  Parameters p = Parameters::WindowStart(out);
  p.inputFolder = in;
  return p;
}

// Searching backwards from position 0 can match only at the start. The elapsed time varies from
// run to run, so only the prefix is compared.
bool StartsWithTiming(const std::string& line) { return line.rfind("Finished (", 0) == 0; }

TEST(TimingLine, GroupsThousands) {
  EXPECT_EQ(TimingLine(0), "Finished (0ms)");
  EXPECT_EQ(TimingLine(1234), "Finished (1,234ms)");
  EXPECT_EQ(TimingLine(1234567), "Finished (1,234,567ms)");
}

TEST(ProcessFile, LogsPathAndElapsedTimeAcrossATickWrap) {
  ScratchFolder in, out;
  testing::WriteBytes(in.path() / "p.bmp", EncodeBmp(testing::TestPage(20, 10)));
  TickHost host(BitmapOutputTo(in.str(), out.str()));
  // The counter wraps between the two readings: 16 ticks up to 2^32 and 16 after it. Unsigned
  // subtraction gives 0x10 - 0xFFFFFFF0 = 32.
  host.ticks = {0xFFFFFFF0u, 0x10u};
  ProcessFile(host, in.str() + "p.bmp", out.str());
  EXPECT_EQ(host.log, (std::vector<std::string>{in.str() + "p.bmp", "Finished (32ms)"}));
  EXPECT_TRUE(host.controlsEnabled);

  // The output holds exactly the cleaned page.
  Bitmap expected;
  // The reference page is cleaned directly from the pixels with the same parameters. BMP input and
  // output lose nothing, so the two must match exactly.
  SnapshotHost reference(host.params);
  CleanBitmap(reference, testing::TestPage(20, 10), expected);
  const auto bytes = testing::ReadBytes(out.path() / "p.bmp");
  EXPECT_TRUE(testing::SameBitmap(DecodeBmp(bytes.data(), bytes.size(), "p.bmp"), expected));
}

TEST(ProcessFolder, LogsEachPageTwiceSkipsOtherFilesAndEndsWithFinished) {
  ScratchFolder in, out;
  testing::WriteBytes(in.path() / "a.jpg", EncodeJpeg(testing::TestPage(30, 20), 90));
  testing::WriteBytes(in.path() / "b.txt", {'h', 'i'});
  testing::WriteBytes(in.path() / "c.PNG", EncodePng(testing::TestPage(30, 20, 7), 6));
  SnapshotHost host(BitmapOutputTo(in.str(), out.str()));
  ProcessFolder(host);

  // Two pages with three lines each, and the closing line, make 7. The check must stop the test on
  // failure, since the code below indexes the log.
  ASSERT_EQ(host.log.size(), 7u);
  EXPECT_EQ(host.log.back(), "Finished");
  // A set is used so that the test does not depend on the order in which the folder's files are
  // visited.
  std::set<std::string> seen;
  for (size_t i = 0; i < 6; i += 3) {
    EXPECT_EQ(host.log[i], host.log[i + 1]);
    EXPECT_TRUE(StartsWithTiming(host.log[i + 2])) << host.log[i + 2];
    seen.insert(host.log[i]);
  }
  EXPECT_EQ(seen, (std::set<std::string>{in.str() + "a.jpg", in.str() + "c.PNG"}));
  // The input c.PNG shows that the extension is matched whatever its case, and that the output
  // gets its own extension.
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"a.bmp", "c.bmp"}));
}

TEST(ProcessFolder, MissingFolderOnlyFinishes) {
  SnapshotHost host(BitmapOutputTo("/nonexistent/velmora/folder", "/tmp"));
  // A folder that does not exist is treated like an empty one: no exception, just the closing
  // line.
  ProcessFolder(host);
  EXPECT_EQ(host.log, std::vector<std::string>{"Finished"});
}

TEST(ProcessFolder, AFailingFileEndsTheJobWithTheInputsEnabled) {
  ScratchFolder in, out;
  // A JPEG start marker, then an APP0 segment whose length of 3 promises one byte after the length
  // field, where the file ends.
  testing::WriteBytes(in.path() / "bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 3});
  SnapshotHost host(BitmapOutputTo(in.str(), out.str()));
  EXPECT_THROW(ProcessFolder(host), std::exception);
  // The path is logged twice before decoding fails; neither a timing line nor the closing line
  // follows.
  EXPECT_EQ(host.log, (std::vector<std::string>{in.str() + "bad.jpg", in.str() + "bad.jpg"}));
  EXPECT_TRUE(host.controlsEnabled);
  EXPECT_TRUE(out.Entries().empty());
}

TEST(ProcessDroppedFiles, OneJobPerPathInOrderWithoutFinished) {
  ScratchFolder in, out;
  std::vector<std::string> paths;
  // The names are out of alphabetical order, so sorting them would show in the log.
  for (const char* name : {"z.bmp", "a.bmp", "m.bmp"}) {
    testing::WriteBytes(in.path() / name, EncodeBmp(testing::TestPage(10, 10)));
    paths.push_back(in.str() + name);
  }
  SnapshotHost host(BitmapOutputTo("", out.str()));
  ProcessDroppedFiles(host, paths);
  // A dropped file logs its path once, not twice as in a folder job, so three files give 3 * 2
  // lines.
  ASSERT_EQ(host.log.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(host.log[2 * i], paths[i]);
    EXPECT_TRUE(StartsWithTiming(host.log[2 * i + 1]));
  }
}

TEST(ProcessChosenFile, MissingFileIsLoggedNotProcessed) {
  ScratchFolder out;
  SnapshotHost host(BitmapOutputTo("", out.str()));
  ProcessChosenFile(host, out.str() + "typed-name.jpg");
  EXPECT_EQ(host.log, std::vector<std::string>{"File not found"});
}

TEST(ProcessFile, OutputOverTheInputIsReplacedOnlyWhenComplete) {
  ScratchFolder dir;
  const auto original = EncodeBmp(testing::TestPage(40, 30));
  testing::WriteBytes(dir.path() / "a.bmp", original);
  Parameters p = BitmapOutputTo(dir.str(), dir.str());
  p[Slider::Scale] = 100;

  // The disk fills up half-way through the new file.
  AtomicFileWriter failing([](int fd, const uint8_t* data, size_t size) -> long {
    // Requests above 100 bytes are cut to 100, so the writer has to go on after short writes. The
    // failure comes only at the tail, when part of the file is already on disk.
    if (size > 100) return ::write(fd, data, 100);
    // Like the system call, the stub reports failure by returning -1 with the reason in errno.
    errno = ENOSPC;
    return -1;
  });
  SnapshotHost host(p);
  try {
    ProcessFile(host, dir.str() + "a.bmp", dir.str(), failing);
    // Without this, a job that threw nothing would slip past the checks in the handler.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(dir.str() + "a.bmp"), std::string::npos) << e.what();
  }
  EXPECT_EQ(testing::ReadBytes(dir.path() / "a.bmp"), original);
  // The single entry shows that no partial or temporary file stays beside the original.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.bmp"});
  EXPECT_TRUE(host.controlsEnabled);
  EXPECT_EQ(host.log.size(), 1u);  // the path, no timing line

  // With a working writer the cleaned page replaces it.
  ProcessFile(host, dir.str() + "a.bmp", dir.str());
  EXPECT_NE(testing::ReadBytes(dir.path() / "a.bmp"), original);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.bmp"});
}

TEST(AtomicFileWriter, FailuresNameThePathAndLeaveNothingBehind) {
  ScratchFolder dir;
  AtomicFileWriter writer;
  const std::string missing = dir.str() + "no/such/folder/x.bmp";
  try {
    writer.WriteFile(missing, {1, 2, 3});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  }

  if (::geteuid() != 0) {  // root writes into read-only folders anyway
    // Without write permission on the folder no new file can be created in it, temporary or final.
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(writer.WriteFile(dir.str() + "x.bmp", {1, 2, 3}), std::runtime_error);
    // Permissions must come back before the successful write below. EXPECT_THROW does not end the
    // test, so this line runs even when that check fails.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  }
  EXPECT_TRUE(dir.Entries().empty());

  writer.WriteFile(dir.str() + "x.bmp", {1, 2, 3});
  EXPECT_EQ(testing::ReadBytes(dir.path() / "x.bmp"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"x.bmp"});
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(ProcessFile, DecodingOnlyTheSampledRowsGivesTheSamePage) {
  ScratchFolder in, outFull, outSampled;
  // A resolution, which the scaled page's size decides.
  testing::WriteBytes(in.path() / "odd.jpg", EncodeJpeg(testing::TestPage(203, 157, 5), 85,
                                                        PageInfo{Resolution{300, 200}}));
  testing::WriteBytes(in.path() / "even.jpg", EncodeJpeg(testing::TestPage(96, 130, 6), 60));
  for (const char* name : {"odd.jpg", "even.jpg"}) {
    // Both ends of the range are included, along with percentages that do not divide the page
    // sizes evenly.
    for (int32_t percent : {0, 1, 21, 33, 50, 67, 99, 100}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(percent));
      Parameters p = BitmapOutputTo(in.str(), "");
      p[Slider::Scale] = percent;
      // A host with a message hook may change values between stages, so it decodes every
      // row; the plain snapshot host decodes only the sampled ones.
      SnapshotHost full(p);
      // An empty hook changes nothing, yet its presence alone makes ParametersFixed false.
      full.onProcessMessages = [](SnapshotHost&) {};
      SnapshotHost sampled(p);
      // These two checks guard the comparison: if both hosts decoded the same way, equal files
      // would prove nothing.
      ASSERT_FALSE(full.ParametersFixed());
      ASSERT_TRUE(sampled.ParametersFixed());
      testing::RecordingWriter fullOut, sampledOut;
      ProcessFile(full, in.str() + name, "/out", fullOut);
      ProcessFile(sampled, in.str() + name, "/out", sampledOut);
      EXPECT_EQ(fullOut.files, sampledOut.files);
    }
  }
}

TEST(SampledRows, AreTheRowsTheScalingReads) {
  const auto rows = SampledRows(7, 50);  // 3.5 rounds to 4: rows 0, 2, 4, 5 (1.75 x 3 = 5.25)
  EXPECT_EQ(rows, (std::vector<bool>{true, false, true, false, true, true, false}));
  // At 100 percent the expected set still leaves out the last of the five rows.
  EXPECT_EQ(SampledRows(5, 100), (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(SampledRows(3, 0), (std::vector<bool>{false, false, false}));
  // Kept alone, the rows must be one for each scaled row.
  EXPECT_EQ(KeptSamples(7, 50), rows);
  EXPECT_EQ(KeptSamples(5, 100), SampledRows(5, 100));
  EXPECT_TRUE(KeptSamples(3, 0).empty());
  // Enlarging 7 rows by half needs more scaled rows than there are source rows, so some row would
  // be read twice and one kept row for each scaled row is impossible.
  EXPECT_TRUE(KeptSamples(7, 150).empty());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(AtomicFileWriter, NewFilesFollowTheUmaskEvenFromManyThreadsAndReplacedOnesKeepTheirMode) {
  ScratchFolder dir;
  // The umask belongs to the whole process, so a writer that changed it even briefly could disturb
  // files being made on other threads. Four threads writing 50 files each give such a clash a
  // chance to show.
  const mode_t saved = ::umask(022);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&dir, t] {
      for (int i = 0; i < 50; ++i) {
        DefaultFileWriter().WriteFile(dir.str() + std::to_string(t) + "-" + std::to_string(i), {1});
      }
    });
  }
  // All writing must be over before the umask is put back, or late files would get another mode.
  for (std::thread& t : threads) t.join();
  // umask returns the mask it replaces, so this call both restores the old one and tells what the
  // threads left behind.
  const mode_t after = ::umask(saved);
  EXPECT_EQ(after, 022u);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    // 0666 without the bits of 022 is 0644. A private temporary file renamed into place with its
    // 0600 mode would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << entry.path();
  }

  const std::string kept = dir.str() + "0-0";
  ::chmod(kept.c_str(), 0600);
  // The mode 0600 set on this file differs from the 0644 of new ones, so the check below can tell
  // keeping a mode from assigning a fresh one.
  DefaultFileWriter().WriteFile(kept, {2, 3});
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFileWriter, ANameAtTheFileSystemsLimitCanBeWritten) {
  ScratchFolder dir;
  // 255 bytes is the usual limit for one name, so a temporary name formed by adding to this one
  // would be too long to create.
  const std::string name = std::string(251, 'a') + ".bmp";  // 255 bytes
  DefaultFileWriter().WriteFile(dir.str() + name, {1, 2});
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace velmora
