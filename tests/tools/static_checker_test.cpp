#include "tools/analysis/static_checker.h"

#include "engine/disk_story.h"
#include "engine/io_error.h"
#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/diagnostics.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

constexpr std::string_view kTable = "../text/move/mo_000.txt";

// Runs the static checks on a table's exact bytes; every detail named here exists.
Diagnostics Check(const testing::TempStory& story, std::string_view table,
                  const std::vector<std::pair<std::string, std::string>>& details) {
  story.WriteMoves(table);
  for (const auto& [id, text] : details) story.WriteDetail(id, text);
  DiskStory disk(story.work().string());
  MemoryStory files(disk);
  Diagnostics out;
  CheckStatic(files, out);
  out.Sort();
  return out;
}

std::string Listing(const Diagnostics& d) {
  std::string s;
  for (const Diagnostic& x : d.all()) {
    s += std::string(x.file) + ":" + std::to_string(x.line) + ":" + std::to_string(x.field) + " " +
         std::string(x.check) + " " + std::string(x.text) + "\n";
  }
  return s;
}

struct Case {
  const char* name;
  std::string table;
  std::vector<std::pair<std::string, std::string>> details;
  std::string_view file;
  std::uint32_t line;
  std::uint32_t field;
  Severity severity;
  const char* check;
};

// Failures name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<std::pair<std::string, std::string>> kPages = {{"000", "a\r\n"}, {"001", "b\r\n"}};

class StaticCheckTest : public ::testing::TestWithParam<Case> {};

TEST_P(StaticCheckTest, FiresWhereTheFaultIs) {
  const Case& c = GetParam();
  const testing::TempStory story;
  const Diagnostics found = Check(story, c.table, c.details);
  bool seen = false;
  for (const Diagnostic& d : found.all()) {
    seen = seen || (d.check == c.check && d.file == c.file && d.line == c.line && d.field == c.field &&
                    d.severity == c.severity);
  }
  EXPECT_TRUE(seen) << "expected " << c.check << " at " << c.file << ":" << c.line << ":" << c.field << ", found:\n"
                    << Listing(found);
}

constexpr std::string_view kDm001 = "../text/detail_m/dm_001.txt";

// Record 000 with ten entries to 001, so it uses every field the reader reads.
std::string TenEntries() {
  std::string record = "000,,000,";
  for (int i = 0; i < 10; ++i) record += ",\x96\x6B,001,none,001";
  return record;
}

INSTANTIATE_TEST_SUITE_P(
    EachCheck, StaticCheckTest,
    ::testing::Values(
        Case{"LfOnly", "000,,000,,Go,001,none,001,mend\n001,,001,,mend\n", kPages, kTable, 1, 0, Severity::kError,
             "lf-line-ends"},
        Case{"OneLfInside", "000,,000,,Go,001,none,001,mend\r\n001,,001,,mend\nxyz\r\n", kPages, kTable, 2, 0,
             Severity::kError, "lf-line-ends"},
        Case{"ByteOrderMark",
             "\xEF\xBB\xBF"
             "000,,000,,mend\r\n",
             kPages, kTable, 1, 1, Severity::kError, "byte-order-mark"},
        Case{"CtrlZBeforeTheEnd",
             "000,,000,,mend\r\n\x1A"
             "001,,001,,mend\r\n",
             kPages, kTable, 2, 0, Severity::kWarning, "ctrl-z"},
        Case{"CtrlZAfterText", "000,,000,,mend\x1Atail", kPages, kTable, 1, 0, Severity::kWarning, "ctrl-z"},
        Case{"InvalidCp932", "000,,000,,\x81\x20,001,none,001,mend\r\n001,,001,,mend\r\n", kPages, kTable, 1, 5,
             Severity::kWarning, "invalid-cp932"},
        // After valid Japanese in earlier fields, and in the bytes after the last field a record has.
        Case{"InvalidCp932AfterValidText",
             "000,\x82\xA0\x82\xA2 and sixteen more bytes,000,,\x96\x6B\x82\xD6,001,none,001,\x81\x20,001,none,001,"
             "mend\r\n001,,001,,mend\r\n",
             kPages, kTable, 1, 9, Severity::kWarning, "invalid-cp932"},
        Case{"InvalidCp932AfterTheLastField", TenEntries() + ",\xFF\r\n001,,001,,mend\r\n", kPages, kTable, 1, 45,
             Severity::kWarning, "invalid-cp932"},
        Case{"InvalidCp932InDetail",
             "000,,000,,Go,001,none,001,mend\r\n001,,001,,mend\r\n",
             {{"000", "a\r\n"}, {"001", "ok\r\n\xFF\r\n"}},
             kDm001,
             2,
             0,
             Severity::kWarning,
             "invalid-cp932"},
        Case{"DuplicateId", "000,,000,,mend\r\n000,,001,,mend\r\n", kPages, kTable, 1, 1, Severity::kWarning,
             "duplicate-id"},
        Case{"NoMend", "000,,000,,Go,001,none,001,Stay,000,none,000\r\n001,,001,,mend\r\n", kPages, kTable, 1, 13,
             Severity::kError, "missing-mend"},
        Case{"TargetWithNoRecord", "000,,000,,Go,002,none,002,mend\r\n", kPages, kTable, 1, 6, Severity::kError,
             "no-record"},
        // 007 is only tested, and its alternate depends on it: it never ends.
        Case{"TestedButNeverRecorded", "000,,000,,Go,001,007x,002,mend\r\n001,,001,,mend\r\n002,,001,,mend\r\n", kPages,
             kTable, 1, 7, Severity::kWarning, "never-recorded"},
        Case{"FlagInTheWrongCase",
             "000,,000,,Go,001,006E,001,Back,001,006x,002,mend\r\n001,,001,,mend\r\n002,,001,,mend\r\n", kPages, kTable,
             1, 7, Severity::kWarning, "flag-case"},
        // A code shorter than its flag is still a number, tested and never recorded.
        Case{"ShortEventCode", "000,,000,,Go,001,2,002,mend\r\n001,,001,,mend\r\n002,,001,,mend\r\n", kPages, kTable, 1,
             7, Severity::kWarning, "never-recorded"},
        // The one ending is superseded by a record of its id that goes on: no reader can finish.
        Case{"NoEnding", "000,,000,,Go,001,none,001,mend\r\n001,,001,,mend\r\n001,,001,,Back,000,none,000,mend\r\n",
             kPages, kTable, 0, 0, Severity::kError, "no-ending"},
        Case{"AlternateWithNoRecord", "000,,000,,Go,000,001e,003,mend\r\n", kPages, kTable, 1, 8, Severity::kError,
             "no-record"},
        Case{"MissingDetail", "000,,000,,Go,001,none,001,mend\r\n001,,007,,mend\r\n", kPages, kTable, 2, 3,
             Severity::kError, "missing-detail"},
        Case{"EventNotANumber", "000,,000,,Go,001,abce,001,mend\r\n001,,001,,mend\r\n", kPages, kTable, 1, 7,
             Severity::kError, "bad-event-code"},
        Case{"EventAboveTen", "000,,000,,Go,001,011e,000,mend\r\n001,,001,,mend\r\n", kPages, kTable, 1, 7,
             Severity::kWarning, "full-event"},
        Case{"EventBelowOne", "000,,000,,Go,001,000e,000,mend\r\n001,,001,,mend\r\n", kPages, kTable, 1, 7,
             Severity::kWarning, "event-below-one"},
        Case{"AliasedKeys", "000,,000,,Go,001,001e,000,mend\r\n001,,001,,Back,000, 01x,001,mend\r\n", kPages, kTable, 2,
             7, Severity::kWarning, "aliased-event"},
        Case{"BlankInId", "000,,000,,Go,001,none,001,mend\r\n001 ,,001,,mend\r\n001,,001,,mend\r\n", kPages, kTable, 2,
             1, Severity::kWarning, "id-blank"},
        Case{"EmptyName", "000,,000,,,001,none,001,mend\r\n001,,001,,mend\r\n", kPages, kTable, 1, 5,
             Severity::kWarning, "empty-name"},
        Case{"EventNobodyTests", "000,,000,,Go,001,004e,001,mend\r\n001,,001,,mend\r\n", kPages, kTable, 1, 7,
             Severity::kWarning, "unused-event"},
        Case{"AlternateIsUsual", "000,,000,,Go,001,004x,001,mend\r\n001,,001,,mend\r\n", kPages, kTable, 1, 8,
             Severity::kNote, "same-alternate"},
        // "mend" in the wrong case, with a blank, or one letter short where no target follows.
        Case{"MendInTheWrongCase", "000,,000,,Go,001,none,001,Mend\r\n001,,001,,mend\r\n", kPages, kTable, 1, 9,
             Severity::kError, "misspelt-mend"},
        Case{"MendWithABlank", "000,,000,, mend,001,none,001\r\n001,,001,,mend\r\n", kPages, kTable, 1, 5,
             Severity::kError, "misspelt-mend"},
        Case{"MendShort", "000,,000,,Go,001,none,001,mnd,,,\r\n001,,001,,mend\r\n", kPages, kTable, 1, 9,
             Severity::kError, "misspelt-mend"},
        Case{"EleventhEntry", TenEntries() + ",Exit,001,none,001\r\n001,,001,,mend\r\n", kPages, kTable, 1, 45,
             Severity::kError, "unread-entry"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// One finding per fact: what another finding already says, or what is the
// ordinary way of writing, gives none of its own.
struct QuietCase {
  const char* name;
  std::string table;
  std::vector<std::pair<std::string, std::string>> details;
  const char* check;            // must not fire
  const char* still = nullptr;  // the finding that tells the fact, which must
};
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class StaticCheckQuietTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(StaticCheckQuietTest, SaysEachFactOnce) {
  const QuietCase& c = GetParam();
  const testing::TempStory story;
  const Diagnostics found = Check(story, c.table, c.details);
  bool still = c.still == nullptr;
  for (const Diagnostic& d : found.all()) {
    EXPECT_NE(d.check, c.check) << Listing(found);
    still = still || d.check == c.still;
  }
  EXPECT_TRUE(still) << c.still << " expected:\n" << Listing(found);
}

INSTANTIATE_TEST_SUITE_P(
    OneFindingPerFact, StaticCheckQuietTest,
    ::testing::Values(
        // Recording an event and going on the same way is how a key is picked up.
        QuietCase{"RecordingEntryGoesOn",
                  "000,,000,,Key,001,004e,001,mend\r\n001,,001,,Door,000,004x,002,mend\r\n002,,000,,mend\r\n", kPages,
                  "same-alternate"},
        // A flag in the wrong case is a recording meant; its finding says so.
        QuietCase{"MeantRecordingGoesOn",
                  "000,,000,,Key,001,004E,001,mend\r\n001,,001,,Door,000,004x,002,mend\r\n002,,000,,mend\r\n", kPages,
                  "same-alternate", "flag-case"},
        // '001' is recorded and only ' 01' is tested: the aliasing is the one fact.
        QuietCase{"AliasedFormRecorded",
                  "000,,000,,Key,001,001e,001,mend\r\n001,,001,,Door,000, 01x,002,mend\r\n002,,000,,mend\r\n", kPages,
                  "unused-event", "aliased-event"},
        QuietCase{"AliasedFormTested",
                  "000,,000,,Key,001, 01e,001,mend\r\n001,,001,,Door,000,001x,002,mend\r\n002,,000,,mend\r\n", kPages,
                  "unused-event", "aliased-event"},
        // The mark's bytes are not CP932, but the mark has its finding.
        // A name one slip from "mend" that leads somewhere is an entry the reader can take.
        QuietCase{"NameNearMend", "000,,000,,Send,001,none,001,mend\r\n001,,001,,mend\r\n", kPages, "misspelt-mend"},
        // Ten entries and the end mark after them: nothing is left unread.
        QuietCase{"MendAfterTen", TenEntries() + ",mend\r\n001,,001,,mend\r\n", kPages, "unread-entry"},
        QuietCase{"MarkOnTheTable",
                  "\xEF\xBB\xBF"
                  "000,,000,,mend\r\n",
                  kPages, "invalid-cp932", "byte-order-mark"},
        QuietCase{"MarkOnADetailText",
                  "000,,000,,Go,001,none,001,mend\r\n001,,001,,mend\r\n",
                  {{"000", "a\r\n"},
                   {"001",
                    "\xEF\xBB\xBF"
                    "b\r\n"}},
                  "invalid-cp932",
                  "byte-order-mark"}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// Past a slipped "mend", the reader reads what follows as entries, but what
// it reads there is not what was written: no finding of its own comes of it.
TEST(StaticCheckQuietTest, NothingPastASlippedEndMark) {
  const testing::TempStory story;
  const Diagnostics found = Check(story, "000,,000,,Go,001,none,001,Mend\r\n001,,001,,mnd\r\n", kPages);
  std::vector<std::string> seen;
  for (const Diagnostic& d : found.all()) seen.push_back(std::string(d.check) + "@" + std::to_string(d.line));
  EXPECT_EQ(seen, (std::vector<std::string>{"no-ending@0", "misspelt-mend@1", "misspelt-mend@2"})) << Listing(found);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found.check(i) == "misspelt-mend") {
      EXPECT_EQ(found.suggestion(i), "mend");
    }
  }
}

// What the mark does not explain is still told: a damaged byte after it.
TEST(StaticCheckQuietTest, AMarkHidesNoOtherDamagedByte) {
  const testing::TempStory story;
  const Diagnostics found = Check(story,
                                  "\xEF\xBB\xBF"
                                  "0\x81"
                                  "0,,000,,mend\r\n",
                                  kPages);
  std::size_t damaged = 0;
  for (const Diagnostic& d : found.all()) damaged += d.check == "invalid-cp932" && d.line == 1 && d.field == 1;
  EXPECT_EQ(damaged, 1u) << Listing(found);
}

TEST(StaticCheckCleanTest, AWellFormedStoryHasNoWarnings) {
  const testing::TempStory story;
  const Diagnostics found = Check(story,
                                  "000,,000,,\x96\x6B\x82\xD6,001,none,001,Wait,000,002e,001,mend\r\n"
                                  "001,,001,,Back,000,002x,002,mend\r\n002,,000,,mend\r\n",
                                  kPages);
  EXPECT_EQ(found.count(Severity::kError) + found.count(Severity::kWarning), 0u) << Listing(found);
}

// Every record of an id but the last is shadowed, and each is told the line
// the reader shows instead; a long id is matched by its bytes, not its hash.
TEST(StaticCheckDuplicateTest, EachEarlierRecordNamesTheLastOne) {
  const testing::TempStory story;
  const Diagnostics found = Check(story,
                                  "000,,000,,mend\r\n"
                                  "chapter-one-long,,000,,mend\r\n"
                                  "000,,000,,mend\r\n"
                                  "chapter-one-long,,000,,mend\r\n"
                                  "chapter-one-longer,,000,,mend\r\n"
                                  "000,,000,,mend\r\n",
                                  kPages);
  std::vector<std::pair<std::uint32_t, bool>> seen;  // line, names the right last line
  for (const Diagnostic& d : found.all()) {
    if (d.check != "duplicate-id") continue;
    const std::string last = d.line == 2 ? "line 4" : "line 6";
    seen.emplace_back(d.line, d.text.find(last) != std::string::npos);
  }
  const std::vector<std::pair<std::uint32_t, bool>> expected = {{1, true}, {2, true}, {3, true}};
  EXPECT_EQ(seen, expected) << Listing(found);
}

TEST(StaticCheckCleanTest, AnEventTestedElsewhereIsUsed) {
  const testing::TempStory story;
  const Diagnostics found =
      Check(story, "000,,000,,Go,001,004e,001,mend\r\n001,,001,,Back,000,004x,002,mend\r\n002,,000,,mend\r\n", kPages);
  for (const Diagnostic& d : found.all()) EXPECT_NE(d.check, "unused-event") << Listing(found);
}

// The records are checked in parts side by side; what one part learns matters
// to the others (ids, event keys, recorded events), so every split must find
// exactly what one part finds.
// The reader shows the last record of an id only when its text loads.
TEST(StaticCheckTest, ADuplicateIdSaysWhichRecordTheReaderShows) {
  const testing::TempStory story;
  const Diagnostics found =
      Check(story, "000,,000,,mend\r\n000,,000,,mend\r\n001,,000,,mend\r\n001,,009,,mend\r\n", kPages);
  std::vector<std::string> texts;
  for (const Diagnostic& d : found.all()) {
    if (d.check == "duplicate-id") texts.push_back(std::to_string(d.line) + ": " + std::string(d.text));
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("1: move id '000' has another record at line 2, which is what the reader shows"),
            std::string::npos)
      << texts[0];
  EXPECT_NE(texts[1].find("3: move id '001' has another record at line 4, whose detail text cannot be read, so the "
                          "reader is left showing an earlier record"),
            std::string::npos)
      << texts[1];
}

// An empty line is a record of move id '' too, and names dm_.txt: the last
// record of '' may be one, and whether its text loads is known all the same.
TEST(StaticCheckTest, AnEmptyLineCanBeTheLastRecordOfItsId) {
  const struct {
    const char* table;
    bool text_there;
    const char* says;
  } cases[] = {
      {",\r\r", false, "1: move id '' has another record at line 2, whose detail text cannot be read"},
      {"000,,000,,mend\r\n,\r\n\r\n", false, "2: move id '' has another record at line 3, whose detail text cannot"},
      {"000,,000,,mend\r\n,\r\n\r\n", true, "2: move id '' has another record at line 3, which is what the reader"},
  };
  for (const auto& c : cases) {
    const testing::TempStory story;
    auto details = kPages;
    if (c.text_there) details.emplace_back("", "blank\r\n");
    const Diagnostics found = Check(story, c.table, details);
    std::string texts;
    for (const Diagnostic& d : found.all()) {
      if (d.check == "duplicate-id") texts += std::to_string(d.line) + ": " + std::string(d.text) + "\n";
    }
    EXPECT_NE(texts.find(c.says), std::string::npos) << c.table << "\n" << Listing(found);
  }
}

// The finding for a detail text that cannot be read gives the error the
// reader shows for it, read the way the reader reads it.
TEST(StaticCheckTest, AMissingDetailGivesTheReadersOwnError) {
  const testing::TempStory story;
  const std::string long_id(300, 'x');  // a file name too long for the system
  const Diagnostics found = Check(story, "000,,000,,Go,001,none,001,mend\r\n001,," + long_id + ",,mend\r\n", kPages);
  std::string text;
  for (const Diagnostic& d : found.all()) {
    if (d.check == "missing-detail") text = d.text;
  }
  EXPECT_NE(text.find("I/O \xEF\xBD\xB4\xEF\xBE\x97\xEF\xBD\xB0 (" + std::to_string(ENAMETOOLONG) + ")"),
            std::string::npos)
      << text;
}

// A Japanese detail id's file named as a folder made on Windows names it
// (UTF-8 here) or as one made here with the id's CP932 bytes: each is said,
// and a name both systems find is not.
TEST(StaticCheckTest, JapaneseDetailIdsSayHowTheirFilesAreNamed) {
  const struct {
    const char* name;
    std::string file;  // below text/detail_m/, empty for none
    const char* check;
  } cases[] = {
      {"utf-8", "dm_\u8868.txt", "utf8-name"},
      {"cp932 bytes", "dm_\x95\\.txt", "cp932-name"},
      {"utf-8 folder", "dm_\u8868/x.txt", "utf8-name"},
      {"none", "", "missing-detail"},
  };
  for (const auto& c : cases) {
    const testing::TempStory story;
    const std::string id = c.file.find('/') == std::string::npos ? "\x95\\" : "\x95\\/x";
    if (!c.file.empty()) story.WriteFile("text/detail_m/" + c.file, "front\r\n");
    const Diagnostics found = Check(story, "000,,000,,Go,001,none,001,mend\r\n001,," + id + ",,mend\r\n", kPages);
    std::vector<std::string_view> said;
    for (const Diagnostic& d : found.all()) {
      if (d.line == 2 && d.field == 3) said.push_back(d.check);
    }
    EXPECT_EQ(said, std::vector<std::string_view>{c.check}) << c.name << "\n" << Listing(found);
  }
}

// A target no record has but close to one that exists is named with it: one
// slip of the likeliest kind that names one id, or one no entry leads to
// among those it names; a guess among several is no suggestion.
struct SlipCase {
  const char* name;
  std::string table;  // line 1's entry 1 holds the slipped target
  const char* meant;  // what the finding suggests, or nothing
};
void PrintTo(const SlipCase& c, std::ostream* os) { *os << c.name; }

class StaticCheckSlipTest : public ::testing::TestWithParam<SlipCase> {};

TEST_P(StaticCheckSlipTest, SuggestsTheIdATargetIsASlipFor) {
  const SlipCase& c = GetParam();
  const testing::TempStory story;
  const Diagnostics found = Check(story, c.table, kPages);
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found.check(i) == "no-record" && found.line(i) == 1 && found.field(i) == 6) at = i;
  }
  ASSERT_TRUE(at) << Listing(found);
  const std::string text = found.Get(*at).text;
  if (c.meant == nullptr) {
    EXPECT_EQ(text.find("did you mean"), std::string::npos) << text;
    EXPECT_FALSE(found.suggestion(*at)) << text;
    return;
  }
  EXPECT_TRUE(text.ends_with("; did you mean '" + std::string(c.meant) + "'?")) << text;
  EXPECT_EQ(found.suggestion(*at), c.meant);
  ASSERT_EQ(found.Get(*at).related.size(), 1u);
  EXPECT_EQ(found.Get(*at).related[0].text, "the record of move id '" + std::string(c.meant) + "'");
}

// Records of each id, each leading on to 000, and the entries of 000 that lead to `named`.
std::string Records(const std::vector<std::string>& ids, const std::string& slip,
                    const std::vector<std::string>& named = {}) {
  std::string table = "000,,000,,Go," + slip + ",none," + slip;
  for (const std::string& id : named) table += ",To," + id + ",none," + id;
  table += ",mend\r\n";
  for (const std::string& id : ids) table += id + ",,000,,Back,000,none,000,mend\r\n";
  return table;
}

INSTANTIATE_TEST_SUITE_P(
    Slips, StaticCheckSlipTest,
    ::testing::Values(SlipCase{"BlankAtTheEnd", Records({"024"}, "024 "), "024"},
                      SlipCase{"LetterO", Records({"024"}, "O24"), "024"},
                      SlipCase{"AByteTooMany", Records({"024"}, "0244"), "024"},
                      SlipCase{"NeighboursSwapped", Records({"024"}, "042"), "024"},
                      SlipCase{"NothingNear", Records({"024"}, "999"), nullptr},
                      // One change from 000 and from 024, both of which entries lead to.
                      SlipCase{"TwoNearAlike", Records({"024"}, "004", {"024"}), nullptr},
                      // 061, 063, 052 and 002 are one change away too, but a swap is likelier.
                      SlipCase{"SwappedAmongMany", Records({"026", "061", "063", "052", "002"}, "062"), "026"},
                      // A digit left out: of 042, 142 and 242, only 242 has no way in.
                      SlipCase{"DroppedDigit", Records({"042", "142", "242"}, "42", {"042", "142"}), "242"},
                      SlipCase{"DroppedDigitAmongNamed", Records({"042", "142", "242"}, "42", {"042", "142", "242"}),
                               nullptr},
                      // The record's id has the blank: the target is meant for it.
                      SlipCase{"BlankInTheRecord", Records({"006 "}, "006"), "006 "}),
    [](const ::testing::TestParamInfo<SlipCase>& info) { return std::string(info.param.name); });

// Event findings that name their cause: never recorded, or recorded with the wrong flag.
TEST(StaticCheckTest, EventFindingsSayWhy) {
  const testing::TempStory story;
  const Diagnostics found =
      Check(story,
            "000,,000,,Go,001,007x,002,Key,001,006E,001,Door,001,006x,002,mend\r\n001,,001,,mend\r\n002,,001,,mend\r\n",
            kPages);
  std::vector<std::string> texts;
  for (const Diagnostic& d : found.all()) {
    if (d.check == "never-recorded" || d.check == "flag-case")
      texts.push_back(std::string(d.check) + ": " + std::string(d.text));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "never-recorded: event '007' is tested (007x) but no entry records '007e', so it never ends",
                       "flag-case: flag 'E' records nothing; did you mean '006e'?"}))
      << Listing(found);
}

// A detail text with LF line ends names the moves that show it.
TEST(StaticCheckTest, AnLfDetailTextNamesItsMoves) {
  const testing::TempStory story;
  const Diagnostics found =
      Check(story, "000,,001,,Go,002,none,002,mend\r\n002,,001,,mend\r\n", {{"001", "one\ntwo\r\n"}});
  const Diagnostic* lf = nullptr;
  for (const Diagnostic& d : found.all()) {
    if (d.check == "lf-line-ends") lf = &d;
  }
  ASSERT_NE(lf, nullptr) << Listing(found);
  EXPECT_NE(lf->text.find("moves '000', '002' shows"), std::string::npos) << lf->text;
  ASSERT_EQ(lf->related.size(), 2u);
  EXPECT_EQ(lf->related[1].line, 2u);
}

TEST(StaticCheckPartsTest, AnySplitFindsWhatOnePartFinds) {
  std::string table;
  for (int i = 0; i < 30; ++i) {
    const std::string id = (i < 10 ? "00" : "0") + std::to_string(i);
    const std::string next = (i + 1 < 10 ? "00" : "0") + std::to_string(i + 1);
    table += id + ",," + (i % 3 == 0 ? "404" : "001") + ",";
    table += ",Go," + next + "," +
             (i % 4 == 0   ? "001e"
              : i % 4 == 1 ? " 01x"
              : i % 4 == 2 ? "011e"
                           : "007e") +
             "," + (i % 5 == 0 ? id : "000");
    table += i % 7 == 0 ? ",\x81\x20,999,abcx,000" : ",\x96\x6B,000,none,000";
    if (i % 6 != 5) table += ",mend";
    table += i % 8 == 3 ? "\r" : i % 8 == 6 ? "\n\r\n" : "\r\n";
    if (i == 20) table += "012,,001,,mend\r\n";
    if (i == 25) table += "013,,001,,Stay,013,008x,013,Mark,013,009e,013,mend\r\n";
  }
  // Only the first Ctrl-Z counts, wherever the parts are cut.
  table += "\x1Atail,\x1A more";
  const testing::TempStory story;
  story.WriteMoves(table);
  story.WriteDetail("001", "ok\r\n\xFF\r\n");
  DiskStory disk(story.work().string());
  const auto check = [&](unsigned parts) {
    MemoryStory files(disk, parts);
    Diagnostics out;
    CheckStatic(files, out, parts);
    out.Sort();
    return Listing(out);
  };
  const std::string one = check(1);
  for (const char* check_name :
       {"aliased-event", "unused-event", "duplicate-id", "missing-detail", "invalid-cp932", "missing-mend", "no-record",
        "bad-event-code", "full-event", "lf-line-ends", "ctrl-z", "same-alternate"}) {
    EXPECT_NE(one.find(std::string(" ") + check_name + " "), std::string::npos) << check_name << "\n" << one;
  }
  for (const unsigned parts : {2u, 3u, 5u, 8u, 31u, 64u}) EXPECT_EQ(check(parts), one) << parts << " parts";
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A finding of one file, with the places it relates.
std::vector<std::string> FindingsOf(const Analysis& analysis, std::string_view file) {
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    const Diagnostic d = analysis.findings().Get(i);
    if (d.file != file) continue;
    std::string s = std::to_string(d.line) + ":" + std::to_string(d.field) + " " + std::string(d.check) + " " + d.text;
    for (const RelatedPlace& r : d.related)
      s += " | " + std::to_string(r.line) + ":" + std::to_string(r.field) + " " + r.text;
    out.push_back(s);
  }
  return out;
}

// A detail text edited while its table stays as it was, checked alone, says
// what the whole analysis of the edited story says of that text, and nothing
// of any other file.
TEST(DetailTextAloneTest, FindsWhatTheWholeAnalysisFinds) {
  struct Case {
    const char* name;
    std::string table;
    std::string edited;  // detail text 001, first "clean\r\n"
    bool table_fails = false;
  };
  const std::string four_records =
      "000,,001,,Go,001,none,001,mend\r\n001,,001,,mend\r\n002,,001,,mend\r\n003,,001,,mend\r\n";
  const std::vector<Case> cases = {
      {"bom_lf_and_bad_bytes", "000,,001,,mend\r\n",
       "\xEF\xBB\xBF"
       "one\ntwo\r\nok\r\n\x81\x20\r\n"},
      // The findings name the first three records that show the text.
      {"shown_by_four", four_records, "a\nb\r\n"},
      {"clean_again", four_records, "clean\r\n"},
      // No record names 001: nobody checks it.
      {"not_named", "000,,000,,mend\r\n", "a\nb\xFF\r\n"},
      // A table whose reading failed part way stops every check.
      {"table_fails", "000,,001,,mend\r\n", "a\nb\r\n", true},
  };
  const std::string_view file = "../text/detail_m/dm_001.txt";
  AnalysisOptions options;
  options.explore = false;
  for (const Case& c : cases) {
    std::map<std::string, std::string, std::less<>> texts = {{"000", "x\r\n"}, {"001", "clean\r\n"}};
    const auto story_of = [&](const MemoryStory::DetailSource& source) {
      std::optional<IoError> error;
      if (c.table_fails) error = IoError(IoCause::kOther, EIO, "mo_000.txt");
      return std::make_unique<MemoryStory>(source, c.table, true, error);
    };
    const auto story = story_of([&](std::string_view id) { return texts.at(std::string(id)); });
    const Analysis before = AnalyseStory(*story, options);
    texts["001"] = c.edited;
    story->Reread("001");
    const Analysis alone = AnalyseDetailText(*story, "001", RecordsShowing(story->table(), "001"));

    const auto fresh = story_of([edited = texts](std::string_view id) { return edited.at(std::string(id)); });
    const Analysis whole = AnalyseStory(*fresh, options);
    EXPECT_EQ(FindingsOf(alone, file), FindingsOf(whole, file)) << c.name;
    EXPECT_EQ(FindingsOf(alone, file).size(), alone.size()) << c.name;
    EXPECT_EQ(story->DetailText("001"), fresh->DetailText("001")) << c.name;
  }
}

TEST(DetailTextAloneTest, RecordsShowingAreTheFirstThreeInTableOrder) {
  const MemoryStory story("a,,7\r\n\r\nb,,8\r\nc,,7,x\r\nd,,7\r\ne,,7\r\n", {});
  EXPECT_EQ(RecordsShowing(story.table(), "7"), (std::vector<std::uint32_t>{0, 3, 4}));
  EXPECT_EQ(RecordsShowing(story.table(), "8"), (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(RecordsShowing(story.table(), "").empty());
  EXPECT_TRUE(RecordsShowing(story.table(), "9").empty());
}

}  // namespace
}  // namespace velmora
