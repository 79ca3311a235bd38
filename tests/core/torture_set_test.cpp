// Every file of the torture set through the real entry points: DecodeImageFile by file
// name, a file job into a scratch output folder, and velmora-cli over the whole set.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "jobs/CleanBitmap.h"
#include "jobs/FileJob.h"
#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"
#include "tests/core/test_images.h"
#include "tests/core/torture_files.h"

namespace velmora {
namespace {

using testing::BrokenTortureFiles;
using testing::ScratchFolder;
using testing::ValidTortureFiles;

std::string BaseName(const std::string& name) { return name.substr(0, name.rfind('.')); }

Parameters EveryFormatTo(const std::string& out) {
  Parameters p = Parameters::WindowStart(out);
  p.formats = {true, true, true, true};
  return p;
}

TEST(TortureSet, ValidFilesDecodeByNameToTheirPages) {
  ScratchFolder dir;
  for (const testing::ValidFile& f : ValidTortureFiles()) {
    SCOPED_TRACE(f.name);
    testing::WriteBytes(dir.path() / f.name, f.bytes);
    Bitmap page;
    ASSERT_NO_THROW(page = DecodeImageFile(dir.str() + f.name));
    EXPECT_EQ(page.Width(), f.expected.Width());
    EXPECT_EQ(page.Height(), f.expected.Height());
    EXPECT_LE(test::MaxChannelDifference(page, f.expected), f.tolerance);
  }
}

TEST(TortureSet, BrokenFilesFailNamingTheFileAndWriteNothing) {
  ScratchFolder in, out;
  for (const testing::BrokenFile& f : BrokenTortureFiles()) {
    SCOPED_TRACE(f.name);
    const std::string path = in.str() + f.name;
    testing::WriteBytes(path, f.bytes);

    const std::string error = test::ErrorOf([&] { DecodeImageFile(path); });
    const std::string prefix = "cannot read " + path + ": ";
    ASSERT_TRUE(error.starts_with(prefix)) << error;
    if (f.reason.empty()) {
      EXPECT_GT(error.size(), prefix.size()) << "no reason given";
    } else {
      EXPECT_EQ(error.substr(prefix.size()), f.reason);
    }

    // As a file job with every output format checked: the error leaves the job, the log
    // keeps the path without a timing line, and nothing at all is written.
    SnapshotHost host(EveryFormatTo(out.str()));
    try {
      ProcessFile(host, path, out.str());
      ADD_FAILURE() << "the job did not fail";
    } catch (const ImageError& e) {
      EXPECT_EQ(std::string(e.what()), error);
    }
    EXPECT_EQ(host.log, std::vector<std::string>{path});
    EXPECT_TRUE(host.controlsEnabled);
    EXPECT_TRUE(out.Entries().empty());
    EXPECT_EQ(testing::ReadBytes(path), f.bytes);
  }
}

TEST(TortureSet, CliCleansTheValidFilesAndReportsEveryBrokenOne) {
  ScratchFolder in, out;
  const auto valid = ValidTortureFiles();
  const auto broken = BrokenTortureFiles();
  // Files of one name in several formats would share their outputs, which the tool refuses:
  // each file gets its extension into its name.
  auto unique = [](const std::string& name) {
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + "_" + name.substr(dot + 1) + name.substr(dot);
  };
  for (const auto& f : valid) testing::WriteBytes(in.path() / unique(f.name), f.bytes);
  for (const auto& f : broken) testing::WriteBytes(in.path() / unique(f.name), f.bytes);

  const testing::ChildRun run =
      testing::RunCli({in.str(), "-o", out.str(), "-j", "2", "--format", "bmp", "--format", "png"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(testing::CountOf(run.output, "error: "), broken.size()) << run.output;
  for (const auto& f : broken) {
    const std::string line = "error: cannot read " + in.str() + unique(f.name) + ": " + f.reason;
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  EXPECT_NE(run.output.find("velmora-cli: " + std::to_string(valid.size() + broken.size()) +
                            " pages: " + std::to_string(valid.size()) + " done, " +
                            std::to_string(broken.size()) + " failed"),
            std::string::npos)
      << run.output;

  // Exactly the valid files have outputs, and each holds its cleaned page.
  std::set<std::string> expected;
  SnapshotHost reference(Parameters::WindowStart(out.str()));
  for (const auto& f : valid) {
    SCOPED_TRACE(f.name);
    const std::string base = BaseName(unique(f.name));
    expected.insert(base + ".bmp");
    expected.insert(base + ".png");
    Bitmap cleaned;
    CleanBitmap(reference, DecodeImageFile(in.str() + unique(f.name)), cleaned);
    EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(out.str() + base + ".bmp"), cleaned));
    EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(out.str() + base + ".png"), cleaned));
  }
  const std::vector<std::string> entries = out.Entries();
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected);

#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own bookkeeping dwarfs the pages
  // No forged size made the program touch memory for the picture it claims: the whole set
  // needs about what its valid files alone need, while the smallest forged claim would
  // take 1.2 GB (20000 x 20000 pixels). The margin is far from both.
  ScratchFolder validOnly, validOut;
  for (const auto& f : valid) testing::WriteBytes(validOnly.path() / f.name, f.bytes);
  const testing::ChildRun baseline = testing::RunCli(
      {validOnly.str(), "-o", validOut.str(), "-j", "2", "--format", "bmp", "--format", "png"});
  ASSERT_EQ(baseline.exitCode, 0) << baseline.output;
  EXPECT_LT(run.peakRssKb, baseline.peakRssKb + 64 * 1024)
      << "valid files alone: " << baseline.peakRssKb << " KiB";
#endif
}

// Files of at most a few hundred bytes that claim a 20000 x 20000 page (1.2 GB once
// decoded) fail at once, without the program making that page: under an address-space
// limit of less than half of it, the error is still their own, and the memory actually
// touched stays small.
TEST(TortureSet, TinyFilesClaimingHugePagesFailWithoutMakingThePage) {
  ScratchFolder in, out;
  std::vector<std::string> args;
  std::vector<testing::BrokenFile> tiny;
  for (const auto& f : BrokenTortureFiles()) {
    if (!f.name.starts_with("blank-")) continue;
    ASSERT_LT(f.bytes.size(), 1000u) << f.name;
    testing::WriteBytes(in.path() / f.name, f.bytes);
    args.push_back(in.str() + f.name);
    tiny.push_back(f);
  }
  ASSERT_EQ(tiny.size(), 4u);
  args.insert(args.end(), {"-o", out.str(), "-j", "2"});
  testing::ChildLimits limits;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer reserves terabytes of address space
  limits.addressSpace = 512u << 20;
#endif
  const testing::ChildRun run = testing::RunCli(args, limits);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  for (const auto& f : tiny) {
    const std::string line = "error: cannot read " + in.str() + f.name + ": " + f.reason + "\n";
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }
  EXPECT_TRUE(out.Entries().empty());
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(run.peakRssKb, 64 * 1024);
#endif
}

// A page that is valid but too large for the memory the program may use: the error names
// the page, and the batch goes on with the next one.
TEST(TortureSet, CliNamesThePageThatDoesNotFitInMemoryAndGoesOn) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer reserves far more address space than the limit";
#endif
  ScratchFolder in, out;
  // A white 16000 x 16000 page coded as RLE8: 2 MB on disk, 768 MB once decoded. The
  // limit of 256 MiB lies a factor of three below that and far above what the program
  // needs for a small page, so neither side depends on how the machine is loaded.
  constexpr int kSide = 16000;
  std::vector<uint8_t> rows;
  for (int y = 0; y < kSide; ++y) {
    for (int left = kSide; left > 0; left -= 255)
      rows.insert(rows.end(), {static_cast<uint8_t>(std::min(left, 255)), 0});
    rows.insert(rows.end(), {0, static_cast<uint8_t>(y + 1 < kSide ? 0 : 1)});
  }
  testing::WriteBytes(in.path() / "huge-page.bmp", test::MakeBmp({.width = kSide,
                                                                  .height = kSide,
                                                                  .bits = 8,
                                                                  .compression = 1,
                                                                  .palette = {0xFFFFFF},
                                                                  .pixels = rows}));
  testing::WriteBytes(in.path() / "small.bmp", EncodeBmp(testing::TestPage(20, 20)));

  const testing::ChildRun run = testing::RunCli(
      {in.str() + "huge-page.bmp", in.str() + "small.bmp", "-o", out.str(), "-j", "1"},
      {.addressSpace = 256u << 20});
  EXPECT_EQ(run.signal, 0) << run.output;
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const size_t at = run.output.find("error: ");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
  EXPECT_NE(line.find(in.str() + "huge-page.bmp"), std::string::npos) << line;
  EXPECT_NE(line.find("out of memory"), std::string::npos) << line;
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"small.bmp"});
}

}  // namespace
}  // namespace velmora
