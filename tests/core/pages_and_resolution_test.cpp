// Multi-page files through the file jobs and velmora-cli, and the resolution carried from
// every input format to every output format.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/PageFiles.h"
#include "formats/TiffCodec.h"
#include "jobs/CleanBitmap.h"
#include "jobs/FileJob.h"
#include "jobs/SnapshotHost.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"
#include "tests/core/test_images.h"
#include "tests/core/tiff_files.h"

namespace velmora {
namespace {

using testing::ScratchFolder;

// The reference result: cleans a page in memory with the given parameters, with no file job
// involved.
Bitmap Cleaned(const Bitmap& page, const Parameters& p) {
  SnapshotHost host(p);
  Bitmap result;
  CleanBitmap(host, page, result);
  return result;
}

// Looks at the first page only. An empty result means the page states no resolution.
std::optional<Resolution> ResolutionOfFile(const std::filesystem::path& path) {
  return OpenPageFile(path.string())->DecodePage(0).info.resolution;
}

// Three 60 x 40 pages; page 2's strip lies past the end of the file.
std::vector<uint8_t> ThreePagesSecondBroken() {
  test::TiffBuilder b;
  for (int i = 0; i < 3; ++i) {
    // Entries 282 and 283 are the horizontal and vertical resolution, each the fraction 300 / 1.
    b.pages.push_back(
        {.width = 60, .height = 40, .extra = {{282, 5, 1, {300, 1}}, {283, 5, 1, {300, 1}}}});
  }
  // Only the strip's position is spoiled. The page's directory stays readable, so the file still
  // counts three pages and page 3 can be reached.
  b.pages[1].extra.push_back({273, 4, 1, {0x7FFFFF00}});
  return b.Build();
}

TEST(MultiPageJob, EveryGoodPageIsWrittenAndTheBadOneIsNamed) {
  ScratchFolder in, out;
  testing::WriteBytes(in.path() / "issue.tif", ThreePagesSecondBroken());
  Parameters p = Parameters::WindowStart(out.str());
  p[OutputFormat::Bitmap] = false;
  p[OutputFormat::Png] = true;
  SnapshotHost host(p);
  const std::string input = in.str() + "issue.tif";
  // `ProcessFile` throws only after it has tried all the pages, so the outputs and the log can be
  // examined together with its message.
  const std::string error = test::ErrorOf([&] { ProcessFile(host, input, out.str()); });

  // Page 3 keeps its own number and the gap at 2 stays, so a file name always tells which page of
  // the input it came from.
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"issue-p001.png", "issue-p003.png"}));
  // `rfind` with position 0 tests for a prefix. The decoder's own reason follows it and is left
  // open.
  EXPECT_EQ(error.rfind(input + ": 1 of 3 pages failed, the others were written; cannot read " +
                            input + " page 2 of 3: ",
                        0),
            0u)
      << error;
  // The log names the page as it fails; a failed file has no timing line.
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_EQ(host.log[0], input);
  EXPECT_EQ(host.log[1].rfind("cannot read " + input + " page 2 of 3: ", 0), 0u) << host.log[1];
  // The controls must be released even though the job ended by throwing.
  EXPECT_TRUE(host.controlsEnabled);
  // The pages keep their resolution, halved with the page.
  const auto dpi = ResolutionOfFile(out.path() / "issue-p003.png");
  ASSERT_TRUE(dpi);
  // 150 dpi is 5905.5 pixels per metre, stored as 5906, which reads back as 150.012.
  EXPECT_NEAR(dpi->x, 150, 0.02);  // whole pixels per metre: within 0.0127 dpi
}

TEST(MultiPageJob, VelmoraCliReportsTheFailedPageAndWritesTheOthers) {
  ScratchFolder in, out;
  testing::WriteBytes(in.path() / "issue.tif", ThreePagesSecondBroken());
  const test::TiffLayout g4{.label = "g4", .photometric = 0, .bits = 1, .compression = 4};
  // A sound file of two pages beside the broken one shows that one file's failure does not stop
  // the next.
  testing::WriteBytes(in.path() / "whole.TIFF",
                      test::MakeTiff(g4, 50, 30, test::LayoutSamples(g4, 50, 30), 2));
  const testing::ChildRun run =
      testing::RunCli({in.str(), "-o", out.str(), "--format", "jpeg", "--format", "tiff"});
  // Exit code 1 stands for files that failed; a refused option gives 2, as the last test here
  // checks.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(testing::CountOf(run.output, "page 2 of 3"), 1u) << run.output;
  // The summary counts input files, not the five pages inside them, and a file with one bad page
  // counts as failed.
  EXPECT_NE(run.output.find("2 pages: 1 done, 1 failed"), std::string::npos) << run.output;
  // Four good pages in two formats make eight files. The input's spelling .TIFF does not carry
  // over; the output takes the format's own extension.
  EXPECT_EQ(out.Entries(),
            (std::vector<std::string>{"issue-p001.jpg", "issue-p001.tif", "issue-p003.jpg",
                                      "issue-p003.tif", "whole-p001.jpg", "whole-p001.tif",
                                      "whole-p002.jpg", "whole-p002.tif"}));
}

// Every TIFF layout cleans from velmora-cli and from the window's folder job exactly as the
// same picture given as PNG.
TEST(TiffJobs, AFolderOfEveryLayoutCleansLikeTheSamePicturesAsPng) {
  ScratchFolder in, pngs, out, pngOut, windowOut;
  // Labels of the layouts that have a PNG counterpart. The others are converted too, but only
  // their output's presence is checked.
  std::vector<std::string> twins;
  for (const test::TiffLayout& layout : test::EveryTiffLayout()) {
    const std::vector<uint16_t> samples = test::LayoutSamples(layout, 48, 36, 7);
    testing::WriteBytes(in.path() / (layout.label + ".tif"),
                        test::MakeTiff(layout, 48, 36, samples));
    if (const auto png = test::SamePictureAsPng(layout, 48, 36, samples)) {
      testing::WriteBytes(pngs.path() / (layout.label + ".png"), *png);
      twins.push_back(layout.label);
    }
  }
  // The scale and black level must equal those set on the window's parameters below, or the two
  // routes would differ for that reason alone. The window job sets no format, because its starting
  // parameters already write BMP, which stores pixels without loss.
  const std::vector<std::string> options = {"--format", "bmp", "--scale", "80", "--black", "8"};
  std::vector<std::string> args = {in.str(), "-o", out.str()};
  args.insert(args.end(), options.begin(), options.end());
  ASSERT_EQ(testing::RunCli(args).exitCode, 0);
  args = {pngs.str(), "-o", pngOut.str()};
  args.insert(args.end(), options.begin(), options.end());
  ASSERT_EQ(testing::RunCli(args).exitCode, 0);

  Parameters p = Parameters::WindowStart(windowOut.str());
  p.inputFolder = in.str();
  p[Slider::Scale] = 80;
  p[Slider::Black] = 8;
  SnapshotHost host(p);
  ProcessFolder(host);

  // One output per layout, including those without a twin. Single-page files get no page number,
  // so the names match the labels.
  EXPECT_EQ(out.Entries().size(), test::EveryTiffLayout().size());
  EXPECT_EQ(windowOut.Entries(), out.Entries());
  // Guards the loop below, which would pass without comparing anything if no layout had a
  // counterpart.
  EXPECT_GT(twins.size(), 20u);
  for (const std::string& name : twins) {
    SCOPED_TRACE(name);
    const Bitmap fromTiff = DecodeImageFile((out.path() / (name + ".bmp")).string());
    const Bitmap fromPng = DecodeImageFile((pngOut.path() / (name + ".bmp")).string());
    EXPECT_TRUE(testing::SameBitmap(fromPng, fromTiff));
    const Bitmap fromWindow = DecodeImageFile((windowOut.path() / (name + ".bmp")).string());
    EXPECT_TRUE(testing::SameBitmap(fromPng, fromWindow));
  }
}

// Three less usual JPEG extensions, one in capitals, are taken along with the TIFF, while the text
// file is passed over without an error.
TEST(TiffJobs, WindowFolderJobTakesTiffAndJpegSpellings) {
  ScratchFolder in, out;
  const Bitmap page = testing::TestPage(40, 30);
  const std::vector<uint8_t> jpeg = EncodeJpeg(page, 90);
  for (const char* name : {"a.jpeg", "b.JPE", "c.jfif"})
    testing::WriteBytes(in.path() / name, jpeg);
  testing::WriteBytes(in.path() / "d.tif", EncodeTiff(page, 6));
  testing::WriteBytes(in.path() / "e.txt", {'x'});
  Parameters p = Parameters::WindowStart(out.str());
  p.inputFolder = in.str();
  SnapshotHost host(p);
  ProcessFolder(host);
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "d.bmp"}));
  // The TIFF holds the page without loss, so its output must equal the page cleaned directly. The
  // JPEG files are checked by name only.
  EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(out.str() + "d.bmp"), Cleaned(page, p)));
}

// An EXIF block stating 300 x 300 dots per inch, little-endian.
std::vector<uint8_t> ExifSegment() {
  // Offsets count from the "II" byte, after the six bytes of the Exif mark: 8 of header, 2 of
  // entry count, 3 * 12 of entries and 4 of closing link put the first fraction at 50 and the
  // second at 58. The value 300 is 44 + 1 * 256. Adding an entry would move both offsets by 12.
  std::vector<uint8_t> e = {'E',  'x', 'i', 'f', 0,  0, 'I', 'I', 42, 0, 8, 0,
                            0,    0,   3,   0,                                  // three entries
                            0x1A, 1,   5,   0,   1,  0, 0,   0,   50, 0, 0, 0,  // XResolution at 50
                            0x1B, 1,   5,   0,   1,  0, 0,   0,   58, 0, 0, 0,  // YResolution at 58
                            0x28, 1,   3,   0,   1,  0, 0,   0,   2,  0, 0, 0,  // inches
                            0,    0,   0,   0,   44, 1, 0,   0,   1,  0, 0, 0,  // 300 / 1
                            44,   1,   0,   0,   1,  0, 0,   0};
  // A JPEG segment's length includes its own two bytes but not the marker, and is big-endian
  // although the block inside is little-endian. Here it is 72 + 2 = 74.
  const size_t length = e.size() + 2;
  e.insert(e.begin(),
           {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  return e;
}

TEST(Resolution, ReadFromEveryInputFormat) {
  const Bitmap page = testing::TestPage(20, 10);
  const PageInfo dpi{Resolution{300, 200}};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<Resolution> expected;
  };
  std::vector<uint8_t> jfifCm = EncodeJpeg(page, 90, dpi);
  // Byte 13 follows the start marker (2), the segment's marker and length (4), "JFIF" with its
  // zero (5) and the version (2). The stored numbers stay 300 and 200, so the same page now reads
  // as 762 by 508 dots per inch.
  jfifCm[13] = 2;                                        // density unit: dots per centimetre
  std::vector<uint8_t> exifOnly = EncodeJpeg(page, 90);  // JFIF with an aspect ratio only
  const std::vector<uint8_t> exif = ExifSegment();
  // The start marker takes 2 bytes and the JFIF segment 18, so the EXIF block goes in at 20.
  exifOnly.insert(exifOnly.begin() + 20, exif.begin(), exif.end());  // after the JFIF segment
  // The two blocks disagree, 72 against 300, and the expected value below shows that JFIF wins.
  std::vector<uint8_t> jfifAndExif = EncodeJpeg(page, 90, PageInfo{Resolution{72, 72}});
  jfifAndExif.insert(jfifAndExif.begin() + 20, exif.begin(), exif.end());
  const Case cases[] = {
      {"a.jpg", EncodeJpeg(page, 90, dpi), Resolution{300, 200}},
      {"b.jpeg", jfifCm, Resolution{300 * 2.54, 200 * 2.54}},
      {"c.jpg", exifOnly, Resolution{300, 300}},
      {"d.jpg", jfifAndExif, Resolution{72, 72}},
      {"e.jpg", EncodeJpeg(page, 90), std::nullopt},
      {"f.png", EncodePng(page, 6, dpi), Resolution{300, 200}},
      {"g.png", EncodePng(page, 6), std::nullopt},
      {"h.bmp", EncodeBmp(page, dpi), Resolution{300, 200}},
      {"i.bmp", EncodeBmp(page), std::nullopt},
      {"j.tif", EncodeTiff(page, 6, dpi), Resolution{300, 200}},
      {"k.gif", EncodeGif(page), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name's extension selects the decoder, so each case's name has to suit its bytes.
    const auto source = OpenPageBytes(CopyBytes(c.bytes.data(), c.bytes.size()), c.name);
    const DecodedPage decoded = source->DecodePage(0);
    EXPECT_EQ(decoded.bitmap.Width(), 20);
    // Stops the test here on a mismatch, because the optional is dereferenced below.
    ASSERT_EQ(decoded.info.resolution.has_value(), c.expected.has_value());
    if (c.expected) {
      // Pixels per metre are whole numbers: within 0.0127 dots per inch.
      EXPECT_NEAR(decoded.info.resolution->x, c.expected->x, 0.02);
      EXPECT_NEAR(decoded.info.resolution->y, c.expected->y, 0.02);
    }
  }
}

// Outputs of pages without a resolution keep the bytes written before resolutions were
// carried (hashes of files written by that version).
TEST(Resolution, PagesWithoutOneKeepTheirOutputBytes) {
  // Mixes in each byte and multiplies, wrapping modulo 2^64, so both the values and the order of
  // the bytes count.
  const auto fnv = [](const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
  };
  const Bitmap pages[2] = {test::ColourPage(97, 61), test::GrayPage(97, 61)};
  // One row for each entry of `pages` and one column for each of `formats`, in the same order;
  // reordering either means reordering this table. Any change to an encoder's output, even one
  // that leaves the pixels equal, shows up here.
  const uint64_t expected[2][4] = {
      {0x2955bc118daefe8cull, 0x688a0ae6456a1dadull, 0xd46de74118e4a941ull, 0xb62da04730c42017ull},
      {0x8f93b0571a5e1dc7ull, 0xd059c27510ada9bdull, 0x02551d2e36cd39a7ull, 0x359ada4d1d0f1d9cull}};
  const OutputFormat formats[4] = {OutputFormat::Bitmap, OutputFormat::Jpeg, OutputFormat::Png,
                                   OutputFormat::Gif};
  for (int p = 0; p < 2; ++p) {
    for (int f = 0; f < 4; ++f) {
      EXPECT_EQ(fnv(EncodePage(pages[p], formats[f], 80, PageInfo{})), expected[p][f])
          << p << " " << SpecOf(formats[f]).cliName;
    }
  }
}

TEST(Resolution, FollowsTheScaledPageIntoEveryOutputFormat) {
  ScratchFolder in, out;
  // 301 pixels at 50 % become 150: the resolution follows the exact size.
  const Bitmap page = testing::TestPage(301, 200);
  testing::WriteBytes(in.path() / "scan.png", EncodePng(page, 6, PageInfo{Resolution{300, 300}}));
  testing::WriteBytes(in.path() / "bare.bmp", EncodeBmp(page));
  Parameters p = Parameters::WindowStart(out.str());
  // Switches all five formats on. GIF is written too but left out of the loop below, as it carries
  // no resolution.
  p.formats = {true, true, true, true, true};
  SnapshotHost host(p);
  ProcessFile(host, in.str() + "scan.png", out.str());
  ProcessFile(host, in.str() + "bare.bmp", out.str());
  for (const char* ext : {".bmp", ".jpg", ".png", ".tif"}) {
    SCOPED_TRACE(ext);
    const auto dpi = ResolutionOfFile(out.path() / (std::string("scan") + ext));
    ASSERT_TRUE(dpi);
    // JPEG holds whole dots per inch, BMP and PNG whole pixels per metre.
    EXPECT_NEAR(dpi->x, 300.0 * 150 / 301, std::string(ext) == ".jpg" ? 0.5 : 0.02);
    EXPECT_NEAR(dpi->y, 150, 0.02);
    // A page that states no resolution must not gain one on the way through.
    EXPECT_FALSE(ResolutionOfFile(out.path() / (std::string("bare") + ext)));
  }
}

TEST(Resolution, VelmoraCliDpiForPagesThatStateNoneAndOverrideForAll) {
  ScratchFolder in, out;
  const Bitmap page = testing::TestPage(100, 80);
  testing::WriteBytes(in.path() / "bare.jpg", EncodeJpeg(page, 90));
  testing::WriteBytes(in.path() / "stated.png", EncodePng(page, 6, PageInfo{Resolution{600, 600}}));
  struct Case {
    std::vector<std::string> options;
    std::optional<double> bare;
    std::optional<double> stated;
  };
  // Pages are halved by default, so each expected value is half the resolution in force: 600 gives
  // 300, 200 gives 100 and 400 gives 200. The stated 600 survives --dpi but not --dpi-override,
  // which also wins when both are given.
  const Case cases[] = {
      {{}, std::nullopt, 300},
      {{"--dpi", "200"}, 100, 300},
      {{"--dpi-override", "400"}, 200, 200},
      {{"--dpi", "200", "--dpi-override", "400"}, 200, 200},
  };
  for (const Case& c : cases) {
    // All rounds write to the same folder, so each run has to overwrite the outputs of the one
    // before.
    std::vector<std::string> args = {in.str(), "-o", out.str(), "--format", "png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testing::ChildRun run = testing::RunCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto bare = ResolutionOfFile(out.path() / "bare.png");
    const auto stated = ResolutionOfFile(out.path() / "stated.png");
    ASSERT_EQ(bare.has_value(), c.bare.has_value());
    if (bare) {
      EXPECT_NEAR(bare->x, *c.bare, 0.02);
    }
    ASSERT_TRUE(stated);
    EXPECT_NEAR(stated->x, *c.stated, 0.02);
  }
  // A resolution of zero is refused as a bad argument, with a code different from that of a failed
  // file.
  EXPECT_EQ(testing::RunCli({in.str(), "-o", out.str(), "--dpi", "0"}).exitCode, 2);
}

}  // namespace
}  // namespace velmora
