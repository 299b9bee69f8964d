// The slips authors make, one row each: the one cause the analysis gives for
// the slip, at its place, what follows from it, the fix it makes, and the
// story checked again once the fix is applied.
#include "engine/memory_story.h"
#include "support/cause_forest.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/fixes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Details = std::map<std::string, std::string, std::less<>>;

struct Slip {
  const char* name;
  std::string table;
  // The causes, but the notes, as "check@line:field text": the slip's own first, then any other the story has.
  std::vector<std::string> causes;
  // What follows from the slip's cause, as "check@line:field" in order.
  std::vector<std::string> consequences;
  // The title of the fix the analysis makes for the slip's cause, and the table it gives; none when empty.
  std::string fix = {};
  std::string fixed = {};
  // The causes, but the notes, once fixed.
  std::vector<std::string> after = {};
  Details details = {{"p", "page\r\n"}};
};

void PrintTo(const Slip& s, std::ostream* os) { *os << s.name; }

std::string PlaceOf(const Findings& found, std::uint32_t i) {
  return std::string(NameOf(found.check(i))) + "@" + std::to_string(found.line(i)) + ":" +
         std::to_string(found.field(i));
}

std::vector<std::string> CausesOf(const Analysis& analysis) {
  std::vector<std::string> causes;
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    if (analysis.follows(i) || analysis.findings().severity(i) == Severity::kNote) continue;
    causes.push_back(PlaceOf(analysis.findings(), i) + " " + analysis.findings().Get(i).text);
  }
  return causes;
}

// The cause that `told` tells, as CausesOf has it: the row's slip.
std::optional<std::uint32_t> CauseTelling(const Analysis& analysis, const std::string& told) {
  for (std::uint32_t i = 0; i < analysis.size(); ++i) {
    if (analysis.follows(i)) continue;
    if (PlaceOf(analysis.findings(), i) + " " + analysis.findings().Get(i).text == told) return i;
  }
  return std::nullopt;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The table once the fix's edits, none overlapping, are applied.
std::string Applied(std::string table, const Fix& fix) {
  std::vector<Edit> edits = fix.edits;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.span.begin > b.span.begin; });
  for (const Edit& e : edits) {
    EXPECT_EQ(e.file, "../text/move/mo_000.txt");
    table.replace(e.span.begin, e.span.end - e.span.begin, e.bytes);
  }
  return table;
}

class SlipsTest : public ::testing::TestWithParam<Slip> {};

TEST_P(SlipsTest, IsOneCauseWithItsFixThatMendsIt) {
  const Slip& s = GetParam();
  MemoryStory story(s.table, s.details);
  const Analysis analysis = AnalyseStory(story, AnalysisOptions{});
  EXPECT_EQ(testing::CauseForestBreach(analysis), "");
  EXPECT_EQ(Sorted(CausesOf(analysis)), Sorted(s.causes));
  ASSERT_FALSE(s.causes.empty());
  const std::optional<std::uint32_t> cause = CauseTelling(analysis, s.causes.front());
  ASSERT_TRUE(cause) << s.causes.front();
  std::vector<std::string> consequences;
  for (const std::uint32_t k : analysis.consequences(*cause)) consequences.push_back(PlaceOf(analysis.findings(), k));
  EXPECT_EQ(consequences, s.consequences);
  const std::vector<Fix> fixes = FixesOf(analysis, *cause);
  if (s.fix.empty()) {
    EXPECT_TRUE(fixes.empty()) << fixes.front().title;
    return;
  }
  ASSERT_EQ(fixes.size(), 1u);
  EXPECT_EQ(fixes.front().title, s.fix);
  const std::string fixed = Applied(s.table, fixes.front());
  EXPECT_EQ(fixed, s.fixed);
  MemoryStory again(fixed, s.details);
  EXPECT_EQ(Sorted(CausesOf(AnalyseStory(again, AnalysisOptions{}))), Sorted(s.after));
}

// The error box's text of a key that is no number, as velmora-check quotes it.
std::string NotANumber(const std::string& key) {
  return "'" + key +
         "' "
         "\xE3\x81\xAF\xE6\x95\xB4\xE6\x95\xB0\xE3\x81\xA7\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B"
         "\xE3\x82\x93.";
}

INSTANTIATE_TEST_SUITE_P(
    Slips, SlipsTest,
    ::testing::Values(
        // A "mend" the record never got: its ghost entries fail when taken; "mend" written ends them.
        Slip{"missing_mend",
             "000,,p,,A,001,none,001\r\n001,,p,,mend\r\n",
             {"missing-mend@1:9 the record ends after entry 1 with no \"mend\": entries 2 to 10 show as \"last\" and "
              "raise an error when taken"},
             {"choice-error@1:9", "choice-error@1:13", "choice-error@1:17", "choice-error@1:21", "choice-error@1:25",
              "choice-error@1:29", "choice-error@1:33", "choice-error@1:37", "choice-error@1:41"},
             "Add \"mend\" after entry 1",
             "000,,p,,A,001,none,001,mend\r\n001,,p,,mend\r\n",
             {}},
        // An alternate behind event 11, which never ends, is never taken: no record for it is no
        // reader's error, and it folds under the number.
        Slip{
            "alternate_behind_event_eleven",
            "000,,p,,Go,001,011x,404,End,009,none,009,mend\r\n001,,p,,mend\r\n009,,p,,mend\r\n",
            {"full-event@1:7 event number 11 is above 10: taking the entry shows \"full event!!\" and records nothing"},
            {"full-event-reached@1:7", "no-record@1:8", "never-taken@1:8"}},
        // The same behind event 0, and behind an event no entry records.
        Slip{"alternate_behind_event_zero",
             "000,,p,,Go,001,000x,404,End,009,none,009,mend\r\n001,,p,,mend\r\n009,,p,,mend\r\n",
             {"event-below-one@1:7 event number 0 is below 1, so it is never recorded"},
             {"no-record@1:8", "never-taken@1:8"}},
        Slip{"alternate_behind_an_event_never_recorded",
             "000,,p,,Go,001,007x,404,End,009,none,009,mend\r\n001,,p,,mend\r\n009,,p,,mend\r\n",
             {"never-recorded@1:7 event '007' is tested (007x) but no entry records '007e', so it never ends"},
             {"no-record@1:8", "never-taken@1:8"}},
        // The target of an entry whose code raises an error is never gone to: the reader sees the
        // error box, which the target's finding says, under the code's.
        Slip{"target_of_a_code_that_raises",
             "000,,p,,Go,404,abce,404,End,009,none,009,mend\r\n009,,p,,mend\r\n",
             {"bad-event-code@1:7 taking entry 1 raises the error ''abc' "
              "\xE3\x81\xAF\xE6\x95\xB4\xE6\x95\xB0\xE3\x81\xA7\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81"
              "\x9B\xE3\x82\x93.': nothing is "
              "recorded and no move is made"},
             {"choice-error@1:5", "no-record@1:6"}}),
    [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.name); });

// "金貨1,000枚を払う" (pay 1,000 gold coins), in CP932, with the comma given.
std::string GoldName(const std::string& comma) {
  return "\x8B\xE0\x89\xDD"
         "1" +
         comma + "000\x96\x87\x82\xF0\x95\xA5\x82\xA4";
}

INSTANTIATE_TEST_SUITE_P(
    Names, SlipsTest,
    ::testing::Values(
        // A thousands comma ends the name's field: the reader shows "金貨1", takes "000枚を払う" for
        // its target, and reads every field after one place on. One cause, at the name; a
        // full-width comma is text.
        Slip{"thousands_comma",
             "000,,p,," + GoldName(",") + ",001,none,001,Leave,002,none,002,mend\r\n001,,p,,mend\r\n002,,p,,mend\r\n",
             {"comma-in-name@1:5 the name '\xE9\x87\x91\xE8\xB2\xA8"
              "1,000\xE6\x9E\x9A\xE3\x82\x92\xE6\x89\x95\xE3\x81\x86' holds a "
              "comma, which ends a field: the reader shows '\xE9\x87\x91\xE8\xB2\xA8"
              "1' and reads the rest of the record one "
              "field on; did you mean a full-width '\xEF\xBC\x8C'?"},
             {"soft-lock@1:0", "stuck-choice@1:6", "never-taken@1:8", "stuck-choice@1:10", "never-taken@1:12",
              "choice-error@1:13", "never-taken@1:16", "choice-error@1:17", "choice-error@1:21", "choice-error@1:25",
              "choice-error@1:29", "choice-error@1:33", "choice-error@1:37", "choice-error@1:41",
              "ending-unreached@2:1", "ending-unreached@3:1"},
             "Change ',' to '\xEF\xBC\x8C'",
             "000,,p,," + GoldName("\x81\x43") +
                 ",001,none,001,Leave,002,none,002,mend\r\n001,,p,,mend\r\n002,,p,,mend\r\n",
             {}}),
    [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Fixes, SlipsTest,
    ::testing::Values(
        // The same slip in the usual target and the alternate: the fix mends both, and the alternate
        // that is the usual target again, stuck the same way, follows from the usual one.
        Slip{"slip_in_both_targets",
             "000,,p,,Go,0O1,001x,0O1,Key,000,001e,000,mend\r\n001,,p,,mend\r\n",
             {"no-record@1:6 no record has move id '0O1': taking entry 1 changes nothing; did you mean '001'?",
              "unused-event@1:11 event '001' is recorded here, but no entry's alternate target depends on it"},
             {"soft-lock@1:0", "stuck-choice@1:6", "stuck-choice@1:8", "ending-unreached@2:1"},
             "Change to '001'",
             "000,,p,,Go,001,001x,001,Key,000,001e,000,mend\r\n001,,p,,mend\r\n",
             {"unused-event@1:11 event '001' is recorded here, but no entry's alternate target depends on it"}},
        // An id with a byte that is no CP932, which an editor cannot show: the fix changes only the
        // letter O, so the byte stays as it is whatever the editor makes of it.
        Slip{"slip_beside_a_byte_no_editor_shows",
             "000,,p,,Go,O\xFD,none,O\xFD,mend\r\n0\xFD,,p,,mend\r\n",
             {"no-record@1:6 no record has move id 'O\xEF\xBF\xBD': taking entry 1 changes nothing; did you mean "
              "'0\xEF\xBF\xBD'?",
              "invalid-cp932@1:6 bytes that are not valid CP932 show as \xEF\xBF\xBD: 'O\xEF\xBF\xBD'",
              "invalid-cp932@1:8 bytes that are not valid CP932 show as \xEF\xBF\xBD: 'O\xEF\xBF\xBD'",
              "invalid-cp932@2:1 bytes that are not valid CP932 show as \xEF\xBF\xBD: '0\xEF\xBF\xBD'"},
             {"soft-lock@1:0", "stuck-choice@1:6", "ending-unreached@2:1"},
             "Change to '0\xEF\xBF\xBD'",
             "000,,p,,Go,0\xFD,none,0\xFD,mend\r\n0\xFD,,p,,mend\r\n",
             {"invalid-cp932@1:6 bytes that are not valid CP932 show as \xEF\xBF\xBD: '0\xEF\xBF\xBD'",
              "invalid-cp932@1:8 bytes that are not valid CP932 show as \xEF\xBF\xBD: '0\xEF\xBF\xBD'",
              "invalid-cp932@2:1 bytes that are not valid CP932 show as \xEF\xBF\xBD: '0\xEF\xBF\xBD'"}}),
    [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Files, SlipsTest,
    ::testing::Values(
        // A detail id written as its file's name: the text is not found, what is left of the name is
        // one that is, and start-up, which shows it, fails on it.
        Slip{"detail_id_as_a_file_name",
             "000,,030.txt,,Go,001,none,001,mend\r\n001,,p,,mend\r\n",
             {"missing-detail@1:3 the detail text '../text/detail_m/dm_030.txt.txt' cannot be read: "
              "\xEF\xBE\x8C\xEF\xBD\xA7\xEF\xBD\xB2\xEF\xBE\x99\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82"
              "\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93.; the detail id is "
              "the file's name without 'dm_' and '.txt', so did you mean '030'?"},
             {"start-error@0:0", "unreachable-move@1:1", "ending-unreached@2:1"},
             "Change to '030'",
             "000,,030,,Go,001,none,001,mend\r\n001,,p,,mend\r\n",
             {},
             {{"p", "page\r\n"}, {"030", "hall\r\n"}}},
        // "None" for "none": the key is no number, and the entry fails.
        Slip{"none_in_the_wrong_case",
             "000,,p,,Go,001,None,001,mend\r\n001,,p,,mend\r\n",
             {"bad-event-code@1:7 taking entry 1 raises the error '" + NotANumber("Non") +
              "': nothing is recorded and no move is made; did you mean \"none\", which carries no event?"},
             {"soft-lock@1:0", "choice-error@1:5", "ending-unreached@2:1"},
             "Change to 'none'",
             "000,,p,,Go,001,none,001,mend\r\n001,,p,,mend\r\n",
             {}}),
    [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Records, SlipsTest,
    ::testing::Values(
        // Full-width digits, the input method's slip, for 1502: the finding names what was meant,
        // says the digits are full-width, and the fix writes them narrow.
        Slip{"full_width_digits",
             "000,,p,,Go,\x82\x50\x82\x54\x82\x4F\x82\x51,none,1502,mend\r\n1502,,p,,mend\r\n",
             {"no-record@1:6 no record has move id '\xEF\xBC\x91\xEF\xBC\x95\xEF\xBC\x90\xEF\xBC\x92': taking entry 1 "
              "changes nothing; did you mean '1502', not its full-width letters or digits?"},
             {"soft-lock@1:0", "stuck-choice@1:6", "ending-unreached@2:1"},
             "Change to '1502'",
             "000,,p,,Go,1502,none,1502,mend\r\n1502,,p,,mend\r\n",
             {}},
        // A record copied to make 002, its id left as 001: it hides the first 001, the entries to
        // 002 go nowhere, and the ending only the hidden record leads to is shut. One cause, the
        // copy, with the id it was meant to have.
        Slip{"copied_record",
             "000,,p,,North,001,none,001,South,002,none,002,mend\r\n001,,p,,On,003,none,003,mend\r\n"
             "001,,p,,Back,000,none,000,Left,002,none,002,mend\r\n003,,p,,mend\r\n",
             {"duplicate-id@3:1 this record has the id '001' of the record at line 2, which it hides from the reader; "
              "did you mean '002', which no record has?"},
             {"soft-lock@1:0", "no-record@1:10", "stuck-choice@1:10", "duplicate-id@2:1", "soft-lock@3:0",
              "no-record@3:10", "stuck-choice@3:10", "ending-unreached@4:1"},
             "Change to '002'",
             "000,,p,,North,001,none,001,South,002,none,002,mend\r\n001,,p,,On,003,none,003,mend\r\n"
             "002,,p,,Back,000,none,000,Left,002,none,002,mend\r\n003,,p,,mend\r\n",
             {}},
        // A line end breaks a record off: the record lacks "mend" where it breaks, and its rest is a
        // record of its own to the reader, with a move and a detail text that are no one's. All of
        // it follows from the break; joined, the story is whole.
        Slip{
            "record_broken_over_two_lines",
            "000,,p,,Go,001,none,001,Other,002,none,002,mend\r\n001,,p,,Back,000,\r\nnone,000,Stay,001,none,001,"
            "mend\r\n002,,p,,mend\r\n",
            {"missing-mend@2:9 the record ends with no \"mend\": a line end breaks it off, and the next line holds its "
             "rest, which the reader reads as a record of its own"},
            {"soft-lock@2:0", "choice-error@2:5", "never-taken@2:8", "choice-error@2:9", "choice-error@2:13",
             "choice-error@2:17", "choice-error@2:21", "choice-error@2:25", "choice-error@2:29", "choice-error@2:33",
             "choice-error@2:37", "choice-error@2:41", "unreachable-move@3:1", "missing-detail@3:3",
             "bad-event-code@3:7", "missing-mend@3:9"},
            "Join line 3 to this record",
            "000,,p,,Go,001,none,001,Other,002,none,002,mend\r\n001,,p,,Back,000,none,000,Stay,001,none,001,mend\r\n"
            "002,,p,,mend\r\n",
            {}}),
    [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Bytes, SlipsTest,
    ::testing::Values(
        // An LF without CR runs the next record into line 2: its usual target and the alternate
        // that is the same target again (behind an event the key records) both change nothing,
        // and both follow from the LF; CR LF mends it.
        Slip{"lone_lf_and_its_alternate",
             "000,,p,,Go,001,none,001,Key,000,003e,000,mend\r\n001,,p,,On,002,003x,002,mend\n"
             "002,,p,,End,003,none,003,mend\r\n003,,p,,mend\r\n",
             {"lf-line-ends@2:0 an LF without CR does not end a line for the reader, so this line runs on into the "
              "next; use CR LF",
              "unused-event@1:11 event '003' is recorded here, but no entry's alternate target depends on it"},
             {"no-record@2:6", "stuck-choice@2:6", "stuck-choice@2:8", "choice-error@2:9"},
             "End the lines with CR LF",
             "000,,p,,Go,001,none,001,Key,000,003e,000,mend\r\n001,,p,,On,002,003x,002,mend\r\n"
             "002,,p,,End,003,none,003,mend\r\n003,,p,,mend\r\n",
             {"unused-event@1:11 event '003' is recorded here, but no entry's alternate target depends on it"}},
        // An LF that runs the only ending's record into a line: no move ends the story because of it.
        Slip{"lone_lf_swallows_the_ending",
             "000,,p,,Go,001,none,001,mend\r\n001,,p,,On,002,none,002,mend\n002,,p,,mend\r\n",
             {"lf-line-ends@2:0 an LF without CR does not end a line for the reader, so this line runs on into the "
              "next; use CR LF"},
             {"no-ending@0:0", "soft-lock@1:0", "soft-lock@2:0", "no-record@2:6", "stuck-choice@2:6",
              "choice-error@2:9"},
             "End the lines with CR LF",
             "000,,p,,Go,001,none,001,mend\r\n001,,p,,On,002,none,002,mend\r\n002,,p,,mend\r\n",
             {}},
        // A byte-order mark makes the first id another: start-up shows nothing, and every entry back
        // to 000 names a move no record has, which no slip of its own explains (not "did you mean
        // '001'"). One cause, the mark; removed, nothing is left to tell.
        Slip{
            "byte_order_mark",
            "\xEF\xBB\xBF"
            "000,,p,,Go,001,none,001,mend\r\n001,,p,,Back,000,none,000,End,002,none,002,mend\r\n002,,p,,mend\r\n",
            {"byte-order-mark@1:1 the table starts with a byte-order mark, which the reader takes as part of the first "
             "move id; save it without one"},
            {"no-start@0:0", "unreachable-move@1:1", "unreachable-move@2:1", "no-record@2:6", "ending-unreached@3:1"},
            "Remove the byte-order mark",
            "000,,p,,Go,001,none,001,mend\r\n001,,p,,Back,000,none,000,End,002,none,002,mend\r\n002,,p,,mend\r\n",
            {}}),
    [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Events, SlipsTest,
    ::testing::Values(
        // Once the key is taken, the door's alternate leads into a trap: the part with no way out
        // says in which state its way in is taken, and the screen held in that state follows from it.
        Slip{"trap_behind_an_alternate",
             "000,,p,,Key,000,007e,000,Door,009,007x,002,mend\r\n002,,p,,Wait,002,none,002,mend\r\n009,,p,,mend\r\n",
             {"no-way-out@1:9 once event '007' has ended, taking entry 2 ('Door') leads where there is no way out: "
              "from move '002' no ending can be reached, whatever the reader chooses"},
             {"soft-lock@1:0", "soft-lock@2:0"}},
        // A key of two digits takes the flag into it: the code fails, and the event it was meant to
        // record is never recorded, which shuts the safe. One cause, the key, mended by its zero.
        Slip{"key_of_two_digits",
             "000,,p,,Key,000,03e,000,Safe,001,003x,002,mend\r\n001,,p,,Back,000,none,000,mend\r\n002,,p,,mend\r\n",
             {"bad-event-code@1:7 taking entry 1 raises the error '" + NotANumber("03e") +
              "': nothing is recorded and no move is made; the key is the first three characters, so did you mean "
              "'003e'?"},
             {"soft-lock@1:0", "choice-error@1:5", "never-recorded@1:11", "never-taken@1:12", "soft-lock@2:0",
              "ending-unreached@3:1"},
             "Change to '003e'",
             "000,,p,,Key,000,003e,000,Safe,001,003x,002,mend\r\n001,,p,,Back,000,none,000,mend\r\n002,,p,,mend\r\n",
             {}}),
    [](const ::testing::TestParamInfo<Slip>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
