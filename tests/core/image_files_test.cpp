/*
 * Checks the way from a page file to a bitmap and from a bitmap to the output files. The decoding
 * tests put real files into a ScratchFolder, because DecodeImageFile opens its path itself. The
 * encoding tests touch no disk: a SnapshotHost supplies the parameters and collects the log, and a
 * RecordingWriter keeps paths and bytes in memory. The order of the recorded paths is checked too,
 * so it is part of what callers may rely on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <future>
#include <new>
#include <string>

#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

using testing::RecordingWriter;
using testing::ScratchFolder;

TEST(OutputPath, FolderAndNameRule) {
  struct Case {
    const char* input;
    const char* folder;
    OutputFormat format;
    const char* expected;
  };
  // Only the last extension of the file name is replaced, so p.01.png keeps its .01, and the dot
  // in the folder /in.d does not count as one. A trailing slash on the folder is not doubled, and
  // an empty folder gives a path in the root.
  const Case cases[] = {
      {"/in/p.01.png", "/out", OutputFormat::Jpeg, "/out/p.01.jpg"},
      {"/in/p.01.png", "/out/", OutputFormat::Jpeg, "/out/p.01.jpg"},
      {"/in/p.01.png", "", OutputFormat::Jpeg, "/p.01.jpg"},
      {"/in/scan", "/out", OutputFormat::Bitmap, "/out/scan.bmp"},
      {"/in/A.JPG", "/in", OutputFormat::Png, "/in/A.png"},
      {"/in.d/page", "/o", OutputFormat::Gif, "/o/page.gif"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputPath(c.input, c.folder, c.format), c.expected) << c.input;
  }
}

TEST(PngLevelForQuality, TruncatesTheTenth) {
  // Pairs such as 30 and 31 stand on both sides of a step. They fit (quality - 1) / 10 in whole
  // numbers: 30 gives 29 / 10 = 2, 31 gives 3, and 100 gives 99 / 10 = 9, which keeps the level
  // within zlib's highest.
  const std::pair<int, int> cases[] = {{30, 2}, {31, 3}, {40, 3}, {41, 4}, {50, 4},
                                       {51, 5}, {70, 6}, {71, 7}, {91, 9}, {100, 9}};
  for (auto [quality, level] : cases) EXPECT_EQ(PngLevelForQuality(quality), level) << quality;
}

TEST(DecodeImageFile, ChoosesTheDecoderByTheUpperCasedExtension) {
  ScratchFolder dir;
  const Bitmap page = testing::TestPage(6, 4);
  const auto bmp = EncodeBmp(page);
  for (const char* name : {"a.bmp", "b.BMP", "c.Bmp"}) {
    testing::WriteBytes(dir.path() / name, bmp);
    EXPECT_TRUE(testing::SameBitmap(DecodeImageFile(dir.str() + name), page)) << name;
  }
  // Other spellings are not decoded at all: the page is empty and the file is not read.
  for (const char* name : {"d.jp", "e.webp", "f", "g.bmp.txt", "h.tif.bak"}) {
    // The bytes are a valid BMP, so an empty page can only come from the name. The name g.bmp.txt
    // shows that the last extension decides.
    testing::WriteBytes(dir.path() / name, bmp);
    EXPECT_TRUE(DecodeImageFile(dir.str() + name).Empty()) << name;
    EXPECT_FALSE(IsPageFile(name)) << name;
  }
  // No file of these names was written, so the answer has to come from the name alone.
  EXPECT_TRUE(IsPageFile("scan.Jpg"));
  EXPECT_TRUE(IsPageFile("SCAN.JPG"));
  EXPECT_TRUE(IsPageFile("x.png"));
  EXPECT_TRUE(IsPageFile("x.gif"));
  // JPEG's other extensions and TIFF's two.
  for (const char* name : {"a.jpeg", "b.JPE", "c.Jfif", "d.tif", "e.TIFF"}) {
    EXPECT_TRUE(IsPageFile(name)) << name;
  }
}

TEST(DecodeImageFile, MissingAndMisnamedFilesNameTheFile) {
  ScratchFolder dir;
  const std::string missing = dir.str() + "nothere.png";
  try {
    DecodeImageFile(missing);
    FAIL() << "no error";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  // A BMP named .png is read as PNG and refused.
  const std::string misnamed = dir.str() + "page.png";
  testing::WriteBytes(misnamed, EncodeBmp(testing::TestPage(4, 4)));
  EXPECT_THROW(DecodeImageFile(misnamed), ImageError);
}

TEST(DecodeImageFile, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  ScratchFolder dir;
  const std::string pipe = dir.str() + "scan.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe to read blocks until a writer opens it, so the decoding runs on a thread of its
  // own and this one can time out. Both outcomes become a string, which leaves the comparison to
  // the main thread.
  auto decoding = std::async(std::launch::async, [&] {
    try {
      DecodeImageFile(pipe);
      return std::string("no error");
    } catch (const ImageError& e) {
      return std::string(e.what());
    }
  });
  if (decoding.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the blocked reader go so that the test ends.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    // The future of std::async waits for its thread when destroyed, so a reader still blocked
    // would hang the test after FAIL returns. Opening the write end releases it, and closing that
    // end gives it end of file.
    if (writer >= 0) ::close(writer);
    FAIL() << "reading a named pipe waited for a writer";
  }
  EXPECT_EQ(decoding.get(), "cannot read " + pipe + ": not a regular file");
}

TEST(EncodeImageFiles, OneFilePerCheckedFormatInOrder) {
  const Bitmap result = testing::TestPage(8, 6);
  Parameters p = Parameters::WindowStart("/out");
  // The flags stand in the order BMP, JPEG, PNG, GIF, which is also the order of writing.
  p.formats = {true, true, true, true};
  SnapshotHost host(p);
  RecordingWriter writer;
  EncodeImageFiles(host, result, "/in/page.JPG", "/out", writer);
  EXPECT_EQ(writer.paths, (std::vector<std::string>{"/out/page.bmp", "/out/page.jpg",
                                                    "/out/page.png", "/out/page.gif"}));
  // Only BMP and PNG are compared pixel by pixel: JPEG is lossy and a GIF colour table holds at
  // most 256 colours.
  EXPECT_TRUE(testing::SameBitmap(
      DecodeBmp(writer.files["/out/page.bmp"].data(), writer.files["/out/page.bmp"].size(), "b"),
      result));
  EXPECT_TRUE(testing::SameBitmap(
      DecodePng(writer.files["/out/page.png"].data(), writer.files["/out/page.png"].size(), "p"),
      result));

  host.params.formats = {};
  RecordingWriter none;
  EncodeImageFiles(host, result, "/in/page.JPG", "/out", none);
  EXPECT_TRUE(none.paths.empty());
}

TEST(EncodeImageFiles, QualityIsReadWhenWriting) {
  const Bitmap result = testing::TestPage(64, 48);
  Parameters p = Parameters::WindowStart("/out");
  p.formats = {false, true, false, false};
  SnapshotHost host(p);
  RecordingWriter low, high;
  // The host already exists when the slider moves, so each call has to read the quality from
  // host.params again.
  host.params[Slider::Quality] = 30;
  EncodeImageFiles(host, result, "/in/a.png", "/out", low);
  host.params[Slider::Quality] = 100;
  EncodeImageFiles(host, result, "/in/a.png", "/out", high);
  EXPECT_LT(low.files["/out/a.jpg"].size(), high.files["/out/a.jpg"].size());
  EXPECT_EQ(low.files["/out/a.jpg"], EncodeJpeg(result, 30));
}

TEST(EncodeImageFiles, EmptyPageWritesNothingAndSaysWhy) {
  Parameters p = Parameters::WindowStart("/out");
  p.formats = {true, true, true, true};
  SnapshotHost host(p);
  RecordingWriter writer;
  // A page with a width but no rows counts as empty. All four formats are checked, yet one log
  // line is expected for the page, not one per format.
  EncodeImageFiles(host, Bitmap(2, 0), "/in/a.txt", "/out", writer);
  EXPECT_TRUE(writer.paths.empty());
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_NE(host.log[0].find("/in/a.txt"), std::string::npos);
  EXPECT_NE(host.log[0].find("empty"), std::string::npos);
}

// A file encoded ahead (by an encoder that followed the cleaning) is written in its format's
// turn instead of an encoding; that encoder's error fails the page in the same turn, as an
// error of the encoding would, after the formats before it were written.
TEST(EncodeImageFiles, AFileEncodedAheadStandsInForItsFormat) {
  const Bitmap result = testing::TestPage(8, 6);
  Parameters p = Parameters::WindowStart("/out");
  p.formats = {true, false, true, false};  // BMP, then PNG
  SnapshotHost host(p);
  // These three bytes are no PNG, so finding them in the output shows that they were passed on as
  // they are. The null last member means that the encoder ahead had no error.
  EncodedFile ahead{OutputFormat::Png, {1, 2, 3}, nullptr};
  RecordingWriter writer;
  EncodeImageFiles(host, result, PageInfo{}, "/in/a.jpg", "/out", writer, &ahead);
  EXPECT_EQ(writer.paths, (std::vector<std::string>{"/out/a.bmp", "/out/a.png"}));
  EXPECT_EQ(writer.files["/out/a.png"], (std::vector<uint8_t>{1, 2, 3}));

  EncodedFile failed{OutputFormat::Png, {}, std::make_exception_ptr(std::bad_alloc())};
  RecordingWriter partial;
  try {
    EncodeImageFiles(host, result, PageInfo{}, "/in/a.jpg", "/out", partial, &failed);
    ADD_FAILURE() << "no error";
  } catch (const ImageError& e) {
    // The stored exception comes out as an ImageError that joins the output path with the original
    // what() text.
    EXPECT_EQ(std::string(e.what()), "cannot write /out/a.png: std::bad_alloc");
  }
  EXPECT_EQ(partial.paths, std::vector<std::string>{"/out/a.bmp"});
}

}  // namespace
}  // namespace velmora
