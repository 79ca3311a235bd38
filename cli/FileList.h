// Input lists read from a file or from standard input (--files-from), so that a batch of
// any length needs no shell expansion.
#pragma once

#include <string>
#include <vector>

namespace velmora::cli {

// The paths in file ("-": standard input): one a line, or each ended by a NUL character
// when nulSeparated. Empty entries are left out; nothing else is changed (blanks and a CR
// before the line end belong to the name). Throws std::runtime_error naming the file.
std::vector<std::string> ReadFileList(const std::string& file, bool nulSeparated);

}  // namespace velmora::cli
