// Every tool on generated hostile stories, as the reader finds them on disk:
// whatever the files hold, no tool dies of a signal, exits outside 0 to 2 or
// meets a sanitizer (in the sanitizer build, whose tools these then are).
#include "lsp_client.h"
#include "support/editor_session.h"
#include "support/hostile_story.h"
#include "support/stand_in_runtime.h"
#include "support/story_layout.h"
#include "support/temp_story.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::RunTool;
using Json = nlohmann::json;

constexpr std::uint32_t kStoriesPerGroup = 10;

// Choices as a reader might type them, names and nonsense among them.
constexpr char kChoices[] = "1\n2\n=Go\n1\n10\n0\n3\n=\n1\n";

// What a run that went wrong left on its standard error, if anything.
std::string SanitizerReport(const std::string& err) {
  for (const char* mark : {"Sanitizer", "runtime error:"}) {
    if (err.find(mark) != std::string::npos) return err;
  }
  return {};
}

class HostileStoryTest : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override { testing::WriteStandInRuntime(runtime_, VELMORA_WEB_SOURCE); }

  // Runs `command` on the story of `seed` and holds it to the exit statuses.
  void Expect(std::uint32_t seed, const std::string& command, const std::string& input = {}) {
    // A tool that waits on a pipe ends here, and fails.
    const auto run = RunTool("timeout -s KILL 300 " + command, input);
    EXPECT_TRUE(run.exit_code >= 0 && run.exit_code <= 2)
        << "story " << seed << ": exit " << run.exit_code << " from " << command << "\n" << run.err;
    EXPECT_EQ(SanitizerReport(run.err), "") << "story " << seed << ": " << command;
  }

  void RunTools(std::uint32_t seed, const testing::TempStory& story) {
    const std::string work = " -C " + Quote(story.work()) + " ";
    const std::string out = Quote(story.root() / "out");
    for (const char* flags : {"", "--format json", "--format sarif --no-explore", "--verbose --explore-memory 1"}) {
      Expect(seed, VELMORA_CHECK + work + flags);
    }
    Expect(seed, VELMORA_PLAY + work, kChoices);
    Expect(seed, VELMORA_PLAY + work + "--json --strict --record " + out, kChoices);
    Expect(seed, VELMORA_PLAY + work + "--expect " + out + ".jsonl", kChoices);
    Expect(seed, VELMORA_PLAY + work + "--from 001 --events 001,005 --raw", kChoices);
    for (const std::string& flags : std::vector<std::string>{"", "--explored --cluster prefix",
                                                             "--format svg -o " + out + ".svg",
                                                             "--format png --layout sfdp -o " + out + ".png",
                                                             "--format html -o " + out + ".html", "--from 000 --depth 2"}) {
      Expect(seed, VELMORA_MAP + work + flags);
    }
    Expect(seed, VELMORA_PUBLISH + work + "--runtime " + Quote(runtime_.root()) + " -o " + out + ".page.html");
  }

  // The language server over its pipes, as an editor drives it.
  static void RunServer(std::uint32_t seed, const testing::TempStory& story) {
    const testing::EditorSession session = testing::EditorSessionOver(story.root());
    testing::LspClient client({VELMORA_LSP});
    // Each reply is read before the next message goes, as an editor would, so neither side's pipe fills.
    for (const auto& [body, id] : session.messages) {
      client.SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      if (id == 0) continue;
      const Json reply = client.ReplyTo(id);
      ASSERT_TRUE(reply.contains("result") || reply.contains("error")) << "story " << seed << ": no reply to " << body;
    }
    EXPECT_EQ(client.Wait(), 0) << "story " << seed << ": velmora-lsp did not end as asked";
  }

  testing::TempStory runtime_;
};

TEST_P(HostileStoryTest, NoToolDiesOrExitsOutsideItsStatuses) {
  for (std::uint32_t seed = GetParam(); seed < GetParam() + kStoriesPerGroup; ++seed) {
    const testing::TempStory story;
    testing::LayOutStory(testing::HostileStory(seed), story.root());
    RunTools(seed, story);
    RunServer(seed, story);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileStoryTest, ::testing::Range(0u, 200u, kStoriesPerGroup),
                         [](const auto& info) { return "from_" + std::to_string(info.param); });

}  // namespace
}  // namespace velmora
