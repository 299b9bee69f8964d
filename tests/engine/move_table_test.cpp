#include "engine/move_table.h"

#include "engine/get_field.h"
#include "engine/move_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint32_t kNone = MoveTable::kNone;

// A table as lines and, per line, its move's first and last record and its next record.
struct Shape {
  std::vector<std::string> lines;
  std::vector<std::vector<std::uint32_t>> records;  // per line: first, last, next
};

Shape ShapeOf(const MoveTable& table) {
  Shape shape;
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    shape.lines.emplace_back(table.line(n));
    const MoveTable::Move move = table.MoveOf(n);
    shape.records.push_back({move.first, move.last, table.NextRecord(n)});
  }
  return shape;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<std::vector<std::uint32_t>> records;
};

TEST(MoveTable, CutsLinesAndChainsEachIdsRecords) {
  const std::vector<Case> cases = {
      {"empty", "", {}, {}},
      {"one record, no line end", "000,a", {"000,a"}, {{0, 0, kNone}}},
      {"CR LF, lone CR and an LF inside a line",
       "000,a\r\n001,b\r000\n,c\r\n",
       {"000,a", "001,b", "000\n,c"},
       {{0, 0, kNone}, {1, 1, kNone}, {2, 2, kNone}}},
      {"records of one id in file order",
       "000,a\r\n001,b\r\n000,c\r\n\r\n 000,d\r\n000,e",
       {"000,a", "001,b", "000,c", "", " 000,d", "000,e"},
       {{0, 5, 2}, {1, 1, kNone}, {0, 5, 5}, {3, 3, kNone}, {4, 4, kNone}, {0, 5, kNone}}},
      {"empty lines share the empty id", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}, {{0, 3, 1}, {0, 3, 3}, {2, 2, kNone}, {0, 3, kNone}}},
      {"Ctrl-Z ends the table", "000,a\r\nb\x1A" "000,c\r\n", {"000,a", "b"}, {{0, 0, kNone}, {1, 1, kNone}}},
      {"Ctrl-Z at a line's start adds no line", "000,a\r\n\x1A", {"000,a"}, {{0, 0, kNone}}},
      {"long ids are told apart by their bytes",
       "0123456789,a\r\n0123456788,b\r\n0123456789,c\r\n",
       {"0123456789,a", "0123456788,b", "0123456789,c"},
       {{0, 2, 2}, {1, 1, kNone}, {0, 2, kNone}}},
  };
  for (const Case& c : cases) {
    for (const unsigned parts : {1u, 2u, 3u, 16u}) {
      const MoveTable table(c.bytes, parts);
      const Shape shape = ShapeOf(table);
      EXPECT_EQ(shape.lines, c.lines) << c.name << ", " << parts << " parts";
      EXPECT_EQ(shape.records, c.records) << c.name << ", " << parts << " parts";
    }
  }
}

TEST(MoveTable, FindsEachIdAtItsFirstRecord) {
  const MoveTable table("001,a\r\n000,b\r\n001,c\r\n\r\n 000,d\r\n0000,e\r\n000,f\r\n");
  EXPECT_EQ(table.move_count(), 5u);
  EXPECT_EQ(table.Find("000"), 1u);
  EXPECT_EQ(table.MoveAt(1).last, 6u);
  EXPECT_EQ(table.Find("001"), 0u);
  EXPECT_EQ(table.Find(""), 3u);
  EXPECT_EQ(table.Find(" 000"), 4u);
  EXPECT_EQ(table.Find("0000"), 5u);
  for (const char* absent : {"00", "002", "000,b", "000 "}) EXPECT_EQ(table.Find(absent), kNone) << absent;
  std::vector<std::string> order;
  table.ForEachMove([&](MoveTable::Move move) { order.emplace_back(table.id(move.first)); });
  EXPECT_EQ(order, (std::vector<std::string>{"001", "000", "", " 000", "0000"}));
}

TEST(MoveTable, KnowsWhereCtrlZStopsTheReader) {
  const MoveTable none("000,a\r\n");
  EXPECT_EQ(none.ctrl_z(), MoveTable::kNoCtrlZ);
  EXPECT_EQ(none.unread(), 0u);
  const MoveTable cut("000,a\r\n\x1A tail\x1A");
  EXPECT_EQ(cut.ctrl_z(), 7u);
  EXPECT_EQ(cut.unread(), 6u);
  EXPECT_EQ(cut.bytes(), "000,a\r\n");
}

// A table large enough that its ids are filled region by region on several
// threads, with ids that repeat near and far and ids too long for one word:
// every number of parts gives the one-part table.
TEST(MoveTable, AnyNumberOfPartsGivesTheSameTable) {
  std::string bytes;
  for (int i = 0; i < 60000; ++i) {
    const int id = i % 3 == 0 ? i / 3 : (i * 7919) % 20000;
    bytes += (i % 5 == 0 ? "long-move-id-" : "") + std::to_string(id) + ",x," + std::to_string(i);
    bytes += i % 4 == 0 ? "\r" : "\r\n";
  }
  const MoveTable one(bytes, 1);
  const Shape expected = ShapeOf(one);
  for (const unsigned parts : {2u, 4u, 15u, 64u}) {
    const MoveTable table(bytes, parts);
    EXPECT_EQ(table.move_count(), one.move_count()) << parts << " parts";
    EXPECT_TRUE(ShapeOf(table).records == expected.records) << parts << " parts";
    for (std::uint32_t n = 0; n < one.size(); n += 97) EXPECT_EQ(table.Find(one.id(n)), one.MoveOf(n).first);
  }
}

// Ids read as one load near the end of the bytes must give the words ids
// read byte by byte give.
TEST(MoveTable, KeysOfIdsInTheTableMatchKeysOfAnyId) {
  const std::string bytes = "0,a\r\n12345,b\r\n1234567,c\r\n12345678,d\r\nz";
  const MoveTable table(bytes);
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    EXPECT_EQ(table.KeyIn(table.id(n)).word, MoveTable::KeyOf(std::string(table.id(n))).word) << table.id(n);
    EXPECT_EQ(table.Find(table.KeyIn(table.id(n))), n);
  }
  // A missing field reads the mark, which lies outside the table.
  const std::string_view missing = MoveRecord(table.line(0)).Field(9);
  ASSERT_EQ(missing, kMissingField);
  EXPECT_EQ(table.KeyIn(missing).word, MoveTable::KeyOf("last").word);
}

}  // namespace
}  // namespace velmora
