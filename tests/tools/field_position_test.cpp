#include "tools/analysis/field_position.h"

#include "engine/move_table.h"
#include "tools/analysis/explorer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

std::string Bytes(const MoveTable& table, ByteSpan span) {
  return std::string(table.bytes().substr(span.begin, span.end - span.begin));
}

TEST(FieldSpan, FindsEachFindingsBytes) {
  std::string many = "009";
  for (int f = 2; f <= 46; ++f) many += "," + std::to_string(f);
  const std::string bytes = "000,,\x82\xA0,,Go,001,none\r\n\r\n" + many + "\r\n002\x1A";
  const MoveTable table(bytes);
  struct Case {
    std::uint32_t line, field;
    std::string text;
    std::size_t begin;
  };
  const std::vector<Case> cases = {
      {1, 1, "000", 0},
      {1, 3, "\x82\xA0", 5},
      {1, 6, "001", 12},
      {1, 0, "000,,\x82\xA0,,Go,001,none", 0},
      {1, 8, "", 20},  // a field the line lacks: its end
      {2, 1, "", 22},  // an empty line
      {3, 44, "44", 0},
      {3, 45, "45", 0},  // past the last field read, fields are still cut at commas
      {3, 46, "46", 0},
      {3, 47, "", 0},  // a field the line lacks, past the last read: its end
      {4, 1, "002", 0},
      {0, 0, "", 0},                 // the whole file
      {5, 0, "", bytes.size() - 1},  // past the last line: the end of what is read
  };
  for (const Case& c : cases) {
    const ByteSpan span = FieldSpan(table, c.line, c.field);
    EXPECT_EQ(Bytes(table, span), c.text) << c.line << ":" << c.field;
    if (c.line != 3 && c.line != 4) {
      EXPECT_EQ(span.begin, c.begin) << c.line << ":" << c.field;
    }
  }
}

TEST(FieldSpan, LineAtAndFieldAtFindTheWayBack) {
  const std::string bytes = "000,a,bb\r\n\r\n001,c\n,d\r\n";
  const MoveTable table(bytes);
  for (std::uint32_t line = 1; line <= table.size(); ++line) {
    const std::string_view text = table.line(line - 1);
    const auto start = static_cast<std::size_t>(text.data() - bytes.data());
    for (std::uint32_t field = 1; field <= 3; ++field) {
      const ByteSpan span = FieldSpan(table, line, field);
      if (span.begin == start + text.size() && field > 1) continue;  // no such field
      EXPECT_EQ(LineAt(table, span.begin), line);
      EXPECT_EQ(LineAt(table, span.end), line);
      EXPECT_EQ(FieldAt(text, span.begin - start), field) << line << ":" << field;
      // Right before a comma is still the field before it.
      EXPECT_EQ(FieldAt(text, span.end - start), field) << line << ":" << field;
    }
  }
  EXPECT_EQ(LineAt(table, bytes.size() + 1), 0u);
  EXPECT_EQ(LineAt(MoveTable(""), 0), 0u);
  // Past field 44 the fields the reader never reads still count on.
  std::string long_line = "0";
  for (int f = 2; f <= 46; ++f) long_line += ",x";
  EXPECT_EQ(FieldAt(long_line, long_line.size()), 46u);
  EXPECT_EQ(FieldAt(long_line, long_line.size() - 2), 45u);  // right before the comma
  EXPECT_EQ(FieldAt(long_line, long_line.size() - 1), 46u);
}

TEST(FieldSpan, CharacterColumnCountsCharacters) {
  const std::string line = "\x82\xA0\xB1,x";  // あ, half-width ｱ, comma, x
  EXPECT_EQ(CharacterColumn(line, 0), 1u);
  EXPECT_EQ(CharacterColumn(line, 2), 2u);
  EXPECT_EQ(CharacterColumn(line, 4), 4u);
  EXPECT_EQ(CharacterColumn(line, 99), 5u);
}

}  // namespace
}  // namespace velmora
