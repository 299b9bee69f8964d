#include "engine/menu_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Each entry as "name>usual/event/alternate", a ghost marked with "~".
std::vector<std::string> Entries(std::string_view line) {
  std::vector<std::string> out;
  const int count = ForEachEntry(MoveRecord(line), [&](int i, const MenuEntry& e) {
    EXPECT_EQ(static_cast<int>(out.size()), i);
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

}  // namespace
}  // namespace velmora
