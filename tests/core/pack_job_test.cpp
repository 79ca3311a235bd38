// Archives and packs in the file jobs and in velmora-cli: an archive is cleaned like the
// loose files it holds, under numbered names or into one pack whose pages are those loose
// outputs byte for byte; hostile and broken archives fail cleanly and write nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "formats/ArchiveReader.h"
#include "formats/ImageCodecs.h"
#include "formats/TiffCodec.h"
#include "jobs/FileJob.h"
#include "jobs/SnapshotHost.h"
#include "tests/core/archive_fixtures.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"
#include "tests/core/test_images.h"
#include "tests/core/tiff_files.h"
#include "tests/shared/test_pages.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::ScratchFolder;

std::vector<uint8_t> PageJpeg(uint32_t seed) {
  return test::MakeJpeg(testing::TestPage(240 + 8 * static_cast<int>(seed), 320, seed), 90, false);
}

Parameters JpegParams(const std::string& out, PackKind pack = PackKind::Loose) {
  Parameters p = Parameters::WindowStart(out);
  p[OutputFormat::Bitmap] = false;
  p[OutputFormat::Jpeg] = true;
  p.pack = pack;
  return p;
}

// The pages an archive is made of, also written as loose files in `loose` so that their
// own cleaning can be compared.
std::vector<ArchiveEntry> Pages(const ScratchFolder& loose) {
  std::vector<ArchiveEntry> pages = {
      {"scans/p10.jpg", PageJpeg(3)}, {"scans/p2.jpg", PageJpeg(2)}, {"scans/p1.jpg", PageJpeg(1)}};
  for (const ArchiveEntry& e : pages)
    testing::WriteBytes(loose.path() / fs::path(e.name).filename(), e.bytes);
  return pages;
}

// The loose cleaning of page file name.
std::vector<uint8_t> CleanedAlone(const ScratchFolder& loose, const std::string& name) {
  ScratchFolder out;
  SnapshotHost host(JpegParams(out.str()));
  ProcessFile(host, loose.str() + name + ".jpg", out.str());
  return testing::ReadBytes(out.path() / (name + ".jpg"));
}

TEST(ArchiveJob, PagesComeOutNumberedInReadingOrderLikeTheirLooseFiles) {
  ScratchFolder in, loose, out;
  std::vector<ArchiveEntry> entries = Pages(loose);
  entries.push_back({"scans/ComicInfo.xml", {'<', 'x', '/', '>'}});
  const std::string archive = in.str() + "issue12.cbz";
  testing::WriteLibarchive(archive, "zip", entries, "zip:compression=deflate");

  SnapshotHost host(JpegParams(out.str()));
  ProcessFile(host, archive, out.str());
  EXPECT_EQ(out.Entries(),
            (std::vector<std::string>{"issue12-p001.jpg", "issue12-p002.jpg", "issue12-p003.jpg"}));
  EXPECT_EQ(testing::ReadBytes(out.path() / "issue12-p001.jpg"), CleanedAlone(loose, "p1"));
  EXPECT_EQ(testing::ReadBytes(out.path() / "issue12-p002.jpg"), CleanedAlone(loose, "p2"));
  EXPECT_EQ(testing::ReadBytes(out.path() / "issue12-p003.jpg"), CleanedAlone(loose, "p10"));
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_EQ(host.log[0], archive);
  EXPECT_EQ(host.log[1].rfind("Finished (", 0), 0u);
}

TEST(ArchiveJob, ABadPageFailsAloneAndHostileNamesWriteNowhereElse) {
  ScratchFolder in, out;
  const fs::path outer = out.path() / "inner";
  fs::create_directory(outer);
  std::vector<ArchiveEntry> entries = {
      {"../../p1.jpg", PageJpeg(1)},
      {"/tmp/p2.jpg", test::Prefix(PageJpeg(2), 300)},  // cut short: fails to decode
      {"p3.jpg", PageJpeg(3)},
      {"p4.jpg", PageJpeg(4)},
  };
  entries[3].encrypted = true;
  const std::string archive = in.str() + "bad.cbr";
  testing::WriteBytes(archive, testing::MakeRar4(entries));

  SnapshotHost host(JpegParams(outer.string() + "/"));
  std::string message;
  try {
    ProcessFile(host, archive, outer.string() + "/");
  } catch (const ImageError& e) {
    message = e.what();
  }
  // Nothing beside or above the output folder.
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"inner"});
  EXPECT_FALSE(fs::exists(outer / ".." / ".." / "p1.jpg"));
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(outer)) written.push_back(e.path().filename());
  std::sort(written.begin(), written.end());
  // Reading order: "/tmp/p2.jpg" (bad), "../../p1.jpg", "p3.jpg", "p4.jpg" (encrypted).
  EXPECT_EQ(written, (std::vector<std::string>{"bad-p002.jpg", "bad-p003.jpg"}));
  EXPECT_NE(message.find(archive + ": 2 of 4 pages failed, the others were written"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find(archive + " (entry /tmp/p2.jpg)"), std::string::npos) << message;
  EXPECT_NE(message.find(archive + " (entry p4.jpg): encrypted"), std::string::npos) << message;
}

TEST(PackJob, AnArchiveBecomesOnePackOfItsLooseOutputs) {
  ScratchFolder in, loose, out;
  const std::string archive = in.str() + "issue12.cb7";
  testing::WriteLibarchive(archive, "7zip", Pages(loose));
  SnapshotHost host(JpegParams(out.str(), PackKind::Cbz));
  ProcessFile(host, archive, out.str());
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"issue12.cbz"});
  const ArchiveContents pack = ReadArchive(out.str() + "issue12.cbz");
  ASSERT_EQ(pack.pages.size(), 3u);
  EXPECT_EQ(pack.pages[0].entryName, "0001.jpg");
  EXPECT_EQ(pack.pages[0].bytes, CleanedAlone(loose, "p1"));
  EXPECT_EQ(pack.pages[2].bytes, CleanedAlone(loose, "p10"));
}

TEST(PackJob, AFolderJobPacksTheFolderInReadingOrder) {
  ScratchFolder root, out;
  const fs::path folder = root.path() / "week.12";
  fs::create_directory(folder);
  testing::WriteBytes(folder / "p10.jpg", PageJpeg(3));
  testing::WriteBytes(folder / "p2.png", EncodePng(testing::TestPage(100, 80, 5), 6));
  testing::WriteBytes(folder / "p1.jpg", PageJpeg(1));
  testing::WriteBytes(folder / "notes.txt", {'x'});
  Parameters p = JpegParams(out.str(), PackKind::Cbz);
  p.inputFolder = folder.string();
  SnapshotHost host(p);
  ProcessFolder(host);
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"week.12.cbz"});
  const ArchiveContents pack = ReadArchive(out.str() + "week.12.cbz");
  ASSERT_EQ(pack.pages.size(), 3u);
  EXPECT_EQ(pack.pages[0].entryName, "0001.jpg");
  EXPECT_EQ(pack.pages[1].entryName, "0002.jpg");
  ScratchFolder alone;
  testing::WriteBytes(alone.path() / "p10.jpg", PageJpeg(3));
  EXPECT_EQ(pack.pages[2].bytes, CleanedAlone(alone, "p10"));
  EXPECT_EQ(host.log.back(), "Finished");
}

TEST(PackJob, DropsPackEachArchiveAndThePagesTogether) {
  ScratchFolder in, loose, out;
  testing::WriteLibarchive(in.str() + "a.cbz", "zip", Pages(loose));
  testing::WriteBytes(in.path() / "p2.jpg", PageJpeg(2));
  testing::WriteBytes(in.path() / "p1.jpg", PageJpeg(1));
  for (PackKind kind : {PackKind::Pdf, PackKind::Cbz}) {
    SnapshotHost host(JpegParams(out.str(), kind));
    ProcessDroppedFiles(host, {in.str() + "p2.jpg", in.str() + "a.cbz", in.str() + "p1.jpg"});
  }
  const std::string folderName = in.path().filename().string();
  std::vector<std::string> expected = {"a.cbz", "a.pdf", folderName + ".cbz", folderName + ".pdf"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(out.Entries(), expected);
  const ArchiveContents pages = ReadArchive(out.str() + folderName + ".cbz");
  ASSERT_EQ(pages.pages.size(), 2u);
  EXPECT_EQ(pages.pages[0].bytes, CleanedAlone(loose, "p1"));
  const testing::ChildRun info = testing::RunChild("/usr/bin/pdfinfo", {out.str() + "a.pdf"});
  EXPECT_NE(info.output.find("Pages:           3\n"), std::string::npos) << info.output;
}

// Every path an archive's pages take runs the page stages: a spread inside an archive becomes
// two pages of the pack in reading order, byte for byte its two loose pages.
TEST(PackJob, ASpreadInAnArchiveBecomesTwoPagesOfThePackInReadingOrder) {
  ScratchFolder in, outLoose, outCbz, outPdf;
  const std::string archive = in.str() + "issue.cbz";
  testing::WriteLibarchive(archive, "zip",
                           {{"p1.jpg", PageJpeg(1)},
                            {"p2.bmp", EncodeBmp(test_pages::MarkedSpread(false))},
                            {"p3.jpg", PageJpeg(3)}});
  auto params = [](const ScratchFolder& out, PackKind pack) {
    Parameters p = JpegParams(out.str(), pack);
    p.geometry.split = SplitMode::RightFirst;
    return p;
  };
  SnapshotHost loose(params(outLoose, PackKind::Loose));
  ProcessFile(loose, archive, outLoose.str());
  const std::vector<std::string> looseNames = {"issue-p001.jpg", "issue-p002-p001.jpg",
                                               "issue-p002-p002.jpg", "issue-p003.jpg"};
  ASSERT_EQ(outLoose.Entries(), looseNames);

  SnapshotHost cbz(params(outCbz, PackKind::Cbz));
  ProcessFile(cbz, archive, outCbz.str());
  const ArchiveContents pack = ReadArchive(outCbz.str() + "issue.cbz");
  ASSERT_EQ(pack.pages.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pack.pages[i].entryName, "000" + std::to_string(i + 1) + ".jpg");
    EXPECT_EQ(pack.pages[i].bytes, testing::ReadBytes(outLoose.path() / looseNames[i])) << i;
  }
  // The cut is logged for the page it was made on.
  EXPECT_TRUE(std::any_of(cbz.log.begin(), cbz.log.end(), [](const std::string& line) {
    return line.rfind("spread cut at column", 0) == 0;
  }));

  SnapshotHost pdf(params(outPdf, PackKind::Pdf));
  ProcessFile(pdf, archive, outPdf.str());
  const testing::ChildRun info =
      testing::RunChild("/usr/bin/pdfinfo", {outPdf.str() + "issue.pdf"});
  EXPECT_NE(info.output.find("Pages:           4\n"), std::string::npos) << info.output;
}

// Every page of a multi-page TIFF inside an archive, in order, between its neighbours.
TEST(ArchiveJob, AMultiPageTiffInsideGivesEveryPageInOrder) {
  ScratchFolder in, out, alone;
  test::TiffBuilder tiff;
  tiff.pages = {{40, 30}, {50, 20}, {30, 60}};
  const std::vector<uint8_t> tiffBytes = tiff.Build();
  testing::WriteBytes(alone.path() / "b.tif", tiffBytes);
  const std::string archive = in.str() + "mixed.cb7";
  testing::WriteLibarchive(archive, "7zip",
                           {{"a.jpg", PageJpeg(1)}, {"b.tif", tiffBytes}, {"c.jpg", PageJpeg(3)}});
  SnapshotHost host(JpegParams(out.str()));
  ProcessFile(host, archive, out.str());
  EXPECT_EQ(out.Entries(),
            (std::vector<std::string>{"mixed-p001.jpg", "mixed-p002.jpg", "mixed-p003.jpg",
                                      "mixed-p004.jpg", "mixed-p005.jpg"}));
  // The TIFF's pages cleaned on their own.
  SnapshotHost aloneHost(JpegParams(alone.str()));
  ProcessFile(aloneHost, alone.str() + "b.tif", alone.str());
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(testing::ReadBytes(out.path() / ("mixed-p00" + std::to_string(i + 1) + ".jpg")),
              testing::ReadBytes(alone.path() / ("b-p00" + std::to_string(i) + ".jpg")))
        << i;
  }
  testing::WriteBytes(alone.path() / "c.jpg", PageJpeg(3));
  EXPECT_EQ(testing::ReadBytes(out.path() / "mixed-p005.jpg"), CleanedAlone(alone, "c"));
}

// An archive found in the input folder is one job of many pages, like one named alone; a
// folder without archives is cleaned as before.
TEST(FolderJob, ArchivesInTheFolderAreCleanedLikeArchivesNamedAlone) {
  ScratchFolder root, loose, outLoose, outPack;
  const fs::path folder = root.path() / "week";
  fs::create_directory(folder);
  testing::WriteBytes(folder / "cover.jpg", PageJpeg(4));
  testing::WriteLibarchive((folder / "issue1.cbz").string(), "zip", Pages(loose));
  fs::create_directory(folder / "dir.cbz");  // a folder of an archive's name is passed over

  Parameters p = JpegParams(outLoose.str());
  p.inputFolder = folder.string();
  SnapshotHost looseHost(p);
  ProcessFolder(looseHost);
  EXPECT_EQ(outLoose.Entries(), (std::vector<std::string>{"cover.jpg", "issue1-p001.jpg",
                                                          "issue1-p002.jpg", "issue1-p003.jpg"}));
  EXPECT_EQ(testing::ReadBytes(outLoose.path() / "issue1-p003.jpg"), CleanedAlone(loose, "p10"));
  EXPECT_EQ(looseHost.log.back(), "Finished");

  p = JpegParams(outPack.str(), PackKind::Pdf);
  p.inputFolder = folder.string();
  SnapshotHost packHost(p);
  ProcessFolder(packHost);
  EXPECT_EQ(outPack.Entries(), (std::vector<std::string>{"issue1.pdf", "week.pdf"}));
  const testing::ChildRun info =
      testing::RunChild("/usr/bin/pdfinfo", {outPack.str() + "issue1.pdf"});
  EXPECT_NE(info.output.find("Pages:           3\n"), std::string::npos) << info.output;
  EXPECT_EQ(packHost.log.back(), "Finished");
}

// The command-line tool, as a user runs it on a real issue.
TEST(PackCli, ArchivesCleanToLoosePagesCbzAndPdfWithTheSameBytes) {
  ScratchFolder in, loose, outLoose, outCbz, outPdf, out7z, work;
  std::vector<ArchiveEntry> pages = Pages(loose);
  testing::WriteLibarchive(in.str() + "issue12.cbz", "zip", pages, "zip:compression=deflate");
  // A CB7 made by 7-Zip itself from the same pages.
  for (const ArchiveEntry& e : pages)
    testing::WriteBytes(work.path() / fs::path(e.name).filename(), e.bytes);
  const testing::ChildRun made = testing::RunChild(
      "/usr/bin/7zz", {"a", "-t7z", in.str() + "issue7.cb7", work.str() + "p1.jpg",
                       work.str() + "p2.jpg", work.str() + "p10.jpg"});
  ASSERT_EQ(made.exitCode, 0) << made.output;

  const std::string cbz = in.str() + "issue12.cbz";
  ASSERT_EQ(testing::RunCli({cbz, "-o", outLoose.str(), "-j", "2", "--format", "jpeg"}).exitCode,
            0);
  const testing::ChildRun packed =
      testing::RunCli({cbz, in.str() + "issue7.cb7", "-o", outCbz.str(), "-j", "2", "--pack", "cbz",
                       "--format", "jpeg"});
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  ASSERT_EQ(
      testing::RunCli({cbz, "-o", outPdf.str(), "--pack", "pdf", "--format", "jpeg"}).exitCode, 0);

  const std::vector<std::string> looseNames = {"issue12-p001.jpg", "issue12-p002.jpg",
                                               "issue12-p003.jpg"};
  EXPECT_EQ(outLoose.Entries(), looseNames);
  EXPECT_EQ(outCbz.Entries(), (std::vector<std::string>{"issue12.cbz", "issue7.cbz"}));
  for (const char* name : {"issue12.cbz", "issue7.cbz"}) {
    const ArchiveContents pack = ReadArchive(outCbz.str() + name);
    ASSERT_EQ(pack.pages.size(), 3u) << name;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(pack.pages[i].bytes, testing::ReadBytes(outLoose.path() / looseNames[i]))
          << name << " " << i;
    }
  }

  const std::string pdf = outPdf.str() + "issue12.pdf";
  const testing::ChildRun info = testing::RunChild("/usr/bin/pdfinfo", {"-f", "1", "-l", "3", pdf});
  EXPECT_NE(info.output.find("Pages:           3\n"), std::string::npos) << info.output;
  // Page 1 is 248 x 320 pixels at 50 %: 124 x 160 pixels at 300 dots per inch.
  EXPECT_NE(info.output.find("Page    1 size:  29.76 x 38.4 pts"), std::string::npos)
      << info.output;
  const testing::ChildRun images =
      testing::RunChild("/usr/bin/pdfimages", {"-j", pdf, outPdf.str() + "img"});
  ASSERT_EQ(images.exitCode, 0) << images.output;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(testing::ReadBytes(outPdf.path() / ("img-00" + std::to_string(i) + ".jpg")),
              testing::ReadBytes(outLoose.path() / looseNames[i]))
        << i;
  }
}

TEST(PackCli, UsageErrorsAndBrokenArchivesAreReported) {
  ScratchFolder in, out;
  testing::WriteBytes(in.path() / "p1.jpg", PageJpeg(1));
  testing::WriteBytes(in.path() / "p2.jpg", PageJpeg(2));
  // Page files one by one need a name for their pack; a pack holds one format.
  const testing::ChildRun unnamed =
      testing::RunCli({in.str() + "p1.jpg", "-o", out.str(), "--pack", "cbz"});
  EXPECT_EQ(unnamed.exitCode, 2);
  EXPECT_NE(unnamed.output.find("--pack-name"), std::string::npos) << unnamed.output;
  const testing::ChildRun twoFormats =
      testing::RunCli({in.str() + "p1.jpg", "-o", out.str(), "--pack", "pdf", "--pack-name", "x",
                       "--format", "jpeg", "--format", "png"});
  EXPECT_EQ(twoFormats.exitCode, 2) << twoFormats.output;
  EXPECT_TRUE(out.Entries().empty());

  // A truncated archive next to good inputs: the good ones are written, the archive's lost
  // part is named, and the run ends with status 1.
  std::vector<uint8_t> rar = testing::MakeRar4({{"a.jpg", PageJpeg(1)}, {"b.jpg", PageJpeg(2)}});
  rar.resize(rar.size() - 500);
  testing::WriteBytes(in.path() / "cut.cbr", rar);
  const testing::ChildRun run = testing::RunCli(
      {in.str() + "p1.jpg", in.str() + "p2.jpg", in.str() + "cut.cbr", "-o", out.str(), "--pack",
       "cbz", "--pack-name", "loose pages", "--format", "jpeg"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find(in.str() + "cut.cbr (entry b.jpg)"), std::string::npos) << run.output;
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"cut.cbz", "loose pages.cbz"}));
  EXPECT_EQ(ReadArchive(out.str() + "cut.cbz").pages.size(), 1u);
  EXPECT_EQ(ReadArchive(out.str() + "loose pages.cbz").pages.size(), 2u);
}

// A pack that cannot be written (here: larger than the file size the process may write)
// fails its input with the pack's name and the reason, leaves nothing behind and keeps an
// older pack of that name. The PDF's bytes pass through the PDF module on their way out, so
// the error crosses from the program into the module's library and back.
TEST(PackCli, APackThatCannotBeWrittenFailsCleanly) {
  ScratchFolder pages, out;
  for (int i = 1; i <= 3; ++i) {
    testing::WriteBytes(pages.path() / ("p" + std::to_string(i) + ".png"),
                        EncodePng(testing::TestPage(800, 600, static_cast<uint32_t>(i)), 6));
  }
  const std::string name = pages.path().filename().string();
  for (const char* pack : {"pdf", "cbz"}) {
    SCOPED_TRACE(pack);
    const std::string packPath = out.str() + name + "." + pack;
    const std::vector<uint8_t> older = {'o', 'l', 'd'};
    testing::WriteBytes(packPath, older);
    const testing::ChildRun run = testing::RunCli(
        {pages.str(), "-o", out.str(), "--pack", pack, "--format", "jpeg", "--scale", "100"},
        {.fileSize = 16 * 1024});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write " + packPath + ": File too large"), std::string::npos)
        << run.output;
    EXPECT_EQ(out.Entries(), std::vector<std::string>{name + "." + pack});
    EXPECT_EQ(testing::ReadBytes(packPath), older);
    fs::remove(packPath);
  }
}

// Archives and packs are planned with every other input: an archive in an input folder is
// one job of many pages, a pack's output is checked like a page's before anything is
// written, and slices, resuming and the report count each archive or pack as one input.
TEST(PackCli, ArchivesAndPacksArePlannedWithTheOtherInputs) {
  ScratchFolder loose, outLoose, outPack;
  ScratchFolder root;
  const fs::path week = root.path() / "week";
  fs::create_directories(week);
  testing::WriteBytes(week / "cover.jpg", PageJpeg(4));
  testing::WriteLibarchive((week / "issue1.cbz").string(), "zip", Pages(loose));
  const std::string folder = week.string();

  // Loose: the folder's archive gives its numbered pages.
  const testing::ChildRun looseRun =
      testing::RunCli({folder, "-o", outLoose.str(), "--format", "jpeg", "-j", "2"});
  ASSERT_EQ(looseRun.exitCode, 0) << looseRun.output;
  EXPECT_EQ(outLoose.Entries(), (std::vector<std::string>{"cover.jpg", "issue1-p001.jpg",
                                                          "issue1-p002.jpg", "issue1-p003.jpg"}));

  // A pack of the folder's pages and one of its archive, reported one record each; a second
  // run with --skip-existing finds both up to date.
  const std::string report = outPack.str() + "../pack-report.jsonl";
  std::vector<std::string> args = {folder,   "-o",  outPack.str(), "--format", "jpeg",
                                   "--pack", "cbz", "--report",    report};
  ASSERT_EQ(testing::RunCli(args).exitCode, 0);
  EXPECT_EQ(outPack.Entries(), (std::vector<std::string>{"issue1.cbz", "week.cbz"}));
  EXPECT_EQ(ReadArchive(outPack.str() + "issue1.cbz").pages[2].bytes,
            testing::ReadBytes(outLoose.path() / "issue1-p003.jpg"));
  auto records = [&] {
    std::vector<std::string> lines;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  std::vector<std::string> lines = records();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"outputs\":[\"" + outPack.str() + "week.cbz\"]"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("\"status\":\"done\""), std::string::npos) << lines[1];
  args.push_back("--skip-existing");
  const testing::ChildRun resumed = testing::RunCli(args);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output;
  lines = records();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines)
    EXPECT_NE(line.find("\"status\":\"skipped\""), std::string::npos) << line;

  // Refused before anything is written: a pack over its own archive, two archives with one
  // pack name, and an archive's numbered page over a page file of the batch.
  const fs::path other = root.path() / "other";
  fs::create_directories(other);
  fs::copy_file(week / "issue1.cbz", other / "issue1.cbz");
  testing::WriteBytes(other / "issue1-p002.jpg", PageJpeg(5));
  const std::string own = other.string() + "/issue1.cbz";
  struct Refusal {
    std::vector<std::string> args;
    std::string named;
  };
  const std::vector<Refusal> refusals = {
      {{own, "-o", other.string(), "--pack", "cbz", "--format", "jpeg"},
       "the output " + other.string() + "/issue1.cbz of " + own},
      {{own, (week / "issue1.cbz").string(), "-o", outLoose.str(), "--pack", "pdf", "--format",
        "jpeg"},
       "would both be written to " + outLoose.str() + "issue1.pdf"},
      {{own, other.string() + "/issue1-p002.jpg", "-o", other.string(), "--format", "jpeg"},
       "would replace the input " + other.string() + "/issue1-p002.jpg"},
  };
  for (const Refusal& r : refusals) {
    const auto before = fs::last_write_time(other / "issue1.cbz");
    const testing::ChildRun run = testing::RunCli(r.args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(r.named), std::string::npos) << run.output;
    EXPECT_EQ(fs::last_write_time(other / "issue1.cbz"), before);
  }
  EXPECT_EQ(outLoose.Entries().size(), 4u);
}

}  // namespace
}  // namespace velmora
