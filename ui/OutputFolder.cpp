/*
 * Picks a start folder without creating anything on disk; FolderCreatingWriter makes its pending
 * folder only when a file is about to go directly into it.
 */
#include "ui/OutputFolder.h"

#include <unistd.h>

#include <QStandardPaths>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "ui/TextBridge.h"
#include "util/DString.h"

namespace velmora {

namespace {

// The folder part of a path, with its trailing delimiter.
std::string FolderOf(const std::string& path) {
  // Testing i before the decrement ends the unsigned loop at index 0 and skips it for an empty
  // path.
  for (size_t i = path.size(); i-- > 0;) {
    if (IsPathDelimiter(path[i])) return path.substr(0, i + 1);
  }
  return std::string();
}

}  // namespace

bool IsInstalledProgramFolder(const std::string& folder) {
  const std::string f = AddBackslash(folder);
  return f == AddBackslash(VELMORA_INSTALL_BINDIR) || f == "/usr/bin/" || f == "/usr/local/bin/";
}

std::string StartOutputFolder(const std::string& programFolder, const std::string& picturesFolder,
                              const std::function<bool(const std::string& folder)>& writable) {
  // The installed test comes first, so an administrator who may write to /usr/bin still gets the
  // pictures folder.
  if (!IsInstalledProgramFolder(programFolder) && writable(programFolder)) return programFolder;
  return AddBackslash(AddBackslash(picturesFolder) + "Velmora");
}

std::string StartOutputFolder() {
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  return StartOutputFolder(AppFolder(), Native(pictures), [](const std::string& folder) {
    // Creating a file in a folder takes search permission (X_OK) as well as write permission.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
  });
}

void FolderCreatingWriter::CreatePendingFolderFor(const std::string& path) {
  // Only files directly inside match: pending /a/b takes /a/b/x.png but not /a/b/c/x.png.
  if (!pending_.empty() && FolderOf(path) == AddBackslash(pending_)) {
    std::error_code ec;
    // An existing folder is no error here, so pending_ stays set and later writes simply repeat
    // the call.
    std::filesystem::create_directories(std::filesystem::path(pending_), ec);
    if (ec) throw std::runtime_error("cannot write " + path + ": " + ec.message());
  }
}

void FolderCreatingWriter::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  CreatePendingFolderFor(path);
  next_.WriteFile(path, bytes);
}

std::unique_ptr<OutputStream> FolderCreatingWriter::OpenStream(const std::string& path) {
  CreatePendingFolderFor(path);
  return next_.OpenStream(path);
}

}  // namespace velmora
