#include "support/temp_story.h"
#include "tool_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

using testing::Quote;
using testing::RunTool;

class CheckToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten events taken in any order: more states than a small bound.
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

// Cut short, the summary says so first, and the count is what was explored.
TEST_F(CheckToolTest, SaysOnceWhenTheBoundStoppedTheExploration) {
  const auto run = RunTool(Check("--max-states 20"));
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::size_t summary = run.out.find(
      "exploration stopped at 20 of more states: reachability findings are "
      "incomplete\n");
  ASSERT_NE(summary, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("errors, ", 0), run.out.find("errors, ", summary)) << "the notice comes before the counts";
  EXPECT_NE(run.out.find("explored 20 states"), std::string::npos) << run.out;

  const auto whole = RunTool(Check(""));
  EXPECT_EQ(whole.out.find("exploration stopped"), std::string::npos) << whole.out;

  const auto json = RunTool(Check("--max-states 20 --json"));
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["summary"]["incomplete"], true);
  EXPECT_EQ(j["summary"]["states"], 20);
  for (const auto& d : j["diagnostics"]) {
    if (d["check"] == "never-taken" || d["check"] == "unreachable-move") {
      EXPECT_EQ(d.value("incomplete", false), true) << d;
    }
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

}  // namespace
}  // namespace velmora
