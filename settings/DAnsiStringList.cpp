/*
 * Holds text lines in a vector of slots that can be longer than the number of lines in use, and
 * reads values from lines that begin with a key. Loading runs from file to stream to SetText,
 * which empties the list and adds line by line; saving gathers the output of SaveToStream in
 * memory and hands it to a writer. Lookups share one linear search, so the first of several
 * matching lines wins.
 */
#include "settings/DAnsiStringList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "util/DString.h"

namespace velmora {

namespace {

constexpr int32_t kInitialCapacity = 500;
constexpr int32_t kCapacityStep = 100;

// stat follows symbolic links, so a link counts as what it points to. Pipes and devices pass too;
// a folder does not.
bool IsExistingFile(const std::string& fileName) {
  struct stat st;
  return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

[[noreturn]] void FailRead(const std::string& fileName, int err) {
  throw std::runtime_error("cannot read " + fileName + ": " + std::strerror(err));
}

// The whole file; read to its end rather than to its reported size, which some files
// (pipes, /proc) do not have.
std::string ReadWholeFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailRead(fileName, errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the call before any byte was read, so the read is simply repeated.
      if (errno == EINTR) continue;
      // close may change errno, so the reason is kept first.
      const int err = errno;
      ::close(fd);
      FailRead(fileName, err);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// text (blanks already removed) as a signed 32-bit integer, or nullopt.
std::optional<int32_t> ParseInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // Stays npos for decimal text. "$1F", "x1F" and "0x1F" all set it to the position of the "1"; a
  // plain "0" has no marker and is read as decimal.
  size_t hexStart = std::string::npos;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hexStart = i + 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hexStart = i + 2;
  }

  if (hexStart != std::string::npos) {
    if (hexStart >= text.size()) return std::nullopt;
    // Leading zeros do not count against the eight digits; the value must fit 32 bits.
    uint64_t value = 0;
    for (size_t j = hexStart; j < text.size(); ++j) {
      const int d = HexDigit(text[j]);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(d);
      // Checked after each digit, so value is at most FFFFFFFF before the next multiplication and
      // the 64-bit sum cannot overflow, however long the text is.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // The digits are the 32-bit pattern; a sign negates that pattern with wrap-around.
    const uint32_t pattern = static_cast<uint32_t>(value);
    // "$FFFFFFFF" and "-$1" both give -1, while "-$FFFFFFFF" gives 1.
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
  }

  if (i >= text.size()) return std::nullopt;
  // Magnitude limit: 2147483647, or 2147483648 with a minus sign.
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t value = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[j] - '0');
    if (value > limit) return std::nullopt;
  }
  // The sign is applied in 64 bits because 2147483648, the largest magnitude allowed with a minus
  // sign, does not fit a positive int32_t.
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value)
                                       : static_cast<int64_t>(value));
}

}  // namespace

// FCapacity must be set before Clear runs, as Clear makes that many slots.
TAnsiStringList::TAnsiStringList() : FCapacity(kInitialCapacity) { Clear(); }

void TAnsiStringList::Clear() {
  FCount = 0;
  // FItems always has FCapacity slots, and those from FCount on are empty. Get relies on this for
  // indexes past the last line.
  FItems.assign(static_cast<size_t>(FCapacity), std::string());
}

void TAnsiStringList::Add(const std::string& s) {
  ++FCount;
  if (FCount > FCapacity) {
    // The 501st line raises the capacity from 500 to 600; the lines already stored keep their
    // indexes.
    FCapacity += kCapacityStep;
    FItems.resize(static_cast<size_t>(FCapacity));
  }
  FItems[static_cast<size_t>(FCount - 1)] = s;
}

const std::string& TAnsiStringList::Get(int32_t index) const {
  return FItems[static_cast<size_t>(index)];
}

void TAnsiStringList::SetText(const std::string& text) {
  Clear();
  // find gives npos when there is no NUL, and the minimum turns that into the full length.
  const size_t end = std::min(text.find('\0'), text.size());
  size_t p = 0;
  while (p < end) {
    const size_t start = p;
    while (p < end && text[p] != '\n' && text[p] != '\r') ++p;
    Add(text.substr(start, p - start));
    // The order of these two tests makes CR LF one line end. "a\n\rb" gives "a", an empty line and
    // "b", because the CR is met only on the next round.
    if (p < end && text[p] == '\r') ++p;
    if (p < end && text[p] == '\n') ++p;
  }
}

void TAnsiStringList::LoadFromStream(std::istream& stream) {
  // A failed state left by earlier use would make seekg fail, so it is cleared first.
  stream.clear();
  if (!stream.seekg(0)) stream.clear();  // not seekable: read from where it stands
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  SetText(text);
}

void TAnsiStringList::LoadFromFile(const std::string& fileName) {
  if (!IsExistingFile(fileName)) return;
  // The whole file is read before the list changes, so a failed read leaves it as it was.
  std::istringstream stream(ReadWholeFile(fileName));
  LoadFromStream(stream);
}

void TAnsiStringList::SaveToStream(std::ostream& stream) const {
  for (int32_t i = 0; i < FCount; ++i) {
    const std::string& line = FItems[static_cast<size_t>(i)];
    stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream.write("\r\n", 2);
  }
}

void TAnsiStringList::SaveToFile(const std::string& fileName, FileWriter& writer) const {
  std::ostringstream stream;
  SaveToStream(stream);
  const std::string text = stream.str();
  writer.WriteFile(fileName, std::vector<uint8_t>(text.begin(), text.end()));
}

int32_t TAnsiStringList::FindKey(const std::string& key) const {
  const std::string upperKey = AnsiUpperCase(key);
  for (int32_t i = 0; i < FCount; ++i) {
    const std::string& line = FItems[static_cast<size_t>(i)];
    if (AnsiUpperCase(line.substr(0, key.size())) == upperKey) return i;
  }
  return -1;
}

std::string TAnsiStringList::ReadString(const std::string& key, const std::string& def) const {
  const int32_t i = FindKey(key);
  return i < 0 ? def : FItems[static_cast<size_t>(i)].substr(key.size());
}

int32_t TAnsiStringList::ReadInteger(const std::string& key, int32_t def) const {
  const int32_t i = FindKey(key);
  if (i < 0) return def;
  std::string value;
  // Blanks are dropped between digits as well, so "1 000" is read as 1000.
  for (char c : std::string_view(FItems[static_cast<size_t>(i)]).substr(key.size())) {
    if (c != ' ' && c != '\t') value += c;
  }
  return ParseInteger(value).value_or(def);
}

bool LoadListFile(TAnsiStringList* list, const std::string& fileName) {
  if (list == nullptr || !IsExistingFile(fileName)) return false;
  list->LoadFromFile(fileName);
  return true;
}

}  // namespace velmora
