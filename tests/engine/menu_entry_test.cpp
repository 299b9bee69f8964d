#include "engine/menu_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Each entry as "name>usual/event/alternate", a ghost marked with "~".
std::vector<std::string> Entries(std::string_view line) {
  std::vector<std::string> out;
  const int count = ForEachEntry(MoveRecord(line), [&](const MenuEntry& e) {
    EXPECT_EQ(static_cast<int>(out.size()) + 1, e.number);
    out.push_back(std::string(e.ghost ? "~" : "") + std::string(e.name) + ">" + std::string(e.usual) + "/" +
                  std::string(e.event) + "/" + std::string(e.alternate));
  });
  EXPECT_EQ(count, static_cast<int>(out.size()));
  return out;
}

TEST(MenuEntry, EntriesAsTheReaderBuildsTheMenu) {
  struct Case {
    const char* line;
    std::vector<std::string> entries;
  };
  const std::string ten = [] {
    std::string line = "000,,000,";
    for (int i = 0; i < 11; ++i) line += ",e" + std::to_string(i) + ",t,none,a";
    return line;
  }();
  const std::vector<Case> cases = {
      {"000,,000,,mend", {}},
      {"000,,000,,Go north,001,none,002,Wait,000,none,000,mend",
       {"Go north>001/none/002", "Wait>000/none/000"}},
      // "mend" ends the entries only as a whole name.
      {"000,,000,,mend ,1,none,1,Mend,2,none,2,mend", {"mend >1/none/1", "Mend>2/none/2"}},
      // An entry cut short reads "last" for what it lacks; past the record's end come ghosts.
      {"000,,000,,a,1,003e", {"a>1/003e/last", "~last>last/last/last", "~last>last/last/last", "~last>last/last/last",
                               "~last>last/last/last", "~last>last/last/last", "~last>last/last/last",
                               "~last>last/last/last", "~last>last/last/last", "~last>last/last/last"}},
      // An empty line reads empty everywhere, never "mend".
      {"", {"~>//", "~>//", "~>//", "~>//", "~>//", "~>//", "~>//", "~>//", "~>//", "~>//"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(c.line), c.entries) << "line '" << c.line << "'";
  const std::vector<std::string> all = Entries(ten);
  ASSERT_EQ(all.size(), 10u);  // the eleventh entry is never read
  EXPECT_EQ(all.back(), "e9>t/none/a");
}

// Every field of a record names one role of one entry, and the entries'
// own field numbers are those fields: 5 to 8 for entry 1, 41 to 44 for 10.
TEST(MenuEntry, FieldNumbersAndTheirMeaning) {
  struct Case {
    std::uint32_t field;
    FieldRole role;
    int entry;
    bool read;
  };
  const std::vector<Case> cases = {
      {1, FieldRole::kId, 0, true},      {2, FieldRole::kUnread, 0, true},
      {3, FieldRole::kDetail, 0, true},  {4, FieldRole::kUnread, 0, true},
      {5, FieldRole::kName, 1, true},    {6, FieldRole::kUsual, 1, true},
      {7, FieldRole::kEvent, 1, true},   {8, FieldRole::kAlternate, 1, true},
      {9, FieldRole::kName, 2, true},    {44, FieldRole::kAlternate, 10, true},
      {45, FieldRole::kName, 11, false}, {48, FieldRole::kAlternate, 11, false},
  };
  for (const Case& c : cases) {
    const FieldMeaning m = MeaningOf(c.field);
    EXPECT_EQ(m.role, c.role) << "field " << c.field;
    EXPECT_EQ(m.entry, c.entry) << "field " << c.field;
    EXPECT_EQ(m.read(), c.read) << "field " << c.field;
    if (c.entry > 0) {
      EXPECT_EQ(EntryField(c.entry, c.role), c.field) << "field " << c.field;
    }
  }
  // Each entry ForEachEntry gives names the fields it was read from.
  std::string line = "000,,000,";
  for (int i = 1; i <= 10; ++i) line += ",n" + std::to_string(i) + ",u,e,a";
  const MoveRecord record(line);
  ForEachEntry(record, [&](const MenuEntry& e) {
    std::string name = "n";
    name += std::to_string(e.number);
    EXPECT_EQ(record.Field(static_cast<int>(e.name_field())), name);
    EXPECT_EQ(record.Field(static_cast<int>(e.usual_field())), "u");
    EXPECT_EQ(record.Field(static_cast<int>(e.event_field())), "e");
    EXPECT_EQ(record.Field(static_cast<int>(e.alternate_field())), "a");
    EXPECT_EQ(e.index(), static_cast<std::size_t>(e.number - 1));
  });
}

}  // namespace
}  // namespace velmora
