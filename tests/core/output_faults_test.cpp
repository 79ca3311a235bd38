// Faults on the output side: folders that are missing, read-only or not folders at all,
// names taken by a folder, writes that stop half-way, output written over the input. No
// fault may damage an input or leave a partial or temporary file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "jobs/CleanBitmap.h"
#include "jobs/FileJob.h"
#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

Bitmap Cleaned(const Bitmap& page, const Parameters& p) {
  SnapshotHost host(p);
  Bitmap result;
  CleanBitmap(host, page, result);
  return result;
}

// Chunk writers that stand for a disk that fills up or fails.
long FullAfter100Bytes(int fd, const uint8_t* data, size_t size) {
  if (size > 100) return ::write(fd, data, 100);
  errno = ENOSPC;
  return -1;
}
long FailsAtOnce(int, const uint8_t*, size_t) {
  errno = EIO;
  return -1;
}
long WritesNothing(int, const uint8_t*, size_t) { return 0; }

struct Fault {
  const char* what;
  const char* inputName;
  bool sameFolderToo;  // whether the fault can happen with the output over the input folder
  // Prepares the fault in the output folder and returns the output folder text to use.
  std::function<std::string(const ScratchFolder& out)> prepare;
  AtomicFileWriter::ChunkWriter chunkWriter = nullptr;
};

std::vector<Fault> Faults() {
  return {
      {"output folder missing", "page.bmp", false,
       [](const ScratchFolder& out) { return out.str() + "gone/"; }},
      {"output folder is a file", "page.bmp", false,
       [](const ScratchFolder& out) {
         testing::WriteBytes(out.path() / "notes.txt", {'x'});
         return out.str() + "notes.txt";
       }},
      // Root writes into folders without write permission, so as root the stand-in is a
      // folder of a read-only file system.
      {"read-only output folder", "page.bmp", false,
       [](const ScratchFolder& out) -> std::string {
         if (::geteuid() == 0) return "/sys/";
         fs::permissions(out.path(), fs::perms::owner_read | fs::perms::owner_exec);
         return out.str();
       }},
      {"a folder holds the output name", "page.png", true,
       [](const ScratchFolder& out) {
         fs::create_directory(out.path() / "page.bmp");
         return out.str();
       }},
      {"a FIFO holds the output name", "page.png", true,
       [](const ScratchFolder& out) {
         ::mkfifo((out.str() + "page.bmp").c_str(), 0644);
         return out.str();
       }},
      {"disk full half-way", "page.bmp", true, [](const ScratchFolder& out) { return out.str(); },
       FullAfter100Bytes},
      {"write refused", "page.bmp", true, [](const ScratchFolder& out) { return out.str(); },
       FailsAtOnce},
      {"write makes no progress", "page.bmp", true,
       [](const ScratchFolder& out) { return out.str(); }, WritesNothing},
  };
}

std::vector<std::string> EntriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFaults, KeepTheInputLeaveNothingBehindAndSayWhat) {
  const Bitmap page = testing::TestPage(60, 40);
  for (const Fault& fault : Faults()) {
    for (bool sameFolder : {false, true}) {
      if (sameFolder && !fault.sameFolderToo) continue;
      SCOPED_TRACE(std::string(fault.what) + (sameFolder ? ", output over the input" : ""));
      ScratchFolder in, out;
      const ScratchFolder& target = sameFolder ? in : out;
      const std::string input = in.str() + fault.inputName;
      const std::vector<uint8_t> original =
          input.ends_with(".bmp") ? EncodeBmp(page) : EncodePng(page, 6);
      testing::WriteBytes(input, original);
      const std::vector<std::string> inBefore = in.Entries();
      const std::string folder = fault.prepare(target);
      const std::vector<std::string> targetBefore = EntriesOf(target.path());

      Parameters p = Parameters::WindowStart(folder);
      p[Slider::Scale] = 100;
      SnapshotHost host(p);
      AtomicFileWriter writer(fault.chunkWriter);
      const std::string expectedStart =
          "cannot write " + OutputPath(input, folder, OutputFormat::Bitmap) + ": ";
      try {
        ProcessFile(host, input, folder, writer);
        ADD_FAILURE() << "the job did not fail";
      } catch (const std::exception& e) {
        const std::string message = e.what();
        EXPECT_TRUE(message.starts_with(expectedStart)) << message;
        EXPECT_GT(message.size(), expectedStart.size()) << "no reason given";
      }
      fs::permissions(target.path(), fs::perms::owner_all);
      EXPECT_EQ(testing::ReadBytes(input), original);
      EXPECT_EQ(in.Entries(), sameFolder ? targetBefore : inBefore);
      EXPECT_EQ(EntriesOf(target.path()), targetBefore);
      EXPECT_EQ(host.log, std::vector<std::string>{input});  // no timing line
      EXPECT_TRUE(host.controlsEnabled);
    }
  }
}

TEST(OutputFaults, AReadOnlyFileIsNotReplacedAndALinkIsWrittenThrough) {
  ScratchFolder out;
  const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'}, fresh = {'n', 'e', 'w'};
  AtomicFileWriter writer;

  // As a plain write would, a file nobody may write to is refused, the superuser too.
  const std::string locked = out.str() + "locked.bmp";
  testing::WriteBytes(locked, kept);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  try {
    writer.WriteFile(locked, fresh);
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + locked + ": " + std::strerror(EACCES));
  }
  EXPECT_EQ(testing::ReadBytes(locked), kept);
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"locked.bmp"});

  // A link keeps pointing where it did; the file behind it gets the bytes, also one that
  // does not exist yet, through a relative link in another folder.
  ScratchFolder elsewhere;
  const std::string real = elsewhere.str() + "real.bmp";
  testing::WriteBytes(real, kept);
  fs::create_symlink(real, out.path() / "link.bmp");
  fs::create_symlink(fs::relative(elsewhere.path() / "later.bmp", out.path()),
                     out.path() / "dangling.bmp");
  writer.WriteFile(out.str() + "link.bmp", fresh);
  writer.WriteFile(out.str() + "dangling.bmp", fresh);
  EXPECT_TRUE(fs::is_symlink(out.path() / "link.bmp"));
  EXPECT_TRUE(fs::is_symlink(out.path() / "dangling.bmp"));
  EXPECT_EQ(testing::ReadBytes(real), fresh);
  EXPECT_EQ(testing::ReadBytes(elsewhere.path() / "later.bmp"), fresh);
  EXPECT_EQ(elsewhere.Entries(), (std::vector<std::string>{"later.bmp", "real.bmp"}));
}

// Writes through the real writer except for one extension, whose writes fail half-way.
class FailingFor : public FileWriter {
 public:
  explicit FailingFor(std::string extension) : extension_(std::move(extension)) {}
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) override {
    if (path.ends_with(extension_)) {
      failing_.WriteFile(path, bytes);
    } else {
      DefaultFileWriter().WriteFile(path, bytes);
    }
  }

 private:
  std::string extension_;
  AtomicFileWriter failing_{FullAfter100Bytes};
};

TEST(OutputFaults, AFailingFormatKeepsTheFilesWrittenBeforeItAndWritesNoLaterOne) {
  ScratchFolder dir;
  const Bitmap page = testing::TestPage(60, 40);
  const std::vector<uint8_t> original = EncodeJpeg(page, 95);
  testing::WriteBytes(dir.path() / "page.jpg", original);
  Parameters p = Parameters::WindowStart(dir.str());
  p.formats = {true, true, true, true};
  SnapshotHost host(p);
  FailingFor writer(".png");
  EXPECT_THROW(ProcessFile(host, dir.str() + "page.jpg", dir.str(), writer), std::runtime_error);

  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"page.bmp", "page.jpg"}));
  // The JPEG written over the input is the cleaned page; the BMP holds it exactly.
  const Bitmap cleaned = Cleaned(DecodeJpeg(original.data(), original.size(), "page.jpg"), p);
  EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(dir.str() + "page.bmp"), cleaned));
  EXPECT_EQ(testing::ReadBytes(dir.path() / "page.jpg"), EncodeJpeg(cleaned, p[Slider::Quality]));
  EXPECT_EQ(host.log.size(), 1u);
}

// velmora-cli cleaning a folder into itself (--in-place) on a disk that takes no file over
// 16 KiB: the pages whose output does not fit fail and keep their old content, the others
// are replaced by their cleaned pages, a folder with a page's name is passed over, and
// nothing else appears in the folder.
TEST(OutputFaults, CliBatchOverItsInputFolderLosesNoFileAndGoesOn) {
  ScratchFolder dir;
  const Parameters p = [&] {
    Parameters q = Parameters::WindowStart(dir.str());
    q[Slider::Scale] = 100;
    return q;
  }();
  struct Page {
    const char* name;
    Bitmap page;
    bool fits;
  };
  const Page pages[] = {
      {"a-small.bmp", testing::TestPage(40, 30, 1), true},
      {"b-large.bmp", testing::TestPage(200, 150, 2), false},
      {"c-small.bmp", testing::TestPage(30, 40, 3), true},
      {"d-large.bmp", testing::TestPage(150, 200, 4), false},
      {"e-small.bmp", testing::TestPage(50, 20, 5), true},
  };
  for (const Page& pg : pages) testing::WriteBytes(dir.path() / pg.name, EncodeBmp(pg.page));
  // A folder with a page's name, and a page whose output name that folder takes.
  fs::create_directory(dir.path() / "f-blocked.bmp");
  testing::WriteBytes(dir.path() / "f-blocked.png", EncodePng(testing::TestPage(20, 20), 6));

  const testing::ChildRun run =
      testing::RunCli({dir.str(), "-o", dir.str(), "--in-place", "-j", "2", "--scale", "100"},
                      {.fileSize = 16 * 1024});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  for (const char* line : {"error: cannot write %sb-large.bmp: File too large",
                           "error: cannot write %sd-large.bmp: File too large",
                           "error: cannot clean %sf-blocked.png: cannot write %sf-blocked.bmp: "}) {
    std::string expected = line;
    for (size_t at; (at = expected.find("%s")) != std::string::npos;) {
      expected.replace(at, 2, dir.str());
    }
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
  }
  EXPECT_NE(run.output.find("velmora-cli: 6 pages: 3 done, 3 failed"), std::string::npos)
      << run.output;

  for (const Page& pg : pages) {
    SCOPED_TRACE(pg.name);
    const Bitmap now = DecodeImageFile(dir.str() + pg.name);
    EXPECT_TRUE(testing::SameBitmap(now, pg.fits ? Cleaned(pg.page, p) : pg.page));
  }
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"a-small.bmp", "b-large.bmp", "c-small.bmp", "d-large.bmp",
                                      "e-small.bmp", "f-blocked.bmp", "f-blocked.png"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "f-blocked.bmp"));
}

}  // namespace
}  // namespace velmora
