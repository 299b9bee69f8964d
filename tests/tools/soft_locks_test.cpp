// What holds a reader where no ending can be reached, in-process: each held
// screen's finding, in which event states it holds, and the places its cause
// may be at; a part with no way out as one finding at the way into it.
#include "tools/analysis/soft_locks.h"

#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> table;  // the lines, each ended by CR LF
  // Each soft-lock and no-way-out finding as "check@line:field text | leads".
  std::vector<std::string> held;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Held(const Analysis& analysis) {
  const Findings& found = analysis.findings();
  std::vector<std::string> held;
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    if (found.check(i) != Check::kSoftLock && found.check(i) != Check::kNoWayOut) continue;
    std::string told = std::string(NameOf(found.check(i))) + "@" + std::to_string(found.line(i)) + ":" +
                       std::to_string(found.field(i)) + " " + found.Get(i).text + " |";
    for (const Lead& lead : found.leads(i)) told += " " + std::to_string(lead.line) + ":" + std::to_string(lead.field);
    held.push_back(told);
  }
  return held;
}

class SoftLocksTest : public ::testing::TestWithParam<Case> {};

TEST_P(SoftLocksTest, TellsEachHeldScreenAndWhereItsCauseMayBe) {
  const Case& c = GetParam();
  std::string table;
  for (const std::string& line : c.table) table += line + "\r\n";
  MemoryStory story(table, {{"p", "page\r\n"}});
  EXPECT_EQ(Held(AnalyseStory(story, AnalysisOptions{})), c.held);
}

constexpr const char* kWhatever = " no ending can be reached, whatever the reader chooses";

INSTANTIATE_TEST_SUITE_P(
    Stories, SoftLocksTest,
    ::testing::Values(
        // Behind a door that opens once the key is taken: held only while it is not, and nothing
        // on the screen is a slip.
        Case{"held_until_an_event",
             {"000,,p,,Key,001,001e,001,Door,002,none,002,End,003,none,003,mend", "001,,p,,Back,000,none,000,mend",
              "002,,p,,Open,002,001x,003,mend", "003,,p,,mend"},
             {std::string("soft-lock@3:0 from here no ending can be reached while event '001' has not ended, ") +
              "whatever the reader chooses |"}},
        // A part with no way at all is one finding at the entry into it, naming its moves; its
        // screen leads there.
        Case{"no_way_out",
             {"000,,p,,Trap,001,none,001,End,002,none,002,mend", "001,,p,,Wait,001,none,001,mend", "002,,p,,mend"},
             {std::string("no-way-out@1:5 taking entry 1 ('Trap') leads where there is no way out: from move '001'") +
                  kWhatever + " |",
              std::string("soft-lock@2:0 from here") + kWhatever + " | 1:5"}},
        // Held from the start, with an ending no way leads to: the part is start-up's own.
        Case{"no_way_out_from_start_up",
             {"000,,p,,Go,001,none,001,mend", "001,,p,,Back,000,none,000,mend", "002,,p,,mend"},
             {std::string("no-way-out@1:0 there is no way out from start-up: from moves '000' and '001'") + kWhatever +
                  " |",
              std::string("soft-lock@1:0 from here") + kWhatever + " | 1:0",
              std::string("soft-lock@2:0 from here") + kWhatever + " | 1:0"}},
        // The one way on is a target no record has: both screens lead to it, the second also to
        // where the reader was first held.
        Case{"held_by_a_target",
             {"000,,p,,Go,001,none,001,Stay,000,none,000,mend", "001,,p,,Door,x03,none,x03,Back,000,none,000,mend",
              "003,,p,,mend"},
             {std::string("soft-lock@1:0 from here") + kWhatever + " | 2:6",
              std::string("soft-lock@2:0 from here") + kWhatever + " | 2:6 1:0"}},
        // The way out is an alternate behind an event nothing records: the screen leads to it.
        Case{"held_by_an_alternate",
             {"000,,p,,Go,001,none,001,End,009,none,009,mend", "001,,p,,Door,001,007x,002,Back,001,none,001,mend",
              "002,,p,,mend", "009,,p,,mend"},
             {std::string("soft-lock@2:0 from here") + kWhatever + " | 2:8"}},
        // An entry that leads into a trap only before an event: the part is told at that entry, in
        // that state.
        Case{
            "trap_before_a_key",
            {"000,,p,,Key,000,001e,000,Go,001,none,001,mend", "001,,p,,Door,002,001x,009,Back,000,none,000,mend",
             "002,,p,,Wait,002,none,002,mend", "009,,p,,mend"},
            {std::string("no-way-out@2:5 while event '001' has not ended, taking entry 1 ('Door') leads where there is "
                         "no way out: from move '002'") +
                 kWhatever + " |",
             std::string("soft-lock@3:0 from here") + kWhatever + " | 2:5"}}));

}  // namespace
}  // namespace velmora
