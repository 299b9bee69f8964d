#include "tools/map/story_map.h"

#include "engine/memory_story.h"
#include "tools/analysis/analysis.h"
#include "tools/analysis/explorer.h"

#include "support/temp_story.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

namespace velmora {
namespace {

using testing::Quote;
using testing::RunTool;
using Pages = std::map<std::string, std::string, std::less<>>;

const std::string kStory =
    "000,,000,,Go north,001,none,001,Wait,000,005x,002,Lost,404,none,404,mend\r\n"
    "001,,001,,Take key,000,005e,000,mend\r\n"
    "002,,002,,mend\r\n"
    "003,,001,,Back,000,none,000,mend\r\n";

// The story's analysis as the map reads it: played only when asked.
Analysis Analysed(MemoryStory& story, bool explore = false) {
  AnalysisOptions options;
  options.explore = explore;
  return AnalyseStory(story, options);
}

Pages SquarePages() { return {{"000", "The square\r\nsecond line\r\n"}, {"001", "North\r\n"}, {"002", "The end\r\n"}}; }

// The attributes of the edges `from -> to` of a DOT, one string per edge.
std::vector<std::string> Edges(const std::string& dot, const std::string& from, const std::string& to) {
  std::vector<std::string> found;
  const std::regex edge("(^|\\s)" + from + " -> " + to + "\\s*\\[([^\\]]*)\\]");
  for (auto it = std::sregex_iterator(dot.begin(), dot.end(), edge); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[2].str());
  }
  return found;
}

// Whether one edge `from -> to` has every one of `attributes`.
bool HasEdge(const std::string& dot, const std::string& from, const std::string& to,
             std::initializer_list<std::string> attributes) {
  for (const std::string& edge : Edges(dot, from, to)) {
    if (std::all_of(attributes.begin(), attributes.end(),
                    [&](const std::string& a) { return edge.find(a) != std::string::npos; })) {
      return true;
    }
  }
  return false;
}

// The attributes of node `name`'s statement.
std::string NodeAttributes(const std::string& dot, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(dot, m, std::regex("(^|\\s)" + name + "\\s*\\[([^\\]]*)\\]"))) return "";
  return m[2].str();
}

TEST(StoryMapTest, DrawsEveryEntryItsEventAndItsAlternate) {
  MemoryStory story(kStory, SquarePages());
  const StoryMap map(Analysed(story));
  const std::string dot = map.Dot();
  EXPECT_TRUE(HasEdge(dot, "000", "001", {"label=\"Go north\""})) << dot;
  EXPECT_TRUE(HasEdge(dot, "000", "000", {"label=Wait"})) << dot;
  // Event 005 is recorded by "Take key", so the alternate can be taken.
  EXPECT_TRUE(HasEdge(dot, "000", "002", {"label=\"after 005\"", "style=dashed"})) << dot;
  EXPECT_EQ(Edges(dot, "000", "001").size(), 1u) << "an entry with no event has no alternate\n" << dot;
  EXPECT_TRUE(HasEdge(dot, "001", "000", {"label=\"Take key ⊕005\""})) << dot;
  EXPECT_NE(NodeAttributes(dot, "000").find("label=\"000\\nThe square\""), std::string::npos) << dot;
  EXPECT_NE(NodeAttributes(dot, "404").find("label=\"404\\nno record\""), std::string::npos) << dot;
  EXPECT_NE(NodeAttributes(dot, "002").find("peripheries=2"), std::string::npos) << dot;
  EXPECT_NE(NodeAttributes(dot, "003").find("dashed"), std::string::npos) << "no link leads to 003\n" << dot;
  EXPECT_EQ(map.nodes(), 5u);
  EXPECT_EQ(map.edges(), 6u);
}

TEST(StoryMapTest, ExploredGreysWhatNoReaderReaches) {
  // 001 is where the key is, but no entry leads there.
  MemoryStory story("000,,000,,Door,002,005x,001,mend\r\n001,,001,,Take key,000,005e,000,mend\r\n002,,002,,mend\r\n",
                    SquarePages());
  const std::string dot = StoryMap(Analysed(story, true)).Dot();
  EXPECT_TRUE(HasEdge(dot, "000", "001", {"color=gray"})) << dot;
  EXPECT_FALSE(HasEdge(dot, "000", "002", {"color=gray"})) << dot;
  EXPECT_NE(NodeAttributes(dot, "001").find("color=gray"), std::string::npos) << dot;
}

// Ids that decode alike, or that a C string would cut short, are still distinct moves.
TEST(StoryMapTest, KeysNodesByTheIdsBytes) {
  using namespace std::string_literals;
  MemoryStory story(
      "000,,000,,x,\xFD,none,\xFD,y,\xFE,none,\xFE,z,a\0b,none,a\0b,w,a,none,a,mend\r\n"
      "\xFD,,000,,Back,000,none,000,mend\r\n"
      "\xFE,,000,,Back,000,none,000,mend\r\n"
      "a\0b,,000,,mend\r\n"
      "a,,000,,Back,000,none,000,mend\r\n"s,
      SquarePages());
  const StoryMap map(Analysed(story));
  const std::string dot = map.Dot();
  EXPECT_EQ(map.nodes(), 5u) << dot;
  for (const char* label : {"⟨FD⟩", "⟨FE⟩", "a␀b", "label=\"a\\n"})
    EXPECT_NE(dot.find(label), std::string::npos) << label;
  // Only the ending a\0b has a double border; the move a is no ending.
  EXPECT_NE(NodeAttributes(dot, "\"#610062\"").find("peripheries=2"), std::string::npos) << dot;
  EXPECT_EQ(NodeAttributes(dot, "a").find("peripheries"), std::string::npos) << dot;
  for (const char* to : {"\"#fd\"", "\"#fe\"", "\"#610062\"", "a"}) EXPECT_EQ(Edges(dot, "000", to).size(), 1u) << to;
}

// Graphviz takes a name that begins with "%" for one of its own.
TEST(StoryMapTest, AnIdThatBeginsWithPercentKeepsItsNode) {
  MemoryStory story("000,,000,,x,%1,none,%1,y,%2,none,%2,mend\r\n%1,,000,,mend\r\n", SquarePages());
  const std::string dot = StoryMap(Analysed(story)).Dot();
  EXPECT_NE(NodeAttributes(dot, "\"#2531\"").find("label=\"%1\\n"), std::string::npos) << dot;
  EXPECT_NE(NodeAttributes(dot, "\"#2532\"").find("no record"), std::string::npos) << dot;
}

class StoryMapLegendTest : public ::testing::Test {
 protected:
  // Every kind of thing the map marks, once.
  StoryMapLegendTest()
      : story(
            "000,,000,,Go,010 ,none,010 ,Typo,O24,none,O24,Key,000,005e,000,Loop,050,none,050\r\n"
            "010 ,,001,,Door,024,005x,025,Bad,024,abce,024,Dead,000,007x,024,,024,none,024,mend\r\n"
            "024,,002,,mend\r\n"
            "025,,002,,mend\r\n"
            "050,,002,,Round,051,none,051,mend\r\n"
            "051,,002,,Round,050,none,050,mend\r\n",
            {{"000", "Start\r\n"}, {"001", "Blank\r\n"}, {"002", "Page\r\n"}}),
        map(Analysed(story)),
        dot(map.Dot()) {}

  MemoryStory story;
  StoryMap map;
  std::string dot;
};

TEST_F(StoryMapLegendTest, MarksWhatAnAuthorMustSee) {
  EXPECT_NE(NodeAttributes(dot, "\"#legend\"").find("label=<<TABLE"), std::string::npos) << dot;
  EXPECT_TRUE(HasEdge(dot, "000", "000", {"label=\"Key ⊕005\""})) << dot;
  EXPECT_TRUE(HasEdge(dot, "\"010 \"", "025", {"label=\"after 005\"", "style=dashed"})) << dot;
  // No entry records 007, so that alternate is never taken.
  EXPECT_TRUE(HasEdge(dot, "\"010 \"", "024", {"label=\"after 007 (never recorded)\"", "style=dotted", "color=gray"}))
      << dot;
  EXPECT_TRUE(HasEdge(dot, "\"010 \"", "024", {"label=\"Bad ✕abc\"", "color=red"})) << dot;
  EXPECT_TRUE(HasEdge(dot, "\"010 \"", "024", {"label=\"(no name)\"", "style=dotted"})) << dot;
  EXPECT_NE(NodeAttributes(dot, "\"010 \"").find("label=\"010␣\\nBlank\""), std::string::npos) << dot;
  // The record of 000 has four entries and no mend: six ghosts, one edge.
  const auto ghosts = Edges(dot, "000", "000");
  EXPECT_EQ(
      std::count_if(ghosts.begin(), ghosts.end(),
                    [](const std::string& e) { return e.find("label=\"last ×6 (no mend)\"") != std::string::npos; }),
      1)
      << dot;
  // What velmora-check takes the slip for, in its words.
  EXPECT_NE(NodeAttributes(dot, "O24").find("label=\"O24\\nno record\\n(did you mean '024'?)\""), std::string::npos)
      << dot;
  EXPECT_NE(NodeAttributes(dot, "O24")
                .find("tooltip=\"no record has move id 'O24': taking entry 2 changes nothing; did you mean '024'?\""),
            std::string::npos)
      << dot;
  // 050 and 051 lead only to each other: no ending can be reached from them.
  for (const char* locked : {"050", "051"})
    EXPECT_NE(NodeAttributes(dot, locked).find("filled"), std::string::npos) << dot;
  EXPECT_EQ(NodeAttributes(dot, "000").find("filled"), std::string::npos) << dot;
  EXPECT_NE(NodeAttributes(dot, "000").find("penwidth=2"), std::string::npos) << "the first move stands out\n" << dot;
  for (const char* sample : {">ending</TD>", "id with no record", "no ending can be reached from here",
                             "after 001 (never recorded)", "last ×N (no mend)"}) {
    EXPECT_NE(dot.find(sample), std::string::npos) << sample;
  }
}

TEST(StoryMapTest, LegendHoldsOnlyWhatTheMapShows) {
  MemoryStory story("000,,000,,Go,001,none,001,mend\r\n001,,001,,mend\r\n", SquarePages());
  const std::string dot = StoryMap(Analysed(story)).Dot();
  EXPECT_NE(dot.find(">ending</TD>"), std::string::npos) << dot;
  for (const char* absent : {"no record", "after 001", "last ×N", "filled", "BGCOLOR"}) {
    EXPECT_EQ(dot.find(absent), std::string::npos) << absent << '\n' << dot;
  }
}

// A chain 000 -> 001 -> ... -> 009, each move also leading back to 000.
std::string Chain(int moves) {
  std::string table;
  char line[96];
  for (int i = 0; i < moves; ++i) {
    if (i + 1 == moves) {
      std::snprintf(line, sizeof line, "%03d,,000,,mend\r\n", i);
    } else {
      std::snprintf(line, sizeof line, "%03d,,000,,On,%03d,none,%03d,mend\r\n", i, i + 1, i + 1);
    }
    table += line;
  }
  return table;
}

TEST(StoryMapTest, FromAndDepthDrawThePartAroundAMove) {
  MemoryStory story(Chain(10), SquarePages());
  MapOptions options;
  options.from = "004";
  options.depth = 2;
  const StoryMap map(Analysed(story), options);
  const std::string dot = map.Dot();
  EXPECT_EQ(map.nodes(), 5u);
  EXPECT_EQ(map.edges(), 4u);
  for (const char* drawn : {"002", "003", "004", "005", "006"}) EXPECT_NE(NodeAttributes(dot, drawn), "") << drawn;
  for (const char* left : {"001", "007"}) EXPECT_EQ(NodeAttributes(dot, left), "") << left;
  EXPECT_NE(NodeAttributes(dot, "002").find("+1 link not drawn"), std::string::npos) << dot;
  EXPECT_EQ(NodeAttributes(dot, "004").find("not drawn"), std::string::npos) << dot;

  options.from = "no such move";
  EXPECT_THROW(StoryMap(Analysed(story), options), MapError);
}

TEST(StoryMapTest, RefusesAMapOverItsBounds) {
  MemoryStory story(Chain(10), SquarePages());
  struct Bound {
    std::size_t nodes, edges;
    bool part;
    bool refused;
  };
  for (const Bound& b : {Bound{10, 9, false, false}, Bound{9, 100, false, true}, Bound{100, 8, false, true},
                         Bound{5, 4, true, false}, Bound{4, 100, true, true}}) {
    MapOptions options;
    options.max_nodes = b.nodes;
    options.max_edges = b.edges;
    if (b.part) options.from = "004";
    try {
      const StoryMap map(Analysed(story), options);
      EXPECT_FALSE(b.refused) << b.nodes << " " << b.edges;
    } catch (const MapTooLarge& large) {
      EXPECT_TRUE(b.refused) << b.nodes << " " << b.edges;
      EXPECT_EQ(large.part(), b.part);
    }
  }
}

TEST(StoryMapTest, ClustersByPrefixAndByTheEndingsLeft) {
  // Two routes, each with an ending of its own, and a hub from which both are open.
  MemoryStory story(
      "000,,000,,A,a1,none,a1,B,b1,none,b1,mend\r\n"
      "a1,,000,,On,a2,none,a2,mend\r\na2,,000,,End,a9,none,a9,mend\r\na9,,000,,mend\r\n"
      "b1,,000,,On,b2,none,b2,mend\r\nb2,,000,,End,b9,none,b9,mend\r\nb9,,000,,mend\r\n",
      SquarePages());
  MapOptions options;
  options.cluster = MapOptions::Cluster::kPrefix;
  std::string dot = StoryMap(Analysed(story), options).Dot();
  EXPECT_NE(dot.find("label=a…"), std::string::npos) << dot;
  EXPECT_NE(dot.find("label=b…"), std::string::npos) << dot;

  options.cluster = MapOptions::Cluster::kChapter;
  dot = StoryMap(Analysed(story), options).Dot();
  EXPECT_NE(dot.find("label=\"ending a9\""), std::string::npos) << dot;
  EXPECT_NE(dot.find("label=\"ending b9\""), std::string::npos) << dot;
  // 000 is the only move with both endings open: a box of one is no box.
  EXPECT_EQ(dot.find("endings a9, b9"), std::string::npos) << dot;
}

TEST(StoryMapTest, ExploredChapterBoxesNameOnlyTheEndingsReached) {
  // b9 is the alternate of a1's entry once 005 has ended, and only z1, which
  // no reader reaches, records 005: statically b9 is in reach, but no reader gets there.
  MemoryStory story(
      "000,,000,,A,a1,none,a1,mend\r\n"
      "a1,,000,,End,a9,005x,b9,mend\r\n"
      "a9,,000,,mend\r\nb9,,000,,mend\r\n"
      "z1,,000,,Key,a1,005e,a1,mend\r\n",
      SquarePages());
  MapOptions options;
  options.cluster = MapOptions::Cluster::kChapter;
  EXPECT_NE(StoryMap(Analysed(story), options).Dot().find("label=\"endings a9, b9\""), std::string::npos);
  const std::string dot = StoryMap(Analysed(story, true), options).Dot();
  EXPECT_NE(dot.find("label=\"ending a9\""), std::string::npos) << dot;
  EXPECT_EQ(dot.find("b9\""), std::string::npos) << "no box names b9\n" << dot;
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class MapToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    story.WriteMoves(kStory);
    for (const auto& [id, text] : SquarePages()) story.WriteDetail(id, text);
  }
  std::string Map(const std::string& flags) const {
    return std::string(VELMORA_MAP) + " -C " + Quote(story.work()) + " " + flags;
  }
  std::filesystem::path out() const { return story.root() / "map.svg"; }
  // Whatever files the folder of the output holds, besides the story's own.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(story.root())) {
      const std::string name = entry.path().filename().string();
      if (name != "text" && name != "work") names.push_back(name);
    }
    return names;
  }

  testing::TempStory story;
};

TEST_F(MapToolTest, RendersSvgWithTooltips) {
  const auto run = RunTool(Map("--format svg -o " + Quote(out())));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string svg = Slurp(out());
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Go north"), std::string::npos);
  EXPECT_NE(svg.find("xlink:title=\"mo_000.txt:1&#10;The square&#10;second line\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("xlink:title=\"mo_000.txt:1:6: entry 1 &#39;Go north&#39; leads to &#39;001&#39;\""),
            std::string::npos)
      << svg;
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"map.svg"});
}

// What the story says shows as it says it, whatever Graphviz reads as escapes.
TEST_F(MapToolTest, LabelsAndTooltipsShowBackslashesAsWritten) {
  story.WriteMoveLines({"000,,000,,\\N\\G\\E,back\\slash,none,back\\slash,mend", "back\\slash,,001,,mend"});
  story.WriteDetail("000", "one \\n two &lt;\r\n");
  story.WriteDetail("001", "x\r\n");
  for (const char* layout : {"dot", "sfdp"}) {
    const auto run = RunTool(Map("--format svg --layout " + std::string(layout) + " -o " + Quote(out())));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string svg = Slurp(out());
    for (const char* shown : {">back\\slash</text>", ">\\N\\G\\E</text>", ">one \\n two &amp;lt;</text>",
                              "&#10;one \\n two &amp;lt;\"", "leads to &#39;back\\slash&#39;\""}) {
      EXPECT_NE(svg.find(shown), std::string::npos) << layout << ": " << shown;
    }
  }
}

// A story of `moves` moves with `entries` entries each: one entry makes a
// chain, more lead all over the story, so that a layout has much to untangle.
std::string Tangled(int moves, int entries) {
  const auto id = [](int i) { return i == 0 ? std::string("000") : "m" + std::to_string(i); };
  std::string table;
  std::uint32_t seed = 12345;
  for (int i = 0; i < moves; ++i) {
    table += id(i) + ",,000,";
    for (int e = 0; e < entries; ++e) {
      seed = seed * 1103515245u + 12345u;
      const std::string target = entries == 1 ? id(i + 1) : id(static_cast<int>((seed >> 8) % moves));
      table += ",e" + std::to_string(e) + "," + target + ",none," + target;
    }
    table += entries < 10 ? ",mend\r\n" : "\r\n";
  }
  return table;
}

// A PNG's width and height in pixels.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.substr(1, 3) != "PNG") return {0, 0};
  const auto be32 = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<unsigned char>(bytes[at + 1]) << 16) | (static_cast<unsigned char>(bytes[at + 2]) << 8) |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  return {be32(16), be32(20)};
}

struct PictureCase {
  const char* name;
  std::string table;
  const char* says;  // on stderr
};

// Names the case in the test list.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class MapPictureTest : public MapToolTest, public ::testing::WithParamInterface<PictureCase> {};

// By default the layout is chosen by the map's size and says so, and the
// picture comes out near a screen's proportions, not as a strip.
TEST_P(MapPictureTest, FitsAScreen) {
  story.WriteMoves(GetParam().table);
  const auto png = story.root() / "map.png";
  const auto run = RunTool(Map("--format png -o " + Quote(png)));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  const auto [width, height] = PngSize(Slurp(png));
  ASSERT_GT(height, 0u);
  EXPECT_LE(static_cast<double>(width) / height, 2.5) << width << " x " << height;
  EXPECT_GE(static_cast<double>(width) / height, 1.0) << width << " x " << height;
}

INSTANTIATE_TEST_SUITE_P(
    Stories, MapPictureTest,
    ::testing::Values(
        // Small: dot's ranks, turned or spread until the drawing is no strip.
        PictureCase{"small_story", kStory, "5 nodes and 6 edges: laid out with dot, ranks from"},
        PictureCase{"far_linked_40", Tangled(40, 2), "40 nodes and 80 edges: laid out with dot"},
        // A book of 300 sections linked all over: dot would take minutes.
        PictureCase{"far_linked_300", Tangled(300, 2),
                    "300 nodes and 600 edges: laid out with sfdp, by forces, since dot takes minutes past 80 nodes "
                    "or 160 edges (--layout dot asks for it)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapToolTest, APngFitsAnImageViewer) {
  // A chain laid out from left to right is far wider than 16,384 pixels at full size.
  story.WriteMoves(Chain(400));
  const auto png = story.root() / "map.png";
  const auto run = RunTool(Map("--layout dot --format png -o " + Quote(png)));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "") << "a layout asked for is not announced";
  const auto [width, height] = PngSize(Slurp(png));
  EXPECT_LE(width, 16384u);
  EXPECT_LE(height, 16384u);
  EXPECT_GT(width, 4000u) << "scaled down only as far as needed";
}

struct LargeCase {
  const char* name;
  int moves;
  int entries;
  const char* flags;
  const char* says;
  bool held = false;  // the layout never ends (HeldCall)
};

// Names the case in the test list.
void PrintTo(const LargeCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class MapBoundTest : public MapToolTest, public ::testing::WithParamInterface<LargeCase> {};

// Stories whose maps Graphviz cannot draw in reasonable time or memory are
// refused, or stopped, with a message, and leave no file.
TEST_P(MapBoundTest, IsRefusedWithAMessage) {
  story.WriteMoves(Tangled(GetParam().moves, GetParam().entries));
  const testing::HeldCall layout("gvLayout");
  // Under a bound on memory, so that a regression fails instead of taking the machine's.
  const auto run = RunTool("( " + testing::MemoryBound(3'000'000) + (GetParam().held ? layout.Prefix() : "") +
                           Map(std::string(GetParam().flags) + " -o " + Quote(out())) + " )");
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Stories, MapBoundTest,
    ::testing::Values(
        LargeCase{"long_chain_drawn", 20000, 1, "--format svg",
                  "the map has 20,000 nodes, more than --max-nodes 2,000 allows (what sfdp lays out in seconds); "
                  "draw it in parts with --from ID --depth N"},
        LargeCase{"long_chain_by_dot", 20000, 1, "--format svg --layout dot",
                  "the map has 20,000 nodes, more than --max-nodes 500 allows (what dot lays out in seconds); "
                  "draw it in parts with --from ID --depth N"},
        LargeCase{"long_chain_as_dot", 100000, 1, "--format dot",
                  "the map has 100,000 nodes, more than --max-nodes 50,000 allows; draw it in parts"},
        LargeCase{"dense_by_dot", 200, 10, "--format svg --layout dot",
                  "the map has 200 nodes and 2,000 edges, more than --max-edges 1,500 allows (what dot lays out in "
                  "seconds); draw it in parts with --from ID --depth N (the moves within N links of ID), lay it out "
                  "with --layout sfdp"},
        // --cluster's boxes need dot, and "auto" holds them to dot's bounds.
        LargeCase{"dense_in_boxes", 200, 10, "--format svg --cluster prefix",
                  "more than --max-edges 1,500 allows (what dot lays out in seconds); draw it in parts with --from ID "
                  "--depth N (the moves within N links of ID), or raise the bounds"},
        LargeCase{"dense_part", 200, 10, "--format svg --layout dot --from 000 --depth 3", "with a smaller --depth"},
        // Within the bounds, but a layout that outlasts its time.
        LargeCase{"past_the_time_limit", 60, 10, "--format svg --layout dot --time-limit 1",
                  "did not finish laying out the map within --time-limit 1 s; no drawing was written", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutputCase {
  const char* name;
  const char* output;  // -o's value; ROOT stands for the story's folder
  const char* says;
};

// Names the case in the test list.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class MapOutputTest : public MapToolTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(MapOutputTest, FailsWithoutAWord) {
  std::string output = GetParam().output;
  if (const auto at = output.find("ROOT"); at != std::string::npos) output.replace(at, 4, story.root().string());
  const std::string table = Slurp(story.root() / "text/move/mo_000.txt");
  std::string says = GetParam().says;
  if (const auto at = says.find("ROOT"); at != std::string::npos) says.replace(at, 4, story.root().string());
  const auto run = RunTool(Map("--format svg -o " + Quote(output)));
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(story.root() / "text/move/mo_000.txt"), table);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, MapOutputTest,
    ::testing::Values(
        OutputCase{"missing_folder", "ROOT/no/map.svg", "write error on ROOT/no/map.svg: No such file or directory"},
        OutputCase{"folder", "ROOT/work", "cannot write 'ROOT/work': it is a folder"},
        OutputCase{"empty", "", "-o needs a file name"},
        // A folder no one may create files in, root included.
        OutputCase{"unwritable", "/proc/map.svg", "write error on /proc/map.svg: "},
        OutputCase{"move_table", "ROOT/text/move/mo_000.txt", "it is inside the story's text/ folder"},
        OutputCase{"move_table_by_another_path", "ROOT/work/../text/move/../move/mo_000.txt",
                   "it is inside the story's text/ folder"},
        OutputCase{"detail_text", "ROOT/text/detail_m/dm_001.txt", "it is inside the story's text/ folder"},
        OutputCase{"new_name_in_text", "ROOT/text/map.svg", "it is inside the story's text/ folder"},
        // A dm_*.txt that no record names is the story's all the same.
        OutputCase{"unnamed_detail_text", "ROOT/text/detail_m/dm_zzz.txt", "it is inside the story's text/ folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// A story's escape sequences (clearing the screen, a title, a clipboard
// write) reach standard output as pictures, wherever the DOT quotes them:
// names, ids, texts and the error box an event key raises.
TEST_F(MapToolTest, NoStoryBytesCommandTheTerminal) {
  story.WriteMoveLines({"000,,000,,\x1B[2Jgo,001,none,001,t\x1B]0;x\x07,\x1B[1,\x1B[2e,\x1B[1,mend",
                        "001,,\x1B]52;c;eA==\x07,,mend", "\x1B[1,,000,,mend"});
  story.WriteDetail("000", "\x1B]0;title\x07\r\n");
  for (const char* flags : {"", "--explored", "--cluster prefix"}) {
    const auto run = RunTool(Map(flags));
    ASSERT_EQ(run.exit_code, 0) << flags << run.err;
    for (const char c : run.out + run.err) {
      const auto u = static_cast<unsigned char>(c);
      ASSERT_FALSE((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) << flags << ": byte " << int(u) << " in\n"
                                                                      << run.out;
    }
    EXPECT_NE(run.out.find("␛[2"), std::string::npos) << flags;
  }
}

TEST_F(MapToolTest, AFailedRenderLeavesTheOldFile) {
  std::ofstream(out()) << "old";
  // The SVG is well over one block of 1 KiB.
  const auto run = RunTool("( ulimit -f 1; " + Map("--format svg -o " + Quote(out())) + " )");
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find("write error on " + out().string() + ": File too large"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(out()), "old");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"map.svg"});
}

// SIGINT, SIGTERM or SIGHUP while the layout runs in its child: the child
// ends with the tool, and the file being written is gone.
TEST_F(MapToolTest, AnInterruptEndsTheLayoutWithTheTool) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    testing::HeldCall layout("gvLayout");
    testing::StartedTool map(
        {VELMORA_MAP, "-C", story.work().string(), "--format", "svg", "--time-limit", "60", "-o", out().string()},
        layout.Environment());
    const int child = layout.WaitHeld();
    ASSERT_EQ(map.Children(), std::vector<int>{child}) << "no layout started";
    ::kill(map.pid(), signal);
    const int status = map.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(layout.WaitEnded()) << "the layout goes on after the tool, signal " << signal;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << signal;
  }
}

TEST_F(MapToolTest, ALongLayoutShowsItsProgressOnATerminal) {
  story.WriteMoves(Tangled(60, 10));
  const testing::HeldCall layout("gvLayout");
  // script(1) gives the map a terminal for its standard error.
  const auto run = RunTool("script -qec " +
                           Quote(layout.Prefix() + Map("--format svg --layout dot --time-limit 3 -o " + Quote(out()))) +
                           " /dev/null");
  // Once a second: the first at 1 s, or later on a machine too busy to wake the tool in time.
  const std::regex progress(
      "\rvelmora-map: laying out 60 nodes and 600 edges with dot: [12] s \\(at most 3\\)\033\\[K");
  EXPECT_TRUE(std::regex_search(run.out, progress)) << run.out;
  EXPECT_NE(run.out.find("did not finish laying out the map within --time-limit 3 s"), std::string::npos) << run.out;
  const auto quiet = RunTool(layout.Prefix() + Map("--format svg --layout dot --time-limit 2 -o " + Quote(out())));
  EXPECT_EQ(quiet.exit_code, 2) << quiet.err;
  EXPECT_EQ(quiet.err.find("laying out 60 nodes"), std::string::npos) << "no progress where no one watches";
}

TEST_F(MapToolTest, AnExplorationCutShortSaysSo) {
  const auto run = RunTool(Map("--explored --explore-memory 0"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with("velmora-map: the exploration stopped at its memory budget (0 MB, --explore-memory) after "))
      << run.err;
  EXPECT_TRUE(run.err.ends_with(" states: what is grey may yet be reached\n")) << run.err;
  EXPECT_EQ(RunTool(Map("--explored")).err, "");
}

TEST_F(MapToolTest, DotOnStandardOutputIsChecked) {
  for (const auto& [redirection, says] :
       {std::pair{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}}) {
    const auto run = RunTool("{ " + Map("") + " " + redirection + "; }");
    EXPECT_EQ(run.exit_code, 2) << redirection;
    EXPECT_NE(run.err.find(std::string("velmora-map: write error: ") + says), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace velmora
