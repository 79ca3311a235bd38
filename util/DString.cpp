/*
 * Handles paths by scanning bytes back from the end, and formats numbers. Reading and changing an
 * extension share one search, so both agree on where it starts.
 */
#include "util/DString.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora {

bool IsPathDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

std::string NumToStr(int32_t n) { return std::to_string(n); }

std::string AddBackslash(const std::string& s) {
  if (!s.empty() && s.back() == kPathDelimiter) return s;
  return s + kPathDelimiter;
}

std::string AppFolder() {
  std::error_code ec;
#ifdef _WIN32
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  const std::filesystem::path exe(std::string(buffer, n));
#else
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
  // The error_code overloads keep a failed lookup from throwing; the current folder then stands in
  // for the program's.
  if (ec || exe.empty()) return AddBackslash(std::filesystem::current_path(ec).string());
  return AddBackslash(exe.parent_path().string());
}

namespace {

// Index of the "." that starts the extension, or npos.
size_t ExtensionStart(const std::string& path) {
  // The test comes before the decrement, so the unsigned index still reaches 0 and an empty path
  // skips the loop.
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') return i;
    // A delimiter met first means any earlier dot belongs to a folder: "/a.b/c" has no extension.
    if (IsPathDelimiter(path[i])) break;
  }
  return std::string::npos;
}

}  // namespace

std::string ExtractFileExt(const std::string& path) {
  const size_t dot = ExtensionStart(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ExtractFileName(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (IsPathDelimiter(path[i])) return path.substr(i + 1);
  }
  return path;
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const size_t dot = ExtensionStart(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string AnsiUpperCase(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string FormatThousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits left are a multiple of three: 1234 gets it at i = 1, with 3
    // left. The i > 0 test keeps 123 from becoming ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace velmora
