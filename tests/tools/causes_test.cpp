#include "tools/analysis/causes.h"

#include "engine/memory_story.h"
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
// line, what follows in the order of its places.
std::string Folded(const Analysis& analysis) {
  const Diagnostics& found = analysis.findings();
  std::string out;
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    const auto following = analysis.consequences(i);
    if (following.empty()) continue;
    std::vector<std::string> places;
    for (const std::uint32_t k : following) places.push_back(PlaceOf(found, k));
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
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The ghosts of a record cut after entry 1: entries 2 to 10, each failing when taken.
std::string GhostErrors() {
  std::vector<std::string> places;
  for (int field = 9; field <= 41; field += 4) places.push_back("choice-error@1:" + std::to_string(field));
  std::sort(places.begin(), places.end());
  std::string out = "missing-mend@1:9 <-";
  for (const std::string& p : places) out += " " + p;
  return out + "\n";
}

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
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    if (!analysis.follows(i)) continue;
    const std::uint32_t cause = analysis.cause(i);
    EXPECT_FALSE(analysis.follows(cause)) << PlaceOf(analysis.findings(), i);
    const auto under = analysis.consequences(cause);
    EXPECT_NE(std::find(under.begin(), under.end(), i), under.end()) << PlaceOf(analysis.findings(), i);
  }
}

// Kept to what playing found and what that follows from, an analysis folds
// as before, with the same texts; what else the files gave is gone.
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
  const std::string folded = Folded(analysis);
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
        Case{"bad_event_code", "000,,p,,Go,001,abce,001,mend\r\n001,,p,,mend\r\n", true,
             "bad-event-code@1:7 <- choice-error@1:5\n"},
        // The way in fails on the text of the move it leads to, which is then never shown.
        Case{"unread_detail", "000,,p,,Go,001,none,001,mend\r\n001,,gone,,mend\r\n", true,
             "missing-detail@2:3 <- choice-error@1:5 ending-unreached@2:1\n"},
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
        // An ending shut only behind an event no entry records has no slip behind it: it is its own cause.
        Case{"shut_by_an_event", "000,,p,,Go,001,002x,004,mend\r\n001,,p,,mend\r\n004,,p,,mend\r\n", true, ""},
        // A screen with a good way on is no consequence of its slipped one.
        Case{"one_good_way", "000,,p,,Trap,001,none,001,mend\r\n001,,p,,Back,001,none,001,A,901,none,901,mend\r\n",
             true, "no-record@2:10 <- stuck-choice@2:10\n"}));

}  // namespace
}  // namespace velmora
