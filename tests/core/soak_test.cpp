// Soak run of velmora-cli: a few hundred small pages with a few broken ones among them,
// two at a time and one at a time. Run it alone with `ctest -R Soak` or
// `velmora_tests --gtest_filter='Soak.*'`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "formats/ImageCodecs.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"
#include "tests/core/test_images.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

constexpr int kPages = 300;
constexpr int kFewPages = 50;
// Which pages are broken, and how.
const std::map<int, std::string> kBroken = {
    {17, "cut"}, {101, "empty"}, {202, "text"}, {263, "cut"}, {299, "cut"}};

const char* const kExtensions[] = {".bmp", ".png", ".jpg", ".gif"};

std::string NameOf(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "page-%03d%s", i, kExtensions[i % 4]);
  return name;
}

std::vector<uint8_t> FileOf(int i) {
  const Bitmap page = testing::TestPage(160 + i % 7, 120 + i % 5, static_cast<uint32_t>(i));
  std::vector<uint8_t> bytes;
  switch (i % 4) {
    case 0:
      bytes = EncodeBmp(page);
      break;
    case 1:
      bytes = EncodePng(page, 6);
      break;
    case 2:
      bytes = EncodeJpeg(page, 85);
      break;
    default:
      bytes = EncodeGif(page);
  }
  const auto broken = kBroken.find(i);
  if (broken == kBroken.end()) return bytes;
  if (broken->second == "cut") return test::Prefix(bytes, bytes.size() / 2);
  if (broken->second == "empty") return {};
  const std::string text = "this is no picture";
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string BaseName(const std::string& name) { return name.substr(0, name.rfind('.')); }

TEST(Soak, ParallelBatchMatchesOneAtATimeReportsEveryBrokenPageAndStaysFlat) {
  ScratchFolder many, few, two, one, fewOut;
  for (int i = 0; i < kPages; ++i) {
    const std::vector<uint8_t> bytes = FileOf(i);
    testing::WriteBytes(many.path() / NameOf(i), bytes);
    if (i < kFewPages) testing::WriteBytes(few.path() / NameOf(i), bytes);
  }
  const std::vector<std::string> formats = {"--format", "png", "--format", "bmp"};
  auto run = [&](const ScratchFolder& in, const ScratchFolder& out, const char* jobs) {
    std::vector<std::string> args = {in.str(), "-o", out.str(), "-j", jobs};
    args.insert(args.end(), formats.begin(), formats.end());
    return testing::RunCli(args);
  };
  const testing::ChildRun parallel = run(many, two, "2");
  const testing::ChildRun serial = run(many, one, "1");
  const testing::ChildRun small = run(few, fewOut, "2");

  for (const testing::ChildRun* r : {&parallel, &serial}) {
    EXPECT_EQ(r->exitCode, 1) << r->output;
    EXPECT_EQ(testing::CountOf(r->output, "error: "), kBroken.size()) << r->output;
    for (const auto& [i, how] : kBroken) {
      EXPECT_NE(r->output.find("error: cannot read " + many.str() + NameOf(i) + ": "),
                std::string::npos)
          << NameOf(i) << "\n"
          << r->output;
    }
    EXPECT_NE(r->output.find("velmora-cli: 300 pages: 295 done, 5 failed"), std::string::npos)
        << r->output;
  }
  EXPECT_EQ(small.exitCode, 1) << small.output;

  // Every good page, and only those, byte for byte as the one-at-a-time run made it.
  std::vector<std::string> expected;
  for (int i = 0; i < kPages; ++i) {
    if (kBroken.count(i) != 0) continue;
    expected.push_back(BaseName(NameOf(i)) + ".bmp");
    expected.push_back(BaseName(NameOf(i)) + ".png");
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(two.Entries(), expected);
  ASSERT_EQ(one.Entries(), expected);
  size_t differing = 0;
  for (const std::string& name : expected) {
    if (testing::ReadBytes(two.path() / name) != testing::ReadBytes(one.path() / name)) {
      ADD_FAILURE() << name << " differs between -j 2 and -j 1";
      if (++differing == 5) break;
    }
  }

#ifndef __SANITIZE_ADDRESS__  // the sanitizer keeps freed memory aside on purpose
  // Six times the pages, the same peak memory: nothing accumulates from file to file. How
  // the loaded machine shares its cores decides whether a run ever has both jobs' pages in
  // flight at its peak, so one page more is allowed: what the largest page of each kind
  // costs, measured one job at a time against a run with no page.
  ScratchFolder largest, largestOut, none, noneOut;
  for (int i : {104, 69, 34, 139}) {  // 166 x 124, one of each kind
    testing::WriteBytes(largest.path() / NameOf(i), FileOf(i));
  }
  const testing::ChildRun onePage = run(largest, largestOut, "1");
  const testing::ChildRun noPage = run(none, noneOut, "1");
  ASSERT_EQ(largestOut.Entries().size(), 8u) << onePage.output;
  const long perPage = std::max(0L, onePage.peakRssKb - noPage.peakRssKb);
  RecordProperty("PeakRssKb50", std::to_string(small.peakRssKb));
  RecordProperty("PeakRssKb300", std::to_string(parallel.peakRssKb));
  RecordProperty("PageKb", std::to_string(perPage));
  EXPECT_LE(parallel.peakRssKb, small.peakRssKb + small.peakRssKb / 10 + 2048 + perPage)
      << "peak memory for " << kFewPages << " pages: " << small.peakRssKb << " KiB, for " << kPages
      << " pages: " << parallel.peakRssKb << " KiB, one page: " << perPage << " KiB";
#endif
}

}  // namespace
}  // namespace velmora
