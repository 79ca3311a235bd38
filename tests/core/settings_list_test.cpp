/*
 * Checks a list of text lines through its public calls: splitting text into lines, joining them
 * again with CR LF, growth of its storage, lookup of values by line prefix, and loading and saving
 * of files. Three small helpers carry data in and out, so that most cases are tables of input and
 * expected lines. File tests work in a scratch folder and also look at its entries, which shows a
 * stray or half-written file as well as wrong content. The failure tests check two things
 * together: how the error is reported, and that the old lines or the old file survive it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/SafeWrite.h"
#include "settings/DAnsiStringList.h"
#include "tests/core/settings_test_support.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadText;
using testing::ScratchFolder;
using testing::WriteText;

// Count() has to bound the loop: Get() past the count yields "" too, so the text alone cannot tell
// a stored empty line from an unused slot.
std::vector<std::string> Lines(const TAnsiStringList& list) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}

// Fills the list by Add, not SetText, so the tests of saving and lookup do not depend on how text
// is split.
TAnsiStringList ListOf(const std::vector<std::string>& lines) {
  TAnsiStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

std::string Saved(const TAnsiStringList& list) {
  std::ostringstream out;
  list.SaveToStream(out);
  return out.str();
}

TEST(AnsiStringListText, SplitsAtEveryKindOfLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A line end closes a line and opens none, so "A\nB\n" is two lines and "\r\n" is one empty
  // line. CR LF counts once, but LF CR counts twice: in "A\n\rB" the LF ends "A" and the CR ends
  // an empty line. A zero byte ends the text, and the explicit lengths 6 and 2 are needed to get
  // that byte into the string at all.
  const Case cases[] = {
      {"A\r\nB", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},
      {"", {}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {std::string("A\0B\r\nC", 6), {"A"}},
      {std::string("\0A", 2), {}},
      {" KEY = v \t", {" KEY = v \t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    TAnsiStringList list;
    // This line must be gone afterwards, which shows that SetText replaces the lines instead of
    // appending, even for empty text.
    list.Add("old line");
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines);
  }
}

TEST(AnsiStringListText, SavesEveryLineWithCrLf) {
  struct Case {
    std::vector<std::string> lines;
    std::string bytes;
  };
  // The last line gets its CR LF as well. That keeps a list with one empty line ("\r\n") distinct
  // from an empty list (no bytes) when the text is read back.
  const Case cases[] = {
      {{"A", "B"}, "A\r\nB\r\n"},
      {{}, ""},
      {{""}, "\r\n"},
      {{"x=1", "", " y "}, "x=1\r\n\r\n y \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    const TAnsiStringList list = ListOf(c.lines);
    EXPECT_EQ(Saved(list), c.bytes);
    // Reading the saved bytes gives the same lines back.
    TAnsiStringList again;
    again.SetText(c.bytes);
    EXPECT_EQ(Lines(again), c.lines);
  }
}

TEST(AnsiStringListText, LoadFromStreamReadsFromTheStart) {
  std::istringstream in("A\r\nB\r\n");
  std::string skipped;
  // Moves the stream past "A\r\n". A load from the current position would find just "B", so
  // getting both lines proves that it rewinds.
  std::getline(in, skipped);
  TAnsiStringList list;
  list.Add("old");
  list.LoadFromStream(in);
  EXPECT_THAT(Lines(list), ElementsAre("A", "B"));
}

TEST(AnsiStringListCapacity, GrowsByHundredAndClearKeepsIt) {
  TAnsiStringList list;
  EXPECT_EQ(list.Capacity(), 500);
  EXPECT_EQ(list.Count(), 0);
  // Fills the initial 500 slots exactly; growth comes with the line that no longer fits, the
  // 501st, and adds 100.
  for (int i = 0; i < 500; ++i) list.Add("line " + std::to_string(i));
  EXPECT_EQ(list.Capacity(), 500);

  list.Add("line 500");
  EXPECT_EQ(list.Capacity(), 600);
  EXPECT_EQ(list.Count(), 501);
  EXPECT_EQ(list.Get(0), "line 0");
  EXPECT_EQ(list.Get(499), "line 499");
  EXPECT_EQ(list.Get(500), "line 500");
  EXPECT_EQ(list.Get(599), "");  // slots beyond the count read as empty

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 600);
  // The slots are kept after Clear, but the old texts must not show through them.
  EXPECT_EQ(list.Get(0), "");
  EXPECT_EQ(list.Get(500), "");

  // Refilling after Clear does not grow until the 601st line.
  for (int i = 0; i < 600; ++i) list.Add("x");
  EXPECT_EQ(list.Capacity(), 600);
  list.Add("y");
  EXPECT_EQ(list.Capacity(), 700);
  EXPECT_EQ(list.Get(600), "y");

  // SetText clears but never shrinks.
  list.SetText("a\r\nb");
  EXPECT_EQ(list.Capacity(), 700);
  // Slot 2 held "x" before SetText stored two lines, so an old text left behind would be seen
  // here.
  EXPECT_EQ(list.Get(2), "");
}

TEST(AnsiStringListLookup, ReadStringMatchesPrefixIgnoringCase) {
  struct Case {
    std::vector<std::string> lines;
    std::string key;
    std::string expected;
  };
  // The key is compared as a plain prefix and the rest of the line comes back untouched, blanks
  // included. The first match wins: "name=x" answers for "Name=" before "NAME=y" is reached. An
  // empty value is a match and gives "", not the default.
  const Case cases[] = {
      {{"name=x", "NAME=y"}, "Name=", "x"},
      {{"other=1", "NAME=y"}, "name=", "y"},
      {{"MODCHAR= ON"}, "MODCHAR=", " ON"},
      {{"OUTPUTFORMAT=png "}, "OUTPUTFORMAT=", "png "},
      {{"KEY="}, "KEY=", ""},
      {{"KEY"}, "KEY=", "<default>"},                // line shorter than the key
      {{" KEY=1"}, "KEY=", "<default>"},             // the key must start the line
      {{"KEYS=1", "KEY=2"}, "KEY=", "2"},            // "=" belongs to the key
      {{"first line", "second"}, "", "first line"},  // empty key: the first line
      {{}, "", "<default>"},
      {{}, "KEY=", "<default>"},
      {{"INPUTFOLDER=/Scan/In/"}, "inputfolder=", "/Scan/In/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines) + " key " + c.key);
    EXPECT_EQ(ListOf(c.lines).ReadString(c.key, "<default>"), c.expected);
  }
}

TEST(AnsiStringListLookup, ReadIntegerForms) {
  // No case has -7 as its proper value, so a result of -7 can only be the default.
  constexpr int32_t kDefault = -7;
  struct Case {
    std::string value;
    int32_t expected;
  };
  // Decimal values are range-checked with their sign: -2147483648 is accepted, 2147483648 is not.
  // Hexadecimal takes any 32-bit pattern and reads it as signed, so $FFFFFFFF is -1 and the minus
  // in -$FFFFFFFF turns that into 1; $100000000 needs a 33rd bit and gives the default. The sign
  // goes before the marker, never after it.
  const Case cases[] = {
      // Decimal, with blanks and tabs anywhere.
      {"80", 80},
      {" 8 0", 80},
      {"\t95", 95},
      {"-5", -5},
      {"+5", 5},
      {"- 5", -5},
      {"-0", 0},
      {"0000000010", 10},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", kDefault},
      {"-2147483649", kDefault},
      {"99999999999999999999", kDefault},
      // Hexadecimal markers and digits in either case.
      {"$50", 80},
      {"x50", 80},
      {"X50", 80},
      {"0x50", 80},
      {"0X50", 80},
      {"$aF", 175},
      {"-$10", -16},
      {"+0x10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"-$FFFFFFFF", 1},
      {"$000000010", 16},  // leading zeros do not overflow
      {"$100000000", kDefault},
      {"$", kDefault},
      {"0x", kDefault},
      {"-$", kDefault},
      {"$G", kDefault},
      {"$-10", kDefault},
      {"0$10", kDefault},
      {"00x10", kDefault},
      // Malformed.
      {"", kDefault},
      {" \t ", kDefault},
      {"+", kDefault},
      {"-", kDefault},
      {"--5", kDefault},
      {"5-", kDefault},
      {"abc", kDefault},
      {"8O", kDefault},
      {"1.5", kDefault},
      {"1e3", kDefault},
      {"12h", kDefault},
      {"\xef\xbc\x95", kDefault},  // a full-width digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    EXPECT_EQ(ListOf({"JPEGQUALITY=" + c.value}).ReadInteger("JPEGQUALITY=", kDefault), c.expected);
  }
}

TEST(AnsiStringListLookup, ReadIntegerStopsAtTheFirstMatchingLine) {
  const TAnsiStringList list = ListOf({"other", "base=abc", "BASE=20"});
  // "base=abc" matches first and is no number, so the default 3 is returned; the search does not
  // go on to the valid 20.
  EXPECT_EQ(list.ReadInteger("BASE=", 3), 3);
  EXPECT_EQ(list.ReadInteger("SCALE=", 50), 50);
  EXPECT_EQ(ListOf({"Base=-20", "BASE=20"}).ReadInteger("BASE=", 3), -20);
}

TEST(AnsiStringListFile, SavesAndLoadsWholeFiles) {
  ScratchFolder folder;
  // The name is appended directly, so str() has to end with a separator; the entry "list.txt"
  // checked below depends on it.
  const std::string name = folder.str() + "list.txt";

  ListOf({"A", "B"}).SaveToFile(name);
  EXPECT_EQ(ReadText(name), "A\r\nB\r\n");

  TAnsiStringList list;
  EXPECT_TRUE(LoadListFile(&list, name));
  EXPECT_THAT(Lines(list), ElementsAre("A", "B"));

  // Saving replaces the whole content; an empty list leaves an empty file.
  TAnsiStringList().SaveToFile(name);
  EXPECT_EQ(ReadText(name), "");
  // The list still holds "A" and "B" here, so a count of 0 shows that loading an empty file clears
  // it, unlike loading a missing one.
  list.LoadFromFile(name);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THAT(folder.Entries(), ElementsAre("list.txt"));
}

TEST(AnsiStringListFile, MissingFilesAndFoldersChangeNothing) {
  ScratchFolder folder;
  TAnsiStringList list = ListOf({"kept"});
  // A folder's own path is treated like a missing file: LoadFromFile returns without an exception,
  // LoadListFile returns false, and the lines stay.
  for (const std::string& name :
       {folder.str() + "missing.vm", folder.str(), folder.str() + "no/such/file"}) {
    SCOPED_TRACE(name);
    list.LoadFromFile(name);
    EXPECT_FALSE(LoadListFile(&list, name));
    EXPECT_THAT(Lines(list), ElementsAre("kept"));
  }

  WriteText(folder.str() + "a.vm", "x");
  // The file exists, so it is the null list that makes the result false.
  EXPECT_FALSE(LoadListFile(nullptr, folder.str() + "a.vm"));
}

TEST(AnsiStringListFile, UnreadableFileThrowsAndKeepsTheLines) {
  // Exists as a file, but reading from its start fails (EIO), for every user.
  const std::string name = "/proc/self/mem";
  // Without this check, a system lacking the file would take the missing-file path, and the test
  // would fail with a misleading "no exception".
  ASSERT_EQ(::access(name.c_str(), F_OK), 0);
  TAnsiStringList list = ListOf({"kept"});
  try {
    LoadListFile(&list, name);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(name));
  }
  EXPECT_THAT(Lines(list), ElementsAre("kept"));
}

TEST(AnsiStringListFile, FailedSaveLeavesTheOldFile) {
  ScratchFolder folder;
  const std::string name = folder.str() + "list.txt";
  WriteText(name, "old content\r\n");

  // The disk fills up after the first two bytes.
  AtomicFileWriter failing([](int fd, const uint8_t* data, size_t size) -> long {
    // A call offered more than two bytes takes just two, leaving the caller to come back with the
    // rest; a call offered two or fewer fails with ENOSPC. The 12 bytes of "new\r\nlines\r\n"
    // therefore start well and cannot be finished.
    if (size <= 2) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, 2);
  });
  try {
    ListOf({"new", "lines"}).SaveToFile(name, failing);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(name));
  }
  EXPECT_EQ(ReadText(name), "old content\r\n");
  // The bytes already written must not stay behind under another name either.
  EXPECT_THAT(folder.Entries(), ElementsAre("list.txt"));

  const std::string inMissingFolder = folder.str() + "missing/list.txt";
  EXPECT_THROW(ListOf({"A"}).SaveToFile(inMissingFolder), std::runtime_error);
  // The failed save must not have created the missing folder.
  EXPECT_THAT(folder.Entries(), ElementsAre("list.txt"));
}

}  // namespace
}  // namespace velmora
