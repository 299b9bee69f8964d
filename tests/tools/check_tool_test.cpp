#include "support/far_linked_book.h"
#include "support/temp_story.h"
#include "tool_run.h"
#include "tools/analysis/listing.h"
#include "tools/check/report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

using testing::Quote;
using testing::RunTool;

class CheckToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten events taken in any order: more states than one batch finds.
    std::string flags = "002,,000,";
    for (int i = 1; i <= 10; ++i)
      flags += ",E" + std::to_string(i) + ",002," + (i < 10 ? "00" : "0") + std::to_string(i) + "e,002";
    story.WriteMoveLines({"000,,000,,Flags,002,none,002,End,001,none,001,mend", "001,,000,,mend", flags});
    story.WriteDetail("000", "x\r\n");
  }
  std::string Check(const std::string& args) const {
    return std::string(VELMORA_CHECK) + " -C " + Quote(story.work()) + " " + args;
  }

  testing::TempStory story;
};

// Cut short, the listing says so before its first finding and again before
// the counts, and the count is what was explored. A budget of no time plays
// start-up's state alone, and finds the two it leads to.
TEST_F(CheckToolTest, SaysFirstAndInTheSummaryWhenTheBudgetStoppedTheExploration) {
  const auto run = RunTool(Check("--explore-time 0"));
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string notice =
      "exploration stopped at its time budget (0 s, --explore-time) after 3 states: reachability findings are "
      "incomplete\n";
  EXPECT_TRUE(run.out.starts_with(notice)) << run.out;
  const std::size_t summary = run.out.find(notice, notice.size());
  ASSERT_NE(summary, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("../text/"), std::string::npos) << run.out;
  EXPECT_LT(run.out.rfind("../text/"), summary) << "the second notice comes after the findings";
  EXPECT_EQ(run.out.find("errors, ", 0), run.out.find("errors, ", summary)) << "the notice comes before the counts";
  EXPECT_NE(run.out.find("explored 3 states"), std::string::npos) << run.out;
  const auto memory = RunTool(Check("--explore-memory 0"));
  EXPECT_TRUE(memory.out.starts_with("exploration stopped at its memory budget (0 MB, --explore-memory) after 3 states"))
      << memory.out;

  const auto whole = RunTool(Check(""));
  EXPECT_EQ(whole.out.find("exploration stopped"), std::string::npos) << whole.out;

  const auto json = RunTool(Check("--explore-time 0 --json"));
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["summary"]["incomplete"], true);
  EXPECT_EQ(j["summary"]["states"], 3);
  for (const auto& d : j["diagnostics"]) {
    if (d["check"] == "never-taken" || d["check"] == "unreachable-move") {
      EXPECT_EQ(d.value("incomplete", false), true) << d;
    }
  }
}

// What is found is the same on any number of threads, byte for byte, and so
// is a run cut short by its memory budget, which counts only what it holds
// in the same way on each.
TEST(CheckThreadsTest, ThePlainAndJsonListingsAreTheSameOnOneThreadAndOnMany) {
  testing::TempStory story;
  story.WriteMoves(testing::FarLinkedBook(90));
  story.WriteDetail("000", "page\r\n");
  const auto check = [&](const std::string& args) {
    return RunTool(std::string(VELMORA_CHECK) + " -C " + Quote(story.work()) + " " + args);
  };
  for (const std::string args : {"", "--json", "--verbose", "--explore-memory 2"}) {
    const auto one = check(args + " --threads 1");
    const auto many = check(args + " --threads 15");
    EXPECT_EQ(one.exit_code, 1) << args;
    EXPECT_EQ(one.out, many.out) << args;
    if (args == "--json") {
      const nlohmann::json j = nlohmann::json::parse(one.out);
      EXPECT_GT(j["summary"]["states"], 50'000) << "enough states to explore side by side";
      EXPECT_EQ(j["summary"]["stopped"], false);
    }
    if (args == "--explore-memory 2") {
      EXPECT_NE(one.out.find("at its memory budget"), std::string::npos) << one.out;
    }
  }
}

// Findings as editors read them: FILE:LINE:COLUMN with the column in
// characters, the field in the text, whole files at 1:1, control bytes
// escaped; the options that choose paths, severities and formats.
class CheckFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Line 1: 北へ counts two characters, so field 10 (the target 404) starts at character 32;
    // line 2: a name with an LF in it, leading nowhere; line 3 names a detail text that is not there.
    story.WriteMoves(
        "000,,000,,\x96\x6B\x82\xD6,001,none,001,Lost,404,none,404,mend\r\n"
        "001,,001,,a\nb,405,none,405,mend\r\n"
        "002,,002,,mend\r\n");
    story.WriteDetail("000", "x\r\n");
    story.WriteDetail("001", "y\r\n");
  }
  testing::ToolRun Check(const std::string& args) const {
    return RunTool("cd " + Quote(story.root()) + " && " + VELMORA_CHECK + " -C work " + args);
  }
  testing::TempStory story;
};

TEST_F(CheckFormatTest, PlainLocationsAreCharactersAndTheFieldIsInTheText) {
  const auto run = Check("");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("../text/move/mo_000.txt:1:32: error: no record has move id '404': taking entry 2 changes "
                         "nothing [field 10] [no-record]\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("../text/move/mo_000.txt:3:6: error: the detail text"), std::string::npos) << run.out;
  // Past the LF in line 2's name, the reader reads what an editor shows as a record of its own:
  // the choice stuck on 405 and its screen, which has no other way on, follow from the LF, listed
  // with --verbose, where the LF inside the name stays on its line. In an editor, line 3 is line 4.
  // The LF is no choice of its own: it is seen where the nearest of what follows from it is.
  EXPECT_NE(run.out.find("use CR LF [lf-line-ends]\n    to see it: printf '1\\n' | "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("--from 001  # it ends on move 001\n    so 1 choice changes nothing, 1 screen leads to no "
                         "ending (--verbose lists them)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(", and 4 findings that follow from them\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("[stuck-choice]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[field 3] [missing-detail] (4:6 in an editor)\n"), std::string::npos) << run.out;
  const auto verbose = Check("--verbose");
  EXPECT_NE(verbose.out.find("../text/move/mo_000.txt:2:15: warning: taking entry 1 ('a\\nb') changes nothing: no "
                             "record has move id '405' [field 6] [stuck-choice] (3:3 in an editor) [follows from "
                             "2:1]\n"),
            std::string::npos)
      << verbose.out;
  EXPECT_EQ(verbose.out.find("    so "), std::string::npos) << verbose.out;
  for (std::size_t at = 0; (at = run.out.find('\n', at)) != std::string::npos; ++at) {
    const std::size_t next = run.out.find('\n', at + 1);
    const std::string line = run.out.substr(at + 1, next - at - 1);
    EXPECT_TRUE(line.empty() || line.starts_with("../text/") || line.starts_with("    to see it:") ||
                line.starts_with("    so ") || line.find(" errors, ") != std::string::npos ||
                line.starts_with("explored ") || line.starts_with("endings "))
        << "a finding broken across lines: '" << line << "'";
  }
}

TEST_F(CheckFormatTest, PathsSeveritiesAndVersion) {
  const auto cwd = Check("--paths cwd --min-severity error");
  EXPECT_TRUE(cwd.out.starts_with("text/move/mo_000.txt:")) << cwd.out;
  EXPECT_NE(cwd.out.find("text/move/mo_000.txt:1:32: error:"), std::string::npos) << cwd.out;
  EXPECT_EQ(cwd.out.find("\n../text/"), std::string::npos) << cwd.out;
  EXPECT_EQ(cwd.out.find(": warning:"), std::string::npos) << cwd.out;
  EXPECT_EQ(cwd.out.find(": note:"), std::string::npos) << cwd.out;

  testing::TempStory clean;
  clean.WriteMoveLines({"000,,000,,Go,001,none,001,Hm,001,none,001,mend", "001,,000,,mend"});
  clean.WriteDetail("000", "x\r\n");
  const std::string on_clean = std::string(VELMORA_CHECK) + " -C " + Quote(clean.work());
  EXPECT_EQ(RunTool(on_clean).exit_code, 0);
  const auto strict = RunTool(on_clean + " --werror --format json");
  EXPECT_EQ(strict.exit_code, 0) << "notes stay notes: " << strict.out;
  clean.WriteMoveLines({"000,,000,,Go,001,none,001,mend", "001,,000,,mend", "002,,000,,mend"});
  EXPECT_EQ(RunTool(on_clean).exit_code, 0) << "an ending no reader reaches is a warning";
  const auto werror = RunTool(on_clean + " --werror");
  EXPECT_EQ(werror.exit_code, 1);
  EXPECT_NE(werror.out.find(": error: ending '002' is never reached: no entry leads to it"), std::string::npos)
      << werror.out;

  const auto version = RunTool(std::string(VELMORA_CHECK) + " --version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(version.out.starts_with("velmora-check ")) << version.out;
  EXPECT_EQ(RunTool(on_clean + " --format xml").exit_code, 2);
  EXPECT_EQ(RunTool(on_clean + " --min-severity loud").exit_code, 2);
}

TEST_F(CheckFormatTest, JsonRecordsAndSavedReproductions) {
  const auto run = Check("--json --save-repros repros");
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["tool"]["name"], "velmora-check");
  EXPECT_FALSE(j["tool"]["version"].get<std::string>().empty());
  bool seen = false;
  for (const auto& d : j["diagnostics"]) {
    if (d["check"] != "stuck-choice" || d["line"] != 1) continue;
    seen = true;
    EXPECT_EQ(d["column"], 32);
    EXPECT_EQ(d["field"], 10);
    EXPECT_EQ(d["move"], "000");
    EXPECT_EQ(d["choices"], nlohmann::json::array({2}));
    // JSON lists every finding, each one that follows from another naming it.
    EXPECT_EQ(d["cause"], nlohmann::json({{"line", 1}, {"column", 32}, {"check", "no-record"}}));
  }
  EXPECT_TRUE(seen) << run.out;
  // Each saved reproduction is a file of choices the player reads.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(story.root() / "repros")) {
    ++files;
    const auto replay = RunTool(std::string(VELMORA_PLAY) + " -C " + Quote(story.work()) + " <" + Quote(entry.path()));
    EXPECT_EQ(replay.exit_code, 0) << entry.path();
  }
  EXPECT_GT(files, 0u);
}

// A related place on the move table is at its field, in characters, in
// JSON and SARIF alike: here the record that shows a text with LF line ends,
// on line 3 for the reader and line 4 for an editor (an LF runs line 2 on),
// which is how SARIF counts lines.
// A finding about the whole table is at 1:1 in every form.
TEST(CheckToolPlaces, AWholeFileFindingIsAtOneOneInEveryForm) {
  testing::TempStory story;
  story.WriteMoveLines({"000,,000,,Stay,000,none,000,mend"});
  story.WriteDetail("000", "x\r\n");
  const std::string check = std::string(VELMORA_CHECK) + " -C " + Quote(story.work());
  EXPECT_NE(RunTool(check).out.find("../text/move/mo_000.txt:1:1: error: no move ends the story"), std::string::npos);
  const auto json = nlohmann::json::parse(RunTool(check + " --json").out);
  const auto sarif = nlohmann::json::parse(RunTool(check + " --format sarif").out);
  bool found = false;
  for (const auto& d : json["diagnostics"]) {
    if (d["check"] != "no-ending") continue;
    found = true;
    EXPECT_EQ(d["line"], 1) << d;
    EXPECT_EQ(d["column"], 1) << d;
  }
  EXPECT_TRUE(found) << json;
  for (const auto& r : sarif["runs"][0]["results"]) {
    if (r["ruleId"] != "no-ending") continue;
    EXPECT_EQ(r["locations"][0]["physicalLocation"]["region"]["startLine"], 1) << r;
  }
}

TEST_F(CheckFormatTest, RelatedPlacesAreAtTheirFields) {
  story.WriteDetail("002", "a\nb\r\n");
  const auto in = [](const nlohmann::json& list, const std::string& key, const std::string& value) {
    for (const auto& d : list) {
      if (d[key] == value) return d;
    }
    return nlohmann::json();
  };
  const nlohmann::json json = nlohmann::json::parse(Check("--json").out);
  const nlohmann::json lf = in(json["diagnostics"], "check", "lf-line-ends");
  ASSERT_FALSE(lf.is_null()) << json.dump();
  EXPECT_EQ(lf["related"][0]["line"], 3);
  EXPECT_EQ(lf["related"][0]["column"], 6);  // "002,," comes before the detail id
  EXPECT_EQ(lf["related"][0]["editor_line"], 4);
  EXPECT_EQ(lf["related"][0]["editor_column"], 6);
  const nlohmann::json sarif = nlohmann::json::parse(Check("--format sarif").out);
  const nlohmann::json result = in(sarif["runs"][0]["results"], "ruleId", "lf-line-ends");
  ASSERT_FALSE(result.is_null()) << sarif.dump();
  const nlohmann::json& region = result["relatedLocations"][0]["physicalLocation"]["region"];
  EXPECT_EQ(region["startLine"], 4);
  EXPECT_EQ(region["startColumn"], 6);
  EXPECT_EQ(region["endColumn"], 9);
  // The finding's own place: the reader's beside it.
  const nlohmann::json ending = in(sarif["runs"][0]["results"], "ruleId", "ending-unreached");
  ASSERT_FALSE(ending.is_null()) << sarif.dump();
  EXPECT_EQ(ending["locations"][0]["physicalLocation"]["region"]["startLine"], 4);
  EXPECT_EQ(ending["properties"]["readerLine"], 3);
  EXPECT_EQ(ending["properties"]["readerColumn"], 1);
}

// A screen held only in some event states says which, in the text and as
// typed data in JSON and SARIF.
TEST(CheckToolConditions, AHeldScreenSaysInWhichEventStates) {
  testing::TempStory story;
  story.WriteMoveLines({"000,,000,,Key,001,001e,001,Door,002,none,002,End,003,none,003,mend",
                        "001,,000,,Back,000,none,000,mend", "002,,000,,Open,002,001x,003,mend", "003,,000,,mend"});
  story.WriteDetail("000", "x\r\n");
  const std::string check = std::string(VELMORA_CHECK) + " -C " + Quote(story.work());
  const auto plain = RunTool(check);
  EXPECT_NE(plain.out.find("../text/move/mo_000.txt:3:1: error: from here no ending can be reached while event '001' "
                           "has not ended, whatever the reader chooses [soft-lock]\n"),
            std::string::npos)
      << plain.out;
  const nlohmann::json expected = {
      {"ended", nlohmann::json::array()}, {"not_ended", {"001"}}, {"states_held", 1}, {"states_shown", 2}};
  bool seen = false;
  const nlohmann::json json = nlohmann::json::parse(RunTool(check + " --json").out);
  for (const auto& d : json["diagnostics"]) {
    if (d["check"] != "soft-lock") continue;
    seen = true;
    EXPECT_EQ(d["condition"], expected) << d;
  }
  EXPECT_TRUE(seen);
  seen = false;
  const nlohmann::json sarif = nlohmann::json::parse(RunTool(check + " --format sarif").out);
  for (const auto& r : sarif["runs"][0]["results"]) {
    if (r["ruleId"] != "soft-lock") continue;
    seen = true;
    EXPECT_EQ(r["properties"]["condition"],
              (nlohmann::json{
                  {"ended", nlohmann::json::array()}, {"notEnded", {"001"}}, {"statesHeld", 1}, {"statesShown", 2}}))
        << r;
  }
  EXPECT_TRUE(seen);
}

// One slip, one finding: what follows from it is counted under it, and
// --verbose lists each with the place of its cause.
struct FoldCase {
  const char* name;
  const char* table;
  const char* cause;      // the finding shown, from its place on
  const char* so;         // what it says follows from it
  const char* folded[4];  // checks shown only with --verbose, each "[follows from …]" the cause
  friend void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }
};

class CheckFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(CheckFoldTest, WhatFollowsFromASlipIsFoldedUnderIt) {
  const FoldCase& c = GetParam();
  testing::TempStory story;
  story.WriteMoves(c.table);
  story.WriteDetail("000", "x\r\n");
  const std::string check = std::string(VELMORA_CHECK) + " -C " + Quote(story.work());
  const auto run = RunTool(check);
  EXPECT_EQ(run.exit_code, 1);
  const std::size_t at = run.out.find(c.cause);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string place = run.out.substr(run.out.rfind('\n', at) + 1, at - run.out.rfind('\n', at) - 1);
  EXPECT_NE(run.out.find("\n    so " + std::string(c.so) + " (--verbose lists them)\n", at), std::string::npos)
      << run.out;
  const auto verbose = RunTool(check + " --verbose");
  EXPECT_EQ(verbose.exit_code, 1);
  // PATH:LINE:COLUMN: severity: — the cause's LINE:COLUMN.
  const std::size_t line_at = place.find(':') + 1;
  const std::size_t column_end = place.find(':', place.find(':', line_at) + 1);
  const std::string follows = "[follows from " + place.substr(line_at, column_end - line_at) + "]";
  for (const char* folded : c.folded) {
    if (folded == nullptr) break;
    const std::string tag = std::string("[") + folded + "]";
    EXPECT_EQ(run.out.find(tag), std::string::npos) << run.out;
    const std::size_t shown = verbose.out.find(tag + " " + follows + "\n");
    EXPECT_NE(shown, std::string::npos) << follows << "\n" << verbose.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Slips, CheckFoldTest,
    ::testing::Values(
        // A screen whose one way on names a move no record has: the reader is stuck there.
        FoldCase{"NowhereToGo",
                 "000,,000,,Go,001,none,001,End,002,none,002,mend\r\n001,,000,,Back,zz,none,zz,mend\r\n"
                 "002,,000,,mend\r\n",
                 "no record has move id 'zz': taking entry 1 changes nothing",
                 "1 choice changes nothing, 1 screen leads to no ending",
                 {"stuck-choice", "soft-lock"}},
        // A letter O for a zero: the choice is stuck, and what only it led to is shut.
        FoldCase{"TypoInATarget",
                 "000,,000,,Go,O01,none,O01,mend\r\n001,,000,,On,002,none,002,mend\r\n002,,000,,mend\r\n",
                 "no record has move id 'O01': taking entry 1 changes nothing; did you mean '001'?",
                 "1 choice changes nothing, 1 screen leads to no ending, 1 move can never be shown, 1 ending is "
                 "never reached",
                 {"stuck-choice", "soft-lock", "unreachable-move", "ending-unreached"}},
        // The mark's bytes are part of the first id: start-up finds no "000", and nothing is shown.
        FoldCase{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 "000,,000,,Go,001,none,001,mend\r\n001,,000,,mend\r\n",
                 "the table starts with a byte-order mark",
                 "start-up shows nothing, 1 move can never be shown, 1 ending is never reached",
                 {"no-start", "unreachable-move"}},
        // The ending's text is missing: the way in fails, and the ending is never reached.
        FoldCase{"MissingDetailBehindAChoice",
                 "000,,000,,Go,001,none,001,Wait,000,none,000,mend\r\n001,,009,,mend\r\n",
                 "the detail text '../text/detail_m/dm_009.txt' cannot be read",
                 "1 choice raises an error, 1 screen leads to no ending, 1 ending is never reached",
                 {"choice-error", "soft-lock", "ending-unreached"}},
        // Taking an entry whose code is not a number fails on the code.
        FoldCase{"BadEventCode",
                 "000,,000,,Go,001,abce,001,End,001,none,001,mend\r\n001,,000,,mend\r\n",
                 "taking entry 1 raises the error ''abc'",
                 "1 choice raises an error",
                 {"choice-error"}},
        // With no "mend", the eight entries after the last one show as "last" and raise an error.
        FoldCase{"MissingMend",
                 "000,,000,,Go,001,none,001,Stay,000,none,000\r\n001,,000,,mend\r\n",
                 "the record ends after entry 2 with no \"mend\"",
                 "8 choices raise an error",
                 {"choice-error"}}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// A flood of one kind is shown up to a bound and then counted, so the rest of the listing stays in
// sight; --verbose and --json still give every one.
TEST(CheckToolFlood, PastTheBoundOneKindIsCounted) {
  testing::TempStory story;
  std::string table = "000,,000,,End,001,none,001,mend\r\n001,,000,,mend\r\n";
  const std::size_t records = kShownPerCheck + 5;
  for (std::size_t i = 0; i < records; ++i)
    table += "a" + std::to_string(i) + ",,000,,Go,zz" + std::to_string(i) + ",none,000,mend\r\n";
  table += "b,,000,,,000,none,000,mend\r\n";  // one finding of another kind, after the flood
  story.WriteMoves(table);
  story.WriteDetail("000", "x\r\n");
  const std::string check = std::string(VELMORA_CHECK) + " --no-explore -C " + Quote(story.work());
  const auto count = [](const std::string& out, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = out.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  };
  const auto plain = RunTool(check);
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_EQ(count(plain.out, "[no-record]\n"), kShownPerCheck);
  EXPECT_NE(plain.out.find("\n... and 5 more [no-record] (--verbose lists them all)\n"), std::string::npos);
  EXPECT_EQ(count(plain.out, "[empty-name]\n"), 1u);
  // The summary counts all of them.
  EXPECT_NE(plain.out.find(Grouped(records) + " errors, "), std::string::npos)
      << plain.out.substr(plain.out.size() - 300);
  EXPECT_EQ(count(RunTool(check + " --verbose").out, "[no-record]\n"), records);
  const nlohmann::json j = nlohmann::json::parse(RunTool(check + " --json").out);
  EXPECT_EQ(j["diagnostics"].size(), records + 1);
}

// Tens of bytes of table per finding must not cost hundreds of bytes each:
// four million findings from a 60 MB table fit in 1 GB of address space
// (they needed 2.2 GB when each finding was kept whole).
TEST(CheckToolFlood, FindingsCostMemoryInProportionToTheTable) {
  testing::TempStory story;
  constexpr int kRecords = 400'000;
  story.WriteMoves(testing::FloodTable(kRecords));
  story.WriteDetail("000", "x\r\n");
  const auto run = RunTool("( " + testing::MemoryBound(1'000'000) + VELMORA_CHECK + " --no-explore -C " +
                           Quote(story.work()) + " )");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::size_t expected = std::size_t{kRecords - 1} * 10;
  EXPECT_NE(run.out.find("... and " + Grouped(expected - kShownPerCheck) + " more [no-record]"), std::string::npos)
      << run.out.substr(0, 300) << run.err;
  EXPECT_NE(run.out.find(Grouped(expected) + " errors, "), std::string::npos) << run.err;
}

// What exploring costs grows with the table, not with the states times what
// each menu holds: ten 100 KB names over a thousand states (1 GB when each
// distinct menu was kept), and one 64 MB name (568 MB when it was copied into
// every finding about it and the window's every answer).
TEST(CheckToolMemory, MenusAndLongLinesCostAboutTheirBytes) {
  struct Case {
    const char* name;
    std::string table;
    std::size_t bound_kib;
  };
  const std::string wide(100'000, 'n');
  std::string two_rooms;
  for (const auto& [id, to] : {std::pair{"000", "001"}, std::pair{"001", "000"}}) {
    two_rooms += id + std::string(",,000,");
    for (int i = 1; i < 10; ++i)
      two_rooms += "," + wide + std::to_string(i) + "," + to + ",00" + std::to_string(i) + "e," + to;
    two_rooms += "," + wide + ",002,none,002,mend\r\n";
  }
  two_rooms += "002,,000,,mend\r\n";
  const std::vector<Case> cases = {
      {"ten_wide_names", two_rooms, 300'000},
      {"one_long_name", "000,,000,," + std::string(64'000'000, 'n') + ",001,001e,001,mend\r\n001,,000,,mend\r\n",
       400'000},
  };
  for (const Case& c : cases) {
    testing::TempStory story;
    story.WriteMoves(c.table);
    story.WriteDetail("000", "x\r\n");
    const auto run =
        RunTool("( " + testing::MemoryBound(c.bound_kib) + VELMORA_CHECK + " -C " + Quote(story.work()) + " )");
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    EXPECT_NE(run.out.find("endings 1: reached"), std::string::npos) << c.name << ": " << run.out.substr(0, 500);
  }
}

// Special files in the story's place are read up to their first Ctrl-Z and
// never waited on: the checker ends, whatever they are.
TEST(CheckToolSpecialFiles, EndsOnPipesAndDevices) {
  namespace fs = std::filesystem;
  for (const char* device : {"/dev/urandom", "/dev/zero", "fifo"}) {
    testing::TempStory story;
    story.WriteMoveLines({"000,,000,,mend"});
    const fs::path table = story.root() / "text/move/mo_000.txt";
    fs::remove(table);
    if (std::string_view(device) == "fifo") {
      ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
    } else {
      fs::create_symlink(device, table);
    }
    // `timeout` turns a wait into a failure instead of a hung suite.
    const auto run = RunTool("timeout 60 " + std::string(VELMORA_CHECK) + " -C " + Quote(story.work()));
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << device << ": " << run.exit_code << "\n" << run.err;
    if (std::string_view(device) == "/dev/zero") {
      EXPECT_NE(run.out.find("I/O \xEF\xBD\xB4\xEF\xBE\x97\xEF\xBD\xB0 (" + std::to_string(EFBIG) + ")"),
                std::string::npos)
          << run.out;
    }
  }
}

// A detail folder the reader cannot search: the reader gets "access denied"
// for every text in it, and so does the checker's finding.
TEST(CheckToolPermissions, AFolderTheReaderCannotSearch) {
  namespace fs = std::filesystem;
  testing::TempStory story;
  story.WriteMoveLines({"000,,000,,Go,001,none,001,mend", "001,,001,,mend"});
  story.WriteDetail("000", "x\r\n");
  fs::permissions(story.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(story.root() / "text/detail_m",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // Root searches any folder: run as nobody then, as the reader would be.
  const std::string as_reader = ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  const auto run = RunTool(as_reader + VELMORA_CHECK + " --no-explore -C " + Quote(story.work()));
  fs::permissions(story.root() / "text/detail_m", fs::perms::owner_all);
  // ﾌｧｲﾙへのｱｸｾｽが拒否されました: access denied, for the text that exists and the one that does not.
  const std::string denied = "\xEF\xBE\x8C\xEF\xBD\xA7\xEF\xBD\xB2\xEF\xBE\x99\xE3\x81\xB8";
  std::size_t hits = 0;
  for (std::size_t at = run.out.find(denied); at != std::string::npos; at = run.out.find(denied, at + 1)) ++hits;
  EXPECT_EQ(hits, 2u) << run.out << run.err;
  EXPECT_EQ(run.out.find("\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B"), std::string::npos) << run.out;  // 見つか: not found
}

// A fault deep in a long story, which only a reader who took the key early
// on meets, is shown by the state it happens in: a --from line of one
// choice, whose screen is the one the whole way from start-up ends on.
TEST(CheckToolReproduction, ADeepFindingIsShownFromTheStateItHappensIn) {
  constexpr int kMoves = 5000;
  constexpr int kKey = 10;    // where event 001 is recorded
  constexpr int kDoor = 4990;  // whose door leads nowhere once it has
  const auto id = [](int i) {
    std::string n = std::to_string(i);
    return i == 0 ? std::string("000") : std::string(4 - n.size(), '0') + n;
  };
  std::string table;
  for (int i = 0; i < kMoves; ++i) {
    table += id(i) + ",,p,,";
    if (i + 1 == kMoves) {
      table += "mend\r\n";
      continue;
    }
    const std::string next = id(i + 1);
    const std::string entry = i == kKey ? "Take the key," + next + ",001e," + next + ",Walk on," + next + ",none," + next
                              : i == kDoor ? "Open," + next + ",001x,9999,Climb," + next + ",none," + next
                                           : "On," + next + ",none," + next;
    table += entry + ",Back,000,none,000,mend\r\n";
  }
  const testing::TempStory story;
  story.WriteMoves(table);
  story.WriteDetail("p", "page\r\n");
  const auto run = RunTool(std::string(VELMORA_CHECK) + " --json -C " + Quote(story.work()));
  ASSERT_EQ(run.exit_code, 1) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  nlohmann::json stuck;
  for (const nlohmann::json& d : report["diagnostics"]) {
    if (d["check"] == "stuck-choice") stuck = d;
  }
  ASSERT_FALSE(stuck.is_null()) << run.out.substr(0, 2000);
  EXPECT_EQ(stuck["line"], kDoor + 1);
  EXPECT_EQ(stuck["choices"].size(), static_cast<std::size_t>(kDoor + 1));
  EXPECT_EQ(stuck["from"], (nlohmann::json{{"move", id(kDoor)}, {"events", {"001"}}, {"choices", {1}}}));
  const std::string repro = stuck["repro"];
  EXPECT_TRUE(repro.starts_with("printf '1\\n' | ")) << repro;
  EXPECT_TRUE(repro.ends_with(story.work().string() + " --from " + id(kDoor) + " --events 001")) << repro;

  // Played both ways, the last screen is the door's, the choice taken changing nothing.
  const auto last_screen = [](const std::string& transcript) {
    std::string last = transcript.substr(0, transcript.size() - 1);
    nlohmann::json screen = nlohmann::json::parse(last.substr(last.rfind('\n') + 1));
    for (const char* key : {"step", "input", "from"}) screen.erase(key);
    return screen;
  };
  const auto short_way = RunTool("(" + repro + " --json)");
  ASSERT_EQ(short_way.exit_code, 0) << short_way.err;
  std::string choices;
  for (const nlohmann::json& c : stuck["choices"]) choices += std::to_string(c.get<int>()) + "\n";
  const auto long_way = RunTool(std::string(VELMORA_PLAY) + " --json -C " + Quote(story.work()), choices);
  ASSERT_EQ(long_way.exit_code, 0) << long_way.err;
  const nlohmann::json screen = last_screen(short_way.out);
  EXPECT_EQ(screen, last_screen(long_way.out)) << short_way.out;
  EXPECT_EQ(screen["move"], id(kDoor));
  EXPECT_EQ(screen["selected"], 0) << "the door changed nothing";
  EXPECT_EQ(screen["events"][0], "001");

  // The stuck choice follows from the target no record has, at the field it took; --verbose
  // lists it with the short line and the whole way as well.
  const auto plain = RunTool(std::string(VELMORA_CHECK) + " -C " + Quote(story.work()));
  // The target itself is seen where the choice it leaves stuck is.
  EXPECT_NE(plain.out.find("[field 8] [no-record]\n    to see it: " + repro +
                           "  # it ends on move 4990\n    so 1 choice "
                           "changes nothing"),
            std::string::npos)
      << plain.out;
  const auto verbose = RunTool(std::string(VELMORA_CHECK) + " --verbose -C " + Quote(story.work()));
  EXPECT_NE(verbose.out.find("[field 8] [stuck-choice] [follows from 4991:25]\n    to see it: " + repro),
            std::string::npos)
      << verbose.out.substr(0, 3000);
  EXPECT_NE(verbose.out.find("    from start-up: printf '1\\n1\\n1\\n"), std::string::npos);
}

}  // namespace
}  // namespace velmora
