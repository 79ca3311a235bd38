/*
 * Checks the string, number and path helpers against exact expected text. Every test calls them
 * directly and shares no state with the others; the path helpers run from one table, where a row
 * holds a path and its three results.
 */
#include <gtest/gtest.h>

#include "util/DString.h"

namespace velmora {
namespace {

TEST(NumToStr, SignedDecimal) {
  EXPECT_EQ(NumToStr(0), "0");
  EXPECT_EQ(NumToStr(-20), "-20");
  EXPECT_EQ(NumToStr(2147483647), "2147483647");
  // Built by subtraction because 2147483648 does not fit in a 32-bit int.
  EXPECT_EQ(NumToStr(-2147483647 - 1), "-2147483648");
}

TEST(AddBackslash, AppendsDelimiterOnce) {
  EXPECT_EQ(AddBackslash(""), "/");
  EXPECT_EQ(AddBackslash("/scan/out"), "/scan/out/");
  EXPECT_EQ(AddBackslash("/scan/out/"), "/scan/out/");
}

TEST(AppFolder, IsTheTestProgramsFolder) {
  const std::string folder = AppFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder.front(), '/');
}

TEST(PathParts, ExtensionNameAndReplacement) {
  struct Case {
    const char* path;
    const char* ext;
    const char* name;
    const char* toJpg;
  };
  // In /in.d/scan the only dot belongs to the folder, so the extension is empty and .jpg is
  // appended.
  const Case cases[] = {
      {"/in/p.01.png", ".png", "p.01.png", "/in/p.01.jpg"},
      {"/in/scan", "", "scan", "/in/scan.jpg"},
      {"/in.d/scan", "", "scan", "/in.d/scan.jpg"},
      {"scan.Jpg", ".Jpg", "scan.Jpg", "scan.jpg"},
      {"/a/b.", ".", "b.", "/a/b.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ChangeFileExt(c.path, ".jpg"), c.toJpg);
  }
}

TEST(AnsiUpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(AnsiUpperCase(".jPg"), ".JPG");
  // The literal is split so that the hex escape does not take the a as a further digit.
  EXPECT_EQ(AnsiUpperCase("\xe3\x83\xb4"
                          "a"),
            "\xe3\x83\xb4"
            "A");
}

TEST(FormatThousands, GroupsOfThree) {
  EXPECT_EQ(FormatThousands(0), "0");
  EXPECT_EQ(FormatThousands(999), "999");
  EXPECT_EQ(FormatThousands(1234), "1,234");
  EXPECT_EQ(FormatThousands(1234567), "1,234,567");
  EXPECT_EQ(FormatThousands(4294967295u), "4,294,967,295");
}

}  // namespace
}  // namespace velmora
