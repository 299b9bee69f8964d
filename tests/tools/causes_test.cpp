#include "tools/analysis/causes.h"

#include "engine/memory_story.h"
#include "support/cause_forest.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Details = std::map<std::string, std::string, std::less<>>;

std::string PlaceOf(const Diagnostics& found, std::uint32_t i) {
  return std::string(found.check(i)) + "@" + std::to_string(found.line(i)) + ":" + std::to_string(found.field(i));
}

// Each cause that has findings under it, as "cause <- what follows", one a
// line, what follows in the order of its places; with `played`, only what
// follows that playing found.
std::string Folded(const Analysis& analysis, bool played = false) {
  const Diagnostics& found = analysis.findings();
  std::string out;
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    std::vector<std::string> places;
    for (const std::uint32_t k : analysis.consequences(i)) {
      if (!played || FoundByPlaying(found.check(k))) places.push_back(PlaceOf(found, k));
    }
    if (places.empty()) continue;
    std::sort(places.begin(), places.end());
    out += PlaceOf(found, i) + " <-";
    for (const std::string& p : places) out += " " + p;
    out += "\n";
  }
  return out;
}

struct Case {
  const char* name;
  std::string table;
  bool explore;
  std::string folded;
  // When given, every finding told on its own but the notes, in order: no
  // finding of these follows from another.
  const char* causes = nullptr;
};

// The findings that follow from none, but the notes, as "check@line:field" in order.
std::string Causes(const Analysis& analysis) {
  std::string out;
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    if (analysis.follows(i) || analysis.findings().severity(i) == Severity::kNote) continue;
    out += (out.empty() ? "" : " ") + PlaceOf(analysis.findings(), i);
  }
  return out;
}

// A record with ten entries to `to`, each named by a letter, then what `tail` adds.
std::string TenEntries(const std::string& id, const std::string& to, const std::string& tail) {
  std::string record = id + ",,p,";
  for (char name = 'a'; name <= 'j'; ++name) record += "," + std::string(1, name) + "," + to + ",none," + to;
  return record + tail + "\r\n";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The choices that fail on line `line` from `first` field on (5, 9, ... 41),
// sorted as Folded lists them, with `more` among them.
std::string FailingChoices(int line, int first, std::vector<std::string> more = {}) {
  for (int field = first; field <= 41; field += 4)
    more.push_back("choice-error@" + std::to_string(line) + ":" + std::to_string(field));
  std::sort(more.begin(), more.end());
  std::string out;
  for (const std::string& p : more) out += " " + p;
  return out;
}

// The ghosts of a record cut after entry 1: entries 2 to 10, each failing when taken.
std::string GhostErrors() { return "missing-mend@1:9 <-" + FailingChoices(1, 9) + "\n"; }

class CausesTest : public ::testing::TestWithParam<Case> {};

// A slip is told once, with what exists only because of it under it, and
// every finding that follows names a cause of its own.
TEST_P(CausesTest, EachSlipGivesItsCauseAndConsequences) {
  const Case& c = GetParam();
  MemoryStory story(c.table, Details{{"p", "page\r\n"}});
  AnalysisOptions options;
  options.explore = c.explore;
  const Analysis analysis = AnalyseStory(story, options);
  EXPECT_EQ(Folded(analysis), c.folded);
  if (c.causes != nullptr) {
    EXPECT_EQ(Causes(analysis), c.causes);
  }
  EXPECT_EQ(testing::CauseForestBreach(analysis), "");
}

// A slip whose check is a warning alone is an error once a reader's error
// follows from it: the listing's count of errors and its exit status agree.
TEST(CausesSeverity, ACauseOfAnErrorIsAnError) {
  const struct {
    const char* table;
    const char* check;
    std::uint32_t line;
    Severity severity;
  } cases[] = {
      // The only way on names '001', whose record has a blank: the reader is held.
      {"000,,p,,Go,001,none,001,mend\r\n001 ,,p,,mend\r\n", "id-blank", 2, Severity::kError},
      // No entry names the record: the blank holds no one.
      {"000,,p,,End,002,none,002,mend\r\n001 ,,p,,mend\r\n002,,p,,mend\r\n", "id-blank", 2, Severity::kWarning},
      // The key's flag in the wrong case keeps the only door shut.
      {"000,,p,,Key,000,001E,000,Door,000,001x,001,mend\r\n001,,p,,mend\r\n", "flag-case", 1, Severity::kError},
  };
  for (const auto& c : cases) {
    MemoryStory story(c.table, Details{{"p", "page\r\n"}});
    const Analysis analysis = AnalyseStory(story, AnalysisOptions{});
    const auto at = analysis.findings().FindAt("../text/move/mo_000.txt", c.check, c.line);
    ASSERT_TRUE(at) << c.table;
    EXPECT_EQ(analysis.findings().severity(*at), c.severity) << c.table;
  }
}

// Kept to what playing found and what that follows from, an analysis folds
// what playing found as before, with the same texts; what else the files
// gave is gone, what follows from a slip among it too.
TEST_P(CausesTest, KeepingWhatPlayingFoundKeepsItsFolding) {
  const Case& c = GetParam();
  if (!c.explore) return;
  MemoryStory story(c.table, Details{{"p", "page\r\n"}});
  Analysis analysis = AnalyseStory(story, AnalysisOptions{});
  const auto played = [&] {
    std::vector<std::string> told;
    for (std::uint32_t i = 0; i < analysis.size(); ++i) {
      if (FoundByPlaying(analysis.findings().check(i))) {
        told.push_back(PlaceOf(analysis.findings(), i) + " " + analysis.findings().Get(i).text);
      }
    }
    return told;
  };
  const std::string folded = Folded(analysis, true);
  const std::vector<std::string> told = played();
  analysis.KeepPlayed();
  EXPECT_EQ(Folded(analysis), folded);
  EXPECT_EQ(played(), told);
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    EXPECT_TRUE(FoundByPlaying(analysis.findings().check(i)) || !analysis.consequences(i).empty())
        << PlaceOf(analysis.findings(), i);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stories, CausesTest,
    ::testing::Values(
        Case{"clean", "000,,p,,Go,001,none,001,mend\r\n001,,p,,mend\r\n", true, ""},
        // The letter O for the digit zero: the choice changes nothing, and what only 001 leads to is never shown.
        Case{"slipped_target",
             "000,,p,,Go,0O1,none,0O1,End,009,none,009,mend\r\n001,,p,,On,002,none,002,mend\r\n"
             "002,,p,,On,003,none,003,mend\r\n003,,p,,mend\r\n009,,p,,mend\r\n",
             true,
             "no-record@1:6 <- ending-unreached@4:1 stuck-choice@1:6 unreachable-move@2:1 unreachable-move@3:1\n"},
        Case{"missing_mend", "000,,p,,A,001,none,001\r\n001,,p,,mend\r\n", true, GhostErrors()},
        // The only way on fails on its code: the screen it is on is held there, and the ending shut.
        Case{"bad_event_code", "000,,p,,Go,001,abce,001,mend\r\n001,,p,,mend\r\n", true,
             "bad-event-code@1:7 <- choice-error@1:5 ending-unreached@2:1 soft-lock@1:0\n"},
        // The way in fails on the text of the move it leads to, which is then never shown.
        Case{"unread_detail", "000,,p,,Go,001,none,001,mend\r\n001,,gone,,mend\r\n", true,
             "missing-detail@2:3 <- choice-error@1:5 ending-unreached@2:1 soft-lock@1:0\n"},
        // Every way on from 001 is a move no record has: the screen is stuck because of the first.
        Case{"nowhere_to_go",
             "000,,p,,Trap,001,none,001,End,002,none,002,mend\r\n001,,p,,A,901,none,901,B,902,none,902,mend\r\n"
             "002,,p,,mend\r\n",
             true, "no-record@2:6 <- soft-lock@2:0 stuck-choice@2:6\nno-record@2:10 <- stuck-choice@2:10\n"},
        // The mark makes the first id another: start-up shows nothing, so nothing is ever shown.
        Case{"byte_order_mark",
             "\xEF\xBB\xBF"
             "000,,p,,Go,001,none,001,mend\r\n001,,p,,mend\r\n",
             true, "byte-order-mark@1:1 <- ending-unreached@2:1 no-start@0:0 unreachable-move@1:1\n"},
        // Unplayed, the mark has nothing under it: its own bytes are not told again as damaged.
        Case{"byte_order_mark_unplayed",
             "\xEF\xBB\xBF"
             "000,,p,,Go,001,none,001,mend\r\n001,,p,,mend\r\n",
             false, ""},
        // An ending shut behind an event no entry records: the target never taken and the ending
        // follow from the event never recorded.
        Case{"shut_by_an_event", "000,,p,,Go,001,002x,004,mend\r\n001,,p,,mend\r\n004,,p,,mend\r\n", true,
             "never-recorded@1:7 <- ending-unreached@3:1 never-taken@1:8\n"},
        // In a story no move ends, no screen can reach an ending: that is the story's one fault.
        Case{"no_ending", "000,,p,,Trap,001,none,001,mend\r\n001,,p,,Back,001,none,001,A,901,none,901,mend\r\n", true,
             "no-ending@0:0 <- soft-lock@1:0 soft-lock@2:0\nno-record@2:10 <- stuck-choice@2:10\n"},
        // A screen whose only way out loops back to itself and a slip: the slip holds it.
        Case{"held_by_a_slip",
             "000,,p,,Trap,001,none,001,End,002,none,002,mend\r\n001,,p,,Back,001,none,001,A,901,none,901,mend\r\n"
             "002,,p,,mend\r\n",
             true, "no-record@2:10 <- soft-lock@2:0 stuck-choice@2:10\n"},
        // A way back that leads into the same screen is no way out: the part is one finding.
        Case{"no_way_out",
             "000,,p,,In,001,none,001,End,003,none,003,mend\r\n001,,p,,On,002,none,002,mend\r\n"
             "002,,p,,Back,001,none,001,mend\r\n003,,p,,mend\r\n",
             true, "no-way-out@1:5 <- soft-lock@2:0 soft-lock@3:0\n"},
        // One slipped target is the only way on: the screens before it are held, the moves after it
        // shut, and all of it under the slip.
        Case{"cut_off_region",
             "000,,p,,Go,001,none,001,Stay,000,none,000,mend\r\n001,,p,,On,002,none,002,Back,000,none,000,mend\r\n"
             "002,,p,,Door,x03,none,x03,Back,001,none,001,mend\r\n003,,p,,On,004,none,004,Left,005,none,005,mend\r\n"
             "004,,p,,A,006,none,006,B,005,none,005,mend\r\n005,,p,,mend\r\n006,,p,,mend\r\n",
             true,
             "no-record@3:6 <- ending-unreached@6:1 ending-unreached@7:1 soft-lock@1:0 soft-lock@2:0 soft-lock@3:0 "
             "stuck-choice@3:6 unreachable-move@4:1 unreachable-move@5:1\n",
             "no-record@3:6"},
        // An eleventh entry is never read: what only it leads to, and the screens held for it, follow.
        Case{"unread_entry",
             "000,,p,,Go,001,none,001,mend\r\n" + TenEntries("001", "000", ",Exit,002,none,002") + "002,,p,,mend\r\n",
             true, "unread-entry@2:45 <- ending-unreached@3:1 soft-lock@1:0 soft-lock@2:0\n", "unread-entry@2:45"},
        // "mend" slipped ends nothing: the choices it and its ghosts make fail, and the ending meant is a
        // screen held; the record's own fields past the slip give nothing of their own.
        Case{"misspelt_mend", "000,,p,,A,001,none,001,B,002,none,002,mend\r\n001,,p,,mnd\r\n002,,p,,mend\r\n", true,
             "misspelt-mend@2:5 <-" + FailingChoices(2, 5, {"soft-lock@2:0"}) + "\n", "misspelt-mend@2:5"},
        // A flag in the wrong case records nothing: the door's alternate and the ending behind it follow.
        Case{"flag_in_the_wrong_case",
             "000,,p,,Key,001,003E,001,Door,002,003x,004,mend\r\n001,,p,,Back,000,none,000,End,009,none,009,mend\r\n"
             "002,,p,,Back,000,none,000,mend\r\n004,,p,,mend\r\n009,,p,,mend\r\n",
             true, "flag-case@1:7 <- ending-unreached@4:1 never-taken@1:12\n", "flag-case@1:7"},
        // An event over 10 never ends: the gate's alternate and its ending follow from the code meant
        // to record it, and so does the gate's own code, the same number out of the table, with the
        // "full event!!" each code shows.
        Case{"event_over_ten",
             "000,,p,,Big,000,011e,000,Gate,001,011x,002,End,009,none,009,mend\r\n001,,p,,Back,000,none,000,mend\r\n"
             "002,,p,,mend\r\n009,,p,,mend\r\n",
             true,
             "full-event@1:7 <- ending-unreached@3:1 full-event-reached@1:11 full-event-reached@1:7 full-event@1:11 "
             "never-taken@1:12\n",
             "full-event@1:7"},
        // A way back records its event again: every way to it has ended the event already, so its
        // usual target is never taken, which is the same fact.
        Case{"recorded_again", "000,,p,,Key,001,005e,001,mend\r\n001,,p,,Back,000,005e,002,mend\r\n002,,p,,mend\r\n",
             true, "recorded-again@2:7 <- never-taken@2:6\n", "recorded-again@2:7"},
        // An LF without CR runs record 002 into line 2: the target 002 no record has, the choices the
        // reader then makes of 002's fields, and what only 002 led to follow from the LF; the fields
        // past it give no finding of their own.
        Case{"lone_lf",
             "000,,p,,Go,001,none,001,mend\r\n001,,p,,On,002,none,002,mend\n002,,p,,End,003,none,003,mend\r\n"
             "003,,p,,mend\r\n",
             true, "lf-line-ends@2:0 <- choice-error@2:9 no-record@2:6 stuck-choice@2:6\n", "lf-line-ends@2:0"},
        // In a record the reader never shows, the LF shuts what only the record merged led to.
        Case{"lone_lf_shuts_a_move",
             "000,,p,,Go,001,none,001,mend\r\n001,,p,,A,002,none,002,mend\n002,,p,,On,003,none,003,mend\r\n"
             "001,,p,,mend\r\n003,,p,,mend\r\n",
             true, "lf-line-ends@2:0 <- ending-unreached@4:1 no-record@2:6\n", "lf-line-ends@2:0 duplicate-id@2:1"},
        // An LF at the end of the last line is part of its last field: the ending is no ending.
        Case{"lf_at_the_end", "000,,p,,Go,001,none,001,mend\r\n001,,p,,mend\n", true,
             "lf-line-ends@2:0 <-" + FailingChoices(2, 5, {"no-ending@0:0", "soft-lock@1:0", "soft-lock@2:0"}) + "\n",
             "lf-line-ends@2:0"},
        // Shut until an event is recorded elsewhere: the screen's own finding, with no cause behind it.
        Case{"held_until_an_event",
             "000,,p,,Key,001,001e,001,Door,002,none,002,mend\r\n001,,p,,Back,000,none,000,mend\r\n"
             "002,,p,,Open,002,001x,003,mend\r\n003,,p,,mend\r\n",
             true, "", "soft-lock@3:0"},
        // Held past a door until its key is recorded, entered twice from the hall: both screens are
        // the one part held, under the way in found first.
        Case{"held_part_entered_twice",
             "000,,p,,Key,000,001e,000,In,001,none,001,Skip,002,none,002,mend\r\n"
             "001,,p,,On,002,none,002,mend\r\n002,,p,,Door,002,001x,003,Back,001,none,001,mend\r\n"
             "003,,p,,mend\r\n",
             true, "soft-lock@2:0 <- soft-lock@3:0\n", "soft-lock@2:0"},
        // The record meant has a blank after its id: the ways to it that change nothing follow from it.
        Case{"blank_after_an_id", "000,,p,,Go,001,none,001,Stay,000,none,000,mend\r\n001 ,,p,,mend\r\n", true,
             "id-blank@2:1 <- ending-unreached@2:1 no-record@1:6 soft-lock@1:0 stuck-choice@1:6\n", "id-blank@2:1"},
        // A code written to test where it was meant to record: it never ends, so the entry's equal
        // targets and the door's alternate follow from that one slip.
        Case{"test_meant_as_record",
             "000,,p,,Light,001,007x,001,mend\r\n001,,p,,Dark,002,007x,003,mend\r\n002,,p,,mend\r\n"
             "003,,p,,mend\r\n",
             true, "never-recorded@1:7 <- ending-unreached@4:1 never-taken@2:8 same-alternate@1:8\n",
             "never-recorded@1:7"},
        // Two moves that lead only into each other, which nothing else leads into: one cause, at
        // the first of them, with the other under it.
        Case{"closed_loop",
             "000,,p,,End,001,none,001,mend\r\n001,,p,,mend\r\n034,,p,,On,038,none,038,mend\r\n"
             "038,,p,,Back,034,none,034,mend\r\n",
             true, "unreachable-move@3:1 <- unreachable-move@4:1\n", "unreachable-move@3:1"},
        // The same loop with a move nothing leads to leading into it, later in the table: that
        // move is the one cause, and the loop follows from it.
        Case{"loop_entered_from_later",
             "000,,p,,End,001,none,001,mend\r\n001,,p,,mend\r\n034,,p,,On,038,none,038,mend\r\n"
             "038,,p,,Back,034,none,034,mend\r\n040,,p,,In,034,none,034,mend\r\n",
             true, "unreachable-move@5:1 <- unreachable-move@3:1 unreachable-move@4:1\n", "unreachable-move@5:1"},
        // A loop of three behind another fault, leading out to an ending of its own: the loop is
        // still a cause of its own beside the fault, with the ending under it.
        Case{"loop_beside_a_fault",
             "000,,p,,Go,0O1,none,0O1,End,009,none,009,mend\r\n001,,p,,mend\r\n009,,p,,mend\r\n"
             "034,,p,,On,035,none,035,mend\r\n035,,p,,On,036,none,036,Out,050,none,050,mend\r\n"
             "036,,p,,Back,034,none,034,mend\r\n050,,p,,mend\r\n",
             true,
             "no-record@1:6 <- ending-unreached@2:1 stuck-choice@1:6\n"
             "unreachable-move@4:1 <- ending-unreached@7:1 unreachable-move@5:1 unreachable-move@6:1\n",
             "no-record@1:6 unreachable-move@4:1"}));

// A loop nothing leads into is told at its first move, naming every move of it; a move alone
// keeps its own text.
TEST(CausesText, AClosedLoopNamesItsMoves) {
  const struct {
    std::string table;
    std::uint32_t line;
    const char* text;
  } cases[] = {
      {"000,,p,,End,001,none,001,mend\r\n001,,p,,mend\r\n034,,p,,On,038,none,038,mend\r\n"
       "038,,p,,Back,034,none,034,mend\r\n",
       3, "moves '034' and '038' can never be shown: nothing leads into them"},
      {"000,,p,,mend\r\n034,,p,,On,035,none,035,mend\r\n035,,p,,On,036,none,036,mend\r\n"
       "036,,p,,Back,034,none,034,mend\r\n",
       2, "moves '034', '035' and '036' can never be shown: nothing leads into them"},
      {"000,,p,,mend\r\n034,,p,,Stay,034,none,034,mend\r\n", 2, "move '034' can never be shown"},
  };
  for (const auto& c : cases) {
    MemoryStory story(c.table, Details{{"p", "page\r\n"}});
    const Analysis analysis = AnalyseStory(story, AnalysisOptions{});
    const auto at = analysis.findings().FindAt("../text/move/mo_000.txt", "unreachable-move", c.line);
    ASSERT_TRUE(at) << c.table;
    EXPECT_EQ(analysis.findings().Get(*at).text, c.text);
    EXPECT_FALSE(analysis.follows(*at));
  }
}

// However many moves a loop has, its cause names the first few and counts the rest.
TEST(CausesText, ALongLoopIsNamedInShort) {
  std::string table = "000,,p,,mend\r\n";
  for (int k = 100; k < 120; ++k) {
    table += std::to_string(k) + ",,p,,On," + std::to_string(k == 119 ? 100 : k + 1) + ",none,x,mend\r\n";
  }
  MemoryStory story(table, Details{{"p", "page\r\n"}});
  const Analysis analysis = AnalyseStory(story, AnalysisOptions{});
  const auto at = analysis.findings().FindAt("../text/move/mo_000.txt", "unreachable-move", 2);
  ASSERT_TRUE(at);
  EXPECT_EQ(analysis.findings().Get(*at).text,
            "moves '100', '101', '102', '103', '104', '105', '106', '107' and 12 more can never be shown: "
            "nothing leads into them");
  EXPECT_EQ(analysis.consequences(*at).size(), 19u);
  EXPECT_EQ(testing::CauseForestBreach(analysis), "");
}

}  // namespace
}  // namespace velmora
