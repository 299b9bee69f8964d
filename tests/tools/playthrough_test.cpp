// Saved playthroughs as regression tests: tests/tools/playthrough holds a
// story, a choices file and the golden transcript it gives; each edit of the
// story below must be caught at the step where it first shows.
#include "tool_run.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::RunTool;

// Used as a source to copy from and not written to: the fixture copies the files into a temporary
// folder, and the edits are made on the copies.
const fs::path kSaved = VELMORA_PLAYTHROUGH;

// Reads in binary, so the CP932 bytes and CRLF line ends come back unchanged. A file that cannot
// be opened gives an empty string, the same as an empty file.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole content. The stream is a temporary that ends with the statement, so the bytes
// are written out and the file closed before a tool is started on it.
void Spit(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// `bytes` with its one `from` replaced by `to`; fails the test when `from` is not there once.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
  const auto at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // Searching on from at + 1 finds a second occurrence even when it overlaps the first. An
  // ambiguous pattern is a failure because the edit could land on the wrong record.
  EXPECT_EQ(bytes.find(from, at + 1), std::string::npos) << from;
  // EXPECT_NE lets the function go on after a failure, and replace throws when its position lies
  // past the end, so the missing case is guarded here.
  if (at != std::string::npos) bytes.replace(at, from.size(), to);
  return bytes;
}

// Converts a test's UTF-8 literal into the encoding of the story's files by running iconv on a
// scratch file. A character without a CP932 form makes iconv fail, and the check of its exit
// status reports that. ASCII text comes back as it was.
std::string Cp932(const std::string& utf8) {
  const testing::TempStory scratch;
  Spit(scratch.root() / "in", utf8);
  const auto run = RunTool("iconv -f UTF-8 -t CP932 " + Quote(scratch.root() / "in"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.out;
}

// The members are public because the edits are free lambdas that get the fixture as a parameter
// and reach for table(), saved() and story from outside the class.
class PlaythroughTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Lays the saved story over the text folder of the temporary one; overwrite_existing lets it
    // replace a file of the same name that is already there.
    fs::copy(kSaved / "text", story.root() / "text",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(saved());
    // The folder starts with exactly these two files. Tests that count its entries or its
    // playthroughs rely on that.
    for (const char* file : {"walk.choices", "walk.jsonl"}) fs::copy_file(kSaved / file, saved() / file);
  }
  fs::path saved() const { return story.root() / "playthroughs"; }
  fs::path table() const { return story.root() / "text/move/mo_000.txt"; }
  std::string Play(const std::string& flags) const {
    return std::string(VELMORA_PLAY) + " -C " + Quote(story.work()) + " " + flags;
  }
  // Replays walk.choices against walk.jsonl. Both are read anew at each call, so an edit made
  // between two calls takes effect in the second. The choices come on standard input, which is why
  // messages name that and not the file.
  testing::ToolRun Expect(const std::string& flags = {}) const {
    return RunTool(Play("--expect " + Quote(saved() / "walk.jsonl") + " " + flags), Slurp(saved() / "walk.choices"));
  }

  testing::TempStory story;
};

TEST_F(PlaythroughTest, TheSavedPlaythroughPasses) {
  const auto run = Expect();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // A playthrough that passes says nothing on either stream; the status alone tells.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// One change to the story or its choices and the report it must cause. `apply` takes a const
// fixture because it changes files on disk, not the object.
struct Edit {
  const char* name;
  std::function<void(const PlaythroughTest&)> apply;
  const char* line;   // the golden file's line where the difference shows
  const char* first;  // what the report says there
  const char* field;  // a line of the fields that differ, or ""
};

// Names the case in the test list.
void PrintTo(const Edit& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class PlaythroughEditTest : public PlaythroughTest, public ::testing::WithParamInterface<Edit> {};

TEST_P(PlaythroughEditTest, IsCaughtAtItsStep) {
  // The edit has to come before Expect, which reads the files when it is called.
  GetParam().apply(*this);
  const auto run = Expect();
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  const std::string where = (saved() / "walk.jsonl").string() + ":" + GetParam().line + ": ";
  // The whole first line must match: the transcript, the line in it, the step and what differs.
  // Nothing may come before it in the output.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), where + GetParam().first) << run.out;
  // Looked for after a newline, so it must begin a later line of the report. With an empty `field`
  // this asks for no more than a newline.
  EXPECT_NE(run.out.find(std::string("\n") + GetParam().field), std::string::npos) << run.out;
}

// Both texts are converted first, as the table is CP932 and a Japanese name in UTF-8 would not be
// found in it. Replaced then makes sure that the pattern occurs once.
void EditTable(const PlaythroughTest& t, const std::string& from, const std::string& to) {
  Spit(t.table(), Replaced(Slurp(t.table()), Cp932(from), Cp932(to)));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PlaythroughEditTest,
    ::testing::Values(
        Edit{
            "door_retargeted", [](const PlaythroughTest& t) { EditTable(t, "001x,006", "001x,005"); }, "5",
            "step 4 (input =古い扉を開ける): expected move 006 '鍵で扉が開いた。', got 005 '扉は鍵がかかっていて開か…'",
            "  move: expected \"006\", got \"005\""},
        // The list the reader sees changes first, before any choice goes astray.
        Edit{"choice_inserted",
             [](const PlaythroughTest& t) { EditTable(t, "001,,001,,", "001,,001,,箱を蹴る,000,none,000,"); }, "2",
             "step 1 (input =木箱を開ける): move 001 '箱の底に錆びた鍵が入って…' differs",
             "  choices: expected [\"鍵を拾う\",\"箱を閉じる\"], got [\"箱を蹴る\",\"鍵を拾う\",\"箱を閉じる\"]"},
        Edit{"event_not_recorded", [](const PlaythroughTest& t) { EditTable(t, "001e", "001x"); }, "3",
             "step 2 (input 1 = 鍵を拾う): move 000 '裏路地には古い木箱がひと…' differs",
             "  events: expected [\"001\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"], got "
             "[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]"},
        Edit{"text_edited",
             [](const PlaythroughTest& t) {
               // The new text parts from the old at its ninth character, within the twelve a title
               // shows, so the two titles in the report differ. The move is 001 on both sides, and
               // the field line gives the text in full.
               Spit(t.story.root() / "text/detail_m/dm_001.txt", Cp932("箱の底に錆びた鍵と地図が入っていた。\r\n"));
             },
             "2",
             "step 1 (input =木箱を開ける): expected move 001 '箱の底に錆びた鍵が入って…', got 001 "
             "'箱の底に錆びた鍵と地図が…'",
             "  text, line 1: expected \"箱の底に錆びた鍵が入っていた。\", got "
             "\"箱の底に錆びた鍵と地図が入っていた。\""},
        Edit{"ending_lost",
             [](const PlaythroughTest& t) { Spit(t.table(), Replaced(Slurp(t.table()), "007,,007,,mend\r\n", "")); },
             "6",
             "step 5 (input 1 = 階段を下りる): expected move 007 '地下室で、探していた手紙…', got 006 "
             "'鍵で扉が開いた。'",
             "  selected: expected null, got 0"},
        Edit{"choice_names_nothing",
             [](const PlaythroughTest& t) {
               // Changes the number alone and leaves the comment behind it. The list at that step
               // has one item, so 2 names nothing, and the report gives that reason in place of a
               // move.
               Spit(t.saved() / "walk.choices", Replaced(Slurp(t.saved() / "walk.choices"), "1  # 階段", "2  # 階段"));
             },
             "6",
             "step 5 (input 2): expected move 007 '地下室で、探していた手紙…', got no choice: '2' names no item of the "
             "list (1 to 1)",
             ""},
        Edit{"input_cut_short",
             [](const PlaythroughTest& t) {
               // Takes away the last choice, so the replay ends one record before the transcript
               // does. Running out of records counts as a difference, though each record that was
               // played matched.
               Spit(t.saved() / "walk.choices", Replaced(Slurp(t.saved() / "walk.choices"), "1  # 階段を下りる\n", ""));
             },
             "6",
             "step 5 (input 1 = 階段を下りる): expected move 007 '地下室で、探していた手紙…', got the end of the run",
             ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaythroughTest, UpdateRewritesOnlyATranscriptThatDiffers) {
  const fs::path golden = saved() / "walk.jsonl";
  // The time of the last write shows whether the file was touched at all; equal content would not
  // tell an untouched file from one rewritten with the same bytes.
  const auto before = fs::last_write_time(golden);
  auto run = Expect("--update");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(fs::last_write_time(golden), before);

  // Gives the second --update something to do: step 4 now leads to 005 where the transcript has
  // 006.
  EditTable(*this, "001x,006", "001x,005");
  run = Expect("--update");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(golden.string() + ": updated; it differed at " + golden.string() + ":5: step 4"))
      << run.out;
  // A plain replay after the update must pass, which shows that the file now holds what the edited
  // story plays.
  run = Expect();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(saved()), fs::directory_iterator()), 2);
}

TEST_F(PlaythroughTest, AFolderOfPlaythroughsIsCounted) {
  // A second playthrough that ends at the locked door, and one not saved yet.
  Spit(saved() / "locked.choices", "=表通りへ出る\n=古い扉を開ける\n");
  Spit(saved() / "new.choices", "1\n");
  // No input is passed: for a folder, each NAME.choices is the input of its own run. Playthroughs
  // without a transcript get one written and count as updated, while walk, which already matches,
  // counts as passed and is not listed.
  auto run = RunTool(Play("--expect " + Quote(saved()) + " --update"));
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, (saved() / "locked.jsonl").string() + ": written\n" + (saved() / "new.jsonl").string() +
                         ": written\n1 passed, 0 failed, 2 updated\n");

  run = RunTool(Play("--expect " + Quote(saved())));
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out, "3 passed, 0 failed\n");

  // This changes where the door leads after event 1 has ended. locked.choices goes to the door
  // without picking up the key, so it still passes, while walk now differs at step 4.
  EditTable(*this, "001x,006", "001x,005");
  // Without --update a missing transcript is a failure, not something to pass over: with walk it
  // makes the two failed.
  fs::remove(saved() / "new.jsonl");
  run = RunTool(Play("--expect " + Quote(saved())));
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find((saved() / "new.jsonl").string() + ": no saved transcript; --update makes it\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find((saved() / "walk.jsonl").string() + ":5: step 4"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("1 passed, 2 failed\n")) << run.out;
}

TEST_F(PlaythroughTest, StrictFailsAPlaythroughThatSlipsThoughItPlaysTheSame) {
  // The walk ends at a screen without choices, so one more "1" names nothing. It adds no record,
  // the transcript still matches, and only --strict can fail the run.
  Spit(saved() / "walk.choices", Slurp(saved() / "walk.choices") + "1\n");
  EXPECT_EQ(Expect().exit_code, 0);
  const auto run = Expect("--strict");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, (saved() / "walk.jsonl").string() +
                         ": --strict: 1 line named no item of the list, 0 error boxes were shown\n");
  EXPECT_NE(run.err.find("standard input:7: step 6: '1' names no item of the list (the list is empty)"),
            std::string::npos)
      << run.err;
}

TEST_F(PlaythroughTest, RecordSavesWhatExpectReplays) {
  const fs::path name = saved() / "played";
  // As an author types at the terminal, a slip included.
  const auto run = RunTool(Play("--record " + Quote(name)), "=木箱を開ける\n9\n1\n\n=表通りへ出る\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("表通りは人であふれている。"), std::string::npos) << "the screens still go to the terminal";
  // The saved choices hold the three lines that took an item. The slip "9" and the blank line are
  // gone, and the bare "1" has gained its item's name as a comment, which a replay ignores.
  EXPECT_EQ(Slurp(name.string() + ".choices"), "# replay: velmora-play -C " + story.work().string() + " --expect " +
                                                   name.string() + ".jsonl < " + name.string() +
                                                   ".choices\n=木箱を開ける\n1  # 鍵を拾う\n=表通りへ出る\n");
  // Under --strict a slip left in the saved file would fail this replay, so it checks that the
  // recording was cleaned of them as well as that it plays the same.
  const auto replay =
      RunTool(Play("--strict --expect " + Quote(name.string() + ".jsonl")), Slurp(name.string() + ".choices"));
  EXPECT_EQ(replay.exit_code, 0) << replay.out << replay.err;
}

TEST_F(PlaythroughTest, ASavedTranscriptThatCannotBeReadStopsTheRun) {
  Spit(saved() / "walk.jsonl", "{\"type\":\"screen\"}\nnot json\n");
  auto run = Expect();
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("walk.jsonl:2: not a record of a --json transcript"), std::string::npos) << run.err;
  run = RunTool(Play("--expect " + Quote(saved() / "none.jsonl")), "1\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("none.jsonl: No such file or directory"), std::string::npos) << run.err;
  run = RunTool(Play("--expect /dev/null"), "1\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("/dev/null: not a regular file"), std::string::npos) << run.err;
  // A "regular" file that reads forever stops at the engine's bound, under a bound on memory.
  fs::remove(saved() / "walk.jsonl");
  // create_symlink throws when the name is taken, which is why the copied transcript is removed
  // first.
  fs::create_symlink("/proc/self/pagemap", saved() / "walk.jsonl");
  // The parentheses start a subshell, so the bound applies to this one run. A tool that read on
  // without an end would meet it instead of using up the machine's memory.
  run = RunTool("( " + testing::MemoryBound(1'000'000) + Play("--expect " + Quote(saved() / "walk.jsonl")) + " )",
                Slurp(saved() / "walk.choices"));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("walk.jsonl: File too large"), std::string::npos) << run.err;
  // The link has to go before the next Spit, which would otherwise follow it and open the /proc
  // file for writing.
  fs::remove(saved() / "walk.jsonl");
  // Records nest two deep; a line nested a hundred thousand deep is refused before it is parsed.
  Spit(saved() / "walk.jsonl", "{\"type\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}\n");
  run = Expect();
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("walk.jsonl:1: not a record of a --json transcript: nested deeper than 16"), std::string::npos)
      << run.err;
}

// A transcript the author made read-only is not updated behind their back,
// and a --record that cannot be saved fails before the author plays.
TEST_F(PlaythroughTest, SavedFilesThatCannotBeWrittenAreSaidFirst) {
  const fs::path golden = saved() / "walk.jsonl";
  // The transcript must differ from the story for --update to want to write; one that matches is
  // left alone, and its permissions would not come into play.
  EditTable(*this, "001x,006", "001x,005");
  const std::string before = Slurp(golden);
  fs::permissions(golden, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto run = Expect("--update");
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_NE(run.err.find("cannot write '" + golden.string() + "': it is read-only"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(golden), before);
  // Unchanged permissions, with the unchanged bytes above, also rule out a new file moved into its
  // place. Such a move needs write access to the folder, not to the file.
  EXPECT_EQ(fs::status(golden).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // A folder under the transcript's name blocks one of the two files --record saves.
  fs::create_directory(saved() / "taken.jsonl");
  run = RunTool(Play("--record " + Quote(saved() / "taken")), "1\n1\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "") << "nothing is played";
  EXPECT_NE(run.err.find("taken.jsonl': it is a folder"), std::string::npos) << run.err;
  // The name of the other file was free, so this shows that both are checked before either is left
  // behind.
  EXPECT_FALSE(fs::exists(saved() / "taken.choices"));
}

// An update whose report cannot be written saves nothing: the author would
// not learn what changed.
TEST_F(PlaythroughTest, AnUpdateThatCannotSayItSavesNothing) {
  EditTable(*this, "001x,006", "001x,005");
  const std::string before = Slurp(saved() / "walk.jsonl");
  // Once for a single transcript with its choices on standard input, once for the whole folder. In
  // the first, --update follows the redirection; the shell accepts a redirection anywhere among
  // the arguments, so the flag still reaches the tool.
  for (const std::string& expect : {Quote(saved() / "walk.jsonl") + " < " + Quote(saved() / "walk.choices"),
                                    Quote(saved())}) {
    // Writes to /dev/full fail as if the disk were full, so the report is lost while the folder of
    // the transcript can still be written to.
    const auto run = RunTool("{ " + Play("--expect " + expect + " --update") + " >/dev/full; }");
    EXPECT_EQ(run.exit_code, 2) << expect;
    EXPECT_NE(run.err.find("velmora-play: write error: No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(saved() / "walk.jsonl"), before) << expect;
  }
  // The same update with a working output does change the file, so the unchanged bytes above came
  // from the failed report and not from an update with nothing to do.
  EXPECT_EQ(Expect("--update").exit_code, 0);
  EXPECT_NE(Slurp(saved() / "walk.jsonl"), before);
}

// Nor is a file saved over what the run replays: the choices it reads on
// its input, or another playthrough's choices that a transcript's name
// leads to.
TEST_F(PlaythroughTest, NoRunSavesOverItsOwnInputs) {
  const fs::path choices = saved() / "walk.choices";
  const std::string before = Slurp(choices);
  // Recording under the name walk would save to walk.choices, the file the shell has just opened
  // as the input. Opening it for writing would empty it before it was read.
  auto run = RunTool("{ " + Play("--record " + Quote(saved() / "walk")) + " < " + Quote(choices) + "; }");
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(run.out, "") << "nothing is played";
  EXPECT_NE(run.err.find("cannot write '" + choices.string() + "': it is one of this run's own inputs"),
            std::string::npos)
      << run.err;

  // An empty file reads as choices and as a transcript of no records alike.
  Spit(saved() / "empty.choices", "");
  // The link's target is relative to the folder that holds the link, so both names lead to one
  // file. The empty transcript lacks even the starting screen, so --update has a reason to write,
  // and writing through the link would overwrite the choices.
  fs::create_symlink("empty.choices", saved() / "empty.jsonl");
  run = RunTool(Play("--expect " + Quote(saved()) + " --update"));
  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("cannot write '" + (saved() / "empty.jsonl").string() + "': it is one of this run's own inputs"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Slurp(choices), before);
  EXPECT_EQ(Slurp(saved() / "empty.choices"), "");
  // The refusal must also leave the link itself in place, not swap it for a regular file.
  EXPECT_TRUE(fs::is_symlink(saved() / "empty.jsonl"));
}

// A folder with no playthrough in it is a mistaken name, not a run that passed.
TEST_F(PlaythroughTest, AFolderWithNothingToReplayCannotRun) {
  fs::create_directories(story.root() / "empty");
  // A transcript alone is not a playthrough: without walk.choices there is no input to replay.
  Spit(story.root() / "empty/walk.jsonl", Slurp(saved() / "walk.jsonl"));
  // --update is tried as well, as it must not turn an empty folder into a success.
  for (const char* update : {"", " --update"}) {
    const auto run = RunTool(Play("--expect " + Quote(story.root() / "empty") + update));
    EXPECT_EQ(run.exit_code, 2) << update;
    EXPECT_EQ(run.out, "") << update;
    EXPECT_NE(run.err.find("the folder holds no NAME.choices to replay"), std::string::npos) << run.err;
  }
}

// A run started in a state is saved with that state, and --expect replays it
// from there unless told otherwise; a story that no longer has the move is
// a playthrough that differs, not one that cannot run.
TEST_F(PlaythroughTest, AStartedRunIsReplayedFromItsOwnStart) {
  const fs::path name = saved() / "door";
  // Starts in front of the door with event 1 already ended, so the first choice leads straight to
  // 006 without the key being picked up in this run.
  auto run = RunTool(Play("--from 003 --events 001 --record " + Quote(name)), "=古い扉を開ける\n1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("[from] move 003, event 001 ended\n")) << run.out;
  // The recorded command line repeats --from and --events, so the saved file tells how to start
  // the same run again.
  const std::string header = "# replay: velmora-play -C " + story.work().string() + " --from 003 --events 001 --expect ";
  EXPECT_TRUE(Slurp(name.string() + ".choices").starts_with(header)) << Slurp(name.string() + ".choices");
  const std::string golden = Slurp(name.string() + ".jsonl");
  EXPECT_NE(golden.find("\"move\":\"003\",\"from\":{\"move\":\"003\",\"events\":[\"001\"]}}\n"), std::string::npos)
      << golden;
  // Searching from the first newline on leaves the first record out.
  EXPECT_EQ(golden.find("\"from\"", golden.find('\n')), std::string::npos) << "only the first record says it";
  // The door leads to 006 because event 001 had ended at the start.
  EXPECT_NE(golden.find("\"move\":\"006\""), std::string::npos) << golden;

  // No start is given, so each playthrough takes its own: door begins at move 003 as its
  // transcript says, and walk, which names no start, at the story's beginning.
  run = RunTool(Play("--expect " + Quote(saved())));
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "2 passed, 0 failed\n");

  // Replays door with the given flags added, so a start on the command line can be set against the
  // one saved in the transcript.
  const auto replay = [&](const std::string& flags) {
    return RunTool(Play(flags + " --expect " + Quote(name.string() + ".jsonl")), Slurp(name.string() + ".choices"));
  };
  // A start given on the command line replaces the saved one as a whole: --from 003 alone means no
  // event ended, and event 001 is not taken over from the transcript. The difference shows in the
  // first record.
  run = replay("--from 003");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_TRUE(run.out.starts_with(name.string() + ".jsonl:1: the start: move 003 '") &&
              run.out.find("  from: expected {\"move\":\"003\",\"events\":[\"001\"]}, got "
                           "{\"move\":\"003\",\"events\":[]}\n") != std::string::npos)
      << run.out;
  // The other half of the same rule: --events without --from begins at move 000, not at the saved
  // 003.
  run = replay("--events 001");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("  move: expected \"003\", got \"000\""), std::string::npos) << run.out;

  // A story that no longer has the move: a playthrough that fails, never
  // played from nowhere nor saved so; asked for afresh, a run that cannot start.
  Spit(table(), Replaced(Slurp(table()), "003,,003,,", "033,,003,,"));
  const std::string saved_door = Slurp(name.string() + ".jsonl");
  run = replay("");
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_EQ(run.out, name.string() + ".jsonl:1: it starts at move 003, which no record of the move table has: it "
                                     "cannot be replayed\n");
  // walk also passes through move 003, but it starts elsewhere, so it can be played and is updated
  // with what it shows now. door has no place to start from, so it counts as failed and keeps its
  // file.
  run = RunTool(Play("--expect " + Quote(saved()) + " --update"));
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("door.jsonl:1: it starts at move 003, which no record of the move table has: it cannot be "
                         "replayed or updated\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("0 passed, 1 failed, 1 updated\n")) << run.out;
  EXPECT_EQ(Slurp(name.string() + ".jsonl"), saved_door);
  // Read again after the update above, which rewrote walk.jsonl; the runs below must leave this
  // new content alone.
  const std::string saved_walk = Slurp(saved() / "walk.jsonl");
  // A start asked for on the command line that the story lacks refuses the whole run with status
  // 2, with or without --expect and --update. The id 0O0 has a letter O between two zeros, so it
  // must not pass for 000.
  for (const std::string& flags : {std::string("--from 003"), "--from 0O0 --expect " + Quote(saved()) + " --update",
                                   "--from 0O0 --expect " + Quote(saved() / "walk.jsonl") + " --update",
                                   "--from 999 --expect " + Quote(saved() / "new.jsonl") + " --update"}) {
    run = RunTool(Play(flags), "1\n");
    EXPECT_EQ(run.exit_code, 2) << flags;
    EXPECT_EQ(run.out, "") << flags;
    EXPECT_NE(run.err.find(": no record of the move table has that move id\n"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Slurp(name.string() + ".jsonl"), saved_door);
  EXPECT_EQ(Slurp(saved() / "walk.jsonl"), saved_walk);
  // The last of the runs named a transcript that does not exist yet; a refused start must not
  // create it.
  EXPECT_FALSE(fs::exists(saved() / "new.jsonl"));
}

}  // namespace
}  // namespace velmora
