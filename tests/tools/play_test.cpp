#include "tool_run.h"

#include "support/temp_story.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::Quote;
using testing::RunTool;

std::vector<nlohmann::json> Lines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    story.WriteMoveLines({
        "000,,000,,Go north,001,none,001,Shout,000,011e,000,Lost,404,none,404,,000,none,000,mend",
        "001,,001,,Take key,000,003e,000,Door,002,003x,003,mend",
        "002,,002,,mend",
        "003,,003,,Bad,000,abce,000,mend",
    });
    story.WriteDetail("000", "\x8D\x4C\x8F\xEA\r\nsquare\r\n");  // 広場
    story.WriteDetail("001", "north\r\n");
    story.WriteDetail("003", "vault\r\n");
  }
  std::string Play(const std::string& flags) const {
    return std::string(VELMORA_PLAY) + " -C " + Quote(story.work()) + " " + flags;
  }

  testing::TempStory story;
};

TEST_F(PlayTest, JsonTranscriptFollowsTheReader) {
  const auto run = RunTool(Play("--json"), "2\n3\n1\n1\n1\n2\n1\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = Lines(run.out);
  const std::vector<std::string> none(10, "");
  std::vector<std::string> key = none;
  key[2] = "003";
  const std::vector<std::string> square = {"Go north", "Shout", "Lost", ""};
  const std::string here = "広場\r\nsquare\r\n";
  auto screen = [](const std::string& text, const std::vector<std::string>& choices, nlohmann::json selected,
                   const std::vector<std::string>& events) {
    return nlohmann::json{
        {"type", "screen"}, {"text", text}, {"choices", choices}, {"selected", selected}, {"events", events}};
  };
  const std::vector<nlohmann::json> expected = {
      screen(here, square, nullptr, none),
      {{"type", "message"}, {"text", "full event!!"}},
      screen(here, square, nullptr, none),
      // A target with no record: nothing changes and the picked name stays selected.
      screen(here, square, 2, none),
      screen("north\r\n", {"Take key", "Door"}, nullptr, none),
      screen(here, square, nullptr, key),
      screen("north\r\n", {"Take key", "Door"}, nullptr, key),
      // Event 3 has ended, so the door leads to its alternate.
      screen("vault\r\n", {"Bad"}, nullptr, key),
      {{"type", "error"}, {"text", "'abc' は整数ではありません."}},
      screen("vault\r\n", {"Bad"}, 0, key),
  };
  ASSERT_EQ(lines.size(), expected.size()) << run.out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            R"({"type":"screen","text":"広場\r\nsquare\r\n","choices":["Go north","Shout","Lost",""],"selected":null,)"
            R"("events":["","","","","","","","","",""]})");
}

TEST_F(PlayTest, AMissingDetailLeavesWhatWasShown) {
  const auto run = RunTool(Play("--json"), "1\n2\n");
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[2], (nlohmann::json{{"type", "error"}, {"text", "ﾌｧｲﾙが見つかりません."}}));
  EXPECT_EQ(lines[3]["text"], "north\r\n");
  EXPECT_EQ(lines[3]["selected"], 1);
}

TEST_F(PlayTest, ReplayingATranscriptGivesTheSameLines) {
  const std::string choices = "1\n1\n1\n2\n3\n";
  const auto first = RunTool(Play("--json"), choices);
  const auto second = RunTool(Play("--json"), choices);
  EXPECT_EQ(first.out, second.out);
  EXPECT_FALSE(first.out.empty());
}

TEST_F(PlayTest, InputThatNamesNoPositionChangesNothing) {
  const auto run = RunTool(Play("--json"), "0\n5\nx\n\n1\n");
  ASSERT_EQ(run.exit_code, 0);
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1]["text"], "north\r\n");
  EXPECT_NE(run.err.find("input line 1"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("input line 4"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("input line 5"), std::string::npos) << run.err;
}

TEST_F(PlayTest, PlainAndRawOutput) {
  const auto plain = RunTool(Play(""), "");
  EXPECT_EQ(plain.out, "広場\nsquare\n--\n  1. Go north\n  2. Shout\n  3. Lost\n  4. \n\n");
  const auto raw = RunTool(Play("--raw"), "");
  EXPECT_EQ(raw.out, "\x8D\x4C\x8F\xEA\r\nsquare\r\n--\n  1. Go north\n  2. Shout\n  3. Lost\n  4. \n\n");
}

TEST(PlayStartTest, MissingTableShowsTheErrorBoxAndTheEmptyWindow) {
  const testing::TempStory story;
  std::filesystem::remove_all(story.root() / "text" / "move");
  const auto run = RunTool(std::string(VELMORA_PLAY) + " --json -C " + Quote(story.work()));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "{\"type\":\"error\",\"text\":\"不正なﾌｧｲﾙ名です.\"}\n"
            "{\"type\":\"screen\",\"text\":\"Memo_desktop\",\"choices\":[],\"selected\":null,"
            "\"events\":[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]}\n");
}

struct ExitCase {
  const char* args;
  int code;
};

class ToolExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ToolExitTest, ExitCodes) {
  const testing::TempStory story;
  story.WriteMoveLines({"000,,000,,Go,001,none,001,mend", "001,,000,,mend"});
  story.WriteDetail("000", "x\r\n");
  std::string command = GetParam().args;
  for (const auto& [name, path] : {std::pair{"PLAY", VELMORA_PLAY}, {"CHECK", VELMORA_CHECK}, {"MAP", VELMORA_MAP}}) {
    if (const auto at = command.find(name); at != std::string::npos) command.replace(at, std::strlen(name), path);
  }
  if (const auto at = command.find("DIR"); at != std::string::npos) command.replace(at, 3, Quote(story.work()));
  EXPECT_EQ(RunTool(command).exit_code, GetParam().code) << command;
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolExitTest,
                         ::testing::Values(ExitCase{"PLAY --help", 0}, ExitCase{"CHECK --help", 0},
                                           ExitCase{"MAP --help", 0}, ExitCase{"PLAY -C DIR", 0},
                                           ExitCase{"CHECK -C DIR", 0}, ExitCase{"MAP -C DIR", 0},
                                           ExitCase{"PLAY -C /no/such/folder", 2},
                                           ExitCase{"CHECK -C /no/such/folder", 2},
                                           ExitCase{"MAP -C /no/such/folder", 2}, ExitCase{"PLAY --bogus", 2},
                                           ExitCase{"CHECK --max-states x -C DIR", 2},
                                           ExitCase{"MAP --format svg -C DIR", 2},
                                           ExitCase{"CHECK -C DIR/../text/move", 1},
                                           ExitCase{"CHECK --max-states 1 -C DIR", 0},
                                           ExitCase{"CHECK --max-states 1 --fail-on-incomplete -C DIR", 1},
                                           ExitCase{"CHECK --fail-on-incomplete -C DIR", 0}));

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

class SampleStoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    const std::string printf_arg = repro.substr(8, repro.find("' |") - 8);
    std::string input;
    for (std::size_t i = 0; i < printf_arg.size(); ++i) {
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
    EXPECT_TRUE(lines.back()["choices"].empty()) << repro;
    EXPECT_TRUE(first.err.empty()) << first.err;
    EXPECT_EQ(RunTool(play, input).out, first.out);
  }
  EXPECT_GE(endings, 1);
}

}  // namespace
}  // namespace velmora
