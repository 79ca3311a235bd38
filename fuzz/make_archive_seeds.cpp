// Writes the seed archives for the archive reader's fuzz target into <folder>: small ZIPs
// (stored and deflated, with folders, a link and non-page entries), an encrypted ZIP, a
// 7-Zip archive, and RAR archives (one with an encrypted entry).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/core/archive_fixtures.h"

using velmora::testing::ArchiveEntry;
using velmora::testing::FakeBytes;

namespace {

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // Binary mode keeps the archive bytes exact where a text stream would translate line ends. An
  // existing file of the same name is replaced.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_archive_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // This must come before the writes, because an output stream does not create missing folders.
  // Folders that already exist are left as they are.
  std::filesystem::create_directories(folder);
  // The pages stand as p10, p2, p1, so archive order differs from reading order (p1, p2, p10), and
  // plain text order would put p10 before p2.
  const std::vector<ArchiveEntry> entries = {
      {"issue/p10.jpg", FakeBytes(300, 1)},
      {"issue/", {}, ArchiveEntry::Folder},
      {"issue/p2.png", FakeBytes(200, 2)},
      {"issue/ComicInfo.xml", FakeBytes(50, 3)},
      {"__MACOSX/issue/._p2.png", FakeBytes(20, 4)},
      {"issue/inner.cbz", FakeBytes(40, 5)},
      {"issue/link.jpg", {}, ArchiveEntry::Link},
      {"issue/p1.gif", std::vector<uint8_t>(400, 0)},
  };
  std::vector<ArchiveEntry> files;
  for (const ArchiveEntry& e : entries) {
    // This drops the folder and the link but keeps the order, so p10.jpg is at index 0 and p2.png
    // at index 1.
    if (e.kind == ArchiveEntry::File) files.push_back(e);
  }
  velmora::testing::WriteLibarchive(folder / "deflate.zip", "zip", entries,
                                    "zip:compression=deflate");
  velmora::testing::WriteLibarchive(folder / "store.zip", "zip", entries, "zip:compression=store");
  velmora::testing::WriteLibarchive(folder / "locked.zip", "zip", files, "zip:encryption=zipcrypt",
                                    "secret");
  velmora::testing::WriteLibarchive(folder / "solid.7z", "7zip", entries);
  velmora::testing::WriteLibarchive(folder / "store.7z", "7zip", files, "7zip:compression=store");
  Write(folder / "stored.zip", velmora::testing::MakeStoredZip(files));
  Write(folder / "pages.rar", velmora::testing::MakeRar4(files));
  std::vector<ArchiveEntry> locked = files;
  // Index 1 is issue/p2.png, because the folder entry before it was filtered out. Changing the
  // order of the list moves the encryption to another entry.
  locked[1].encrypted = true;
  Write(folder / "locked.rar", velmora::testing::MakeRar4(locked));
  return 0;
}
