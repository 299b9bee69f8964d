/*
 * Fixes the rules for cutting a comma-separated line into fields, then holds the faster readers to
 * them. GetField is tested against written-out results; MoveRecord, which splits a line in one
 * pass, and FirstField are then compared with GetField over lines chosen for awkward comma
 * positions.
 */
#include "engine/get_field.h"
#include "engine/move_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

struct FieldCase {
  std::string line;
  int n;
  std::string expected;
};

// Fields count from 1. Asking past the end gives "last", so "a,b," has an empty field 3 and "last"
// for field 4. An empty line is the exception and gives "" for any field tried. A field that
// really holds "last" looks the same as the end marker.
TEST(GetField, OutcomesOfTheReadersAlgorithm) {
  const std::vector<FieldCase> cases = {
      {"000,x,000,y,go on,001,none,002,mend", 1, "000"},
      {"000,x,000,y,go on,001,none,002,mend", 3, "000"},
      {"000,x,000,y,go on,001,none,002,mend", 5, "go on"},
      {"000,x,000,y,go on,001,none,002,mend", 9, "mend"},
      {"000,x,000,y,go on,001,none,002,mend", 10, "last"},
      {"a,,c", 2, ""},
      {"a,,c", 3, "c"},
      {"a,,c", 4, "last"},
      {"a,b,", 3, ""},
      {"a,b,", 4, "last"},
      {",", 1, ""},
      {",", 2, ""},
      {",", 3, "last"},
      {" a , b ", 1, " a "},
      {" a , b ", 2, " b "},
      {"", 1, ""},
      {"", 2, ""},
      {"", 44, ""},
      {" 001,x", 1, " 001"},
      {"abc", 1, "abc"},
      {"abc", 2, "last"},
      {"a\nb,c", 1, "a\nb"},
      {std::string("a\0b,c", 5), 1, std::string("a\0b", 3)},
      {"last,x", 1, "last"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetField(c.line, c.n), c.expected) << "line '" << c.line << "' field " << c.n;
  }
}

// The one-pass splitter must agree with GetField on every field a record is
// read for, whatever the line.
TEST(MoveRecord, AgreesWithGetFieldForEveryField) {
  std::vector<std::string> lines = {
      "",
      ",",
      ",,",
      "a",
      "a,",
      ",a",
      "a,,c",
      " a , b ",
      "000,x,000,y,go on,001,none,002,mend",
      std::string("\0,\0", 3),
      "\x82\xA0,\x82\xA2",
  };
  std::string many;
  // Fifty numbered fields, more than the 44th that the last test reads, so a shifted index would
  // show as a wrong number.
  for (int i = 1; i <= 50; ++i) many += std::to_string(i) + (i < 50 ? "," : "");
  lines.push_back(many);
  std::string commas(60, ',');
  lines.push_back(commas);
  // After 43 commas "tail" is field 44, with one more field behind it.
  lines.push_back(std::string(43, ',') + "tail,after");
  // Commas at either end of a sixteen-byte block, and the 43rd comma inside one.
  lines.push_back(std::string(15, 'a') + "," + std::string(16, 'b') + ",c");
  lines.push_back(std::string(16, 'a') + "," + std::string(14, 'b'));
  std::string uneven;
  // Field lengths run 0 to 4, so five fields with their commas take 15 bytes and each round shifts
  // the commas by one against the sixteen-byte blocks.
  for (int i = 0; i < 60; ++i) uneven += std::string(static_cast<std::size_t>(i % 5), 'x') + ",";
  lines.push_back(uneven);
  for (const auto& line : lines) {
    const MoveRecord fields(line);
    for (int n = 1; n <= MoveRecord::kMaxFields; ++n) {
      EXPECT_EQ(fields.Field(n), GetField(line, n)) << "line '" << line << "' field " << n;
    }
    EXPECT_EQ(FirstField(line), GetField(line, 1)) << "line '" << line << "'";
  }
}

TEST(MoveRecord, Field44EndsAtItsComma) {
  // The last field must stop at the comma after it and not take in the rest of the line.
  const std::string line = std::string(43, ',') + "forty-four,forty-five";
  EXPECT_EQ(MoveRecord(line).Field(44), "forty-four");
}

}  // namespace
}  // namespace velmora
