/*
 * Pins down how an event code is read, recorded and looked up. The first three bytes are the key
 * and the fourth is the flag; recording turns the key into a number that picks the slot, while
 * lookup compares key bytes. The same codes go through ClassifyEventCode and RecordEvent, so that
 * a change to one that the other does not share makes a test fail.
 */
#include "engine/conversion_error.h"
#include "engine/event_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Outcome = EventTable::Outcome;

// Every slot is either free, or holds a three-byte key and "end".
void ExpectSlotInvariant(const EventTable& table) {
  for (const auto& slot : table.data_param()) {
    if (slot.code.empty()) {
      EXPECT_TRUE(slot.state.empty());
    } else {
      EXPECT_EQ(slot.code.size(), 3u);
      EXPECT_EQ(slot.state, "end");
    }
  }
}

struct RecordCase {
  std::string code;
  Outcome outcome;
  int slot;          // the slot that holds `key` afterwards, 0 for none
  std::string key;
};

TEST(EventTable, RecordEventForms) {
  // "$0Ae" has the key "$0A", hexadecimal for 10, so it fills slot 10 with the key as written.
  // Only a lower-case "e" in fourth place records, and bytes after it are ignored. A number above
  // 10 gives kFull even with the flag "x", so the upper limit counts before the flag does.
  const std::vector<RecordCase> cases = {
      {"005e", Outcome::kRecorded, 5, "005"},  {"005x", Outcome::kNothing, 0, ""},
      {"005", Outcome::kNothing, 0, ""},       {"010e", Outcome::kRecorded, 10, "010"},
      {"011e", Outcome::kFull, 0, ""},         {"011x", Outcome::kFull, 0, ""},
      {"999e", Outcome::kFull, 0, ""},         {"001E", Outcome::kNothing, 0, ""},
      {"001ex", Outcome::kRecorded, 1, "001"}, {" 01e", Outcome::kRecorded, 1, " 01"},
      {"+01e", Outcome::kRecorded, 1, "+01"},  {"$01e", Outcome::kRecorded, 1, "$01"},
      {"$0Ae", Outcome::kRecorded, 10, "$0A"}, {"none", Outcome::kNothing, 0, ""},
      // No slot below 1: such numbers are never recorded.
      {"000e", Outcome::kNothing, 0, ""},      {"-01e", Outcome::kNothing, 0, ""},
      {"-99e", Outcome::kNothing, 0, ""},
  };
  for (const auto& c : cases) {
    // A fresh table for each code means that a filled slot can only come from that code.
    EventTable table;
    EXPECT_EQ(table.RecordEvent(c.code), c.outcome) << "code '" << c.code << "'";
    // Slots are numbered from 1. The whole table is checked, so a write to a wrong slot is caught
    // as well as a missing one.
    for (int n = 1; n <= EventTable::kSlots; ++n) {
      const bool holds = n == c.slot;
      EXPECT_EQ(table.slot(n).code, holds ? c.key : "") << "code '" << c.code << "' slot " << n;
      EXPECT_EQ(table.slot(n).state, holds ? "end" : "") << "code '" << c.code << "' slot " << n;
    }
    ExpectSlotInvariant(table);
  }
}

// Only the exact code "none" escapes conversion; "nonee" has the key "non" and throws. The flag
// does not matter either: "last" throws although its "t" would record nothing.
TEST(EventTable, CodesThatAreNotNumbersRecordNothing) {
  for (const std::string code : {"abce", "01 e", "1e", "", "e", "nonee", "las", "last"}) {
    EventTable table;
    EXPECT_THROW(table.RecordEvent(code), ConversionError) << "code '" << code << "'";
    // The failed conversion must come before any write, so the table still equals a new one.
    EXPECT_EQ(table, EventTable()) << "code '" << code << "'";
  }
}

// Lookup never converts the key, so "" and "none" answer false here where recording "" would
// throw. After "005e" is recorded, "005anything" matches by its first three bytes, but " 05e" does
// not, although it is the same number.
TEST(EventTable, EndedAnswersByKeyWhateverTheFlag) {
  EventTable table;
  for (const char* code : {"005e", "005x", "005", "none", "", "001e"}) EXPECT_FALSE(table.EventEnded(code)) << code;
  table.RecordEvent("005x");
  EXPECT_FALSE(table.EventEnded("005x"));
  table.RecordEvent("005e");
  for (const char* code : {"005e", "005x", "005", "005anything"}) EXPECT_TRUE(table.EventEnded(code)) << code;
  for (const char* code : {"none", "", "05", "006e", " 05e"}) EXPECT_FALSE(table.EventEnded(code)) << code;
}

// "001" and " 01" both convert to 1 and so share slot 1. The later key overwrites the earlier one,
// and the event then no longer counts as ended under its first spelling.
TEST(EventTable, AnotherFormOfTheSameNumberReplacesTheKey) {
  EventTable table;
  table.RecordEvent("001e");
  table.RecordEvent(" 01e");
  EXPECT_EQ(table.slot(1).code, " 01");
  EXPECT_FALSE(table.EventEnded("001x"));
  EXPECT_TRUE(table.EventEnded(" 01x"));
  ExpectSlotInvariant(table);
}

// What every tool reads an event code as must be what RecordEvent does with it.
TEST(EventTable, ClassifyEventCodeAgreesWithRecordEvent) {
  using Kind = EventCode::Kind;
  struct Case {
    std::string code;
    Kind kind;
    std::string key, flag;
    bool is_number;
    int number;
  };
  // The kind follows from the flag alone, apart from "none": "abce" is kRecords although its key
  // is no number. The number is 0 when conversion fails, so is_number must be read first; "none"
  // has 0 with is_number true.
  const std::vector<Case> cases = {
      {"none", Kind::kNone, "non", "", true, 0},      {"005e", Kind::kRecords, "005", "e", true, 5},
      {"005x", Kind::kTests, "005", "x", true, 5},    {"005", Kind::kTests, "005", "", true, 5},
      {"001E", Kind::kTests, "001", "E", true, 1},    {"001ex", Kind::kRecords, "001", "e", true, 1},
      {"011e", Kind::kRecords, "011", "e", true, 11}, {"$0Ae", Kind::kRecords, "$0A", "e", true, 10},
      {"-01e", Kind::kRecords, "-01", "e", true, -1}, {"abce", Kind::kRecords, "abc", "e", false, 0},
      {"01 e", Kind::kRecords, "01 ", "e", false, 0}, {"1e", Kind::kTests, "1e", "", false, 0},
      {"", Kind::kTests, "", "", false, 0},           {"nonee", Kind::kRecords, "non", "e", false, 0},
      {"last", Kind::kTests, "las", "t", false, 0},
  };
  for (const Case& c : cases) {
    const EventCode code = ClassifyEventCode(c.code);
    EXPECT_EQ(code.kind, c.kind) << "code '" << c.code << "'";
    EXPECT_EQ(code.key, c.key) << "code '" << c.code << "'";
    EXPECT_EQ(code.flag, c.flag) << "code '" << c.code << "'";
    EXPECT_EQ(code.is_number, c.is_number) << "code '" << c.code << "'";
    EXPECT_EQ(code.number, c.number) << "code '" << c.code << "'";
    EventTable table;
    // A code classed as no number must make RecordEvent throw; for the others, outcome() must
    // foretell the result on an empty table.
    if (!code.is_number) {
      EXPECT_THROW(table.RecordEvent(c.code), ConversionError) << "code '" << c.code << "'";
    } else {
      EXPECT_EQ(table.RecordEvent(c.code), code.outcome()) << "code '" << c.code << "'";
    }
  }
}

TEST(EventTable, RecordingTwiceChangesNothingMore) {
  EventTable once;
  once.RecordEvent("003e");
  // The copy starts with the event already recorded, so only the second call could make the two
  // tables differ.
  EventTable twice = once;
  twice.RecordEvent("003e");
  EXPECT_EQ(once, twice);
}

}  // namespace
}  // namespace velmora
