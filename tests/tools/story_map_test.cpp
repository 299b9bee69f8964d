#include "tools/authoring/story_map.h"

#include "engine/memory_story.h"
#include "tools/authoring/explorer.h"

#include "tool_run.h"
#include "support/temp_story.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace velmora {
namespace {

const std::string kStory =
    "000,,000,,Go north,001,none,001,Wait,000,005x,002,Lost,404,none,404,mend\r\n"
    "001,,001,,Take key,000,005e,000,mend\r\n"
    "002,,002,,mend\r\n"
    "003,,001,,Back,000,none,000,mend\r\n";

std::map<std::string, std::string, std::less<>> Pages() {
  return {{"000", "The square\r\nsecond line\r\n"}, {"001", "North\r\n"}, {"002", "The end\r\n"}};
}

// Whether the DOT has an edge `from -> to` whose attributes match `attrs`.
bool HasEdge(const std::string& dot, const std::string& from, const std::string& to, const std::string& attrs) {
  const std::regex edge("\\b" + from + " -> " + to + "\\s*\\[([^\\]]*)\\]");
  for (auto it = std::sregex_iterator(dot.begin(), dot.end(), edge); it != std::sregex_iterator(); ++it) {
    if (std::regex_search((*it)[1].str(), std::regex(attrs))) return true;
  }
  return false;
}

TEST(StoryMapTest, DrawsEveryEntryAndItsAlternate) {
  MemoryStory story(kStory, Pages());
  const std::string dot = StoryMap(story, nullptr).Dot();
  EXPECT_TRUE(HasEdge(dot, "000", "001", "label=\"Go north\"")) << dot;
  EXPECT_TRUE(HasEdge(dot, "000", "000", "label=Wait")) << dot;
  EXPECT_TRUE(HasEdge(dot, "000", "002", "label=005[\\s\\S]*style=dashed")) << dot;
  EXPECT_FALSE(HasEdge(dot, "000", "001", "style=dashed")) << "an entry with no event has no alternate\n" << dot;
  EXPECT_TRUE(HasEdge(dot, "001", "000", "label=\"Take key\"")) << dot;
  EXPECT_NE(dot.find("label=\"000\nThe square\""), std::string::npos) << dot;
  EXPECT_NE(dot.find("404\n(no record)"), std::string::npos) << dot;
  // The ending has a double border; the move no link reaches is red and dashed.
  EXPECT_TRUE(std::regex_search(dot, std::regex("002\\s*\\[[^\\]]*peripheries=2"))) << dot;
  EXPECT_TRUE(std::regex_search(dot, std::regex("003\\s*\\[[^\\]]*style=dashed"))) << dot;
}

TEST(StoryMapTest, ExploredGreysWhatNoReaderReaches) {
  // 001 is where the key is, but no entry leads there.
  MemoryStory story(
      "000,,000,,Door,002,005x,001,mend\r\n001,,001,,Take key,000,005e,000,mend\r\n002,,002,,mend\r\n", Pages());
  ExploreOptions options;
  const ExploreResult explored = Explore(story, options, nullptr);
  const std::string dot = StoryMap(story, &explored).Dot();
  EXPECT_TRUE(HasEdge(dot, "000", "001", "color=gray")) << dot;
  EXPECT_FALSE(HasEdge(dot, "000", "002", "color=gray")) << dot;
  EXPECT_TRUE(std::regex_search(dot, std::regex("\\b001\\s*\\[[^\\]]*color=gray"))) << dot;
}

TEST(StoryMapTest, RendersSvgThroughGraphviz) {
  const testing::TempStory story;
  story.WriteMoves(kStory);
  for (const auto& [id, text] : Pages()) story.WriteDetail(id, text);
  const auto svg = story.root() / "map.svg";
  const auto run = testing::RunTool(std::string(VELMORA_MAP) + " -C " + testing::Quote(story.work()) +
                                    " --format svg -o " + testing::Quote(svg));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::ifstream in(svg);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("Go north"), std::string::npos);
}

}  // namespace
}  // namespace velmora
