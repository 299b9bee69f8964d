// What reaches a terminal: nothing a path, a name or a saved file holds can
// command it, in any message of any tool.
#include "tools/cli/terminal_output.h"

#include "tool_run.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::RunTool;
using testing::Slurp;

// A character cut between two writes is passed whole, as the guard makes it.
TEST(TerminalSafeOutput, PassesWholeCharactersAndNoCommand) {
  std::stringbuf to;
  {
    TerminalSafeOutput guard(to);
    std::ostream out(&guard);
    out << "\xE7\x81" << std::string_view("\xAF\x1B[2J\n");  // 灯, cut after its second byte
    out << "\xE5\x8F";                                          // 台, cut short for good
  }
  EXPECT_EQ(to.str(), "灯␛[2J\n\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The story lies in a folder whose name would set a terminal's title, ring
// its bell and start a line of its own.
class TerminalGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(story() / "text/move");
    fs::create_directories(story() / "text/detail_m");
    fs::create_directories(story() / "run");
    // A soft lock at 001, so that the checker has a line to show.
    std::ofstream(story() / "text/move/mo_000.txt", std::ios::binary)
        << "000,,000,,go,001,none,001,end,002,none,002,mend\r\n001,,000,,stay,001,none,001,mend\r\n002,,000,,mend\r\n";
    std::ofstream(story() / "text/detail_m/dm_000.txt", std::ios::binary) << "a page\r\n";
  }
  fs::path story() const { return scratch.root() / kHostile; }
  fs::path work() const { return story() / "run"; }

  static constexpr char kHostile[] = "a\x1B]0;owned\x07\nb";
  // What the terminal shows of the folder's name in a message of one line.
  static constexpr char kShown[] = "a␛]0;owned␇␊b";
  testing::TempStory scratch;
};

struct GuardCase {
  const char* name;
  std::string command;  // WORK stands for the working folder, STORY for the story's
  int exit_code;
  const char* says;  // what stderr or stdout says, with SHOWN for the folder's name as shown
};

TEST_F(TerminalGuardTest, NoMessageOfAnyToolCommandsTheTerminal) {
  // A shared --expect folder whose file names are hostile too.
  const fs::path shared = scratch.root() / "shared";
  fs::create_directories(shared);
  std::ofstream(shared / "long\x1B[2J.choices") << std::string(2 << 20, '1');
  std::ofstream(shared / "kept\x1B[2J.choices") << "1\n";
  std::ofstream(shared / "kept\x1B[2J.jsonl") << "{\"type\":\"message\",\"text\":\"old\"}\n";
  ::chmod((shared / "kept\x1B[2J.jsonl").c_str(), 0444);
  const std::vector<GuardCase> cases = {
      {"play", std::string(VELMORA_PLAY) + " -C WORK --expect STORY/none.jsonl", 2,
       "velmora-play: STORY/none.jsonl: No such file or directory"},
      {"play_folder", std::string(VELMORA_PLAY) + " -C WORK/missing", 2, "working folder 'STORY/run/missing' does not exist"},
      {"play_shared_expect", std::string(VELMORA_PLAY) + " -C WORK --expect " + Quote(shared) + " --update", 2,
       "long␛[2J.choices: line 1 is longer than 1048576 bytes"},
      {"play_shared_update", std::string(VELMORA_PLAY) + " -C WORK --expect " + Quote(shared) + " --update", 2,
       "kept␛[2J.jsonl': it is read-only"},
      {"check", std::string(VELMORA_CHECK) + " -C WORK", 1, "velmora-play -C $'"},
      {"check_repros", std::string(VELMORA_CHECK) + " -C WORK --save-repros STORY/text/repros", 2,
       "cannot write into 'STORY/text/repros'"},
      {"map", std::string(VELMORA_MAP) + " -C WORK -o STORY/text/map.dot", 2, "cannot write 'STORY/text/map.dot'"},
      {"publish", std::string(VELMORA_PUBLISH) + " -C WORK -o STORY/page.html", 1, "velmora-check -C $'"},
      {"publish_wrote", std::string(VELMORA_PUBLISH) + " -C WORK -o STORY/page.html", 1,
       "wrote STORY/page.html"},
      {"lsp_log", "env -C WORK " + std::string(VELMORA_LSP) + " --log STORY/text/server.log </dev/null", 2,
       "cannot write the log to 'STORY/text/server.log'"},
#ifdef VELMORA_OPEN
      {"open", "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(VELMORA_OPEN) + " STORY/run/nowhere", 1,
       "velmora-open: "},
#endif
  };
  const std::string shown = (scratch.root() / kShown).string();
  for (const GuardCase& c : cases) {
    std::string command = c.command;
    for (const auto& [word, path] : {std::pair{"WORK", work()}, {"STORY", story()}}) {
      for (auto at = command.find(word); at != std::string::npos; at = command.find(word)) {
        command.replace(at, std::string_view(word).size(), Quote(path));
      }
    }
    std::string says = c.says;
    for (auto at = says.find("STORY"); at != std::string::npos; at = says.find("STORY")) says.replace(at, 5, shown);
    const auto run = RunTool("{ " + command + "; }", "1\n");
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.err;
    for (const std::string* stream : {&run.out, &run.err}) {
      EXPECT_EQ(stream->find_first_of("\x1B\x07"), std::string::npos) << c.name << ": " << *stream;
    }
    EXPECT_NE((run.out + run.err).find(says), std::string::npos) << c.name << ": " << run.out << run.err;
  }
  EXPECT_EQ(Slurp(shared / "kept\x1B[2J.jsonl"), "{\"type\":\"message\",\"text\":\"old\"}\n");
}

// A line to see a finding pastes into a shell whole, in such a folder too.
TEST_F(TerminalGuardTest, TheLineToSeeAFindingPastesIntoAShell) {
  const auto run = RunTool(std::string(VELMORA_CHECK) + " -C " + Quote(work()));
  const std::string marker = "    to see it: ";
  const auto at = run.out.find(marker);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string line = run.out.substr(at + marker.size(), run.out.find('\n', at) - at - marker.size());
  EXPECT_NE(line.find("  # it ends on move 001"), std::string::npos) << line;
  const auto replay = RunTool("bash -c " + Quote(line));
  EXPECT_EQ(replay.exit_code, 0) << line << "\n" << replay.err;
  EXPECT_NE(replay.out.find("  1. stay"), std::string::npos) << replay.out;
}

// A recording's header names the folder, the recording and the start move in
// a form that keeps it one line, and replays as it says.
TEST_F(TerminalGuardTest, TheReplayHeaderIsOneLineThatReplays) {
  // A move id with an LF of its own: a line ends only at CR LF.
  std::ofstream(story() / "text/move/mo_000.txt", std::ios::binary | std::ios::app)
      << "x\ny,,000,,back,000,none,000,mend\r\n";
  const fs::path saved = scratch.root() / "rec\nording";
  const auto run = RunTool(std::string(VELMORA_PLAY) + " -C " + Quote(work()) + " --from \"$(printf 'x\\ny')\" --record " +
                               Quote(saved),
                           "1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string choices = Slurp(saved.string() + ".choices");
  const std::string header = choices.substr(0, choices.find('\n'));
  EXPECT_EQ(choices.substr(header.size()), "\n1  # back\n") << choices;
  EXPECT_EQ(header.find_first_of("\x1B\x07\r"), std::string::npos) << header;
  EXPECT_NE(header.find(" --from $'x\\x0Ay' "), std::string::npos) << header;
  ASSERT_TRUE(header.starts_with("# replay: ")) << header;
  // The player by the name the header gives it.
  const std::string path = fs::path(VELMORA_PLAY).parent_path().string() + ":" + std::getenv("PATH");
  const auto replay = RunTool("PATH=" + Quote(path) + " bash -c " + Quote(header.substr(10)));
  EXPECT_EQ(replay.exit_code, 0) << header << "\n" << replay.out << replay.err;
}

}  // namespace
}  // namespace velmora
