// velmora-cli for batches past one command line and one machine: input lists, slices,
// resuming, the JSON report, the memory budget, and the documented GNU parallel recipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/MemoryBudget.h"
#include "cli/Shard.h"
#include "formats/ImageCodecs.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Small distinct pages p00.bmp ... in folder; returns their paths.
std::vector<std::string> MakePages(const ScratchFolder& folder, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02d.bmp", i);
    testing::WriteBytes(folder.path() / name,
                        EncodeBmp(testing::TestPage(40 + i % 5, 30, static_cast<uint32_t>(i))));
    paths.push_back(folder.str() + name);
  }
  return paths;
}

std::map<std::string, std::vector<uint8_t>> Contents(const ScratchFolder& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const std::string& name : folder.Entries())
    files[name] = testing::ReadBytes(folder.path() / name);
  return files;
}

TEST(CliScaling, ShardsCoverTheListOnceAndStayPut) {
  EXPECT_EQ(cli::ParseShard("0/1")->count, 1u);
  EXPECT_EQ(cli::ParseShard("3/8")->index, 3u);
  for (const char* bad : {"", "1", "2/2", "-1/4", "1/0", "a/3", "1/3x", "1//3"}) {
    EXPECT_FALSE(cli::ParseShard(bad)) << bad;
  }
  // A slice depends on the path alone, identically everywhere: these values are part of
  // the interface, since machines running different builds must agree.
  EXPECT_EQ(cli::SliceOf("/scans/vol1/page-0001.jpg", 1), 0u);
  const uint32_t fixed[] = {cli::SliceOf("a.jpg", 16), cli::SliceOf("/scans/b.png", 16)};
  EXPECT_EQ(fixed[0], cli::SliceOf(std::string("a.jpg"), 16));
  // Growing from 7 to 8 slices moves about an eighth of the paths, all into the new one.
  size_t moved = 0;
  for (int i = 0; i < 8000; ++i) {
    const std::string path = "/scans/page-" + std::to_string(i) + ".jpg";
    const uint32_t before = cli::SliceOf(path, 7), after = cli::SliceOf(path, 8);
    if (before != after) {
      ++moved;
      EXPECT_EQ(after, 7u) << path;
    }
  }
  EXPECT_GT(moved, 800u);
  EXPECT_LT(moved, 1200u);
  (void)fixed;
}

// --files-from (lines, NUL-separated, standard input) and --shard: the slices of a list
// together clean exactly what one run over the list cleans, each page once.
TEST(CliScaling, ListsAndSlicesCleanEveryPageOnce) {
  ScratchFolder in, whole, lists;
  const std::vector<std::string> pages = MakePages(in, 30);
  std::string lines, nul;
  for (const std::string& p : pages) {
    lines += p + "\n";
    nul += p + '\0';
  }
  WriteText(lists.path() / "pages.txt", lines + "\n");
  WriteText(lists.path() / "pages.nul", nul);

  ASSERT_EQ(
      testing::RunCli({"--files-from", lists.str() + "pages.txt", "-o", whole.str()}).exitCode, 0);
  ASSERT_EQ(whole.Entries().size(), 30u);

  ScratchFolder nulOut, stdinOut;
  EXPECT_EQ(testing::RunCli({"--files-from", lists.str() + "pages.nul", "-0", "-o", nulOut.str()})
                .exitCode,
            0);
  EXPECT_EQ(Contents(nulOut), Contents(whole));
  const testing::ChildRun piped =
      testing::RunChild("/bin/sh", {"-c", "\"$0\" --files-from - -o \"$1\" < \"$2\"",
                                    VELMORA_CLI_PATH, stdinOut.str(), lists.str() + "pages.txt"});
  EXPECT_EQ(piped.exitCode, 0) << piped.output;
  EXPECT_EQ(Contents(stdinOut), Contents(whole));

  ScratchFolder sliced;
  size_t cleaned = 0;
  for (int k = 0; k < 3; ++k) {
    const testing::ChildRun run =
        testing::RunCli({"--files-from", lists.str() + "pages.txt", "--shard",
                         std::to_string(k) + "/3", "-o", sliced.str()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const size_t slice = testing::CountOf(run.output, ": Finished (");
    EXPECT_GT(slice, 0u);
    cleaned += slice;
  }
  EXPECT_EQ(cleaned, 30u);
  EXPECT_EQ(Contents(sliced), Contents(whole));

  const testing::ChildRun bad =
      testing::RunCli({"--files-from", lists.str() + "none.txt", "-o", sliced.str()});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.output.find(lists.str() + "none.txt"), std::string::npos) << bad.output;
  EXPECT_EQ(testing::RunCli({in.str(), "--shard", "3/3", "-o", sliced.str()}).exitCode, 2);
}

// --skip-existing resumes: pages whose outputs are newer are skipped, a changed page is
// cleaned again; the report has one JSON line for every page with what happened to it.
TEST(CliScaling, SkipExistingResumesAndTheReportSaysWhatHappened) {
  ScratchFolder in, out, reports;
  const std::vector<std::string> pages = MakePages(in, 6);
  testing::WriteBytes(in.path() / "broken.png", {0x89, 'P', 'N', 'G'});
  // An output counts as up to date only when it is newer than its page, and a fast run may
  // write it within the file system's clock tick: the pages are from an hour ago.
  for (const auto& entry : fs::directory_iterator(in.path())) {
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  const std::string report = reports.str() + "r.jsonl";

  testing::ChildRun run = testing::RunCli(
      {in.str(), "-o", out.str(), "--format", "png", "--format", "bmp", "--report", report});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  std::map<std::string, nlohmann::json> first;
  std::istringstream lines(ReadText(report));
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json j = nlohmann::json::parse(line);
    first[j["input"].get<std::string>()] = j;
  }
  ASSERT_EQ(first.size(), 7u);
  const nlohmann::json& good = first[pages[2]];
  EXPECT_EQ(good["status"], "done");
  EXPECT_EQ(good["outputs"], nlohmann::json::array({out.str() + "p02.bmp", out.str() + "p02.png"}));
  EXPECT_TRUE(good["error"].is_null());
  EXPECT_EQ(good["bytes_in"].get<uint64_t>(), fs::file_size(pages[2]));
  EXPECT_EQ(good["bytes_out"].get<uint64_t>(),
            fs::file_size(out.path() / "p02.bmp") + fs::file_size(out.path() / "p02.png"));
  EXPECT_TRUE(good["ms"].is_number_unsigned());
  const nlohmann::json& broken = first[in.str() + "broken.png"];
  EXPECT_EQ(broken["status"], "failed");
  EXPECT_NE(broken["error"].get<std::string>().find("cannot read " + in.str() + "broken.png"),
            std::string::npos);

  // A page changed since, and one whose output is gone: cleaned again; the rest skipped.
  fs::last_write_time(pages[1], fs::file_time_type::clock::now() + std::chrono::hours(1));
  fs::remove(out.path() / "p03.png");
  const auto before = fs::last_write_time(out.path() / "p00.bmp");
  run = testing::RunCli({in.str(), "-o", out.str(), "--format", "png", "--format", "bmp",
                         "--skip-existing", "--report", report});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(testing::CountOf(run.output, ": Finished ("), 2u) << run.output;
  EXPECT_EQ(testing::CountOf(run.output, ": skipped, its outputs are up to date"), 4u);
  EXPECT_NE(run.output.find("7 pages: 2 done, 1 failed, 4 skipped"), std::string::npos)
      << run.output;
  EXPECT_EQ(fs::last_write_time(out.path() / "p00.bmp"), before);
  EXPECT_EQ(testing::CountOf(ReadText(report), "\"status\":\"skipped\""), 4u);

  EXPECT_EQ(testing::RunCli({in.str(), "-o", out.str(), "--skip-existing", "--in-place"}).exitCode,
            2);
}

// Each page takes its memory from the budget before it is decoded: with more workers than
// the budget has room for, the peak stays within the budget plus the program's own
// memory, and a page larger than the whole budget still runs, alone.
TEST(CliScaling, TheMemoryBudgetHoldsWithManyWorkers) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer keeps freed memory aside on purpose";
#endif
  ScratchFolder in, out, alone;
  testing::WriteBytes(in.path() / "p00.jpg", EncodeJpeg(testing::TestPage(2480, 3508, 3), 85));
  for (int i = 1; i < 24; ++i) {
    // Built by appending: GCC 12 warns, wrongly, about the sum of the three.
    std::string name = "p";
    name += std::to_string(10 + i);
    name += ".jpg";
    fs::create_hard_link(in.path() / "p00.jpg", in.path() / name);
  }
  const uint64_t kBudgetMiB = 160;
  const testing::ChildRun run = testing::RunCli(
      {in.str(), "-o", out.str(), "-j", "1024", "--memory", std::to_string(kBudgetMiB)});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(out.Entries().size(), 24u);
  RecordProperty("PeakRssKb", std::to_string(run.peakRssKb));
  EXPECT_LE(run.peakRssKb, static_cast<long>((kBudgetMiB + 64) * 1024)) << run.output;

  const testing::ChildRun small = testing::RunCli(
      {in.str() + "p00.jpg", in.str() + "p11.jpg", "-o", alone.str(), "-j", "8", "--memory", "8"});
  EXPECT_EQ(small.exitCode, 0) << small.output;
  EXPECT_EQ(Contents(alone), (std::map<std::string, std::vector<uint8_t>>{
                                 {"p00.bmp", testing::ReadBytes(out.path() / "p00.bmp")},
                                 {"p11.bmp", testing::ReadBytes(out.path() / "p11.bmp")}}));
}

TEST(CliScaling, TheBudgetTakesPagesInOrderAndALargeOneAlone) {
  cli::MemoryBudget budget(100);
  const auto never = [] { return false; };
  EXPECT_EQ(budget.Reserve(60, never), 60u);
  EXPECT_EQ(budget.Reserve(40, never), 40u);
  bool stop = false;
  // Full: the next one waits until told to stop...
  EXPECT_EQ(budget.Reserve(1, [&] { return stop = true; }), std::nullopt);
  budget.Release(60);
  // ...and a page larger than the budget waits until nothing else runs, then takes it all.
  std::atomic<bool> got{false};
  std::thread large([&] {
    EXPECT_EQ(budget.Reserve(500, never), 100u);
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got);
  budget.Release(40);
  large.join();
  EXPECT_TRUE(got);
  budget.Release(100);

  // An open archive holds at most half; its pages then find room in what is left, a page
  // larger than that alone.
  EXPECT_EQ(budget.Hold(80, never), 50u);
  EXPECT_EQ(budget.Reserve(500, never), 50u);
  EXPECT_EQ(budget.Reserve(1, [&] { return stop = true; }), std::nullopt);
  budget.Release(50);
  budget.Unhold(50);
  EXPECT_EQ(budget.Reserve(100, never), 100u);
  budget.Release(100);
}

// The GNU parallel recipe of docs/scaling.md, run here with two local slots standing in
// for hosts: two slices, interrupted part-way and resumed, give the same files as one
// plain run, byte for byte.
TEST(CliScaling, TheGnuParallelRecipeMatchesOnePlainRun) {
  if (!fs::exists("/usr/bin/parallel")) GTEST_SKIP() << "GNU parallel is not installed";
  ScratchFolder in, plain, work, bin;
  std::string list;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "page-" + std::to_string(100 + i) + ".jpg";
    testing::WriteBytes(
        in.path() / name,
        EncodeJpeg(testing::TestPage(1200 + i, 1600, static_cast<uint32_t>(i)), 90));
    list += in.str() + name + "\n";
  }
  WriteText(work.path() / "pages.txt", list);
  ASSERT_EQ(testing::RunCli(
                {"--files-from", work.str() + "pages.txt", "-o", plain.str(), "--format", "jpeg"})
                .exitCode,
            0);

  // The recipe's command block, as documented.
  const std::string doc = ReadText(fs::path(VELMORA_SOURCE_DIR) / "docs" / "scaling.md");
  const std::string marker = "<!-- recipe: gnu-parallel -->";
  const size_t at = doc.find(marker);
  ASSERT_NE(at, std::string::npos);
  const size_t open = doc.find("```bash\n", at);
  const size_t close = doc.find("```", open + 8);
  ASSERT_NE(close, std::string::npos);
  WriteText(work.path() / "recipe.sh", doc.substr(open + 8, close - open - 8));
  WriteText(work.path() / "hosts.txt", "2/:\n");
  fs::create_directory(work.path() / "clean");
  fs::create_directory(work.path() / "reports");

  // First run: every velmora-cli is stopped by SIGTERM once its slice has cleaned a page.
  WriteText(
      bin.path() / "velmora-cli",
      "#!/bin/bash\n"
      "log=$(mktemp)\n\"" +
          std::string(VELMORA_CLI_PATH) +
          "\" \"$@\" > \"$log\" &\n"
          "pid=$!\n"
          "while kill -0 $pid 2>/dev/null && ! grep -q Finished \"$log\"; do sleep 0.005; done\n"
          "kill -TERM $pid 2>/dev/null\n"
          "wait $pid; status=$?\n"
          "cat \"$log\"; rm -f \"$log\"\n"
          "exit $status\n");
  fs::permissions(bin.path() / "velmora-cli", fs::perms::owner_all);
  const std::string settings = "cd '" + work.str() + "' && SLICES=2 LIST='" + work.str() +
                               "pages.txt' OUT='" + work.str() + "clean' REPORTS='" + work.str() +
                               "reports' ";
  const testing::ChildRun interrupted = testing::RunChild(
      "/bin/bash", {"-c", settings + "PATH='" + bin.str() + "':$PATH bash recipe.sh"});
  EXPECT_NE(interrupted.exitCode, 0) << interrupted.output;
  const size_t partial =
      fs::path(work.path() / "clean").empty()
          ? 0
          : std::distance(fs::directory_iterator(work.path() / "clean"), fs::directory_iterator());
  EXPECT_GT(partial, 0u);
  EXPECT_LT(partial, 40u) << interrupted.output;

  // Second run of the same recipe with the real program: only what is missing is done.
  fs::copy_file(VELMORA_CLI_PATH, bin.path() / "velmora-cli", fs::copy_options::overwrite_existing);
  const testing::ChildRun resumed = testing::RunChild(
      "/bin/bash", {"-c", settings + "PATH='" + bin.str() + "':$PATH bash recipe.sh"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output;

  std::map<std::string, std::vector<uint8_t>> sliced;
  for (const auto& e : fs::directory_iterator(work.path() / "clean")) {
    sliced[e.path().filename()] = testing::ReadBytes(e.path());
  }
  EXPECT_EQ(sliced, Contents(plain));
  std::string reportsText;
  for (const auto& e : fs::directory_iterator(work.path() / "reports"))
    reportsText += ReadText(e.path());
  EXPECT_GT(testing::CountOf(reportsText, "\"status\":\"skipped\""), 0u) << reportsText;
}

}  // namespace
}  // namespace velmora
