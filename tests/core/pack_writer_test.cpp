// Packs of cleaned pages: a CBZ whose entries are the encoded pages byte for byte, stored
// and numbered in reading order; a PDF that other programs read with the right pages, sizes
// and picture data; and neither left half-written when something fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>

#include "formats/ArchiveReader.h"
#include "formats/CbzWriter.h"
#include "formats/ImageCodecs.h"
#include "formats/PackWriter.h"
#include "formats/PageFiles.h"
#include "formats/ZipStoreWriter.h"
#include "tests/core/archive_fixtures.h"
#include "tests/core/child_process.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

struct EncodedPage {
  OutputFormat format;
  std::vector<uint8_t> bytes;
  Bitmap pixels;  // what the encoded bytes show
  double dpi;
};

// Encodes a test page and decodes the result again. The source page is no use for comparison,
// since a JPEG does not give back the exact pixels it was made from. `dpi` is not passed to the
// encoder, only kept for `ToPack`.
EncodedPage Encode(OutputFormat format, int32_t w, int32_t h, uint32_t seed, double dpi = 0) {
  EncodedPage page{format, EncodePage(testing::TestPage(w, h, seed), format, 80), Bitmap(), dpi};
  // What the encoded bytes show, read back by the format's own decoder.
  page.pixels = OpenPageBytes(CopyBytes(page.bytes.data(), page.bytes.size()),
                              std::string("page") + SpecOf(format).extension)
                    ->DecodePage(0)
                    .bitmap;
  return page;
}

// Describes an encoded page to a pack writer. The number is given apart from the page, so a test
// can leave gaps in the numbering.
PackPage ToPack(const EncodedPage& p, int number) {
  PackPage page;
  page.number = number;
  page.format = p.format;
  // Only a pointer is stored, so `p` must outlive the returned page.
  page.bytes = &p.bytes;
  page.width = p.pixels.Width();
  page.height = p.pixels.Height();
  page.dpiX = page.dpiY = p.dpi;
  return page;
}

testing::ChildRun Tool(const std::string& program, const std::vector<std::string>& args) {
  return testing::RunChild(program, args);
}

// Compression method of every local header of a ZIP, read from the bytes.
std::vector<int> LocalMethods(const std::vector<uint8_t>& zip) {
  // Walks the archive from its first byte, header by header, and stops at the first signature that
  // is not a local header, which in a ZIP without gaps is the central directory. It relies on each
  // local header stating the real size of its data.
  std::vector<int> methods;
  size_t i = 0;
  while (i + 30 <= zip.size() && zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 &&
         zip[i + 3] == 4) {
    methods.push_back(zip[i + 8] | (zip[i + 9] << 8));
    // Numbers in a ZIP are little-endian. The top byte is widened before the shift because a value
    // of 128 or more shifted by 24 does not fit a signed int.
    const size_t size =
        zip[i + 18] | (zip[i + 19] << 8) | (zip[i + 20] << 16) | (size_t{zip[i + 21]} << 24);
    const size_t nameLength = zip[i + 26] | (zip[i + 27] << 8);
    const size_t extraLength = zip[i + 28] | (zip[i + 29] << 8);
    // The header has 30 fixed bytes before the name. With the name "0001.jpg", no extra field and
    // 1000 bytes of data, the next header starts 30 + 8 + 0 + 1000 = 1038 bytes further on.
    i += 30 + nameLength + extraLength + size;
  }
  return methods;
}

TEST(CbzPack, HoldsThePagesByteForByteStoredAndNumbered) {
  ScratchFolder dir;
  const std::vector<EncodedPage> pages = {Encode(OutputFormat::Jpeg, 120, 160, 1),
                                          Encode(OutputFormat::Png, 100, 90, 2),
                                          Encode(OutputFormat::Jpeg, 80, 60, 4)};
  const std::string path = dir.str() + "issue.cbz";
  {
    std::unique_ptr<PackWriter> pack = OpenPackWriter(PackKind::Cbz, path, 4);
    // Page 3 failed to clean: its number stays unused.
    pack->AddPage(ToPack(pages[0], 1));
    pack->AddPage(ToPack(pages[1], 2));
    // The third picture bears number 4, so its entry must be 0004.jpg; naming entries by their
    // position in the pack would give 0003.jpg.
    pack->AddPage(ToPack(pages[2], 4));
    pack->Finish();
  }
  const ArchiveContents read = ReadArchive(path);
  ASSERT_EQ(read.pages.size(), 3u);
  EXPECT_EQ(read.pages[0].entryName, "0001.jpg");
  EXPECT_EQ(read.pages[1].entryName, "0002.png");
  EXPECT_EQ(read.pages[2].entryName, "0004.jpg");
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(read.pages[i].bytes, pages[i].bytes) << i;
  // Method 0 means stored. Comparing the whole list also proves that there are exactly three local
  // headers.
  EXPECT_EQ(LocalMethods(testing::ReadBytes(path)), (std::vector<int>{0, 0, 0}));
  // An independent reader agrees that the archive is sound.
  const testing::ChildRun test = Tool("/usr/bin/7zz", {"t", path});
  EXPECT_EQ(test.exitCode, 0) << test.output;
  // No temporary file may remain beside the finished pack.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"issue.cbz"});
}

// The width follows the count, not the number itself, and is at least four digits: page 7 of 10000
// becomes 00007, while page 42 of 9999 still fits in 0042. One width throughout a pack keeps the
// names in reading order when sorted as text.
TEST(CbzPack, EntryNumbersWidenForLongIssues) {
  struct Case {
    int number, count;
    const char* name;
  } cases[] = {{1, 1, "0001.jpg"},
               {42, 9999, "0042.jpg"},
               {7, 10000, "00007.jpg"},
               {12345, 12345, "12345.jpg"},
               {3, 100000, "000003.jpg"}};
  for (const Case& c : cases) EXPECT_EQ(CbzWriter::EntryName(c.number, c.count, ".jpg"), c.name);
}

TEST(CbzPack, ManyEntriesGetZip64RecordsThatReadersUnderstand) {
  ScratchFolder dir;
  const std::string path = dir.str() + "many.cbz";
  {
    // The ZIP writer is used directly, which avoids encoding 70000 pages. The classic end record
    // counts entries in 16 bits, at most 65535, so this many need the Zip64 records.
    ZipStoreWriter zip(DefaultFileWriter().OpenStream(path), std::time(nullptr));
    for (int i = 0; i < 70000; ++i)
      zip.Add(CbzWriter::EntryName(i + 1, 70000, ".png"), {uint8_t(i)});
    zip.Finish();
  }
  ArchiveLimits roomy;
  // The limit equals the number of entries written, so it also shows that an archive exactly at
  // the limit is accepted.
  roomy.maxEntries = 70000;
  const ArchiveContents read = ReadArchive(path, roomy);
  ASSERT_EQ(read.pages.size(), 70000u);
  EXPECT_EQ(read.pages[69999].entryName, "70000.png");
  // The conversion keeps the low eight bits: 69999 is 273 * 256 + 111, so the last entry holds the
  // byte 111.
  EXPECT_EQ(read.pages[69999].bytes, std::vector<uint8_t>{uint8_t(69999)});
  const testing::ChildRun test = Tool("/usr/bin/7zz", {"t", path});
  EXPECT_EQ(test.exitCode, 0) << test.output;
}

// Runs both ways of not completing a pack against the same existing file, for each kind. The
// checks at the end cover the two together: only a completed `Finish` may replace the old file.
TEST(Packs, AFailureOrAnAbandonedPackLeavesTheOldFileAsItWas) {
  const EncodedPage page = Encode(OutputFormat::Jpeg, 64, 64, 1);
  for (PackKind kind : {PackKind::Cbz, PackKind::Pdf}) {
    SCOPED_TRACE(SpecOf(kind).cliName);
    ScratchFolder dir;
    const std::string path = dir.str() + "issue" + SpecOf(kind).extension;
    testing::WriteBytes(path, {'o', 'l', 'd'});
    {
      // Abandoned half-way (an interruption, a later page that cannot be packed).
      std::unique_ptr<PackWriter> pack = OpenPackWriter(kind, path, 2);
      // `Finish` is not called; the writer is destroyed at the closing brace and has to discard
      // what it wrote.
      pack->AddPage(ToPack(page, 1));
    }
    // The disk fills up while the pack is written.
    AtomicFileWriter full([](int fd, const uint8_t* data, size_t size) -> long {
      // Small writes go through and larger ones fail, so the failure can come after part of the
      // pack has already reached the disk.
      if (size <= 100) return ::write(fd, data, size);
      // The expected message ends with the system's text for this error, so errno has to be set
      // before returning.
      errno = ENOSPC;
      return -1;
    });
    // Stays empty if nothing is thrown, which makes the comparison below fail as well.
    std::string message;
    try {
      // The writer lives inside the try block, so unwinding destroys it before the folder is
      // examined. Either `AddPage` or `Finish` may be the call that throws.
      std::unique_ptr<PackWriter> pack = OpenPackWriter(kind, path, 1, full);
      pack->AddPage(ToPack(page, 1));
      pack->Finish();
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "cannot write " + path + ": No space left on device");
    EXPECT_EQ(testing::ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Entries(),
              std::vector<std::string>{std::string("issue") + SpecOf(kind).extension});
  }
}

TEST(PdfPack, PagesHaveTheirSizeAndTheirPictureDataUnchanged) {
  ScratchFolder dir;
  // A page measures pixels * 72 / dpi points. The first is 300 * 72 / 300 = 72 wide and 450 * 72 /
  // 300 = 108 high; the GIF is 90 * 72 / 96 = 67.5 wide. The sizes expected below follow from
  // these values in the same order.
  const std::vector<EncodedPage> pages = {
      Encode(OutputFormat::Jpeg, 300, 450, 1),       // no resolution: 300 dpi
      Encode(OutputFormat::Jpeg, 300, 450, 2, 150),  // 150 dpi: twice the size
      Encode(OutputFormat::Png, 200, 100, 3, 72),   Encode(OutputFormat::Bitmap, 150, 120, 4, 300),
      Encode(OutputFormat::Gif, 90, 120, 5, 96),    Encode(OutputFormat::Tiff, 100, 80, 6, 200),
  };
  const std::string path = dir.str() + "issue.pdf";
  {
    std::unique_ptr<PackWriter> pack = OpenPackWriter(PackKind::Pdf, path, 6);
    for (size_t i = 0; i < pages.size(); ++i) pack->AddPage(ToPack(pages[i], int(i) + 1));
    pack->Finish();
  }
  // Giving a page range makes pdfinfo print the size of every page in it.
  const testing::ChildRun info = Tool("/usr/bin/pdfinfo", {"-f", "1", "-l", "6", path});
  ASSERT_EQ(info.exitCode, 0) << info.output;
  EXPECT_NE(info.output.find("Pages:           6\n"), std::string::npos) << info.output;
  for (const char* size : {"Page    1 size:  72 x 108 pts", "Page    2 size:  144 x 216 pts",
                           "Page    3 size:  200 x 100 pts", "Page    4 size:  36 x 28.8 pts",
                           "Page    5 size:  67.5 x 90 pts", "Page    6 size:  36 x 28.8 pts"}) {
    EXPECT_NE(info.output.find(size), std::string::npos) << size << "\n" << info.output;
  }

  // With -j pdfimages copies JPEG data out as it is stored, and with -png it writes the other
  // pictures as PNG. Its numbering starts at 0, so page 1 comes out as img-000.
  const testing::ChildRun images =
      Tool("/usr/bin/pdfimages", {"-j", "-png", path, dir.str() + "img"});
  ASSERT_EQ(images.exitCode, 0) << images.output;
  // JPEG pages come out as the very bytes that went in; the others as their exact pixels.
  EXPECT_EQ(testing::ReadBytes(dir.path() / "img-000.jpg"), pages[0].bytes);
  EXPECT_EQ(testing::ReadBytes(dir.path() / "img-001.jpg"), pages[1].bytes);
  for (int i = 2; i < 6; ++i) {
    // The fixed "00" suits only one-digit indexes; ten or more pictures would need real padding.
    const std::string name = dir.str() + "img-00" + std::to_string(i) + ".png";
    const std::vector<uint8_t> png = testing::ReadBytes(name);
    EXPECT_TRUE(testing::SameBitmap(DecodePng(png.data(), png.size(), name), pages[i].pixels)) << i;
  }
}

TEST(PdfPack, RefusesAPageThatIsNotWhatItClaims) {
  ScratchFolder dir;
  const std::vector<uint8_t> junk = testing::FakeBytes(300, 1);
  PackPage page;
  page.number = 1;
  page.format = OutputFormat::Bitmap;
  page.bytes = &junk;
  page.width = 10;
  page.height = 10;
  // Declared after the folder, so the unfinished writer is destroyed before the folder is.
  std::unique_ptr<PackWriter> pack = OpenPackWriter(PackKind::Pdf, dir.str() + "x.pdf", 1);
  EXPECT_THROW(pack->AddPage(page), ImageError);
  // A JPEG page whose size differs from the page's.
  const EncodedPage jpeg = Encode(OutputFormat::Jpeg, 40, 30, 1);
  PackPage wrong = ToPack(jpeg, 1);
  // The data is a valid JPEG 40 pixels wide; only the width claimed for it is wrong, by one.
  wrong.width = 41;
  EXPECT_THROW(pack->AddPage(wrong), ImageError);
}

// Without `keepDots` the name's last extension gives way to the pack's. With it the name stays
// whole and the extension is appended, so vol.1 becomes vol.1.cbz, unless the name already ends in
// it in either case: week.CBZ stays as it is.
TEST(Packs, PathsFollowTheInputsName) {
  struct Case {
    const char* name;
    bool keepDots;
    PackKind kind;
    const char* path;
  } cases[] = {
      {"issue12.cbz", false, PackKind::Cbz, "out/issue12.cbz"},
      {"issue12.cbz", false, PackKind::Pdf, "out/issue12.pdf"},
      {"scan.tif", false, PackKind::Pdf, "out/scan.pdf"},
      {"vol.1", true, PackKind::Cbz, "out/vol.1.cbz"},
      {"week.CBZ", true, PackKind::Cbz, "out/week.CBZ"},
      {"noext", false, PackKind::Cbz, "out/noext.cbz"},
  };
  for (const Case& c : cases) EXPECT_EQ(PackPath(c.name, c.keepDots, "out", c.kind), c.path);
}

}  // namespace
}  // namespace velmora
