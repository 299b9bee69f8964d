#include "tools/analysis/windows_names.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// What Windows makes of a detail id's file, read as CP932 characters.
TEST(WindowsNamesTest, SlipsByCharacter) {
  const struct {
    std::string id;
    std::string slip;  // a word the reason holds; empty for none
  } cases[] = {
      {"001", ""},
      {"sub/001", ""},
      {"\x95\\", ""},  // 表: its second byte is no backslash
      {"\x83\x5C", ""},  // ソ
      {"x\\..\\..\\secret", "separates folders"},
      {"a?b", "'?'"},
      {"a*", "'*'"},
      {"a<b", "'<'"},
      {"a>b", "'>'"},
      {"a|b", "'|'"},
      {"a\"b", "'\"'"},
      {"a:b", "':'"},
      {"a\tb", "byte 0x09"},
      {std::string("a\x01", 2), "byte 0x01"},
      {"sub./001", "dot or blank"},
      {"sub /001", "dot or blank"},
      {"sub.x/001", ""},
  };
  for (const auto& c : cases) {
    const std::string slip = WindowsNameSlip(c.id);
    if (c.slip.empty()) {
      EXPECT_EQ(slip, "") << c.id;
    } else {
      EXPECT_NE(slip.find(c.slip), std::string::npos) << c.id << ": " << slip;
    }
  }
}

TEST(WindowsNamesTest, FoldsTheLettersOfEachCase) {
  EXPECT_EQ(WindowsFolded("Sea"), WindowsFolded("sEA"));
  EXPECT_EQ(WindowsFolded("\x82\x60"), WindowsFolded("\x82\x81"));  // Ａ and ａ
  EXPECT_EQ(WindowsFolded("\x83\x9F"), WindowsFolded("\x83\xBF"));  // Α and α
  EXPECT_EQ(WindowsFolded("\x84\x40"), WindowsFolded("\x84\x70"));  // А and а
  EXPECT_NE(WindowsFolded("\x82\xA0"), WindowsFolded("\x83\x41"));  // あ and ア stay apart
  EXPECT_NE(WindowsFolded("001"), WindowsFolded("002"));
}

}  // namespace
}  // namespace velmora
