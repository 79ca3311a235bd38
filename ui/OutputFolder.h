// The output folder the window starts with, and the writer that creates it when it is
// first written to.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/SafeWrite.h"

namespace velmora {

// A portable copy of the program writes its pages beside itself, as long as the user may
// write there. A copy installed system-wide (its folder is the installation's program
// folder, /usr/bin or /usr/local/bin), or one whose folder the user may not write, writes
// to the user's pictures folder plus "Velmora". Folders end with the path delimiter.
std::string StartOutputFolder(const std::string& programFolder, const std::string& picturesFolder,
                              const std::function<bool(const std::string& folder)>& writable);

// The same for the running program: its own folder, the pictures folder of the user's
// desktop (QStandardPaths::PicturesLocation) and the access the user has.
std::string StartOutputFolder();

// True when the folder is where a system-wide installation puts its programs.
bool IsInstalledProgramFolder(const std::string& folder);

// Passes every write on to another writer; before the first file goes into the pending
// folder, creates that folder (and its parents). Other folders are left alone, so a folder
// the user typed in is never made up.
class FolderCreatingWriter : public FileWriter {
 public:
  explicit FolderCreatingWriter(FileWriter& next = DefaultFileWriter()) : next_(next) {}

  // The folder to create on the first write into it; empty for none.
  void SetPendingFolder(const std::string& folder) { pending_ = folder; }
  const std::string& PendingFolder() const { return pending_; }

  // Throws std::runtime_error naming the file when the folder cannot be created.
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) override;
  // A pack is written piece by piece by the next writer, the folder created first.
  std::unique_ptr<OutputStream> OpenStream(const std::string& path) override;

 private:
  void CreatePendingFolderFor(const std::string& path);

  FileWriter& next_;
  std::string pending_;
};

}  // namespace velmora
