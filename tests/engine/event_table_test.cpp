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
    EventTable table;
    EXPECT_EQ(table.RecordEvent(c.code), c.outcome) << "code '" << c.code << "'";
    for (int n = 1; n <= EventTable::kSlots; ++n) {
      const bool holds = n == c.slot;
      EXPECT_EQ(table.slot(n).code, holds ? c.key : "") << "code '" << c.code << "' slot " << n;
      EXPECT_EQ(table.slot(n).state, holds ? "end" : "") << "code '" << c.code << "' slot " << n;
    }
    ExpectSlotInvariant(table);
  }
}

TEST(EventTable, CodesThatAreNotNumbersRecordNothing) {
  for (const std::string code : {"abce", "01 e", "1e", "", "e", "nonee", "las", "last"}) {
    EventTable table;
    EXPECT_THROW(table.RecordEvent(code), ConversionError) << "code '" << code << "'";
    EXPECT_EQ(table, EventTable()) << "code '" << code << "'";
  }
}

TEST(EventTable, EndedAnswersByKeyWhateverTheFlag) {
  EventTable table;
  for (const char* code : {"005e", "005x", "005", "none", "", "001e"}) EXPECT_FALSE(table.EventEnded(code)) << code;
  table.RecordEvent("005x");
  EXPECT_FALSE(table.EventEnded("005x"));
  table.RecordEvent("005e");
  for (const char* code : {"005e", "005x", "005", "005anything"}) EXPECT_TRUE(table.EventEnded(code)) << code;
  for (const char* code : {"none", "", "05", "006e", " 05e"}) EXPECT_FALSE(table.EventEnded(code)) << code;
}

TEST(EventTable, AnotherFormOfTheSameNumberReplacesTheKey) {
  EventTable table;
  table.RecordEvent("001e");
  table.RecordEvent(" 01e");
  EXPECT_EQ(table.slot(1).code, " 01");
  EXPECT_FALSE(table.EventEnded("001x"));
  EXPECT_TRUE(table.EventEnded(" 01x"));
  ExpectSlotInvariant(table);
}

TEST(EventTable, RecordingTwiceChangesNothingMore) {
  EventTable once;
  once.RecordEvent("003e");
  EventTable twice = once;
  twice.RecordEvent("003e");
  EXPECT_EQ(once, twice);
}

}  // namespace
}  // namespace velmora
