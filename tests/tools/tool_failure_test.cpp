// The tools' own input and output failing: each says why on stderr and
// exits 2, as their --help says, and never reports success.
#include "tool_run.h"

#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace velmora {
namespace {

using testing::Quote;
using testing::RunTool;

class ToolFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    story.WriteMoveLines({"000,,000,,Go,001,none,001,Stay,000,none,000,mend", "001,,000,,Back,000,none,000,mend"});
    story.WriteDetail("000", "a page\r\n");
  }
  std::string Play(const std::string& flags = "--json") const {
    return std::string(VELMORA_PLAY) + " -C " + Quote(story.work()) + " " + flags;
  }

  testing::TempStory story;
};

struct OutputCase {
  const char* name;
  const char* shell;  // the tool's command line as $T, with its own redirections; $OUT a file to write
  const char* error;  // what stderr says
};

// Names the case in the test list.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class OutputFailureTest : public ToolFailureTest, public ::testing::WithParamInterface<OutputCase> {};

// Enough choices that the transcript is well over 4 KiB.
std::string ManyChoices() {
  std::string input;
  for (int i = 0; i < 200; ++i) input += "1\n";
  return input;
}

TEST_P(OutputFailureTest, PlayerSaysWriteErrorAndExits2) {
  std::string shell = GetParam().shell;
  shell.replace(shell.find("$T"), 2, Play());
  if (const auto at = shell.find("$OUT"); at != std::string::npos) shell.replace(at, 4, Quote(story.root() / "out"));
  const auto run = RunTool(shell, ManyChoices());
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find(std::string("velmora-play: write error: ") + GetParam().error), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputFailureTest,
                         ::testing::Values(OutputCase{"full", "{ $T >/dev/full; }", "No space left on device"},
                                           OutputCase{"closed", "{ $T >&-; }", "Bad file descriptor"},
                                           // 4 blocks of 1 KiB: the transcript is cut, which must not pass for success.
                                           OutputCase{"over_file_size_limit", "( ulimit -f 4; $T >$OUT )",
                                                      "File too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolFailureTest, HelpThatCannotBeWrittenFails) {
  for (const char* tool : {VELMORA_PLAY, VELMORA_CHECK, VELMORA_MAP}) {
    const auto run = RunTool(std::string("{ ") + tool + " --help >/dev/full; }");
    EXPECT_EQ(run.exit_code, 2) << tool;
    EXPECT_NE(run.err.find("write error: No space left on device"), std::string::npos) << run.err;
  }
}

struct InputCase {
  const char* name;
  const char* redirection;
  const char* error;
};

// Names the case in the test list.
void PrintTo(const InputCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class InputFailureTest : public ToolFailureTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputFailureTest, PlayerThatCannotReadItsInputExits2) {
  // Under a bound on memory, so that reading an endless line fails the test instead of the machine.
  const auto run = RunTool("( " + testing::MemoryBound(4'000'000) + Play() + " " + GetParam().redirection + " )");
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputFailureTest,
    ::testing::Values(InputCase{"folder", "</", "velmora-play: cannot read standard input: Is a directory"},
                      InputCase{"endless_line", "</dev/zero",
                                "velmora-play: standard input: line 1 is longer than 1048576 bytes"},
                      InputCase{"closed", "<&-", "velmora-play: cannot read standard input: Bad file descriptor"}),
    [](const auto& info) { return std::string(info.param.name); });

// With standard input closed the server reads nothing and ends, as at the
// end of its input; no descriptor it makes for itself takes input's place.
TEST_F(ToolFailureTest, TheServerWithItsInputClosedEnds) {
  const auto run = RunTool(std::string("{ timeout 20 ") + VELMORA_LSP + " <&-; }");
  EXPECT_EQ(run.exit_code, 1) << run.err;
}

// The server's log is appended to only as a regular file of its own: not
// through a link planted at its name, nor onto a story's files.
TEST_F(ToolFailureTest, TheServersLogGoesNowhereElse) {
  namespace fs = std::filesystem;
  story.WriteFile("elsewhere", "kept\n");
  fs::create_symlink(story.root() / "elsewhere", story.root() / "link.log");
  const std::string table = (story.root() / "text/move/mo_000.txt").string();
  const std::string before = RunTool("cat " + Quote(table)).out;
  const struct {
    std::string log, error;
  } cases[] = {
      {(story.root() / "link.log").string(), "it is a symbolic link"},
      {table, "it is a story's file"},
      {(story.work() / "../text/detail_m/dm_new.txt").string(), "it is a story's file"},
  };
  for (const auto& c : cases) {
    const auto run = RunTool(std::string("timeout 20 ") + VELMORA_LSP + " --log " + Quote(c.log) + " </dev/null");
    EXPECT_EQ(run.exit_code, 2) << c.log;
    EXPECT_NE(run.err.find("cannot write the log to '" + c.log + "': " + c.error), std::string::npos) << run.err;
  }
  EXPECT_EQ(RunTool("cat " + Quote(story.root() / "elsewhere")).out, "kept\n");
  EXPECT_EQ(RunTool("cat " + Quote(table)).out, before);
  EXPECT_FALSE(fs::exists(story.root() / "text/detail_m/dm_new.txt"));
}

TEST_F(ToolFailureTest, AWorkingFolderThatIsAFileIsNoFolder) {
  for (const char* tool : {VELMORA_PLAY, VELMORA_CHECK, VELMORA_MAP}) {
    const auto run = RunTool(std::string(tool) + " -C " + Quote(story.root() / "text/move/mo_000.txt"));
    EXPECT_EQ(run.exit_code, 2) << tool;
    EXPECT_NE(run.err.find("mo_000.txt' is not a folder"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace velmora
