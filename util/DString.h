// Small text and path helpers shared by every part of the program.
// Texts are byte strings; nothing here converts between encodings.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The platform's path delimiter ("/" here; "\" on Windows).
#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// True for every byte that ends a folder part of a path ("/"; "\" and ":" on Windows).
bool IsPathDelimiter(char c);

// Decimal digits of n, with a leading "-" when n is negative; no blanks, no separators.
std::string NumToStr(int32_t n);

// S followed by the path delimiter unless S already ends with it. An empty S gives the
// delimiter alone.
std::string AddBackslash(const std::string& s);

// Folder of the running program's own file, with a trailing delimiter.
std::string AppFolder();

// The extension of a path: the text from its last "." to the end, provided no path
// delimiter follows that "."; empty otherwise. Case is kept.
std::string ExtractFileExt(const std::string& path);

// The file name part of a path: the text after its last path delimiter.
std::string ExtractFileName(const std::string& path);

// The path with the extension of its file name replaced by ext (which includes the dot);
// ext is appended when the file name has no ".".
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// ASCII letters a to z upper-cased; every other byte unchanged.
std::string AnsiUpperCase(const std::string& s);

// An unsigned count of milliseconds in the pattern "#,##0": digits grouped in threes
// with "," (1234 -> "1,234", 0 -> "0").
std::string FormatThousands(uint64_t n);

}  // namespace velmora
