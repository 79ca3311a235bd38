// Reading page archives: which entries are pages and in what order, the same result from
// every archive format, and hostile or damaged archives that must fail cleanly, quickly and
// with a message that names the archive and the entry.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>

#include "formats/ArchiveReader.h"
#include "formats/ImageCodecs.h"
#include "formats/NaturalOrder.h"
#include "tests/core/archive_fixtures.h"
#include "tests/core/job_test_support.h"

namespace velmora {
namespace {

using testing::ArchiveEntry;
using testing::FakeBytes;
using testing::ScratchFolder;

std::vector<std::string> NamesOf(const ArchiveContents& c) {
  std::vector<std::string> names;
  for (const ArchivePage& p : c.pages) names.push_back(p.entryName);
  return names;
}

template <typename F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const ImageError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(NaturalOrder, SortsNumberedNamesFolderByFolder) {
  const std::vector<std::string> expected = {"ch2/p1.jpg",
                                             "ch2/p2.jpg",
                                             "ch10/p1.jpg",
                                             "ch10/p01b.jpg",
                                             "cover.jpg",
                                             "P3.jpg",
                                             "p4.jpg",
                                             "p9.jpg",
                                             "p10.jpg",
                                             "p99999999999999999999.jpg",
                                             "p100000000000000000000.jpg"};
  std::vector<std::string> names = expected;
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(names.begin(), names.end(), rng);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    ASSERT_EQ(names, expected);
  }
  // Names equal but for leading zeros or case still have one fixed order.
  EXPECT_TRUE(NaturalLess("p01.jpg", "p1.jpg"));
  EXPECT_FALSE(NaturalLess("p1.jpg", "p01.jpg"));
  EXPECT_TRUE(NaturalLess("P1.jpg", "p1.jpg"));
  EXPECT_FALSE(NaturalLess("a", "a"));
}

TEST(NaturalOrder, IsAStrictWeakOrderOverRandomNames) {
  // Irreflexive, asymmetric and transitive over names mixing digits, zeros, case and
  // separators: what std::sort needs not to misbehave.
  std::mt19937 rng(11);
  const std::string alphabet = "0019aAbB/._";
  std::vector<std::string> names(60);
  for (std::string& n : names) {
    for (int i = 0, len = 1 + static_cast<int>(rng() % 6); i < len; ++i) {
      n += alphabet[rng() % alphabet.size()];
    }
  }
  for (const auto& a : names) {
    EXPECT_FALSE(NaturalLess(a, a)) << a;
    for (const auto& b : names) {
      if (!NaturalLess(a, b)) continue;
      EXPECT_FALSE(NaturalLess(b, a)) << a << " " << b;
      for (const auto& c : names) {
        if (NaturalLess(b, c)) {
          EXPECT_TRUE(NaturalLess(a, c)) << a << " " << b << " " << c;
        }
      }
    }
  }
}

// The entries of a typical scanned issue as archivers store them, in archive order.
std::vector<ArchiveEntry> IssueEntries() {
  return {
      {"issue/p10.jpg", FakeBytes(3000, 10)},
      {"issue/", {}, ArchiveEntry::Folder},
      {"issue/ComicInfo.xml", FakeBytes(200, 90)},
      {"issue/p2.jpg", FakeBytes(2000, 2)},
      {"issue/p1.PNG", FakeBytes(1000, 1)},
      {"__MACOSX/issue/._p1.PNG", FakeBytes(80, 91)},
      {"issue/._p2.jpg", FakeBytes(80, 92)},
      {"issue/Thumbs.db", FakeBytes(100, 93)},
      {"issue/extra/bonus.cbz", FakeBytes(400, 94)},
      {"issue/link.jpg", {}, ArchiveEntry::Link},
      {"issue/p3.gif", {}},  // an empty page entry is still a page (its decoding fails)
  };
}

void ExpectIssuePages(const ArchiveContents& c, const std::string& archive) {
  EXPECT_EQ(NamesOf(c), (std::vector<std::string>{"issue/p1.PNG", "issue/p2.jpg", "issue/p3.gif",
                                                  "issue/p10.jpg"}));
  ASSERT_EQ(c.pages.size(), 4u);
  EXPECT_EQ(c.pages[0].bytes, FakeBytes(1000, 1));
  EXPECT_EQ(c.pages[1].bytes, FakeBytes(2000, 2));
  EXPECT_TRUE(c.pages[2].bytes.empty());
  EXPECT_EQ(c.pages[3].bytes, FakeBytes(3000, 10));
  for (const ArchivePage& p : c.pages) EXPECT_EQ(p.error, "") << p.entryName;
  EXPECT_EQ(c.pages[1].label, archive + " (entry issue/p2.jpg)");
  EXPECT_TRUE(c.damage.empty()) << c.damage;
  ASSERT_EQ(c.notes.size(), 1u);
  EXPECT_NE(c.notes[0].find("issue/extra/bonus.cbz"), std::string::npos) << c.notes[0];
}

TEST(ArchiveReader, TakesThePagesInReadingOrderFromEveryFormat) {
  ScratchFolder dir;
  struct Case {
    const char* file;
    const char* format;
    const char* options;
  };
  for (const Case& c : {Case{"a.cbz", "zip", "zip:compression=deflate"},
                        Case{"b.ZIP", "zip", "zip:compression=store"}, Case{"c.cb7", "7zip", ""},
                        Case{"d.7z", "7zip", "7zip:compression=store"},
                        Case{"e.cbr", "zip", ""}}) {  // a .cbr that is really a ZIP
    SCOPED_TRACE(c.file);
    const std::string path = (dir.path() / c.file).string();
    testing::WriteLibarchive(path, c.format, IssueEntries(), c.options);
    EXPECT_TRUE(IsArchiveFile(path));
    ExpectIssuePages(ReadArchive(path), path);
  }
  // RAR: links and folders are not written by the little RAR writer.
  std::vector<ArchiveEntry> rarEntries;
  for (const ArchiveEntry& e : IssueEntries()) {
    if (e.kind == ArchiveEntry::File) rarEntries.push_back(e);
  }
  const std::string rar = (dir.path() / "f.cbr").string();
  testing::WriteBytes(rar, testing::MakeRar4(rarEntries));
  ExpectIssuePages(ReadArchive(rar), rar);
}

TEST(ArchiveReader, KnowsArchivesByExtensionInAnyCase) {
  for (const char* yes :
       {"a.cbz", "a.CBZ", "b.zip", "c.Cbr", "d.rar", "e.cb7", "f.7Z", "g.h.cbz"}) {
    EXPECT_TRUE(IsArchiveFile(yes)) << yes;
  }
  for (const char* no : {"a.jpg", "a.cbz.bak", "cbz", "a.tar", "a.cbt", "a.zip/"}) {
    EXPECT_FALSE(IsArchiveFile(no)) << no;
  }
}

TEST(ArchiveReader, EntryNamesAreOnlyLabels) {
  // Names that would escape a folder or break a log line are read as pages like any other;
  // control bytes are shown escaped in the label.
  const std::vector<ArchiveEntry> entries = {
      {"../../x1.jpg", FakeBytes(10, 1)},
      {"/etc/x2.jpg", FakeBytes(10, 2)},
      {"a/../../../x3.jpg", FakeBytes(10, 3)},
      {std::string("x4\n\x1b[2J.jpg"), FakeBytes(10, 4)},
      {std::string("x5\0evil.jpg", 11), FakeBytes(10, 5)},
  };
  const std::vector<uint8_t> zip = testing::MakeStoredZip(entries);
  const ArchiveContents c = ReadArchiveBytes(zip.data(), zip.size(), "n.cbz");
  ASSERT_EQ(c.pages.size(), 4u) << "the name cut at its NUL byte has no page extension";
  for (const ArchivePage& p : c.pages) {
    EXPECT_EQ(p.label.find('\n'), std::string::npos);
    EXPECT_EQ(p.label.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(c.pages[3].label, "n.cbz (entry x4\\x0a\\x1b[2J.jpg)");
}

TEST(ArchiveReader, RefusesBombsAndFloodsEarly) {
  ArchiveLimits small;
  small.maxEntries = 1000;
  small.maxEntryBytes = 1 << 20;
  small.maxTotalBytes = 3 << 20;
  ScratchFolder dir;

  // A deflated entry of 16 MiB of zeros, about 16 KiB packed.
  const std::string bomb = (dir.path() / "bomb.cbz").string();
  testing::WriteLibarchive(
      bomb, "zip", {{"p1.jpg", FakeBytes(100, 1)}, {"p2.bmp", std::vector<uint8_t>(16 << 20)}},
      "zip:compression=deflate");
  EXPECT_EQ(ErrorOf([&] { ReadArchive(bomb, small); }),
            "cannot read " + bomb +
                " (entry p2.bmp): more than 1 MiB uncompressed, the limit for one entry");
  // Without its directory the archive is read from its local headers, which here give no
  // sizes up front (as in a ZIP written to a pipe): the entry is cut off while it is read.
  const std::vector<uint8_t> whole = testing::ReadBytes(bomb);
  const std::string cut = (dir.path() / "cut.zip").string();
  testing::WriteBytes(cut, std::vector<uint8_t>(whole.begin(), whole.end() - 22));
  EXPECT_EQ(ErrorOf([&] { ReadArchive(cut, small); }),
            "cannot read " + cut +
                " (entry p2.bmp): more than 1 MiB uncompressed, the limit for one entry");

  // Entries each under the limit, together over it.
  std::vector<ArchiveEntry> many;
  for (int i = 0; i < 5; ++i)
    many.push_back({"p" + std::to_string(i) + ".png", std::vector<uint8_t>(900 << 10)});
  const std::string wide = (dir.path() / "wide.cb7").string();
  testing::WriteLibarchive(wide, "7zip", many);
  EXPECT_NE(ErrorOf([&] { ReadArchive(wide, small); }).find("the limit for an archive"),
            std::string::npos);

  // A flood of tiny entries: refused at the limit with the default limits, read in full
  // (and quickly, no work grows with the square of the count) when the limit allows it.
  std::vector<ArchiveEntry> flood;
  for (int i = 0; i < 100000; ++i)
    flood.push_back({"f/" + std::to_string(i) + ".jpg", {uint8_t(i)}});
  const std::vector<uint8_t> floodZip = testing::MakeStoredZip(flood);
  EXPECT_EQ(ErrorOf([&] { ReadArchiveBytes(floodZip.data(), floodZip.size(), "flood.cbz"); }),
            "cannot read flood.cbz: more than 20,000 entries, the limit for an archive");
  ArchiveLimits roomy;
  roomy.maxEntries = 100000;
  const ArchiveContents all =
      ReadArchiveBytes(floodZip.data(), floodZip.size(), "flood.cbz", roomy);
  ASSERT_EQ(all.pages.size(), 100000u);
  EXPECT_EQ(all.pages[99999].entryName, "f/99999.jpg");
}

// A 7-Zip archive of the packed bytes and then the header, with the checksums right. An
// overstated header is said to run on for a terabyte past the end of the file.
std::vector<uint8_t> SevenZipFile(const std::vector<uint8_t>& packed,
                                  const std::vector<uint8_t>& header, bool overstated = false) {
  auto put32 = [](uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::vector<uint8_t> file = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
  file.resize(32);
  file[12] = static_cast<uint8_t>(packed.size());  // the header follows the packed stream
  file[20] = static_cast<uint8_t>(header.size());
  if (overstated) file[25] = 1;
  put32(&file[28], static_cast<uint32_t>(crc32(0, header.data(), header.size())));
  put32(&file[8], static_cast<uint32_t>(crc32(0, &file[12], 20)));
  file.insert(file.end(), packed.begin(), packed.end());
  file.insert(file.end(), header.begin(), header.end());
  return file;
}

// A 7-Zip archive of one packed stream whose header is itself packed (as 7-Zip writes it),
// the header's one coder declaring propertySize bytes of properties, followed by the five
// bytes an LZMA coder has; streams and folders are the counts of packed streams and of
// folders as the header encodes them. Only the sizes and counts can be wrong.
std::vector<uint8_t> SevenZipWithCoderProperties(const std::vector<uint8_t>& propertySize,
                                                 bool overstated,
                                                 const std::vector<uint8_t>& streams = {0x01},
                                                 const std::vector<uint8_t>& folders = {0x01}) {
  const std::vector<uint8_t> packed = {0x5D, 0x00, 0x00, 0x80, 0x00};
  std::vector<uint8_t> header = {0x17, 0x06, 0x00};  // a packed header; its streams
  header.insert(header.end(), streams.begin(), streams.end());
  header.insert(header.end(), {0x09, 0x05, 0x00, 0x07, 0x0B});  // 5 bytes; the folders
  header.insert(header.end(), folders.begin(), folders.end());
  header.insert(header.end(), {0x00, 0x01, 0x23, 0x03, 0x01, 0x01});  // one LZMA coder
  header.insert(header.end(), propertySize.begin(), propertySize.end());
  header.insert(header.end(), {0x5D, 0x00, 0x00, 0x80, 0x00, 0x0C, 0x20, 0x00, 0x00});
  return SevenZipFile(packed, header, overstated);
}

// The archive library reserves a coder's properties at their declared size before it looks
// whether the header holds them: a forged size of 17 GB must be refused before that, from
// memory and from a file alike, and a size the header does hold must still reach the
// library.
TEST(ArchiveReader, RefusesA7ZipHeaderThatDeclaresMoreThanItHolds) {
  ScratchFolder dir;
  struct Case {
    std::vector<uint8_t> size;  // as the header encodes it
    const char* refusal;        // nullptr: left to the library
    bool overstated = false;
  };
  for (const Case& c : {Case{{0xF4, 0xFF, 0xFF, 0xFF, 0x05}, "17,280,532,479 bytes"},
                        Case{{0x0A}, "10 bytes"},  // one more than the nine bytes left
                        Case{{0x09}, nullptr}, Case{{0x05}, nullptr},
                        Case{{0xF4, 0xFF, 0xFF, 0xFF, 0x05}, "17,280,532,479 bytes", true}}) {
    const std::vector<uint8_t> archive = SevenZipWithCoderProperties(c.size, c.overstated);
    const std::string path = (dir.path() / "forged.cb7").string();
    testing::WriteBytes(path, archive);
    const std::string fromMemory =
        ErrorOf([&] { ReadArchiveBytes(archive.data(), archive.size(), "forged.cb7"); });
    const std::string fromFile = ErrorOf([&] { ReadArchive(path); });
    if (c.refusal == nullptr) {
      EXPECT_EQ(fromMemory.find("properties"), std::string::npos) << fromMemory;
      EXPECT_EQ(fromFile.find("properties"), std::string::npos) << fromFile;
      continue;
    }
    const std::string reason =
        std::string("damaged archive: a coder's properties are said to take ") + c.refusal +
        ", more than its header holds";
    EXPECT_EQ(fromMemory, "cannot read forged.cb7: " + reason);
    EXPECT_EQ(fromFile, "cannot read " + path + ": " + reason);
  }
}

// The library reserves the lists of packed streams, folders and files at the counts the
// header declares: 83,951,872 folders (8.7 GB) in a header of a few dozen bytes must be
// refused before that; counts the header can hold reach the library.
TEST(ArchiveReader, RefusesA7ZipHeaderThatDeclaresMoreItemsThanItHolds) {
  const std::vector<uint8_t> lzmaProperties = {0x05};
  const std::vector<uint8_t> forged = {0xE5, 0x00, 0x01, 0x01};  // 83,951,872
  // A plain header that lists files at once, with no streams.
  std::vector<uint8_t> manyFiles = {0x01, 0x05};
  manyFiles.insert(manyFiles.end(), forged.begin(), forged.end());
  manyFiles.insert(manyFiles.end(), {0x00, 0x00});
  const struct {
    std::vector<uint8_t> archive;
    const char* refusal;  // nullptr: left to the library
  } cases[] = {
      {SevenZipWithCoderProperties(lzmaProperties, false, {0x01}, forged), "83,951,872 folders"},
      {SevenZipWithCoderProperties(lzmaProperties, false, forged, {0x01}),
       "83,951,872 packed streams"},
      {SevenZipFile({}, manyFiles), "83,951,872 files"},
      {SevenZipWithCoderProperties(lzmaProperties, false), nullptr}};
  for (const auto& c : cases) {
    const std::vector<uint8_t>& archive = c.archive;
    const std::string error =
        ErrorOf([&] { ReadArchiveBytes(archive.data(), archive.size(), "forged.cb7"); });
    if (c.refusal == nullptr) {
      EXPECT_EQ(error.find("declares"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(error, std::string("cannot read forged.cb7: damaged archive: its header declares ") +
                         c.refusal + ", more than it holds");
  }
}

TEST(ArchiveReader, EncryptedEntriesFailOneByOne) {
  ScratchFolder dir;
  const std::string locked = (dir.path() / "locked.cbz").string();
  testing::WriteLibarchive(locked, "zip",
                           {{"p1.jpg", FakeBytes(500, 1)}, {"p2.jpg", FakeBytes(500, 2)}},
                           "zip:encryption=zipcrypt", "secret");
  const ArchiveContents zip = ReadArchive(locked);
  ASSERT_EQ(zip.pages.size(), 2u);
  EXPECT_EQ(zip.pages[0].error,
            "cannot read " + locked + " (entry p1.jpg): encrypted (passwords are not supported)");
  EXPECT_TRUE(zip.pages[0].bytes.empty());

  // One locked page among readable ones: the others are read.
  std::vector<ArchiveEntry> entries = {
      {"p1.jpg", FakeBytes(500, 1)}, {"p2.jpg", FakeBytes(500, 2)}, {"p3.jpg", FakeBytes(500, 3)}};
  entries[1].encrypted = true;
  const std::vector<uint8_t> rar = testing::MakeRar4(entries);
  const ArchiveContents mixed = ReadArchiveBytes(rar.data(), rar.size(), "mixed.cbr");
  ASSERT_EQ(mixed.pages.size(), 3u);
  EXPECT_EQ(mixed.pages[0].bytes, FakeBytes(500, 1));
  EXPECT_EQ(mixed.pages[1].error,
            "cannot read mixed.cbr (entry p2.jpg): encrypted (passwords are not supported)");
  EXPECT_EQ(mixed.pages[2].bytes, FakeBytes(500, 3));
}

TEST(ArchiveReader, DamagedAndTruncatedArchivesFailNamingWhatWasLost) {
  const std::vector<ArchiveEntry> entries = {{"p1.jpg", FakeBytes(5000, 1)},
                                             {"p2.jpg", FakeBytes(5000, 2)},
                                             {"p3.jpg", FakeBytes(5000, 3)}};
  // A RAR cut inside the second page's data: the first page is read, the second fails
  // naming itself, the third is lost with the rest of the file.
  std::vector<uint8_t> rar = testing::MakeRar4(entries);
  rar.resize(7 + 13 + 38 + 5000 + 38 + 2000);
  const ArchiveContents cut = ReadArchiveBytes(rar.data(), rar.size(), "cut.cbr");
  ASSERT_EQ(cut.pages.size(), 2u);
  EXPECT_EQ(cut.pages[0].bytes, FakeBytes(5000, 1));
  EXPECT_EQ(cut.pages[1].error.rfind("cannot read cut.cbr (entry p2.jpg): ", 0), 0u)
      << cut.pages[1].error;

  // Cut inside the third page's header: two pages, and the damage after p2.
  rar = testing::MakeRar4(entries);
  rar.resize(7 + 13 + 2 * (38 + 5000) + 10);
  const ArchiveContents cutHeader = ReadArchiveBytes(rar.data(), rar.size(), "cut.cbr");
  ASSERT_EQ(cutHeader.pages.size(), 2u);
  EXPECT_EQ(cutHeader.pages[1].bytes, FakeBytes(5000, 2));
  EXPECT_EQ(cutHeader.damage.rfind("cannot read cut.cbr after entry p2.jpg: ", 0), 0u)
      << cutHeader.damage;

  // A ZIP whose central directory is overwritten with garbage.
  std::vector<uint8_t> zip = testing::MakeStoredZip(entries);
  const size_t directory = 3 * (30 + 6 + 5000);
  for (size_t i = directory; i < directory + 40; ++i) zip[i] = 0xA5;
  std::string message;
  try {
    const ArchiveContents c = ReadArchiveBytes(zip.data(), zip.size(), "broken.cbz");
    // A reader that walks the local headers instead may still find the pages intact.
    for (const ArchivePage& p : c.pages) EXPECT_EQ(p.bytes.size(), 5000u) << p.error;
  } catch (const ImageError& e) {
    message = e.what();
    EXPECT_EQ(message.rfind("cannot read broken.cbz", 0), 0u) << message;
  }

  // Not an archive at all, a missing file, a folder.
  ScratchFolder dir;
  testing::WriteBytes(dir.path() / "text.cbz", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(ErrorOf([&] {
              ReadArchive(dir.str() + "text.cbz");
            }).rfind("cannot read " + dir.str() + "text.cbz: ", 0),
            0u);
  EXPECT_EQ(ErrorOf([&] { ReadArchive(dir.str() + "none.cbz"); }),
            "cannot read " + dir.str() + "none.cbz: No such file or directory");
  std::filesystem::create_directory(dir.path() / "folder.cbz");
  EXPECT_EQ(ErrorOf([&] { ReadArchive(dir.str() + "folder.cbz"); }),
            "cannot read " + dir.str() + "folder.cbz: it is a folder");
}

}  // namespace
}  // namespace velmora
