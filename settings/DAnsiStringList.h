// A small list of 8-bit text lines: split from text at CR, LF or CR LF, written back with
// CR LF, and searched for lines that begin with a key (KEY=value files).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "formats/SafeWrite.h"

namespace velmora {

class TAnsiStringList {
 public:
  // An empty list with room for 500 lines.
  TAnsiStringList();

  // Removes every line. The capacity stays as it is; every slot becomes empty.
  void Clear();

  // Appends s as the last line. When the list is full it grows by 100 slots.
  void Add(const std::string& s);

  // The line at index. The caller keeps 0 <= index < Capacity(); indexes from Count() on
  // read as empty strings.
  const std::string& Get(int32_t index) const;

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }

  // Replaces the lines by those of text. A line ends at CR LF, at a lone CR or at a lone
  // LF (so LF CR is two line ends); a line end at the very end adds no empty line, and
  // everything from the first NUL byte on is ignored.
  void SetText(const std::string& text);

  // The whole content of stream, from its start when it can seek, through SetText.
  void LoadFromStream(std::istream& stream);

  // The whole file through SetText. A path that is not an existing file (a missing
  // name or a folder) changes nothing. A file that exists but cannot be read throws
  // std::runtime_error naming it, and the list keeps its lines.
  void LoadFromFile(const std::string& fileName);

  // Every line followed by CR LF, written at the stream's current position; an empty
  // list writes nothing.
  void SaveToStream(std::ostream& stream) const;

  // Creates or replaces fileName with the bytes of SaveToStream. The old file is
  // replaced only once the new content is complete; throws std::runtime_error naming
  // the file and the reason.
  void SaveToFile(const std::string& fileName, FileWriter& writer = DefaultFileWriter()) const;

  // The rest of the first line whose beginning equals key, ignoring the case of ASCII
  // letters; def when no line does. The value is returned untouched (blanks and case
  // kept). An empty key matches the first line.
  std::string ReadString(const std::string& key, const std::string& def) const;

  // The value of the first line that begins with key (as ReadString) as a signed 32-bit
  // integer, after removing every blank and tab from it: an optional sign, then decimal
  // digits or a hexadecimal marker ("$", "x", "X", "0x", "0X") and hexadecimal digits.
  // Hexadecimal values up to FFFFFFFF are read as the 32-bit pattern. def when no line
  // matches or the value is empty, malformed or out of range.
  int32_t ReadInteger(const std::string& key, int32_t def) const;

 private:
  // Index of the first line that begins with key, or -1.
  int32_t FindKey(const std::string& key) const;

  int32_t FCount = 0;
  int32_t FCapacity = 0;
  std::vector<std::string> FItems;
};

// LoadFromFile on *list and true when fileName is an existing file (not a folder) and
// list is not null; false, with the list untouched, otherwise.
bool LoadListFile(TAnsiStringList* list, const std::string& fileName);

}  // namespace velmora
