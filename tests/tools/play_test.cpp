/*
 * Runs the command-line tools as separate programs and checks their exit status, output and error
 * text. Most tests first write a small story into a temporary folder, then start a tool on it
 * through RunTool with the reader's choices as standard input, and parse the --json output into
 * records with Lines. The story files must be on disk before the tool starts, because files, flags
 * and input are what the tests steer it with. The last fixture plays the checker's reproduction
 * lines on a sample story and is skipped when that story is absent.
 */
#include "tool_run.h"

#include "support/temp_story.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::Quote;
using testing::RunTool;

// Parses the output of a --json run, one record a line. json::parse throws on a malformed or blank
// line, so stray output fails the test instead of being passed over. Empty output gives an empty
// vector, so callers assert the size before they index.
std::vector<nlohmann::json> Lines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An item is four fields: name, target move, event code, and the target taken instead once
    // that event has ended. Take key ends event 3 through the 'e' of "003e"; Door's "002,003x,003"
    // leads to 002 before that and to 003 after it. Shout asks for event 11, beyond the ten slots,
    // Lost points at 404, which has no record, and the event code of Bad begins with three
    // characters that are no number.
    story.WriteMoveLines({
        "000,,000,,Go north,001,none,001,Shout,000,011e,000,Lost,404,none,404,,000,none,000,mend",
        "001,,001,,Take key,000,003e,000,Door,002,003x,003,mend",
        "002,,002,,mend",
        "003,,003,,Bad,000,abce,000,mend",
    });
    // The story's files hold CP932, so the first line is four bytes here; the tests expect it back
    // as UTF-8 from --json and plain output, and as these same bytes from --raw.
    story.WriteDetail("000", "\x8D\x4C\x8F\xEA\r\nsquare\r\n");  // 広場
    story.WriteDetail("001", "north\r\n");
    // Move 002 gets no detail file, and tests depend on that: going through the door before event
    // 3 has ended must give the error box for a missing file.
    story.WriteDetail("003", "vault\r\n");
  }
  // The flags go into the shell command as they stand, so one string can carry several flags and
  // its own quoting, as in "--events 003,' 01'". A caller that puts a path in them has to quote
  // it.
  std::string Play(const std::string& flags) const {
    return std::string(VELMORA_PLAY) + " -C " + Quote(story.work()) + " " + flags;
  }

  testing::TempStory story;
};

TEST_F(PlayTest, JsonTranscriptFollowsTheReader) {
  // Seven input lines give ten records: the starting screen, one screen for each line, and one box
  // more for step 1 (Shout, whose event has no slot) and for step 7 (Bad, whose event code is no
  // number).
  const auto run = RunTool(Play("--json"), "2\n3\n1\n1\n1\n2\n1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = Lines(run.out);
  const std::vector<std::string> none(10, "");
  std::vector<std::string> key = none;
  // Event n is held in slot n - 1, so the ended event 3 shows its key at index 2.
  key[2] = "003";
  const std::vector<std::string> square = {"Go north", "Shout", "Lost", ""};
  const std::string here = "広場\r\nsquare\r\n";
  // Where each record happened: the choice's number, its input line, the name taken, the move shown.
  auto at = [](nlohmann::json record, int step, const char* input, const char* picked, const char* move) {
    record["step"] = step;
    // A null pointer becomes a JSON null, which is what the starting record holds for its input
    // and picked name, as no choice has been made yet.
    record["input"] = input != nullptr ? nlohmann::json(input) : nlohmann::json(nullptr);
    record["picked"] = picked != nullptr ? nlohmann::json(picked) : nlohmann::json(nullptr);
    record["move"] = move != nullptr ? nlohmann::json(move) : nlohmann::json(nullptr);
    return record;
  };
  // `selected` is a json value so that it can be null or a number. It counts from 0 while the
  // reader's input counts from 1: "3" takes Lost and leaves 2 selected. Arriving at a screen by a
  // choice that worked gives null.
  auto screen = [](const std::string& text, const std::vector<std::string>& choices, nlohmann::json selected,
                   const std::vector<std::string>& events) {
    return nlohmann::json{
        {"type", "screen"}, {"text", text}, {"choices", choices}, {"selected", selected}, {"events", events}};
  };
  const nlohmann::json full = {{"type", "message"}, {"text", "full event!!"}};
  const std::vector<nlohmann::json> expected = {
      at(screen(here, square, nullptr, none), 0, nullptr, nullptr, "000"),
      at(full, 1, "2", "Shout", "000"),
      at(screen(here, square, nullptr, none), 1, "2", "Shout", "000"),
      // A target with no record: nothing changes and the picked name stays selected.
      at(screen(here, square, 2, none), 2, "3", "Lost", "000"),
      at(screen("north\r\n", {"Take key", "Door"}, nullptr, none), 3, "1", "Go north", "001"),
      at(screen(here, square, nullptr, key), 4, "1", "Take key", "000"),
      at(screen("north\r\n", {"Take key", "Door"}, nullptr, key), 5, "1", "Go north", "001"),
      // Event 3 has ended, so the door leads to its alternate.
      at(screen("vault\r\n", {"Bad"}, nullptr, key), 6, "2", "Door", "003"),
      at({{"type", "error"}, {"text", "'abc' は整数ではありません."}}, 7, "1", "Bad", "003"),
      at(screen("vault\r\n", {"Bad"}, 0, key), 7, "1", "Bad", "003"),
  };
  // A wrong count must stop the test here, or the loop below would index past the end of the
  // shorter vector.
  ASSERT_EQ(lines.size(), expected.size()) << run.out;
  // Equality of nlohmann::json objects does not depend on the order of their keys, so this loop
  // cannot see a changed order; the comparison of the raw first line below does.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  // The keys a transcript had before stay first and as they were.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            R"({"type":"screen","text":"広場\r\nsquare\r\n","choices":["Go north","Shout","Lost",""],"selected":null,)"
            R"("events":["","","","","","","","","",""],"step":0,"input":null,"picked":null,"move":"000"})");
}

TEST_F(PlayTest, AMissingDetailLeavesWhatWasShown) {
  // "1" goes to move 001, and "2" takes Door while event 3 has not ended, so its target is move
  // 002, which has no detail file. The four records are the start, move 001, the error box and
  // move 001 again.
  const auto run = RunTool(Play("--json"), "1\n2\n");
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  // The error is the second step's, and the reader still sees move 001.
  EXPECT_EQ(lines[2], (nlohmann::json{{"type", "error"},
                                      {"text", "ﾌｧｲﾙが見つかりません."},
                                      {"step", 2},
                                      {"input", "2"},
                                      {"picked", "Door"},
                                      {"move", "001"}}));
  EXPECT_EQ(lines[3]["text"], "north\r\n");
  // The index of Door, counted from 0: the picked item stays selected on the screen the failed
  // choice left in place.
  EXPECT_EQ(lines[3]["selected"], 1);
}

// The transcript shows the reader's box for a page past the bound, and what was shown before.
TEST_F(PlayTest, APagePastTheBoundIsTheReadersBox) {
  // 17 << 20 is 17,825,792 characters, over the bound of 16,777,216 (16 << 20). The size the box
  // reports is two bytes above the length of this string. The choices are those of the missing
  // detail test, so move 002 is again the page that fails.
  story.WriteDetail("002", std::string(17u << 20, 'x'));
  const auto run = RunTool(Play("--json"), "1\n2\n");
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[2]["type"], "error");
  EXPECT_EQ(lines[2]["text"], "ﾃｷｽﾄが長すぎて表示できません (17,825,794 ﾊﾞｲﾄ; 上限 16,777,216 ﾊﾞｲﾄ)");
  EXPECT_EQ(lines[3]["text"], "north\r\n");
}

TEST_F(PlayTest, ReplayingATranscriptGivesTheSameLines) {
  // The first four lines take the key and reach the vault. The vault lists one choice, so the
  // closing "3" names nothing, and a slip is part of what has to replay alike.
  const std::string choices = "1\n1\n1\n2\n3\n";
  const auto first = RunTool(Play("--json"), choices);
  const auto second = RunTool(Play("--json"), choices);
  EXPECT_EQ(first.out, second.out);
  // Without this, two runs that both printed nothing would count as equal.
  EXPECT_FALSE(first.out.empty());
}

TEST_F(PlayTest, InputThatNamesNoItemChangesNothing) {
  // The list has four items, so 0 and 5 lie just outside it on either side. -2147483648 is the
  // smallest 32-bit int: taking 1 from it to get an index would overflow, so the range has to be
  // checked first.
  const auto run = RunTool(Play("--json"), "0\n5\nx\n\n# a comment\n=Nowhere\n-2147483648\n1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = Lines(run.out);
  // The start and the one choice that worked: a line that names no item is reported on the error
  // stream and adds no record to the transcript.
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1]["text"], "north\r\n");
  // Blank and comment lines are no choices; every other line is a step, taken or not.
  EXPECT_EQ(lines[1]["step"], 6);
  EXPECT_EQ(run.err,
            "velmora-play: standard input:1: step 1: '0' names no item of the list (1 to 4)\n"
            "velmora-play: standard input:2: step 2: '5' names no item of the list (1 to 4)\n"
            "velmora-play: standard input:3: step 3: 'x' names no item of the list (1 to 4)\n"
            "velmora-play: standard input:6: step 4: '=Nowhere' names no item of the list (1 to 4)\n"
            "velmora-play: standard input:7: step 5: '-2147483648' names no item of the list (1 to 4)\n");
}

TEST_F(PlayTest, ANameTakesTheFirstItemThatReadsSo) {
  // Two items share the name Twice, the first leading to 001 and the last to 002, so the move
  // reached tells which one was taken. Move 002 names detail 003 in its third field, which exists,
  // where detail 002 does not.
  story.WriteMoveLines({"000,,000,,Twice,001,none,001,\x8D\x4C\x8F\xEA,002,none,002,Twice,002,none,002,mend",
                        "001,,001,,mend", "002,,003,,mend"});
  for (const char* input : {"=Twice\n", "=広場\n"}) {
    const auto lines = Lines(RunTool(Play("--json"), input).out);
    ASSERT_EQ(lines.size(), 2u) << input;
    // input[1] is the character after the '=', enough to tell the two cases apart.
    EXPECT_EQ(lines[1]["move"], input[1] == 'T' ? "001" : "002") << input;
    // Less the newline, the record must keep the input as typed, '=' included and in UTF-8, though
    // the table holds the name in CP932.
    EXPECT_EQ(lines[1]["input"], std::string(input, std::strlen(input) - 1));
  }
}

// A run started in a state shows what a run played to that state shows, and
// goes on as it would: the door of move 001 leads to the vault once event 3
// has ended. The first record alone says where the run started.
TEST_F(PlayTest, StartingInAStateIsPlayingToIt) {
  // Played in full, the key is taken at step 2 and the door reached again at step 3, so played[3]
  // is move 001 with event 3 ended: the state that --from 001 --events 003 asks for.
  const auto played = Lines(RunTool(Play("--json"), "1\n1\n1\n2\n").out);
  const auto started = Lines(RunTool(Play("--json --from 001 --events 003"), "2\n").out);
  ASSERT_EQ(played.size(), 5u);
  ASSERT_EQ(started.size(), 2u);
  nlohmann::json first = started[0];
  EXPECT_EQ(first["from"], (nlohmann::json{{"move", "001"}, {"events", {"003"}}}));
  first.erase("from");
  nlohmann::json at_door = played[3];
  // These three keys tell how a state was reached, which differs between the two runs by nature.
  // They are levelled here, and "from" is erased above, so that what remains to compare is the
  // text, choices, selection, events and move.
  for (const char* key : {"step", "input", "picked"}) at_door[key] = first[key];
  EXPECT_EQ(first, at_door);
  EXPECT_EQ(started[1]["text"], "vault\r\n");
  EXPECT_EQ(started[1]["move"], "003");
  EXPECT_FALSE(started[1].contains("from"));
  // Events alone start at move 000 with them ended.
  const auto events = Lines(RunTool(Play("--json --events 003,' 01'"), "").out);
  ASSERT_EQ(events.size(), 1u);
  // The slots go by event number, so " 01" lands in the first and "003" in the third, whatever
  // order the flag gave them in; "from" below keeps the flag's order. The key is kept as written,
  // blank included.
  EXPECT_EQ(events[0]["events"], (nlohmann::json{" 01", "", "003", "", "", "", "", "", "", ""}));
  EXPECT_EQ(events[0]["from"], (nlohmann::json{{"move", "000"}, {"events", {"003", " 01"}}}));
  // The plain output announces the start too. The comparison stops after 30 characters, in the
  // middle of a word, so the rest of the line is not checked here.
  EXPECT_EQ(RunTool(Play("--from 001"), "").out.substr(0, 30), "[from] move 001, no event ende");
}

// A start the engine could not be in is refused before anything is played.
TEST_F(PlayTest, AStartThatCannotBeIsRefused) {
  // The --events cases separate the ways a key can be wrong: its length (1, 0011, empty after a
  // comma), its digits (abc), its range (011 and 000 against slots 1 to 10), and two keys that
  // meet in one slot, written alike or not.
  const struct {
    const char* flags;
    const char* error;
  } cases[] = {
      {"--from 404", "--from 404: no record of the move table has that move id"},
      {"--from '北🙂'", "--from '北🙂': a character of it has no CP932 form"},
      {"--events 1", "--events: '1' is no event's key: a key is the three characters an entry's event code begins "
                     "with, such as '001'"},
      {"--events 0011", "--events: '0011' is no event's key"},
      {"--events abc", "--events: 'abc' is no event number"},
      {"--events 011", "--events: '011' is event 11, which the event table has no slot for (1 to 10)"},
      {"--events 000", "--events: '000' is event 0, which the event table has no slot for (1 to 10)"},
      {"--events 001,", "--events: '' is no event's key"},
      {"--events '001, 01'", "--events: '001' and ' 01' are both event 1, whose one slot holds one of them"},
      {"--events 003,003", "--events: '003' is given twice"},
      // Files of the name itself, never the hidden .choices and .jsonl.
      {"--record .jsonl", "--record .jsonl: names no NAME to save as NAME.choices and NAME.jsonl"},
      {"--record saved/.choices", "--record saved/.choices: names no NAME"},
      {"--record saved/", "--record saved/: names no NAME"},
  };
  for (const auto& c : cases) {
    // The tool is started from the story's root so that a relative --record name would be saved
    // there, where the count after the loop would show it.
    const auto run = RunTool("cd " + Quote(story.root()) + " && " + Play(c.flags), "1\n");
    EXPECT_EQ(run.exit_code, 2) << c.flags;
    EXPECT_EQ(run.out, "") << c.flags;
    // Compared as a prefix, since several of the expected texts give just the beginning of the
    // message.
    EXPECT_TRUE(run.err.starts_with(std::string("velmora-play: ") + c.error)) << run.err;
  }
  namespace fs = std::filesystem;
  EXPECT_EQ(std::distance(fs::directory_iterator(story.root()), fs::directory_iterator()), 2) << "text and work alone";
}

// One input with the exit status it gives under each mode. A slip or an error box leaves a plain
// run at 0 and turns a strict one to 1.
struct StrictCase {
  const char* name;
  const char* input;
  int plain;   // the exit status without --strict
  int strict;  // and with it
};

// Names the case in the test list.
void PrintTo(const StrictCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

// Takes the story and Play from PlayTest and adds GetParam, so each case runs on its own freshly
// written story.
class PlayStrictTest : public PlayTest, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(PlayStrictTest, ExitStatus) {
  EXPECT_EQ(RunTool(Play("--json"), GetParam().input).exit_code, GetParam().plain);
  EXPECT_EQ(RunTool(Play("--json --strict"), GetParam().input).exit_code, GetParam().strict);
}

// "clean" shows that comments and blank lines are no slips. "leading_blank" shows that a number is
// not trimmed: " 1" names nothing. The last argument turns the case name into the test's name,
// which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, PlayStrictTest,
                         ::testing::Values(StrictCase{"clean", "1\n# back\n\n1\n", 0, 0},
                                           StrictCase{"out_of_range", "9\n", 0, 1},
                                           StrictCase{"leading_blank", " 1\n", 0, 1},
                                           StrictCase{"unknown_name", "=Go south\n", 0, 1},
                                           StrictCase{"error_box", "1\n2\n", 0, 1},
                                           // "full event!!" is the story's own message, not an error.
                                           StrictCase{"message", "2\n", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayStartTest, AMissingTableFailsOnlyAStrictRun) {
  const testing::TempStory story;
  std::filesystem::remove_all(story.root() / "text" / "move");
  const std::string play = std::string(VELMORA_PLAY) + " --json -C " + Quote(story.work());
  EXPECT_EQ(RunTool(play).exit_code, 0);
  const auto strict = RunTool(play + " --strict");
  // 1 and not 2: the run did take place and showed an error box. In these tests 2 is the status of
  // a run that was refused or could not be carried out.
  EXPECT_EQ(strict.exit_code, 1);
  EXPECT_NE(strict.out.find("不正なﾌｧｲﾙ名です."), std::string::npos) << strict.out;
}

TEST_F(PlayTest, PlainAndRawOutput) {
  const auto plain = RunTool(Play(""), "");
  // With no input the run is the starting screen alone. Plain output turns the story's CRLF into
  // LF, and the fourth item is numbered although its name is empty.
  EXPECT_EQ(plain.out, "広場\nsquare\n--\n  1. Go north\n  2. Shout\n  3. Lost\n  4. \n\n");
  const auto raw = RunTool(Play("--raw"), "");
  // --raw hands the detail's own bytes through, CP932 and CRLF, while the separator and the list
  // around them still end in LF.
  EXPECT_EQ(raw.out, "\x8D\x4C\x8F\xEA\r\nsquare\r\n--\n  1. Go north\n  2. Shout\n  3. Lost\n  4. \n\n");
}

// The first control byte other than LF and TAB in `text`, as a number, or -1.
int FirstControl(const std::string& text) {
  for (const char c : text) {
    // char may be signed, and then each byte of a UTF-8 character would be negative and pass for a
    // control byte in the comparison with 0x20.
    const auto u = static_cast<unsigned char>(c);
    // CR is not excepted, so a carriage return from the story's CRLF lines that reached the output
    // would be reported as 13.
    if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) return u;
  }
  return -1;
}

// Escape sequences in a story (a clipboard write, a title, clearing the
// screen) and in the input reach the terminal as pictures, never as bytes
// it would act on: in the screens, the names, the error box, the echo of a
// line that names nothing and the lines that say where --expect differs.
TEST(PlayTerminalTest, NoStoryOrInputBytesCommandTheTerminal) {
  const testing::TempStory story;
  // The second item's event code is ESC, '[', '2' and then 'e'. Its first three characters are no
  // number, so choosing it brings the escape into the text of the error box.
  story.WriteMoveLines({"000,,000,,\x1B[2Jgo,001,none,001,\x1B]0;title\x07,000,\x1B[2e,000,mend", "001,,001,,mend"});
  story.WriteDetail("000", "\x1B]52;c;eA==\x07\r\n\x1B[2J\r\n");
  story.WriteDetail("001", "\x1B]0;owned\x1B\\\r\n");
  const std::string play = std::string(VELMORA_PLAY) + " -C " + Quote(story.work());
  // A saved transcript whose text holds the same escapes, so that --expect quotes them.
  story.WriteFile("golden.jsonl", "{\"type\":\"screen\",\"text\":\"\\u001b]52;c;x\\u0007\",\"step\":0}\n");
  story.WriteFile("choices", "\x1B[31mred\n");
  // The order matters for the last two: --update rewrites golden.jsonl, so the plain --expect has
  // to run first to meet the transcript written above.
  const struct {
    const char* name;
    std::string command, input;
  } runs[] = {
      {"plain", play, "\x1B[31mred\n2\n1\n"},
      {"strict", play + " --strict", "1\n\x1B]0;t\x07\n"},
      {"expect", play + " --expect " + Quote(story.root() / "golden.jsonl"), "\x1B[31mred\n"},
      {"expect_update", play + " --expect " + Quote(story.root() / "golden.jsonl") + " --update", "1\n"},
  };
  for (const auto& r : runs) {
    const auto run = RunTool(r.command, r.input);
    // A run refused with status 2 would print hardly anything and pass the checks for control
    // bytes without having shown the story.
    EXPECT_NE(run.exit_code, 2) << r.name << ": " << run.err;
    EXPECT_EQ(FirstControl(run.out), -1) << r.name << ": " << run.out;
    EXPECT_EQ(FirstControl(run.err), -1) << r.name << ": " << run.err;
    // Proves that the escapes did reach the output in visible form; output that merely dropped
    // them would pass the two checks above.
    EXPECT_NE((run.out + run.err).find("␛"), std::string::npos) << r.name << ": the escapes show as pictures";
  }
}

TEST(PlayStartTest, MissingTableShowsTheErrorBoxAndTheEmptyWindow) {
  const testing::TempStory story;
  std::filesystem::remove_all(story.root() / "text" / "move");
  const auto run = RunTool(std::string(VELMORA_PLAY) + " --json -C " + Quote(story.work()));
  EXPECT_EQ(run.exit_code, 0);
  // Compared as one text, which fixes the key order and the order of the records: the box comes
  // before the window. "move" is null because no move was ever entered.
  EXPECT_EQ(run.out,
            "{\"type\":\"error\",\"text\":\"不正なﾌｧｲﾙ名です.\",\"step\":0,\"input\":null,\"picked\":null,"
            "\"move\":null}\n"
            "{\"type\":\"screen\",\"text\":\"Memo_desktop\",\"choices\":[],\"selected\":null,"
            "\"events\":[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],\"step\":0,\"input\":null,"
            "\"picked\":null,\"move\":null}\n");
}

// A command line with the words PLAY, CHECK, MAP and DIR standing for paths that are known when
// the test runs, and the exit status it must give.
struct ExitCase {
  const char* args;
  int code;
};

// Names the case in the test list.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << '"' << c.args << '"'; }

class ToolExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ToolExitTest, ExitCodes) {
  // Both moves name detail 000 in their third field, so one detail file is enough for a story
  // without errors.
  const testing::TempStory story;
  story.WriteMoveLines({"000,,000,,Go,001,none,001,mend", "001,,000,,mend"});
  story.WriteDetail("000", "x\r\n");
  std::string command = GetParam().args;
  // One occurrence of each word is replaced. DIR is filled in after this loop, so a temporary path
  // that happened to contain one of these words is not changed by it.
  for (const auto& [name, path] : {std::pair{"PLAY", VELMORA_PLAY}, {"CHECK", VELMORA_CHECK}, {"MAP", VELMORA_MAP}}) {
    if (const auto at = command.find(name); at != std::string::npos) command.replace(at, std::strlen(name), path);
  }
  // The quoted path may be followed by more text: in DIR/../text/move the shell joins the quoted
  // and the unquoted part into one argument.
  if (const auto at = command.find("DIR"); at != std::string::npos) command.replace(at, 3, Quote(story.work()));
  EXPECT_EQ(RunTool(command).exit_code, GetParam().code) << command;
}

// The --explore-time 0 pair shows that an exploration cut short fails the run under
// --fail-on-incomplete and not otherwise; the row after it shows the flag passing when the small
// story is explored in full.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolExitTest,
    ::testing::Values(ExitCase{"PLAY --help", 0}, ExitCase{"CHECK --help", 0}, ExitCase{"MAP --help", 0},
                      ExitCase{"PLAY -C DIR", 0}, ExitCase{"CHECK -C DIR", 0}, ExitCase{"MAP -C DIR", 0},
                      ExitCase{"PLAY -C /no/such/folder", 2}, ExitCase{"CHECK -C /no/such/folder", 2},
                      ExitCase{"MAP -C /no/such/folder", 2}, ExitCase{"PLAY --bogus", 2},
                      ExitCase{"CHECK --explore-time x -C DIR", 2}, ExitCase{"CHECK --explore-memory 1.5 -C DIR", 2},
                      ExitCase{"CHECK --threads 0 -C DIR", 2}, ExitCase{"MAP --format svg -C DIR", 2},
                      ExitCase{"CHECK -C DIR/../text/move", 1}, ExitCase{"CHECK --explore-time 0 -C DIR", 0},
                      ExitCase{"CHECK --explore-time 0 --fail-on-incomplete -C DIR", 1},
                      ExitCase{"CHECK --fail-on-incomplete -C DIR", 0}, ExitCase{"CHECK --save-repros '' -C DIR", 2},

                      // The map cannot be drawn without its table: it could not run.
                      ExitCase{"MAP -C DIR/../text/move", 2}));

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

class SampleStoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so the bodies can count on the sample's
    // move table being there.
    if (!std::filesystem::exists(std::filesystem::path(VELMORA_SAMPLE_RUN) / "../text/move/mo_000.txt")) {
      GTEST_SKIP() << "no sample story";
    }
  }
  static std::string Folder() { return Quote(VELMORA_SAMPLE_RUN); }
};

TEST_F(SampleStoryTest, PassesTheCheckerClean) {
  const auto run = RunTool(std::string(VELMORA_CHECK) + " --json -C " + Folder());
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const auto report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["summary"]["errors"], 0) << run.out;
  EXPECT_EQ(report["summary"]["warnings"], 0) << run.out;
  // Equal counts mean that no move of the sample story is left unreachable.
  EXPECT_EQ(report["summary"]["moves_reached"], report["summary"]["moves"]);
  EXPECT_GE(report["summary"]["endings_reached"], 1);
}

// Each ending the checker reports is where its reproduction line leads in velmora-play.
TEST_F(SampleStoryTest, TranscriptsReachEveryEndingAndReplayTheSame) {
  const auto report = nlohmann::json::parse(RunTool(std::string(VELMORA_CHECK) + " --json -C " + Folder()).out);
  int endings = 0;
  for (const auto& d : report["diagnostics"]) {
    if (d["check"] != "ending-reached") continue;
    ++endings;
    const std::string repro = d["repro"];
    // The reproduction is a shell line, and its first 8 characters are as long as "printf '". What
    // is kept runs from there to the quote in front of the pipe.
    const std::string printf_arg = repro.substr(8, repro.find("' |") - 8);
    std::string input;
    for (std::size_t i = 0; i < printf_arg.size(); ++i) {
      // Does for printf the one escape handled here: backslash and 'n' become a newline, and the
      // extra ++i steps over the 'n'. The four characters 1\n2 turn into "1", a newline and "2";
      // others are copied unchanged.
      if (printf_arg.compare(i, 2, "\\n") == 0) {
        input += '\n';
        ++i;
      } else {
        input += printf_arg[i];
      }
    }
    const std::string play = std::string(VELMORA_PLAY) + " --json -C " + Folder();
    const auto first = RunTool(play, input);
    const auto lines = Lines(first.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["type"], "screen");
    // An ending is a screen without choices. With the empty error stream checked next, it shows
    // that the input led there without a line that named no item.
    EXPECT_TRUE(lines.back()["choices"].empty()) << repro;
    EXPECT_TRUE(first.err.empty()) << first.err;
    EXPECT_EQ(RunTool(play, input).out, first.out);
  }
  // Fails when the report lists no ending, since the loop would then have checked nothing.
  EXPECT_GE(endings, 1);
}

}  // namespace
}  // namespace velmora
