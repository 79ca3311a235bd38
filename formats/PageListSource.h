// Several page files as one source, for a pack made of a folder or of loose files: the pages
// of each file in turn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/PageSource.h"

namespace velmora {

// paths are page files (IsPageFile), in the order their pages are wanted. A file in a
// format of one page per file is read only when its page is decoded; a file of a format
// that may hold several pages (TIFF) is opened now to count them and read again later.
// A file that cannot be opened to be counted stands for one page, which fails with the
// file's error. Pages decode on several threads at once.
std::unique_ptr<PageSource> PageListSource(const std::vector<std::string>& paths);

// True when path is in a format that may hold several pages (TIFF), so that only opening it
// tells how many.
bool MayHoldSeveralPages(const std::string& path);

// The page files of a folder (not its subfolders) in reading order (NaturalLess).
std::vector<std::string> FolderPageFiles(const std::string& folder);

// The archives (IsArchiveFile) of a folder that are regular files, in reading order.
std::vector<std::string> FolderArchiveFiles(const std::string& folder);

}  // namespace velmora
