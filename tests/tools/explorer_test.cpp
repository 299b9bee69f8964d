#include "tools/analysis/explorer.h"

#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/findings.h"
#include "tools/check/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace velmora {
namespace {

using Details = std::map<std::string, std::string, std::less<>>;

struct Explored {
  Findings found;
  ExploreResult result;

  // The one finding of `check` at `line`; fails the test when there is none.
  const Finding& Only(std::string_view check, std::uint32_t line) const {
    const Finding* hit = nullptr;
    int hits = 0;
    for (const Finding& d : found.all()) {
      if (NameOf(d.check) == check && d.line == line) {
        hit = &d;
        ++hits;
      }
    }
    EXPECT_EQ(hits, 1) << check << " at line " << line;
    static const Finding kNone;
    return hit ? *hit : kNone;
  }
  int Count(std::string_view check) const {
    int n = 0;
    for (const Finding& d : found.all()) n += NameOf(d.check) == check;
    return n;
  }
};

// Explored whole, or with `batches` > 0 cut short by its time budget once
// that many batches of states were played, by a clock that ticks a second
// each time it is asked.
Explored ExploreStory(std::string table, Details details, int batches = 0) {
  MemoryStory story(std::move(table), std::move(details));
  Explored e;
  ExploreOptions options;
  options.folder = "run";
  auto ticks = std::make_shared<std::chrono::steady_clock::time_point>();
  if (batches > 0) {
    options.budget.time = std::chrono::seconds(batches);
    options.clock = [ticks] { return *ticks += std::chrono::seconds(1); };
  }
  e.result = Explore(story, options, &e.found);
  e.found.Sort();
  return e;
}

Details Pages(std::initializer_list<const char*> ids) {
  Details d;
  for (const char* id : ids) d[id] = std::string("page ") + id + "\r\n";
  return d;
}

// A hub with a way to the ending, a side room whose one way out needs a key
// that is never given, a door to a move with no record, and a bad event code.
const std::string kTrap =
    "000,,000,,Side,001,none,001,Door,009,none,009,Out,003,none,003,mend\r\n"  // line 1
    "001,,001,,Deeper,002,none,002,mend\r\n"                                   // line 2
    "002,,002,,Wait,002,none,002,Unlock,003,abce,003,mend\r\n"                 // line 3
    "003,,003,,mend\r\n"                                                       // line 4
    "004,,003,,mend\r\n";                                                      // line 5

TEST(ExplorerTest, FindsPlantedFaultsWithTheirShortestPaths) {
  const Explored e = ExploreStory(kTrap, Pages({"000", "001", "002", "003"}));
  // 002 can only wait or fail: it and the room leading to it never end.
  // Each is shown in the state it happens in; JSON keeps the way from start-up.
  EXPECT_EQ(e.Only("soft-lock", 2).repro, "velmora-play -C run --from 001 </dev/null");
  EXPECT_EQ(e.Only("soft-lock", 2).choices, (std::vector<int>{0}));
  EXPECT_EQ(e.Only("soft-lock", 3).repro, "velmora-play -C run --from 002 </dev/null");
  EXPECT_EQ(e.Only("soft-lock", 3).repro_from_start_up, "printf '1\\n1\\n' | velmora-play -C run");
  EXPECT_EQ(e.Count("soft-lock"), 2);
  const Finding& stuck = e.Only("stuck-choice", 1);
  EXPECT_EQ(stuck.field, 10u);
  EXPECT_EQ(stuck.repro, "printf '2\\n' | velmora-play -C run");
  const Finding& error = e.Only("choice-error", 3);
  EXPECT_EQ(error.severity, Severity::kError);
  EXPECT_EQ(error.repro, "printf '2\\n' | velmora-play -C run --from 002");
  EXPECT_EQ(error.choices, (std::vector<int>{0, 0, 1}));
  ASSERT_TRUE(error.from.has_value());
  EXPECT_EQ(*error.from, (StartState{"002", {}}));
  EXPECT_EQ(error.from_choices, (std::vector<int>{1}));
  EXPECT_NE(error.text.find("'abc'"), std::string::npos) << error.text;
  // A note that the same screen comes back needs no replay.
  EXPECT_TRUE(e.Only("no-change", 3).repro.empty());
  EXPECT_EQ(e.Only("ending-reached", 4).repro, "printf '3\\n' | velmora-play -C run");
  // 004 is an ending no entry leads to.
  EXPECT_NE(e.Only("ending-unreached", 5).text.find("no entry leads to it"), std::string::npos);
  EXPECT_EQ(e.result.moves, 5u);
  EXPECT_EQ(e.result.moves_reached.size(), 4u);
  EXPECT_EQ(e.result.endings, 1u);
  EXPECT_FALSE(e.result.stopped);
}

TEST(ExplorerTest, EventsSplitStatesAndAlternatesAreTaken) {
  // The key is taken in 001; back in 000 the door then leads to 003 instead of 002.
  const Explored e = ExploreStory(
      "000,,000,,Door,002,005x,003,Key room,001,none,001,mend\r\n"
      "001,,001,,Take key,000,005e,000,mend\r\n"
      "002,,002,,Back,000,none,000,mend\r\n"
      "003,,003,,mend\r\n",
      Pages({"000", "001", "002", "003"}));
  EXPECT_EQ(e.Count("soft-lock"), 0);
  EXPECT_EQ(e.Count("never-taken"), 0);
  EXPECT_TRUE(e.result.targets_taken.contains({"000", 1, false}));
  EXPECT_TRUE(e.result.targets_taken.contains({"000", 1, true}));
  EXPECT_EQ(e.Only("ending-reached", 4).repro, "printf '2\\n1\\n1\\n' | velmora-play -C run");
  EXPECT_EQ(e.result.entries, e.result.entries_taken);
}

TEST(ExplorerTest, ReportsTargetsNeverTakenAndFullEvents) {
  const Explored e = ExploreStory(
      "000,,000,,Go,001,007x,002,Shout,001,011e,001,mend\r\n"
      "001,,001,,mend\r\n002,,001,,mend\r\n",
      Pages({"000", "001"}));
  const Finding& alt = e.Only("never-taken", 1);
  EXPECT_EQ(alt.field, 8u);
  EXPECT_EQ(e.Only("full-event-reached", 1).repro, "printf '2\\n' | velmora-play -C run");
  // 002 is an ending, kept shut by an event no entry records.
  EXPECT_EQ(e.Count("unreachable-move"), 0);
  const Finding& shut = e.Only("ending-unreached", 3);
  EXPECT_NE(shut.text.find("ending '002' is never reached: it is only an alternate target, of entries whose event "
                           "('007') no entry records"),
            std::string::npos)
      << shut.text;
  EXPECT_EQ(e.result.endings_reached, (std::vector<std::string>{"001"}));
  EXPECT_EQ(e.result.endings_never, (std::vector<std::string>{"002"}));
}

TEST(ExplorerTest, AMoveWithTwoRecordsIsShownAtItsLast) {
  // The engine applies both records of 001, so the reader sees line 3 and its door.
  const Explored e = ExploreStory(
      "000,,000,,Go,001,none,001,mend\r\n"
      "001,,000,,Old,008,none,008,mend\r\n"
      "001,,001,,End,002,none,002,Door,009,none,009,mend\r\n"
      "002,,002,,mend\r\n",
      Pages({"000", "001", "002"}));
  EXPECT_EQ(e.Only("stuck-choice", 3).repro, "printf '2\\n' | velmora-play -C run --from 001");
  EXPECT_EQ(e.Count("stuck-choice"), 1);
  EXPECT_EQ(e.Only("ending-reached", 4).repro, "printf '1\\n1\\n' | velmora-play -C run");
  EXPECT_EQ(e.Count("unreachable-move"), 0);
  EXPECT_EQ(e.result.moves, 3u);
  EXPECT_EQ(e.result.moves_reached.size(), 3u);
  EXPECT_EQ(e.result.entries, 3u);
  EXPECT_TRUE(e.result.targets_taken.contains({"001", 2, false}));
}

TEST(ExplorerTest, TheTenthEntryKeepsItsOwnTargets) {
  // Nine plain entries and a tenth whose alternate needs event 5, never recorded.
  std::string table = "000,,000,";
  for (int i = 1; i <= 9; ++i) table += ",E" + std::to_string(i) + ",001,none,001";
  table += ",E10,001,005x,002\r\n001,,001,,mend\r\n002,,001,,mend\r\n";
  const Explored e = ExploreStory(table, Pages({"000", "001"}));
  EXPECT_EQ(e.Only("never-taken", 1).field, 44u);
  EXPECT_EQ(e.Count("never-taken"), 1);
  EXPECT_EQ(e.result.entries, 10u);
  EXPECT_EQ(e.result.entries_taken, 10u);
  EXPECT_TRUE(e.result.targets_taken.contains({"000", 10, false}));
  EXPECT_FALSE(e.result.targets_taken.contains({"000", 10, true}));
  EXPECT_TRUE(e.result.targets_taken.contains({"000", 1, false}));
}

TEST(ExplorerTest, StartUpErrorIsReportedAndNothingIsExplored) {
  const Explored e = ExploreStory("000,,000,,Go,000,none,000,mend\r\n", Details{});
  EXPECT_EQ(e.Only("start-error", 0).repro, "velmora-play -C run </dev/null");
  EXPECT_EQ(e.result.states, 1u);
  EXPECT_EQ(e.result.transitions, 0u);
}

TEST(ExplorerTest, StopsAtItsBudgetAndSaysSo) {
  // Ten events taken in any order: far more states than the bound.
  std::string table = "000,,000,";
  for (int i = 1; i <= 10; ++i)
    table += ",E" + std::to_string(i) + ",000," + (i < 10 ? "00" : "0") + std::to_string(i) + "e,000";
  table += "\r\n";
  // Start-up's state played, and the ten its entries lead to found.
  const Explored e = ExploreStory(table, Pages({"000"}), 1);
  EXPECT_TRUE(e.result.stopped);
  EXPECT_EQ(e.result.stop, ExploreResult::Stop::kTime);
  EXPECT_EQ(e.result.states, 11u);
  EXPECT_EQ(e.result.transitions, 10u);
  // Unexpanded states might still end, so nothing is called a soft-lock.
  EXPECT_EQ(e.Count("soft-lock"), 0);
}

// Cut short by its budget, the exploration claims only what it saw: every
// reachability finding is marked incomplete and gives no cause, and a room
// whose every way out was explored and that
// has no ending is still a soft-lock.
TEST(ExplorerTest, ACutShortExplorationClaimsOnlyWhatItSaw) {
  std::string table = "000,,000,,Room,001,none,001,Flags,002,none,002,mend\r\n";
  table += "001,,001,,Wait,001,none,001,mend\r\n";  // line 2: no way out
  table += "002,,002,";
  for (int i = 1; i <= 10; ++i)
    table += ",E" + std::to_string(i) + ",002," + (i < 10 ? "00" : "0") + std::to_string(i) + "e,002";
  table += "\r\n003,,003,,Go,003,none,003,mend\r\n004,,003,,mend\r\n";  // line 4: unreachable, 5: an ending
  // Start-up's state and the two it leads to played: 002's ten flags found, never played.
  const Explored e = ExploreStory(table, Pages({"000", "001", "002", "003"}), 2);
  EXPECT_TRUE(e.result.stopped);
  EXPECT_EQ(e.result.states, 13u);
  EXPECT_EQ(e.Only("soft-lock", 2).repro, "velmora-play -C run --from 001 </dev/null");
  EXPECT_EQ(e.Count("soft-lock"), 1);  // 000 and 002 may reach an ending past the bound
  for (const Finding& d : e.found.all()) {
    if (d.check == Check::kUnreachableMove || d.check == Check::kNeverTaken) {
      EXPECT_TRUE(d.incomplete) << d.text;
      EXPECT_NE(d.text.find("within the states explored"), std::string::npos) << d.text;
      EXPECT_EQ(d.text.find("its event"), std::string::npos) << d.text;
    }
  }
  EXPECT_TRUE(e.Only("unreachable-move", 4).incomplete);
}

// A move whose last record fails to load shows the record before it, as
// the reader does: the state is that record's, and so is what is found
// there. Here the one ending is that last record, so no reader ever ends.
TEST(ExplorerTest, AFailedLastRecordLeavesTheEarlierOneShown) {
  const Explored e = ExploreStory(
      "000,,000,,Go,001,none,001,mend\r\n"
      "001,,001,,Back,000,none,000,mend\r\n"  // line 2: what the reader is shown
      "001,,009,,mend\r\n",                   // line 3: an ending whose detail text is missing
      Pages({"000", "001"}));
  EXPECT_NE(e.Only("choice-error", 1).text.find("\xEF\xBE\x8C"), std::string::npos);  // ﾌ of ﾌｧｲﾙが見つかりません
  EXPECT_EQ(e.Only("soft-lock", 2).repro, "printf '1\\n' | velmora-play -C run");
  EXPECT_EQ(e.Only("soft-lock", 1).repro, "velmora-play -C run </dev/null");
  EXPECT_EQ(e.Count("soft-lock"), 2);
  EXPECT_EQ(e.Count("ending-reached"), 0);
  EXPECT_EQ(e.result.endings, 0u);
}

// A reproduction starts in the state nearest the finding that the player
// can start in exactly, proven by starting there: not in a state whose id
// cannot be typed, nor in one a failed move left with an event recorded
// but the menu built before it, where starting afresh would send the door
// to its alternate.
TEST(ExplorerTest, AReproductionStartsInTheNearestStateThePlayerCanStartIn) {
  const Explored e = ExploreStory(
      "000,,000,,Try,005,001e,005,Door,002,001x,003,Odd,\x85\x40,none,\x85\x40,mend\r\n"  // line 1
      "002,,002,,On,004,001x,006,mend\r\n"                                                // line 2
      "003,,003,,mend\r\n"                                                                // line 3: an ending
      "004,,004,,mend\r\n"                                                                // line 4: an ending
      "005,,005,,mend\r\n"                                                                // line 5: no text
      "006,,006,,Wait,006,none,006,mend\r\n"                                              // line 6
      "\x85\x40,,000,,Lost,404,none,404,mend\r\n",                                        // line 7
      Pages({"000", "002", "003", "004", "006"}));
  // Try fails after recording event 001: the reader stays at 000 with Door
  // still leading to 002, whose On then leads to the trap.
  const Finding& stayed = e.Only("soft-lock", 1);
  EXPECT_EQ(stayed.repro, "printf '1\\n' | velmora-play -C run");
  EXPECT_FALSE(stayed.from.has_value());
  EXPECT_EQ(e.Only("soft-lock", 2).repro, "velmora-play -C run --from 002 --events 001 </dev/null");
  EXPECT_EQ(e.Only("soft-lock", 2).choices, (std::vector<int>{0, 1}));
  EXPECT_EQ(e.Only("soft-lock", 6).repro, "velmora-play -C run --from 006 --events 001 </dev/null");
  EXPECT_EQ(e.Only("soft-lock", 6).choices, (std::vector<int>{0, 1, 0}));
  // The move 85 40 shows as U+FFFD '@' and cannot be typed back: from start-up.
  const Finding& lost = e.Only("stuck-choice", 7);
  EXPECT_EQ(lost.repro, "printf '3\\n1\\n' | velmora-play -C run");
  EXPECT_TRUE(lost.repro_from_start_up.empty());
  // Reaching an ending is about the way there: always from start-up.
  EXPECT_EQ(e.Only("ending-reached", 4).repro, "printf '2\\n1\\n' | velmora-play -C run");
}

// A long chain: each state keeps only its parent, the plain listing does not
// print a replay too long to read, and the full one is there for --json.
TEST(ExplorerTest, LongReproductionsAreKeptOnceAndShownShort) {
  constexpr int kMoves = 300;
  std::string table;
  Details pages;
  for (int i = 0; i < kMoves; ++i) {
    const std::string id = i == 0 ? "000" : std::to_string(1000 + i);
    const std::string next = std::to_string(1000 + i + 1);
    table += id + ",,p," +
             (i + 1 < kMoves ? ",Stay," + id + ",none," + id + ",On," + next + ",none," + next + ",mend" : ",mend") +
             "\r\n";
  }
  pages["p"] = "page\r\n";
  Explored e = ExploreStory(table, pages);
  const Finding& ending = e.Only("ending-reached", kMoves);
  EXPECT_EQ(ending.choices.size(), static_cast<std::size_t>(kMoves - 1));
  EXPECT_EQ(ending.choices.front(), 1);
  EXPECT_EQ(e.Count("no-change"), kMoves - 1);
  MemoryStory story(table, pages);
  const Analysis analysis = AnalyseStory(story, AnalysisOptions{});
  std::ostringstream plain;
  Report(analysis, ReportOptions{}).WritePlain(plain);
  EXPECT_NE(plain.str().find("299 choices from start-up, too many to show here"), std::string::npos);
  EXPECT_EQ(plain.str().find("printf '2\\n2\\n2"), std::string::npos);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(ExplorerTest, ACancelStopsAtOnceAndSaysSo) {
  MemoryStory story("000,,000,,Loop,000,001e,000,mend\r\n", Details{{"000", "a\r\n"}});
  std::atomic<bool> cancel{true};
  ExploreOptions options;
  options.cancel = &cancel;
  Findings found;
  const ExploreResult result = Explore(story, options, &found);
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.transitions, 0u);
  EXPECT_EQ(found.size(), 0u);
  cancel = false;
  EXPECT_FALSE(Explore(story, options, &found).cancelled);
}

}  // namespace
}  // namespace velmora
